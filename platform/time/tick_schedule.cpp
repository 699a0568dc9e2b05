#include "platform/time/tick_schedule.h"

namespace kelvaro::platform {

TickSchedule::TickSchedule(Clock::time_point start, Clock::duration interval)
    : start_(start), interval_(interval)
{
}

std::int64_t TickSchedule::takeDue(Clock::time_point now)
{
    if (now < start_)
        return 0;
    const std::int64_t dueByNow = (now - start_) / interval_;
    const std::int64_t due = dueByNow > taken_ ? dueByNow - taken_ : 0;
    taken_ += due;
    return due;
}

} // namespace kelvaro::platform
