// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/time/timer.h"

#include "platform/files/io_error.h"

#include <QLoggingCategory>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

// Off unless switched on: QT_LOGGING_RULES="kelvaro.timer.debug=true" prints
// every tick handed out with the boot-clock times (nanoseconds since boot) it
// fell due and was applied, and when the timer goes to sleep and wakes. The
// benchmark reads those lines to find ticks late, lost or doubled.
Q_LOGGING_CATEGORY(timerLog, "kelvaro.timer", QtWarningMsg)

namespace kelvaro::platform {
namespace {

// An hour's worth: a frozen process or a short suspend still logs tick by
// tick, and days of suspend log one line instead of a line a second.
constexpr std::int64_t MostTicksLoggedOneByOne = 3600;

timespec toTimespec(std::chrono::nanoseconds since)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((since - seconds).count())};
}

} // namespace

Timer::Timer(QObject* parent, std::chrono::milliseconds interval, Clock clock)
    : QObject(parent),
      clock_(clock ? clock : Clock(&BootClock::now)),
      schedule_(clock_(), interval)
{
    if (!clock)
        startKernelRhythm();
}

// A periodic timerfd on the boot clock, set to the schedule's own due times:
// the kernel wakes us at each tick's due time, never before it, to the
// microsecond, and counts the ticks it could not deliver while we were frozen
// or the machine was suspended. The schedule reads the same clock, so both
// agree on every due time.
void Timer::startKernelRhythm()
{
    FileDescriptor descriptor(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!descriptor.isOpen())
        throw IoError::fromErrno(errno);
    descriptor_ = std::move(descriptor);
    try {
        setKernelTimerArmed(true);
    } catch (...) {
        descriptor_ = FileDescriptor();
        throw;
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        while (::read(descriptor_.get(), &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        fire();
    });
}

// Armed, the first expiry is the schedule's next due time, as an absolute
// boot-clock time, so the rhythm keeps the phase it had at construction
// however long the timer was disarmed. An it_value of zero disarms, and
// setting the timer also clears expirations not read yet, so nothing that
// fell due before a sleep can wake us during it.
void Timer::setKernelTimerArmed(bool armed)
{
    itimerspec rhythm{};
    if (armed) {
        rhythm.it_value = toTimespec(schedule_.nextDue().time_since_epoch());
        rhythm.it_interval = toTimespec(schedule_.interval());
    }
    if (::timerfd_settime(descriptor_.get(), TFD_TIMER_ABSTIME, &rhythm, nullptr) != 0)
        throw IoError::fromErrno(errno);
}

// The state changes only once the kernel timer agrees, so a failure leaves
// the timer as it was. Ticks due but not yet fired when it goes to sleep are
// dropped with the rest on waking.
void Timer::setSleeping(bool sleeping)
{
    if (sleeping == sleeping_)
        return;
    std::int64_t dropped = 0;
    if (!sleeping)
        dropped = schedule_.takeDue(clock_());
    if (descriptor_.isOpen())
        setKernelTimerArmed(!sleeping);
    sleeping_ = sleeping;
    if (sleeping)
        qCDebug(timerLog, "asleep after tick %lld", static_cast<long long>(schedule_.taken()));
    else
        qCDebug(timerLog, "awake, %lld ticks dropped", static_cast<long long>(dropped));
}

// The ticks count as reported before the handler runs, so nextDue() is
// right inside it, and a wake-up handled in a nested event loop, a box the
// handler shows, reports only what fell due after them.
void Timer::fire()
{
    if (sleeping_)
        return;
    const std::int64_t first = schedule_.taken() + 1;
    const std::int64_t due = schedule_.takeDue(clock_());
    if (due == 0)
        return;
    Q_EMIT ticked(due);
    if (timerLog().isDebugEnabled())
        logTicks(first, due);
}

void Timer::logTicks(std::int64_t first, std::int64_t count) const
{
    using std::chrono::nanoseconds;
    const auto since = [](BootClock::time_point at) {
        return static_cast<long long>(std::chrono::duration_cast<nanoseconds>(at.time_since_epoch()).count());
    };
    const long long applied = since(clock_());
    const std::int64_t last = first + count - 1;
    if (count > MostTicksLoggedOneByOne) {
        qCDebug(timerLog, "ticks %lld to %lld due %lld to %lld applied %lld", static_cast<long long>(first),
                static_cast<long long>(last), since(schedule_.dueTime(first)), since(schedule_.dueTime(last)),
                applied);
        return;
    }
    for (std::int64_t tick = first; tick <= last; ++tick)
        qCDebug(timerLog, "tick %lld due %lld applied %lld", static_cast<long long>(tick),
                since(schedule_.dueTime(tick)), applied);
}

} // namespace kelvaro::platform
