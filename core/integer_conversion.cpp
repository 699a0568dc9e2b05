// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/integer_conversion.h"

namespace kelvaro::core {
namespace {

int digitValue(char16_t c, int base)
{
    // Starting from the base itself makes a character that matches no branch fail the last test
    // and come out as -1.
    int value = base;
    if (c >= u'0' && c <= u'9')
        value = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
        value = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
        value = c - u'A' + 10;
    return value < base ? value : -1;
}

std::size_t hexPrefixLength(std::u16string_view text)
{
    if (text.starts_with(u'$') || text.starts_with(u'x') || text.starts_with(u'X'))
        return 1;
    // A lone "0" is no prefix, so "0" and "012" stay decimal.
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return 2;
    return 0;
}

} // namespace

std::optional<std::int32_t> tryParseInteger(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (const std::size_t prefix = hexPrefixLength(text.substr(i))) {
        base = 16;
        i += prefix;
    }
    // Also reached after a sign or prefix with nothing behind it; without this test "+" or "$"
    // would come out as 0.
    if (i == text.size())
        return std::nullopt;

    // The magnitude is gathered in 64 bits and checked after every digit, so
    // no digit string, however long, can overflow it.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        // Before this step the magnitude is at most 2^31, so even times 16 plus 15 it stays near
        // 2^35.
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    // Negated while still 64 bits wide: "-2147483648" has the magnitude 2^31, which fits the
    // result only as a negative number.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace kelvaro::core
