// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/seconds_counter.h"

#include <QTest>

#include <cstdint>
#include <limits>

using kelvaro::core::SecondsCounter;
using Operation = void (SecondsCounter::*)();
// Checks a count of seconds in kelvaro::core: its text, its split into fields, its ticking up and
// down, its fixed adjustments and its setting from hours, minutes and seconds. A slot ending in
// _data fills a table, and the slot of the same name without that ending runs once per row on
// counters of its own, so rows share no state. The expected values keep the count within the
// signed 32-bit range, resting at an end instead of wrapping round. The metatype declared here
// lets a pointer to a member function be a table column.
Q_DECLARE_METATYPE(Operation)

namespace {
// The largest count is 596523 h 14 min 7 s: 596523 * 3600 = 2147482800, and 14 * 60 + 7 = 847 more
// make 2147483647. The smallest lies one second further from zero, hence the -8 in its rows.
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
} // namespace

class TestSecondsCounter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void displayText_data();
    void displayText();
    void splitIntoFields_data();
    void splitIntoFields();
    void advance_data();
    void advance();
    void countingDownRestsAtZeroAndKeepsRunning();
    void adjustment_data();
    void adjustment();
    void setFromFields_data();
    void setFromFields();
};

void TestSecondsCounter::displayText_data()
{
    QTest::addColumn<std::int32_t>("seconds");
    QTest::addColumn<QString>("text");
    // Hours are padded to two characters with a space, minutes and seconds to two digits with
    // zeros.
    QTest::newRow("zero is eight characters, space first") << 0 << " 0:00:00";
    QTest::newRow("65") << 65 << " 0:01:05";
    QTest::newRow("last second of the first hour") << 3599 << " 0:59:59";
    QTest::newRow("one hour") << 3600 << " 1:00:00";
    QTest::newRow("ten hours fill the field") << 36000 << "10:00:00";
    QTest::newRow("99:59:59") << 359999 << "99:59:59";
    QTest::newRow("100 hours widen the text") << 360000 << "100:00:00";
    // Division truncates toward zero, so -5 gives 0 hours, 0 minutes and -5 seconds. The minus
    // stands before the two padded digits, which makes that part three characters wide.
    QTest::newRow("-5") << -5 << " 0:00:-05";
    // -65 is -1 minute and -5 seconds: each part that is not zero carries its own sign.
    QTest::newRow("-65") << -65 << " 0:-01:-05";
    // "-1" already fills the two characters of the hours, so no space goes before it. The minutes
    // are 0 and show no sign.
    QTest::newRow("-3605 sign counts in the width") << -3605 << "-1:00:-05";
    QTest::newRow("largest count") << Max << "596523:14:07";
    // -596523 * 3600 = -2147482800 leaves -848, which is -14 * 60 - 8. Negating this count to
    // format it would overflow 32 bits.
    QTest::newRow("smallest count") << Min << "-596523:-14:-08";
}

void TestSecondsCounter::displayText()
{
    QFETCH(std::int32_t, seconds);
    QFETCH(QString, text);
    // The qualified name is needed: inside the class, plain displayText would find this slot and
    // not the function under test.
    QCOMPARE(QString::fromStdString(kelvaro::core::displayText(seconds)), text);
}

void TestSecondsCounter::splitIntoFields_data()
{
    QTest::addColumn<std::int32_t>("seconds");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("secs");
    // The fields are plain numbers without padding, unlike the display text: 65 gives "1" and "5",
    // not "01" and "05".
    QTest::newRow("65") << 65 << "0" << "1" << "5";
    QTest::newRow("3723") << 3723 << "1" << "2" << "3";
    QTest::newRow("100 hours") << 360000 << "100" << "0" << "0";
    // -3665 = -1 * 3600 - 1 * 60 - 5, so the three parts add up to the count again with their
    // signs kept.
    QTest::newRow("-3665 every part negative") << -3665 << "-1" << "-1" << "-5";
}

void TestSecondsCounter::splitIntoFields()
{
    QFETCH(std::int32_t, seconds);
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(QString, secs);
    const auto fields = kelvaro::core::splitIntoFields(seconds);
    QCOMPARE(QString::fromStdString(fields.hours), hours);
    QCOMPARE(QString::fromStdString(fields.minutes), minutes);
    QCOMPARE(QString::fromStdString(fields.seconds), secs);
}

