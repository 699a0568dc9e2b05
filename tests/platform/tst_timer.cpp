// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/time/timer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <limits.h>
#include <set>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using kelvaro::platform::BootClock;
using kelvaro::platform::Timer;

namespace {

constexpr int BootClockId = 7; // CLOCK_BOOTTIME, as fdinfo shows it

// The kernel timers the process holds, by descriptor.
std::set<int> timerDescriptors()
{
    std::set<int> found;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& entry : entries) {
        char target[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + entry.toLatin1();
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, length) == "anon_inode:[timerfd]")
            found.insert(entry.toInt());
    }
    return found;
}

// The one kernel timer a Timer made, told apart from those held before it,
// so the timer need not show its descriptor to the tests.
int descriptorMadeSince(const std::set<int>& before)
{
    std::set<int> made = timerDescriptors();
    for (const int held : before)
        made.erase(held);
    if (made.size() != 1)
        qFatal("expected one new timerfd, found %zu", made.size());
    return *made.begin();
}

// A line "name:\tvalue" of the kernel's description of a descriptor.
qint64 fdinfoField(int descriptor, const char* name)
{
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(descriptor));
    if (!info.open(QIODevice::ReadOnly))
        qFatal("cannot read the fdinfo of %d", descriptor);
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toLongLong();
    }
    qFatal("no %s in the fdinfo of %d", name, descriptor);
}

std::chrono::nanoseconds fromTimespec(const timespec& at)
{
    return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
}

itimerspec kernelTimer(int descriptor)
{
    itimerspec setting{};
    if (::timerfd_gettime(descriptor, &setting) != 0)
        qFatal("timerfd_gettime failed on %d", descriptor);
    return setting;
}

} // namespace

class TestTimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void wakingDropsWhatFellDueAndKeepsThePhase_data();
    void wakingDropsWhatFellDueAndKeepsThePhase();
    void theSameStateAgainChangesNothing();
    void aLateWakeUpReportsEveryTickDueInOne_data();
    void aLateWakeUpReportsEveryTickDueInOne();
    void aWakeUpInsideTheHandlerReportsOnlyLaterTicks();

    void kernelTimerRunsOnTheBootClock();
    void sleepingDisarmsTheKernelTimer();
    void wakingRearmsTheKernelTimerOnTheOldRhythm();

private:
    // Moves the injected clock to `at` after start and fires; the ticks
    // reported, 0 for no report, -1 for more than one report.
    std::int64_t fireAt(Timer& timer, std::chrono::milliseconds at);
    Timer::Clock injectedClock()
    {
        return [this] { return now_; };
    }

    BootClock::time_point now_{};
};

void TestTimer::init() { now_ = {}; }

std::int64_t TestTimer::fireAt(Timer& timer, std::chrono::milliseconds at)
{
    now_ = BootClock::time_point(at);
    QSignalSpy reported(&timer, &Timer::ticked);
    timer.fire();
    if (reported.size() > 1)
        return -1;
    return reported.isEmpty() ? 0 : reported.first().first().value<std::int64_t>();
}

// The timer fires at `firedAt`, sleeps at `sleptAt` and wakes at `wokeAt`
// (milliseconds after start); a fire while asleep and one at the moment of
// waking emit nothing, and the first tick after waking is the next one on
// the old rhythm, due at `firstTickAfter`.
void TestTimer::wakingDropsWhatFellDueAndKeepsThePhase_data()
{
    QTest::addColumn<int>("firedAt");
    QTest::addColumn<int>("sleptAt");
    QTest::addColumn<int>("wokeAt");
    QTest::addColumn<int>("firstTickAfter");
    QTest::newRow("stopped for ten minutes") << 1500 << 1500 << 601'700 << 602'000;
    QTest::newRow("woken right on a due time") << 1500 << 1500 << 5000 << 6000;
    QTest::newRow("woken in the second it slept in") << 1200 << 1200 << 1700 << 2000;
    QTest::newRow("asleep before the first tick") << 300 << 300 << 400 << 1000;
    QTest::newRow("a tick due but not fired when it slept") << 500 << 1500 << 1700 << 2000;
    QTest::newRow("a day asleep") << 1500 << 1500 << 86'400'300 << 86'401'000;
}

