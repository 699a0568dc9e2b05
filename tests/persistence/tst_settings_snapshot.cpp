// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/settings_snapshot.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using kelvaro::persistence::Settings;
using kelvaro::persistence::SettingsSnapshot;
using kelvaro::platform::BootClock;
using kelvaro::platform::TickSchedule;
using namespace std::chrono_literals;

class TestSettingsSnapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRunningCountIsSavedAsItStandsNow_data();
    void aRunningCountIsSavedAsItStandsNow();
};

// The window last showed `shown`, with its next tick due at 4 s; the save
// comes at `savedAt` while the window's thread has missed every tick since,
// or the machine was suspended since.
void TestSettingsSnapshot::aRunningCountIsSavedAsItStandsNow_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("countDown");
    QTest::addColumn<bool>("running");
    QTest::addColumn<qint64>("savedAtMs");
    QTest::addColumn<int>("saved");
    constexpr qint64 YearMs = 365LL * 86'400'000;
    QTest::newRow("before the next tick") << 3 << 0 << true << qint64(3900) << 3;
    QTest::newRow("at the next tick") << 3 << 0 << true << qint64(4000) << 4;
    QTest::newRow("stuck from 3.3 s to 7.3 s") << 3 << 0 << true << qint64(7300) << 7;
    QTest::newRow("counting down") << 10 << 1 << true << qint64(7300) << 6;
    QTest::newRow("counting down rests at 0") << 2 << 1 << true << qint64(7300) << 0;
    QTest::newRow("a negative count counting down stays") << -5 << 1 << true << qint64(7300) << -5;
    QTest::newRow("stopped") << 3 << 0 << false << qint64(7300) << 3;
    QTest::newRow("a year suspended") << 3 << 0 << true << YearMs + 300 << 31'536'000;
    QTest::newRow("counting down through a year") << 600 << 1 << true << YearMs << 0;
    // 3153600000 seconds, past the largest count, which the count rests at.
    QTest::newRow("a century suspended") << 3 << 0 << true << 100 * YearMs << 2'147'483'647;
    QTest::newRow("stopped for a century") << 3 << 0 << false << 100 * YearMs << 3;
}

void TestSettingsSnapshot::aRunningCountIsSavedAsItStandsNow()
{
    QFETCH(int, shown);
    QFETCH(int, countDown);
    QFETCH(bool, running);
    QFETCH(qint64, savedAtMs);
    QFETCH(int, saved);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    BootClock::time_point now{};
    SettingsSnapshot snapshot(kelvaro::platform::FilePath(QFile::encodeName(path)), [&now] { return now; });
    // The timer's schedule, started at 0, has handed out the three ticks
    // shown.
    std::optional<TickSchedule> schedule;
    if (running) {
        schedule.emplace(BootClock::time_point{}, 1s);
        schedule->takeDue(BootClock::time_point(3300ms));
    }
    snapshot.update(Settings{shown, 10, 20, countDown}, schedule);
    now = BootClock::time_point(std::chrono::milliseconds(savedAtMs));
    snapshot.save();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::number(saved) + "\r\n10\r\n20\r\n" + QByteArray::number(countDown) + "\r\n");
}

QTEST_GUILESS_MAIN(TestSettingsSnapshot)
#include "tst_settings_snapshot.moc"
