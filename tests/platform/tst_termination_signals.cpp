// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/termination_signals.h"

#include <QTest>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using kelvaro::platform::TerminationSignals;

class TestTerminationSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalsReachTheActionWhileThisThreadIsBusy_data();
    void signalsReachTheActionWhileThisThreadIsBusy();
};

void TestTerminationSignals::signalsReachTheActionWhileThisThreadIsBusy_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

// The action runs on the signals' own thread while the thread that raised
// the signal waits for it without running any event loop.
void TestTerminationSignals::signalsReachTheActionWhileThisThreadIsBusy()
{
    QFETCH(int, signalNumber);
    std::mutex mutex;
    std::condition_variable arrived;
    int received = 0;
    std::thread::id actionThread;
    TerminationSignals signalsToThread([&](int number) {
        const std::lock_guard lock(mutex);
        received = number;
        actionThread = std::this_thread::get_id();
        arrived.notify_all();
    });
    QCOMPARE(std::raise(signalNumber), 0); // would end the test without the handler
    std::unique_lock lock(mutex);
    QVERIFY(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return received != 0; }));
    QCOMPARE(received, signalNumber);
    QVERIFY(actionThread != std::this_thread::get_id());
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
