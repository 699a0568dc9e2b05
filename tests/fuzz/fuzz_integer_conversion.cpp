// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary text to the integer conversion, read both as Latin-1 (as
// the settings reader does) and as UTF-8 (as typed into a field). A value it
// accepts must print back to the same number, and the throwing form must
// agree with the checking one.

#include "platform/files/errors.h"
#include "platform/files/integer_conversion.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(const QString& text)
{
    const auto value = kelvaro::platform::tryParseInteger(text);
    try {
        const std::int32_t converted = kelvaro::platform::parseInteger(text);
        if (!value || converted != *value)
            std::abort();
        if (kelvaro::platform::tryParseInteger(QString::number(converted)) != value)
            std::abort();
    } catch (const kelvaro::platform::ConversionError&) {
        if (value)
            std::abort();
    }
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
