#pragma once

// The rhythm of the one-second timer, measured against a monotonic clock
// instead of counted: tick k falls due at start + k * interval. However late
// or merged the wake-ups are, every tick that fell due is handed out exactly
// once, and none before its time. Started at 0 with a 1 s interval, a wake-up
// at 3.5 s hands out ticks 1, 2 and 3; one at 3.9 s then hands out none.
//
// The caller reads the clock; this type only does the arithmetic.

#include <chrono>
#include <cstdint>

namespace kelvaro::platform {

class TickSchedule {
public:
    using Clock = std::chrono::steady_clock;

    TickSchedule(Clock::time_point start, Clock::duration interval);

    // The number of ticks due by `now` that were not handed out yet; they
    // count as handed out from here on.
    std::int64_t takeDue(Clock::time_point now);

    // When the next tick falls due.
    Clock::time_point nextDue() const { return dueTime(taken_ + 1); }

    // When tick k (counted from 1) falls due.
    Clock::time_point dueTime(std::int64_t tick) const { return start_ + tick * interval_; }

    // How many ticks were handed out so far.
    std::int64_t taken() const { return taken_; }

private:
    Clock::time_point start_;
    Clock::duration interval_;
    std::int64_t taken_ = 0;
};

} // namespace kelvaro::platform
