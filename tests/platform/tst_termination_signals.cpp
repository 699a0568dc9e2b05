#include "platform/application/termination_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using kelvaro::platform::TerminationSignals;

class TestTerminationSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalsArriveInTheEventLoop_data();
    void signalsArriveInTheEventLoop();
};

void TestTerminationSignals::signalsArriveInTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestTerminationSignals::signalsArriveInTheEventLoop()
{
    QFETCH(int, signalNumber);
    TerminationSignals signalsToLoop;
    QSignalSpy received(&signalsToLoop, &TerminationSignals::received);
    QCOMPARE(std::raise(signalNumber), 0); // would end the test without the handler
    QVERIFY(received.isEmpty());           // nothing runs inside the handler itself
    QVERIFY(received.wait(5000));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toInt(), signalNumber);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
