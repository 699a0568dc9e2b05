#pragma once

// The window's one-second timer. It keeps the rhythm of a plain interval
// timer started at construction, but asks a monotonic clock how many ticks
// fell due instead of counting wake-ups: a wake-up that comes early emits
// nothing, and one that comes late, or after the process was frozen, emits
// timeout() once for every tick that fell due meanwhile. Time the machine
// spends suspended is not counted, since the steady clock stops then too.
//
// The wake-ups come from a kernel timer (timerfd) set to the schedule's due
// times; a timer that cannot be had raises its IoError. The clock can be
// injected instead: tests move it and call fire() themselves, and nothing
// wakes the timer by itself then.

#include "platform/time/tick_schedule.h"

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <functional>
#include <memory>

namespace kelvaro::platform {

class Timer : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<TickSchedule::Clock::time_point()>;

    explicit Timer(QObject* parent, std::chrono::milliseconds interval = std::chrono::seconds(1),
                   Clock clock = {});
    ~Timer() override;

    // What the underlying wake-up does: emits timeout() for every tick due by
    // now and waits for the next one.
    void fire();

Q_SIGNALS:
    void timeout();

private:
    void startKernelRhythm(std::chrono::milliseconds interval);
    void logTick(std::int64_t tick) const;

    Clock clock_;
    TickSchedule schedule_;
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvaro::platform