// Where the number of ticks is small enough, the same ticks one at a time
// must give the same count: a batch is only a faster way to the same result.
void TestSecondsCounter::advance_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("countDown");
    QTest::addColumn<std::int32_t>("before");
    // Ticks are 64 bits wide while the count is 32, so one batch can be far larger than the whole
    // range of counts.
    QTest::addColumn<std::int64_t>("ticks");
    QTest::addColumn<std::int32_t>("after");
    constexpr std::int64_t TwoTo32 = std::int64_t(1) << 32;
    constexpr std::int64_t Trillion = 1'000'000'000'000;
    constexpr std::int64_t MostTicks = std::numeric_limits<std::int64_t>::max();
    QTest::newRow("stopped, up") << false << false << 7 << std::int64_t(5) << 7;
    QTest::newRow("stopped, down") << false << true << 7 << std::int64_t(5) << 7;
    QTest::newRow("stopped through a trillion ticks") << false << false << 7 << Trillion << 7;
    QTest::newRow("no ticks") << true << false << 7 << std::int64_t(0) << 7;
    // A negative batch counts as no ticks; it does not run the counter backwards, which would give
    // 12 here.
    QTest::newRow("a negative number of ticks, down") << true << true << 7 << std::int64_t(-5) << 7;
    QTest::newRow("one up") << true << false << 7 << std::int64_t(1) << 8;
    QTest::newRow("ten minutes up") << true << false << 7 << std::int64_t(600) << 607;
    // Zero is a resting point for counting down alone: upwards, -5 + 10 passes it and gives 5.
    QTest::newRow("up across zero") << true << false << -5 << std::int64_t(10) << 5;
    // At the ends of the range: counting up rests at the largest count, as
    // counting down rests at 0, however many ticks come at once.
    QTest::newRow("up from the smallest count") << true << false << Min << std::int64_t(3) << Min + 3;
    QTest::newRow("up to exactly the largest count") << true << false << Max - 5 << std::int64_t(5) << Max;
    // Max - 2 + 5 would be Max + 3, which does not fit 32 bits. The row before stops exactly on
    // the limit, so together they pin the edge.
    QTest::newRow("up past the largest count rests there") << true << false << Max - 2 << std::int64_t(5) << Max;
    QTest::newRow("up at the largest count stays there") << true << false << Max << std::int64_t(3) << Max;
    // Cut down to 32 bits, 2^32 ticks would be 0 and the count would stay at 12345.
    QTest::newRow("2^32 ticks up rest at the largest count") << true << false << 12345 << TwoTo32 << Max;
    QTest::newRow("a trillion up") << true << false << 0 << Trillion << Max;
    // Max plus this many ticks overflows even 64 bits, so the limit has to be applied without
    // forming that sum.
    QTest::newRow("the most ticks up from the largest count") << true << false << Max << MostTicks << Max;
    // Here the sum still fits 64 bits, as the count is negative, but it lies far past the largest
    // count.
    QTest::newRow("the most ticks up from the smallest count") << true << false << Min << MostTicks << Max;
    QTest::newRow("one down") << true << true << 2 << std::int64_t(1) << 1;
    QTest::newRow("ten minutes down") << true << true << 700 << std::int64_t(600) << 100;
    QTest::newRow("down exactly to zero") << true << true << 600 << std::int64_t(600) << 0;
    QTest::newRow("down past zero rests there") << true << true << 5 << std::int64_t(600) << 0;
    QTest::newRow("down rests at zero") << true << true << 0 << std::int64_t(600) << 0;
    // Resting at 0 applies to a count that comes down from above. One already below zero is left
    // as it is, neither lowered nor raised to 0.
    QTest::newRow("down leaves a negative count") << true << true << -2 << std::int64_t(600) << -2;
    // Going on down from here would overflow 32 bits; the rule for negative counts keeps it from
    // happening.
    QTest::newRow("down leaves the smallest count") << true << true << Min << std::int64_t(5) << Min;
    QTest::newRow("down from the largest count") << true << true << Max << std::int64_t(5) << Max - 5;
    QTest::newRow("a trillion down from a small count") << true << true << 90 << Trillion << 0;
    // The batch is larger than the count by far, so the count rests at 0 and does not go negative.
    QTest::newRow("the most ticks down from the largest count") << true << true << Max << MostTicks << 0;
}

