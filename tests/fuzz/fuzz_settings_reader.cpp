// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the settings reader as a settings file's content.
// The only error it may raise is "Invalid numeric input", and the four
// values are there exactly when there is no error.

#include "persistence/settings_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto loaded = kelvaro::persistence::parseSettings(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (loaded.error && loaded.error->code() != kelvaro::platform::InvalidNumericInput)
        std::abort();
    if (loaded.settings.has_value() == loaded.error.has_value())
        std::abort();
    return 0;
}
