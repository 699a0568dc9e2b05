// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/time/tick_schedule.h"

#include <QTest>

#include <chrono>
#include <time.h>
#include <vector>

using namespace std::chrono_literals;
using kelvaro::platform::BootClock;
using kelvaro::platform::TickSchedule;
using Milliseconds = std::vector<int>;
using Ticks = std::vector<qint64>;
// QTest::addColumn and QFETCH carry their values through Qt's metatype system, so both vector
// types are declared to it before the first test uses them.
Q_DECLARE_METATYPE(Milliseconds)
Q_DECLARE_METATYPE(Ticks)

class TestTickSchedule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handsOutEveryDueTickOnce_data();
    void handsOutEveryDueTickOnce();
    void nextDueStaysOnTheRhythm();
    void catchesUpAtOnceAfterSuspend_data();
    void catchesUpAtOnceAfterSuspend();
    void bootClockReadsBootTime();
};

// The two lists pair up by position: each handedOut entry is the count expected from the wake-up
// at the same index, so they must be equally long.
void TestTickSchedule::handsOutEveryDueTickOnce_data()
{
    QTest::addColumn<Milliseconds>("wakeUps");
    QTest::addColumn<Ticks>("handedOut");
    QTest::newRow("on time") << Milliseconds{1000, 2000, 3000} << Ticks{1, 1, 1};
    // Due times stay at whole seconds. Counted from the late wake-up at 1004, the second tick
    // would fall due at 2004 and the wake-up at 2003 would get 0.
    QTest::newRow("a little late each time, no drift")
        << Milliseconds{1004, 2003, 3009, 4001} << Ticks{1, 1, 1, 1};
    QTest::newRow("early wake-ups hand out nothing")
        << Milliseconds{999, 1000, 1999, 2000} << Ticks{0, 1, 0, 1};
    // The wake-up at 5500 covers the ticks due at 2000, 3000, 4000 and 5000, hence 4.
    QTest::newRow("merged wake-up after a freeze") << Milliseconds{1000, 5500, 6000} << Ticks{1, 4, 1};
    QTest::newRow("repeated wake-up in the same second") << Milliseconds{1500, 1600, 1999}
                                                         << Ticks{1, 0, 0};
    QTest::newRow("a day asleep") << Milliseconds{86'400'000} << Ticks{86'400};
}

void TestTickSchedule::handsOutEveryDueTickOnce()
{
    QFETCH(Milliseconds, wakeUps);
    QFETCH(Ticks, handedOut);
    const TickSchedule::Clock::time_point start{};
    TickSchedule schedule(start, 1s);
    Ticks seen;
    // One schedule serves the whole row, so each count depends on what earlier wake-ups already
    // took.
    for (const int at : wakeUps)
        seen.push_back(schedule.takeDue(start + std::chrono::milliseconds(at)));
    QCOMPARE(seen, handedOut);
}

void TestTickSchedule::nextDueStaysOnTheRhythm()
{
    const TickSchedule::Clock::time_point start{};
    TickSchedule schedule(start, 1s);
    QCOMPARE(schedule.nextDue(), start + 1s);
    // This takes the ticks due at 1, 2 and 3 s; the next is due at 4 s, not at 4.7 s.
    schedule.takeDue(start + 3700ms);
    QCOMPARE(schedule.nextDue(), start + 4s);
    // Nothing is due here, and a call that hands out nothing must leave the due time alone.
    schedule.takeDue(start + 3900ms);
    QCOMPARE(schedule.nextDue(), start + 4s);
}

// On resume the boot clock has jumped by the time spent suspended; the first
// wake-up after it hands out every tick due meanwhile, so the count is right
// at once, and the next wake-up, coming at the same instant, hands out none.
void TestTickSchedule::catchesUpAtOnceAfterSuspend_data()
{
    QTest::addColumn<qint64>("suspendedAt"); // ms after start, with a wake-up just before
    QTest::addColumn<qint64>("resumedAt");
    QTest::addColumn<qint64>("handedOutAtResume");
    QTest::newRow("ten minutes, mid-second") << qint64(2500) << qint64(602'500) << qint64(600);
    // A tick due exactly at the wake-up counts as due: 3 are taken before the suspend and 603 are
    // due at resume, leaving 600.
    QTest::newRow("resumed right on a due time") << qint64(3000) << qint64(603'000) << qint64(600);
    QTest::newRow("before the first tick") << qint64(0) << qint64(600'999) << qint64(600);
    QTest::newRow("within one second") << qint64(1200) << qint64(1900) << qint64(0);
    QTest::newRow("across one due time") << qint64(1900) << qint64(2100) << qint64(1);
    QTest::newRow("a week") << qint64(1000) << qint64(1000 + 604'800'000) << qint64(604'800);
}

void TestTickSchedule::catchesUpAtOnceAfterSuspend()
{
    QFETCH(qint64, suspendedAt);
    QFETCH(qint64, resumedAt);
    QFETCH(qint64, handedOutAtResume);
    const BootClock::time_point start{};
    TickSchedule schedule(start, 1s);
    // Uses up the ticks due before the suspend, so the next call returns only those that came due
    // during it.
    schedule.takeDue(start + std::chrono::milliseconds(suspendedAt));
    const auto resumed = start + std::chrono::milliseconds(resumedAt);
    QCOMPARE(schedule.takeDue(resumed), handedOutAtResume);
    QCOMPARE(schedule.taken(), resumedAt / 1000); // one tick for every whole second since start
    QCOMPARE(schedule.takeDue(resumed), qint64(0));
    // The next due time lies strictly after the resume: resuming at 603'000 gives 604 s.
    QCOMPARE(schedule.nextDue(), start + std::chrono::seconds(resumedAt / 1000 + 1));
}

void TestTickSchedule::bootClockReadsBootTime()
{
    // Reads the kernel's boot-time clock directly; two such readings around BootClock::now() must
    // enclose it, with no tolerance needed.
    const auto read = [] {
        timespec at{};
        ::clock_gettime(CLOCK_BOOTTIME, &at);
        return BootClock::time_point(std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec));
    };
    const BootClock::time_point before = read();
    const BootClock::time_point now = BootClock::now();
    const BootClock::time_point after = read();
    QVERIFY(before <= now);
    QVERIFY(now <= after);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestTickSchedule)
#include "tst_tick_schedule.moc"
