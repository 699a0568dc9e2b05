#include "platform/time/timer.h"

#include "platform/files/io_error.h"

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
      clock_(clock ? clock : Clock(&TickSchedule::Clock::now)),
      schedule_(clock_(), interval)
{
    if (!clock)
        startKernelRhythm(interval);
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
void Timer::startKernelRhythm(std::chrono::milliseconds interval)
{
    descriptor_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor_ < 0)
        throw IoError::fromErrno(errno);
    itimerspec rhythm{};
    rhythm.it_value = toTimespec(schedule_.nextDue().time_since_epoch());
    rhythm.it_interval = toTimespec(interval);
    if (::timerfd_settime(descriptor_, TFD_TIMER_ABSTIME, &rhythm, nullptr) != 0) {
        const int failure = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        throw IoError::fromErrno(failure);
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        while (::read(descriptor_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        fire();
    });
}

void Timer::fire()
{
    const std::int64_t first = schedule_.taken() + 1;
    const std::int64_t due = schedule_.takeDue(clock_());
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
            since(schedule_.dueTime(tick)), since(clock_()));
}

} // namespace kelvaro::platform
