// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/seconds_counter.h"

#include <cstdio>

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

} // namespace

void SecondsCounter::tick(bool countDown)
{
    if (!running_)
        return;
    if (!countDown)
        seconds_ = wrappingAdd(seconds_, 1);
    else if (seconds_ > 0)
        --seconds_;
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

std::string displayText(std::int32_t seconds)
{
    // Longest case: "-596:-31:-23" plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%2d:%2.2d:%2.2d", seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

Fields splitIntoFields(std::int32_t seconds)
{
    return {std::to_string(seconds / 3600), std::to_string((seconds / 60) % 60),
            std::to_string(seconds % 60)};
}

} // namespace kelvaro::core