void TestTimer::wakingDropsWhatFellDueAndKeepsThePhase()
{
    QFETCH(int, firedAt);
    QFETCH(int, sleptAt);
    QFETCH(int, wokeAt);
    QFETCH(int, firstTickAfter);
    Timer timer(nullptr, 1s, injectedClock());
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(firedAt)), std::int64_t(firedAt / 1000));
    now_ = BootClock::time_point(std::chrono::milliseconds(sleptAt));
    timer.setSleeping(true);
    QVERIFY(timer.isSleeping());
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(wokeAt)), std::int64_t(0));
    timer.setSleeping(false);
    QVERIFY(!timer.isSleeping());
    QCOMPARE(timer.nextDue(), BootClock::time_point(std::chrono::milliseconds(firstTickAfter)));
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(wokeAt)), std::int64_t(0));
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(firstTickAfter - 1)), std::int64_t(0));
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(firstTickAfter)), std::int64_t(1));
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(firstTickAfter + 1000)), std::int64_t(1));
}

// A save from another thread counts in the ticks a stuck handler has not
// seen yet: while the handler runs, nextDue() is already past every tick it
// was given, however many came in one report.
void TestTimer::aLateWakeUpReportsEveryTickDueInOne_data()
{
    QTest::addColumn<qint64>("firedAtMs");
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<qint64>("nextDueMs");
    QTest::newRow("on time") << qint64(1000) << qint64(1) << qint64(2000);
    QTest::newRow("frozen for two and a half seconds") << qint64(3500) << qint64(3) << qint64(4000);
    QTest::newRow("ten minutes suspended") << qint64(600'000) << qint64(600) << qint64(601'000);
    QTest::newRow("a year suspended") << qint64(31'536'000'400) << qint64(31'536'000) << qint64(31'536'001'000);
}

void TestTimer::aLateWakeUpReportsEveryTickDueInOne()
{
    QFETCH(qint64, firedAtMs);
    QFETCH(qint64, ticks);
    QFETCH(qint64, nextDueMs);
    Timer timer(nullptr, 1s, injectedClock());
    QCOMPARE(timer.nextDue(), BootClock::time_point(1s));
    QList<BootClock::time_point> seen;
    connect(&timer, &Timer::ticked, this, [&] { seen << timer.nextDue(); });
    const BootClock::time_point next{std::chrono::milliseconds(nextDueMs)};
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(firedAtMs)), std::int64_t(ticks));
    QCOMPARE(seen, QList<BootClock::time_point>{next});
    QCOMPARE(timer.nextDue(), next);
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(nextDueMs) - 1ms), std::int64_t(0));
    QCOMPARE(fireAt(timer, std::chrono::milliseconds(nextDueMs)), std::int64_t(1));
}

// A handler that shows a box runs the event loop, where the next wake-up is
// handled before the handler returns: it reports only the ticks that fell
// due since, and nothing is reported twice once the handler returns.
void TestTimer::aWakeUpInsideTheHandlerReportsOnlyLaterTicks()
{
    Timer timer(nullptr, 1s, injectedClock());
    QList<std::int64_t> reports;
    QList<BootClock::time_point> seen;
    connect(&timer, &Timer::ticked, this, [&](std::int64_t count) {
        reports << count;
        seen << timer.nextDue();
        if (reports.size() == 1) {
            now_ += 2s;
            timer.fire();
        }
    });
    now_ = BootClock::time_point(3500ms);
    timer.fire();
    QCOMPARE(reports, (QList<std::int64_t>{3, 2}));
    QCOMPARE(seen, (QList<BootClock::time_point>{BootClock::time_point(4s), BootClock::time_point(6s)}));
    QCOMPARE(timer.nextDue(), BootClock::time_point(6s));
    QCOMPARE(fireAt(timer, 5900ms), std::int64_t(0));
}

// The window may say "awake" on every change of state; that must not drop
// ticks a late wake-up has yet to emit, and one wake ends any number of
// sleeps.
void TestTimer::theSameStateAgainChangesNothing()
{
    Timer timer(nullptr, 1s, injectedClock());
    now_ = BootClock::time_point(2500ms);
    timer.setSleeping(false);
    QCOMPARE(fireAt(timer, 2500ms), std::int64_t(2));
    timer.setSleeping(true);
    timer.setSleeping(true);
    now_ = BootClock::time_point(3500ms);
    timer.setSleeping(false);
    QVERIFY(!timer.isSleeping());
    QCOMPARE(fireAt(timer, 3900ms), std::int64_t(0));
    QCOMPARE(fireAt(timer, 4000ms), std::int64_t(1));
}

