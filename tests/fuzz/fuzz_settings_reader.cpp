// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the settings reader as the four values of a
// settings file. The only error it may raise is "Invalid numeric input".

#include "platform/files/io_error.h"
#include "platform/files/text_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kelvaro::platform::MemorySource source(reinterpret_cast<const char*>(data), size);
    kelvaro::platform::TextReader reader(source);
    try {
        for (int value = 0; value < 4; ++value)
            reader.readLineInteger();
    } catch (const kelvaro::platform::IoError& error) {
        if (error.code() != kelvaro::platform::InvalidNumericInput)
            std::abort();
    }
    return 0;
}
