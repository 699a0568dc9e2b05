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

void SecondsCounter::Reset()
{
    Running = false;
    Seconds = 0;
}

void SecondsCounter::Tick(bool countDown)
{
    if (!Running)
        return;
    if (!countDown)
        Seconds = wrappingAdd(Seconds, 1);
    else if (Seconds > 0)
        --Seconds;
}

void SecondsCounter::AddTenMinutes() { Seconds = wrappingAdd(Seconds, 600); }
void SecondsCounter::AddOneMinute() { Seconds = wrappingAdd(Seconds, 60); }
void SecondsCounter::SubtractOneMinute() { subtractClamped(Seconds, 60); }
void SecondsCounter::SubtractTenMinutes() { subtractClamped(Seconds, 600); }
void SecondsCounter::Zero() { Seconds = 0; }

void SecondsCounter::SetFromFields(std::int32_t hours, std::int32_t minutes, std::int32_t seconds)
{
    Seconds = wrappingAdd(wrappingAdd(seconds, wrappingMultiply(hours, 3600)),
                          wrappingMultiply(minutes, 60));
}

SecondsCounter& TheCounter()
{
    static SecondsCounter counter;
    return counter;
}

std::string DisplayText(std::int32_t seconds)
{
    // Longest case: "-596:-31:-23" plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%2d:%2.2d:%2.2d", seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

Fields SplitIntoFields(std::int32_t seconds)
{
    return {std::to_string(seconds / 3600), std::to_string((seconds / 60) % 60),
            std::to_string(seconds % 60)};
}

} // namespace kelvaro::core
