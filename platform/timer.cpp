#include "platform/timer.h"

#include <QLoggingCategory>

// Off unless switched on: QT_LOGGING_RULES="kelvaro.timer.debug=true" prints
// every tick handed out with the monotonic times it fell due and was applied.
Q_LOGGING_CATEGORY(timerLog, "kelvaro.timer", QtWarningMsg)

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
    const std::int64_t first = schedule_.Taken() + 1;
    const std::int64_t due = schedule_.TakeDue(clock_());
    // Armed before emitting: a handler may open a modal box, whose loop must
    // keep the rhythm going underneath.
    armForNextTick();
    for (std::int64_t tick = first; tick < first + due; ++tick) {
        Q_EMIT timeout();
        if (timerLog().isDebugEnabled())
            logTick(tick);
    }
}

void Timer::logTick(std::int64_t tick) const
{
    using std::chrono::nanoseconds;
    const auto since = [](TickSchedule::Clock::time_point at) {
        return static_cast<long long>(std::chrono::duration_cast<nanoseconds>(at.time_since_epoch()).count());
    };
    qCDebug(timerLog, "tick %lld due %lld applied %lld", static_cast<long long>(tick),
            since(schedule_.DueTime(tick)), since(clock_()));
}

void Timer::armForNextTick()
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(schedule_.NextDue() - clock_());
    wakeUp_.start(std::max(wait, std::chrono::milliseconds(0)));
}

} // namespace kelvaro::platform
