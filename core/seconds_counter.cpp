// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/seconds_counter.h"

#include <cstddef>
#include <cstdint>

namespace kelvaro::core {
namespace {

// Unsigned arithmetic wraps by definition, and since C++20 converting back to
// a signed type keeps the bits; together they give two's-complement wrapping.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrappingMultiply(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

void subtractClamped(std::int32_t& count, std::int32_t amount)
{
    count = count <= amount ? 0 : count - amount;
}

// Appends the value as printf's "%.Nd" does: a minus sign if it is
// negative, then at least `digits` digits.
void appendNumber(std::string& text, std::int32_t value, std::size_t digits)
{
    // The magnitude in unsigned arithmetic: the smallest value has no
    // positive twin.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
        text += '-';
    }
    char reversed[10];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    text.append(digits > count ? digits - count : 0, '0');
    while (count > 0)
        text += reversed[--count];
}

} // namespace

void SecondsCounter::advance(std::int64_t ticks, bool countDown)
{
    if (!running_ || ticks <= 0)
        return;
    if (!countDown) {
        // The tick count modulo 2^32 is all a 32-bit wrap tells apart, and
        // the conversion to unsigned takes exactly that.
        seconds_ = wrappingAdd(seconds_, static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks)));
    } else if (seconds_ > 0) {
        seconds_ = ticks >= seconds_ ? 0 : static_cast<std::int32_t>(seconds_ - ticks);
    }
}

void SecondsCounter::addTenMinutes() { seconds_ = wrappingAdd(seconds_, 600); }
void SecondsCounter::addOneMinute() { seconds_ = wrappingAdd(seconds_, 60); }
void SecondsCounter::subtractOneMinute() { subtractClamped(seconds_, 60); }
void SecondsCounter::subtractTenMinutes() { subtractClamped(seconds_, 600); }
void SecondsCounter::zero() { seconds_ = 0; }

void SecondsCounter::setFromFields(std::int32_t hours, std::int32_t minutes, std::int32_t seconds)
{
    seconds_ = wrappingAdd(wrappingAdd(seconds, wrappingMultiply(hours, 3600)),
                          wrappingMultiply(minutes, 60));
}

// Formatted by hand, in under a quarter of the instructions snprintf takes: a
// counting display asks for this every second.
std::string displayText(std::int32_t seconds)
{
    std::string text; // even "-596523:-14:-08" fits in the string itself
    appendNumber(text, seconds / 3600, 1);
    if (text.size() < 2)
        text.insert(0, 1, ' ');
    text += ':';
    appendNumber(text, (seconds / 60) % 60, 2);
    text += ':';
    appendNumber(text, seconds % 60, 2);
    return text;
}

Fields splitIntoFields(std::int32_t seconds)
{
    return {std::to_string(seconds / 3600), std::to_string((seconds / 60) % 60),
            std::to_string(seconds % 60)};
}

} // namespace kelvaro::core
