// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window's one-second timer. It keeps the rhythm of a plain interval
// timer started at construction, but asks the boot clock how many ticks fell
// due instead of counting wake-ups: a wake-up that comes early emits nothing,
// and one that comes late, after the process was frozen, or after the machine
// was suspended, emits ticked() once with every tick that fell due meanwhile.
// Suspended time counts: ten minutes of suspend are ticked(600) on resume,
// one step for the handler however long the gap.
//
// Its owner can put it to sleep while nothing needs the ticks, a stopped
// count for one: asleep, it emits nothing and the kernel timer is disarmed,
// so the process is not woken at all. Waking it goes on with the rhythm set
// at construction (tick k still falls due at start + k * interval) and drops
// the ticks that fell due while it slept instead of emitting them in a
// burst, so a count started after a long stop does not count the stop.
//
// The wake-ups come from a kernel timer (timerfd) on CLOCK_BOOTTIME, set to
// the schedule's due times; a timer that cannot be had or set raises its
// IoError. The clock can be injected instead: tests move it and call fire()
// themselves, and nothing wakes the timer by itself then.

#include "platform/files/file_descriptor.h"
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
    using Clock = std::function<BootClock::time_point()>;

    explicit Timer(QObject* parent, std::chrono::milliseconds interval = std::chrono::seconds(1),
                   Clock clock = {});

    // Puts the timer to sleep or wakes it; the same state again changes
    // nothing, so waking a timer that is awake drops no tick.
    void setSleeping(bool sleeping);
    bool isSleeping() const { return sleeping_; }

    // What the underlying wake-up does: emits ticked() with the ticks due by
    // now, if any, and waits for the next one. Asleep, it emits nothing.
    void fire();

    // When the tick after the last one reported falls due, also while
    // ticked() is being handled. Ticks from here on are what a thread stuck
    // in the handler has missed.
    BootClock::time_point nextDue() const { return schedule_.nextDue(); }
    // The rhythm itself, for whoever must work out, away from this thread,
    // what a handler held up has missed.
    const TickSchedule& schedule() const { return schedule_; }

Q_SIGNALS:
    // `count` ticks fell due since the last report, one or more.
    void ticked(std::int64_t count);

private:
    void startKernelRhythm();
    void setKernelTimerArmed(bool armed);
    void logTicks(std::int64_t first, std::int64_t count) const;

    Clock clock_;
    TickSchedule schedule_;
    bool sleeping_ = false;
    // The notifier goes before the descriptor it watches.
    FileDescriptor descriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvaro::platform