// Only a CLOCK_BOOTTIME timer goes on through suspend; one on
// CLOCK_MONOTONIC would wake ten minutes late after ten minutes suspended.
void TestTimer::kernelTimerRunsOnTheBootClock()
{
    const std::set<int> before = timerDescriptors();
    const BootClock::time_point created = BootClock::now();
    Timer timer(nullptr, 1s);
    const int descriptor = descriptorMadeSince(before);
    QCOMPARE(fdinfoField(descriptor, "clockid"), qint64(BootClockId));
    const itimerspec setting = kernelTimer(descriptor);
    const BootClock::time_point firstExpiry = BootClock::now() + fromTimespec(setting.it_value);
    QCOMPARE(fromTimespec(setting.it_interval), std::chrono::nanoseconds(1s));
    // One interval after creation, give or take the time creating it took.
    QVERIFY(firstExpiry >= created + 1s);
    QVERIFY(firstExpiry <= created + 1s + 100ms);
}

// Ticks left pending when the timer goes to sleep must not wake it either:
// the kernel has counted expirations, unread, when it is told to sleep.
void TestTimer::sleepingDisarmsTheKernelTimer()
{
    const std::set<int> before = timerDescriptors();
    Timer timer(nullptr, 10ms);
    const int descriptor = descriptorMadeSince(before);
    QSignalSpy emitted(&timer, &Timer::ticked);
    std::this_thread::sleep_for(35ms);
    QVERIFY(fdinfoField(descriptor, "ticks") > 0);
    timer.setSleeping(true);
    const itimerspec setting = kernelTimer(descriptor);
    QCOMPARE(fromTimespec(setting.it_value), std::chrono::nanoseconds(0));
    QCOMPARE(fdinfoField(descriptor, "ticks"), qint64(0));
    QTest::qWait(100);
    QCOMPARE(emitted.size(), 0);
    QCOMPARE(fdinfoField(descriptor, "ticks"), qint64(0));
}

// The first expiry after waking falls on the rhythm set at creation, after
// the wake; the ticks the timer slept through never arrive.
void TestTimer::wakingRearmsTheKernelTimerOnTheOldRhythm()
{
    constexpr auto interval = 250ms;
    const std::set<int> before = timerDescriptors();
    const BootClock::time_point beforeCreating = BootClock::now();
    Timer timer(nullptr, interval);
    const BootClock::time_point afterCreating = BootClock::now();
    const int descriptor = descriptorMadeSince(before);
    timer.setSleeping(true);
    // Four ticks slept through, and a wake 60 ms off the rhythm, where a
    // timer re-armed from the moment of waking would show.
    std::this_thread::sleep_for(4 * interval + 60ms);

    QSignalSpy emitted(&timer, &Timer::ticked);
    const BootClock::time_point woken = BootClock::now();
    timer.setSleeping(false);
    const itimerspec setting = kernelTimer(descriptor);
    const BootClock::time_point firstExpiry = BootClock::now() + fromTimespec(setting.it_value);
    QCOMPARE(fromTimespec(setting.it_interval), std::chrono::nanoseconds(interval));
    QVERIFY(firstExpiry > woken);
    QVERIFY(firstExpiry <= woken + interval + 10ms);
    // start + k * interval with the start between the two clock readings
    // around the construction, and a little slack for reading the clock
    // after the kernel timer.
    const auto sinceCreated = firstExpiry - beforeCreating;
    const std::int64_t tick = (sinceCreated + interval / 2) / interval;
    const BootClock::time_point start = firstExpiry - tick * interval;
    QVERIFY(start >= beforeCreating);
    QVERIFY(start <= afterCreating + 5ms);

    QVERIFY(emitted.wait(5000));
    QCOMPARE(emitted.size(), 1);
}

QTEST_GUILESS_MAIN(TestTimer)
#include "tst_timer.moc"
