// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the help document's check, which the help viewer
// runs on whatever file it finds; it must neither crash nor read outside
// the bytes it is given.

#include "ui/help/help_document.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kelvaro::ui::layoutRefusal(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
