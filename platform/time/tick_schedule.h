// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The rhythm of the one-second timer, measured against a clock instead of
// counted: tick k falls due at start + k * interval. However late or merged
// the wake-ups are, every tick that fell due is handed out exactly once, and
// none before its time. Started at 0 with a 1 s interval, a wake-up at 3.5 s
// hands out ticks 1, 2 and 3; one at 3.9 s then hands out none.
//
// The clock is the boot clock, which goes on through suspend: a machine woken
// after ten minutes asleep has 600 ticks due at once, so a running count is
// right the moment it wakes rather than ten minutes short.
//
// The caller reads the clock; this type only does the arithmetic.

#include <chrono>
#include <cstdint>

namespace kelvaro::platform {

// CLOCK_BOOTTIME as a std::chrono clock. It is monotonic like steady_clock
// (which is CLOCK_MONOTONIC on Linux) but, unlike it, keeps counting while the
// machine is suspended. Its epoch is the boot, so a time point's
// time_since_epoch() is what a CLOCK_BOOTTIME kernel timer takes as an
// absolute time.
struct BootClock {
    using rep = std::chrono::nanoseconds::rep;
    using period = std::chrono::nanoseconds::period;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

class TickSchedule {
public:
    using Clock = BootClock;

    TickSchedule(Clock::time_point start, Clock::duration interval);

    // The number of ticks due by `now` that were not handed out yet; they
    // count as handed out from here on.
    std::int64_t takeDue(Clock::time_point now);

    // The same number, leaving them where they are: what a copy of the
    // schedule says a stuck handler has missed.
    std::int64_t dueBy(Clock::time_point now) const;

    // When the next tick falls due.
    Clock::time_point nextDue() const { return dueTime(taken_ + 1); }

    // When tick k (counted from 1) falls due.
    Clock::time_point dueTime(std::int64_t tick) const { return start_ + tick * interval_; }

    // How many ticks were handed out so far.
    std::int64_t taken() const { return taken_; }

    Clock::duration interval() const { return interval_; }

private:
    Clock::time_point start_;
    Clock::duration interval_;
    std::int64_t taken_ = 0;
};

} // namespace kelvaro::platform
