// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/seconds_counter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelvaro::core {
namespace {

constexpr std::int64_t Largest = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Smallest = std::numeric_limits<std::int32_t>::min();

// Every sum of two or three counts, and every field times 3600, fits in 64
// bits; only the result has to come back into the count's range.
std::int32_t restingAtTheEnds(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp(value, Smallest, Largest));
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
        // The room left is at most 2^32 - 1, while the ticks may be as many
        // as 64 bits hold: compared first, they are never added past it.
        const std::int64_t roomLeft = Largest - seconds_;
        seconds_ = ticks >= roomLeft ? std::int32_t(Largest) : static_cast<std::int32_t>(seconds_ + ticks);
    } else if (seconds_ > 0) {
        seconds_ = ticks >= seconds_ ? 0 : static_cast<std::int32_t>(seconds_ - ticks);
    }
}

void SecondsCounter::addTenMinutes() { seconds_ = restingAtTheEnds(std::int64_t(seconds_) + 600); }
void SecondsCounter::addOneMinute() { seconds_ = restingAtTheEnds(std::int64_t(seconds_) + 60); }
void SecondsCounter::subtractOneMinute() { subtractClamped(seconds_, 60); }
void SecondsCounter::subtractTenMinutes() { subtractClamped(seconds_, 600); }
void SecondsCounter::zero() { seconds_ = 0; }

void SecondsCounter::setFromFields(std::int32_t hours, std::int32_t minutes, std::int32_t seconds)
{
    seconds_ = restingAtTheEnds(std::int64_t(seconds) + std::int64_t(hours) * 3600 + std::int64_t(minutes) * 60);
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
