#include "platform/timer.h"

namespace kelvaro::platform {

Timer::Timer(QObject* parent, std::chrono::milliseconds interval, Clock clock)
    : QObject(parent),
      clock_(clock ? std::move(clock) : Clock(&TickSchedule::Clock::now)),
      schedule_(clock_(), interval)
{
    wakeUp_.setSingleShot(true);
    wakeUp_.setTimerType(Qt::PreciseTimer);
    connect(&wakeUp_, &QTimer::timeout, this, &Timer::Fire);
    armForNextTick();
}

void Timer::Fire()
{
    std::int64_t due = schedule_.TakeDue(clock_());
    // Armed before emitting: a handler may open a modal box, whose loop must
    // keep the rhythm going underneath.
    armForNextTick();
    while (due-- > 0)
        Q_EMIT timeout();
}

void Timer::armForNextTick()
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(schedule_.NextDue() - clock_());
    wakeUp_.start(std::max(wait, std::chrono::milliseconds(0)));
}

} // namespace kelvaro::platform
