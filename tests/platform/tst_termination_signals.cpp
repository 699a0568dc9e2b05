// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/termination_signals.h"

#include <QTest>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using kelvaro::platform::TerminationSignals;

namespace {

// Runs `body` in a child process and gives its wait status; the child ends
// with status 0 when `body` returns.
int statusOfChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalsReachTheActionWhileThisThreadIsBusy_data();
    void signalsReachTheActionWhileThisThreadIsBusy();
    void afterTheLastSaveASignalEndsWithTheStatusGiven_data();
    void afterTheLastSaveASignalEndsWithTheStatusGiven();
    void aBrokenPipeFailsAWriteAndProgramsStartedKeepTheDefault();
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

// On its way out, with the signals' thread gone or going, a signal must end
// the program with the status it documents, not by the signal's default.
void TestTerminationSignals::afterTheLastSaveASignalEndsWithTheStatusGiven_data()
{
    QTest::addColumn<bool>("handlerGone");
    QTest::newRow("while the handler lives") << false;
    QTest::newRow("once the handler is gone") << true;
}

void TestTerminationSignals::afterTheLastSaveASignalEndsWithTheStatusGiven()
{
    QFETCH(bool, handlerGone);
    const int status = statusOfChild([handlerGone] {
        {
            const TerminationSignals signalsToThread([](int) { ::_exit(9); });
            TerminationSignals::endWithStatus(3);
            if (!handlerGone)
                std::raise(SIGTERM);
        }
        std::raise(SIGTERM);
        ::_exit(8);
    });
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 3);
}

// A write to a pipe nobody reads fails instead of ending the program, while
// a program it starts still gets the usual SIGPIPE.
void TestTerminationSignals::aBrokenPipeFailsAWriteAndProgramsStartedKeepTheDefault()
{
    const int status = statusOfChild([] {
        kelvaro::platform::ignoreBrokenPipes();
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(7);
        ::close(ends[0]);
        if (::write(ends[1], "x", 1) != -1 || errno != EPIPE)
            ::_exit(6);
        ::execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 5", static_cast<char*>(nullptr));
        ::_exit(4);
    });
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGPIPE);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
