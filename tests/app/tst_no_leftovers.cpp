// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The check that ends `make test`: a process the suite started and left
// behind fails the run and is killed, whoever its parent became, while a
// process of the same name that someone else started is neither named nor
// touched.

#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

const QString Check = QStringLiteral(KELVARO_SOURCE_DIR "/scripts/no-leftovers");

struct Ran {
    int status = -1;
    QString output;
};

Ran check(const QString& script)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Check, {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(process.readAll())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

bool alive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

} // namespace

class TestNoLeftovers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aProcessLeftToInitFailsTheRunAndIsKilled();
    void anotherSessionsProcessOfTheSameNameIsLeftAlone();
    void theCommandsOwnFailureIsKept();
};

// As a window manager that ignores SIGTERM and outlives its desktop would.
void TestNoLeftovers::aProcessLeftToInitFailsTheRunAndIsKilled()
{
    const Ran ran = check(QStringLiteral("(trap '' TERM; exec sleep 301) & echo \"left $!\""));
    QCOMPARE(ran.status, 1);
    const qint64 left = ran.output.section(QStringLiteral("left "), 1).section(QLatin1Char('\n'), 0, 0).toLongLong();
    QVERIFY2(left > 0, qPrintable(ran.output));
    QVERIFY2(ran.output.contains(QStringLiteral("sleep 301")), qPrintable(ran.output));
    QTRY_VERIFY_WITH_TIMEOUT(!alive(left), 5000);
}

void TestNoLeftovers::anotherSessionsProcessOfTheSameNameIsLeftAlone()
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("302")});
    QVERIFY(other.waitForStarted());
    const Ran ran = check(QStringLiteral("sleep 302 & kill $!; wait"));
    QTest::qWait(200);
    const bool survived = other.state() == QProcess::Running;
    other.kill();
    other.waitForFinished();
    QCOMPARE(ran.status, 0);
    QVERIFY2(!ran.output.contains(QStringLiteral("sleep")), qPrintable(ran.output));
    QVERIFY(survived);
}

void TestNoLeftovers::theCommandsOwnFailureIsKept()
{
    QCOMPARE(check(QStringLiteral("exit 3")).status, 3);
}

QTEST_GUILESS_MAIN(TestNoLeftovers)
#include "tst_no_leftovers.moc"
