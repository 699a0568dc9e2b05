#pragma once

// The window's one-second timer. It keeps the rhythm of a plain interval
// timer started at construction, but asks a monotonic clock how many ticks
// fell due instead of counting wake-ups: a wake-up that comes early emits
// nothing, and one that comes late, or after the process was frozen, emits
// timeout() once for every tick that fell due meanwhile. Time the machine
// spends suspended is not counted, since the steady clock stops then too.
//
// The clock can be injected; tests move it and call Fire() themselves, and
// nothing wakes the timer by itself then.

#include "platform/tick_schedule.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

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
    void Fire();

Q_SIGNALS:
    void timeout();

private:
    bool startKernelRhythm(std::chrono::milliseconds interval);
    void armForNextTick();
    void logTick(std::int64_t tick) const;

    bool injectedClock_;
    Clock clock_;
    TickSchedule schedule_;
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer wakeUp_; // only where the kernel's timer cannot be had
};

} // namespace kelvaro::platform
