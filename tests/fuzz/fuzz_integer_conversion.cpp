// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary text to the integer conversion, read both as Latin-1 (as
// the settings reader does) and as UTF-8 (as typed into a field). A value it
// accepts must print back to the same number.

#include "core/integer_conversion.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

std::optional<std::int32_t> convert(const QString& text)
{
    return kelvaro::core::tryParseInteger(std::u16string_view(QStringView(text).utf16(), std::size_t(text.size())));
}

void check(const QString& text)
{
    const auto value = convert(text);
    if (value && convert(QString::number(*value)) != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    check(QString::fromLatin1(text, length));
    check(QString::fromUtf8(text, length));
    return 0;
}
