// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/time/tick_schedule.h"

#include <time.h>

namespace kelvaro::platform {

BootClock::time_point BootClock::now() noexcept
{
    // Cannot fail: the kernel has had CLOCK_BOOTTIME since 2.6.39 and the
    // pointer is ours.
    timespec at{};
    ::clock_gettime(CLOCK_BOOTTIME, &at);
    return time_point(std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec));
}

TickSchedule::TickSchedule(Clock::time_point start, Clock::duration interval)
    : start_(start), interval_(interval)
{
}

std::int64_t TickSchedule::takeDue(Clock::time_point now)
{
    const std::int64_t due = dueBy(now);
    taken_ += due;
    return due;
}

std::int64_t TickSchedule::dueBy(Clock::time_point now) const
{
    if (now < start_)
        return 0;
    const std::int64_t dueByNow = (now - start_) / interval_;
    return dueByNow > taken_ ? dueByNow - taken_ : 0;
}

} // namespace kelvaro::platform
