// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The conversion of a text to a signed 32-bit integer, shared by "Set" and
// the settings reader. Accepted: leading spaces, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x" or "0x"; the whole
// rest of the text must belong to the number, and the value must fit the
// signed 32-bit range. " 12" and "$7FFFFFFF" convert; "12 ", "", "+", "0x"
// and "$80000000" do not.
//
// The text is UTF-16, as a field holds it; the settings reader hands it
// the file's bytes one character each.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvaro::core {

std::optional<std::int32_t> tryParseInteger(std::u16string_view text);

} // namespace kelvaro::core