void TestSecondsCounter::advance()
{
    QFETCH(bool, running);
    QFETCH(bool, countDown);
    QFETCH(std::int32_t, before);
    QFETCH(std::int64_t, ticks);
    QFETCH(std::int32_t, after);
    SecondsCounter counter(before);
    if (running)
        counter.start();
    counter.advance(ticks, countDown);
    QCOMPARE(counter.seconds(), after);
    // Neither resting at an end nor a batch of no ticks may change whether the counter runs.
    QCOMPARE(counter.isRunning(), running);

    // Replaying a trillion single ticks would take too long, so those rows check the batch alone.
    // Rows of up to 600 ticks are replayed, and a negative number makes the loop below run zero
    // times.
    if (ticks > 100'000)
        return;
    SecondsCounter oneByOne(before);
    if (running)
        oneByOne.start();
    for (std::int64_t tick = 0; tick < ticks; ++tick)
        oneByOne.advance(1, countDown);
    QCOMPARE(oneByOne.seconds(), counter.seconds());
}

// Four single ticks down from 2 give 1, 0, 0, 0. Reaching 0 must not stop the counter: ending the
// count is not part of advance.
void TestSecondsCounter::countingDownRestsAtZeroAndKeepsRunning()
{
    SecondsCounter counter(2);
    counter.start();
    for (const std::int32_t expected : {1, 0, 0, 0}) {
        counter.advance(1, true);
        QCOMPARE(counter.seconds(), expected);
    }
    QVERIFY(counter.isRunning());
}

void TestSecondsCounter::adjustment_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<std::int32_t>("before");
    QTest::addColumn<std::int32_t>("after");
    QTest::newRow("+10") << &SecondsCounter::addTenMinutes << 5 << 605;
    // 2147483100 + 600 = 2147483700 is 53 past the largest count.
    QTest::newRow("+10 near the largest count rests there")
        << &SecondsCounter::addTenMinutes << 2147483100 << Max;
    QTest::newRow("+10 at the largest count stays") << &SecondsCounter::addTenMinutes << Max << Max;
    QTest::newRow("+10 at the smallest count") << &SecondsCounter::addTenMinutes << Min << Min + 600;
    QTest::newRow("+1") << &SecondsCounter::addOneMinute << 5 << 65;
    QTest::newRow("+1 to exactly the largest count") << &SecondsCounter::addOneMinute << Max - 60 << Max;
    QTest::newRow("+1 at the largest count stays") << &SecondsCounter::addOneMinute << Max << Max;
    QTest::newRow("-1 at 61") << &SecondsCounter::subtractOneMinute << 61 << 1;
    // 60 - 60 is 0 either way; the next row, 59 - 60 = -1, is the first where the clamp changes
    // the result.
    QTest::newRow("-1 at 60 clamps") << &SecondsCounter::subtractOneMinute << 60 << 0;
    QTest::newRow("-1 below 60 clamps") << &SecondsCounter::subtractOneMinute << 59 << 0;
    // Subtracting clamps whatever falls below 0, so a negative count rises to 0 here, while
    // counting down would leave it at -30.
    QTest::newRow("-1 at a negative count") << &SecondsCounter::subtractOneMinute << -30 << 0;
    // Min - 60 does not fit 32 bits, so the clamp cannot rest on a 32-bit difference.
    QTest::newRow("-1 at the smallest count") << &SecondsCounter::subtractOneMinute << Min << 0;
    QTest::newRow("-10 at 601") << &SecondsCounter::subtractTenMinutes << 601 << 1;
    QTest::newRow("-10 at 600 clamps") << &SecondsCounter::subtractTenMinutes << 600 << 0;
    QTest::newRow("-10 at a negative count") << &SecondsCounter::subtractTenMinutes << -30 << 0;
    QTest::newRow("-10 at the smallest count") << &SecondsCounter::subtractTenMinutes << Min << 0;
    QTest::newRow("-10 at the largest count") << &SecondsCounter::subtractTenMinutes << Max << Max - 600;
    QTest::newRow("zero") << &SecondsCounter::zero << -3605 << 0;
}

void TestSecondsCounter::adjustment()
{
    QFETCH(Operation, operation);
    QFETCH(std::int32_t, before);
    QFETCH(std::int32_t, after);
    SecondsCounter counter(before);
    // Started first, so that the check at the end shows that no adjustment stops a running
    // counter, zero included.
    counter.start();
    (counter.*operation)();
    QCOMPARE(counter.seconds(), after);
    QVERIFY(counter.isRunning());
}

void TestSecondsCounter::setFromFields_data()
{
    QTest::addColumn<std::int32_t>("hours");
    QTest::addColumn<std::int32_t>("minutes");
    QTest::addColumn<std::int32_t>("secs");
    QTest::addColumn<std::int32_t>("result");
    QTest::newRow("1:02:03") << 1 << 2 << 3 << 3723;
    QTest::newRow("negative seconds") << 0 << 0 << -5 << -5;
    // Minutes are not held to 59: 90 * 60 = 5400.
    QTest::newRow("90 minutes") << 0 << 90 << 0 << 5400;
    QTest::newRow("1 hour 90 minutes") << 1 << 90 << 0 << 9000;
    QTest::newRow("exactly the largest count") << 596523 << 14 << 7 << Max;
    // 596524 * 3600 = 2147486400 is 2753 past the largest count.
    QTest::newRow("hours past the largest count rest there") << 596524 << 0 << 0 << Max;
    // The total is 3661 times the largest count, which needs more than 32 bits before it can be
    // limited.
    QTest::newRow("every field at its largest") << Max << Max << Max << Max;
    QTest::newRow("exactly the smallest count") << -596523 << -14 << -8 << Min;
    QTest::newRow("hours past the smallest count rest there") << -596524 << 0 << 0 << Min;
    QTest::newRow("every field at its smallest") << Min << Min << Min << Min;
    // 596524 h is past the largest count, but the minutes bring the sum back.
    QTest::newRow("fields that cancel out within the range") << 596524 << -60 << 0 << 2147482800;
}

void TestSecondsCounter::setFromFields()
{
    QFETCH(std::int32_t, hours);
    QFETCH(std::int32_t, minutes);
    QFETCH(std::int32_t, secs);
    QFETCH(std::int32_t, result);
    SecondsCounter counter;
    // The limit belongs to the total and not to single fields. 596524 h with -60 min is 2147486400
    // - 3600 = 2147482800; limiting the hours first would give 2147483647 - 3600 instead.
    counter.setFromFields(hours, minutes, secs);
    QCOMPARE(counter.seconds(), result);
}

QTEST_GUILESS_MAIN(TestSecondsCounter)
#include "tst_seconds_counter.moc"
