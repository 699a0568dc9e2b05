#include "platform/timer.h"

#include <QLoggingCategory>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

// Off unless switched on: QT_LOGGING_RULES="kelvaro.timer.debug=true" prints
// every tick handed out with the monotonic times it fell due and was applied.
Q_LOGGING_CATEGORY(timerLog, "kelvaro.timer", QtWarningMsg)

namespace kelvaro::platform {
namespace {

timespec toTimespec(std::chrono::nanoseconds since)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((since - seconds).count())};
}

} // namespace

Timer::Timer(QObject* parent, std::chrono::milliseconds interval, Clock clock)
    : QObject(parent),
      injectedClock_(static_cast<bool>(clock)),
      clock_(clock ? std::move(clock) : Clock(&TickSchedule::Clock::now)),
      schedule_(clock_(), interval)
{
    if (injectedClock_)
        return;
    if (startKernelRhythm(interval))
        return;
    wakeUp_.setSingleShot(true);
    wakeUp_.setTimerType(Qt::PreciseTimer);
    connect(&wakeUp_, &QTimer::timeout, this, &Timer::Fire);
    armForNextTick();
}

Timer::~Timer()
{
    if (descriptor_ >= 0) {
        notifier_.reset();
        ::close(descriptor_);
    }
}

// A periodic timerfd on the monotonic clock, set to the schedule's own due
// times: the kernel wakes us at each tick's due time, never before it, to the
// microsecond, and counts the ticks it could not deliver while we were
// frozen. The steady clock is the monotonic clock, so both agree.
bool Timer::startKernelRhythm(std::chrono::milliseconds interval)
{
    descriptor_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor_ < 0)
        return false;
    itimerspec rhythm{};
    rhythm.it_value = toTimespec(schedule_.NextDue().time_since_epoch());
    rhythm.it_interval = toTimespec(interval);
    if (::timerfd_settime(descriptor_, TFD_TIMER_ABSTIME, &rhythm, nullptr) != 0) {
        ::close(descriptor_);
        descriptor_ = -1;
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        while (::read(descriptor_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        Fire();
    });
    return true;
}

void Timer::Fire()
{
    const std::int64_t first = schedule_.Taken() + 1;
    const std::int64_t due = schedule_.TakeDue(clock_());
    // Armed before emitting: a handler may open a modal box, whose loop must
    // keep the rhythm going underneath.
    if (!injectedClock_ && descriptor_ < 0)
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
