#include "platform/time/tick_schedule.h"

#include <QTest>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using kelvaro::platform::TickSchedule;
using Milliseconds = std::vector<int>;
using Ticks = std::vector<qint64>;
Q_DECLARE_METATYPE(Milliseconds)
Q_DECLARE_METATYPE(Ticks)

class TestTickSchedule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handsOutEveryDueTickOnce_data();
    void handsOutEveryDueTickOnce();
    void nextDueStaysOnTheRhythm();
};

void TestTickSchedule::handsOutEveryDueTickOnce_data()
{
    QTest::addColumn<Milliseconds>("wakeUps");
    QTest::addColumn<Ticks>("handedOut");
    QTest::newRow("on time") << Milliseconds{1000, 2000, 3000} << Ticks{1, 1, 1};
    QTest::newRow("a little late each time, no drift")
        << Milliseconds{1004, 2003, 3009, 4001} << Ticks{1, 1, 1, 1};
    QTest::newRow("early wake-ups hand out nothing")
        << Milliseconds{999, 1000, 1999, 2000} << Ticks{0, 1, 0, 1};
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
    for (const int at : wakeUps)
        seen.push_back(schedule.takeDue(start + std::chrono::milliseconds(at)));
    QCOMPARE(seen, handedOut);
}

void TestTickSchedule::nextDueStaysOnTheRhythm()
{
    const TickSchedule::Clock::time_point start{};
    TickSchedule schedule(start, 1s);
    QCOMPARE(schedule.nextDue(), start + 1s);
    schedule.takeDue(start + 3700ms);
    QCOMPARE(schedule.nextDue(), start + 4s);
    schedule.takeDue(start + 3900ms);
    QCOMPARE(schedule.nextDue(), start + 4s);
}

QTEST_GUILESS_MAIN(TestTickSchedule)
#include "tst_tick_schedule.moc"
