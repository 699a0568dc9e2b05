// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program as a person meets it on a real desktop: it starts from any
// working folder, its window is a normal stay-on-top window captioned "Timer",
// and closing it from the window manager ends the process.

#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/syscall.h>

namespace {

// Whether the program's main thread sleeps in its event loop's poll(),
// which it first enters once the window is made and the settings loaded.
bool waitsInItsEventLoop(qint64 processId)
{
    QFile call(QStringLiteral("/proc/%1/syscall").arg(processId));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    bool read = false;
    const long number = call.readAll().split(' ').value(0).trimmed().toLong(&read);
    return read && (number == SYS_poll || number == SYS_ppoll);
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowIsANormalStayOnTopWindowCaptionedTimer();
    void closingThroughTheWindowManagerEndsTheProcess();
    void withoutADisplayItSaysSoInOneSentence_data();
    void withoutADisplayItSaysSoInOneSentence();
    void aPlatformOnTheCommandLineRunsWithoutADisplay();

private:
    XSession session_;
};

void TestShell::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

void TestShell::windowIsANormalStayOnTopWindowCaptionedTimer()
{
    QTemporaryDir elsewhere;
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow({}, elsewhere.path());
    QVERIFY(!window.isEmpty());

    QCOMPARE(kelvaro.property(window, QStringLiteral("_NET_WM_NAME")),
             QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Timer\""));
    // A utility window would be left out of task lists (tst_e2e_window_managers).
    QCOMPARE(kelvaro.property(window, QStringLiteral("_NET_WM_WINDOW_TYPE")),
             QStringLiteral("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL"));
    QVERIFY(kelvaro.staysOnTop(window));
}

void TestShell::closingThroughTheWindowManagerEndsTheProcess()
{
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow();
    QVERIFY(!window.isEmpty());

    int status = -1;
    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window}, &status);
    QCOMPARE(status, 0);
    QVERIFY2(kelvaro.process().waitForFinished(10000), "still running after the close");
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.process().exitCode(), 0);
}

void TestShell::withoutADisplayItSaysSoInOneSentence_data()
{
    QTest::addColumn<QString>("display");        // empty: unset
    QTest::addColumn<QString>("waylandDisplay"); // empty: unset
    QTest::addColumn<QString>("qpaPlatform");    // empty: unset
    QTest::addColumn<QString>("said");
    QTest::newRow("none set") << "" << "" << "" << "no graphical display found";
    QTest::newRow("an X server that is not there")
        << ":97" << "" << "" << "cannot connect to the graphical display (DISPLAY=:97).";
    QTest::newRow("a Wayland socket that is not there")
        << "" << "kelvaro-no-such-compositor" << ""
        << "cannot connect to the graphical display (WAYLAND_DISPLAY=kelvaro-no-such-compositor).";
    QTest::newRow("X asked for, none there")
        << "" << "" << "xcb" << "cannot connect to the graphical display (QT_QPA_PLATFORM=xcb).";
    QTest::newRow("a platform that does not exist")
        << "" << "" << "bogus" << "cannot connect to the graphical display (QT_QPA_PLATFORM=bogus).";
}

void TestShell::withoutADisplayItSaysSoInOneSentence()
{
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, said);
    QTemporaryDir runtime;
    QProcess kelvaro;
    QProcessEnvironment environment = session_.environmentFor(QDir::tempPath());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("DISPLAY"));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (!waylandDisplay.isEmpty())
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    if (!qpaPlatform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), qpaPlatform);
    kelvaro.setProcessEnvironment(environment);
    kelvaro.start(kelvaroBinary(), {});
    QVERIFY(kelvaro.waitForFinished(10000));
    QCOMPARE(kelvaro.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.exitCode(), 1);
    const QString output = QString::fromLocal8Bit(kelvaro.readAllStandardError());
    QCOMPARE(output.count(QLatin1Char('\n')), 1);
    QVERIFY2(output.startsWith(QStringLiteral("kelvaro: ")) && output.contains(said), qPrintable(output));
}

// Qt takes a platform from the command line as from the environment; with
// one there the program needs no display variable. It runs until told to
// end, and saves then. (A signal before the settings are loaded would end
// it without a save, as there is nothing to save yet.)
void TestShell::aPlatformOnTheCommandLineRunsWithoutADisplay()
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment environment = session_.environmentFor(home.path());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    QProcess kelvaro;
    kelvaro.setProcessEnvironment(environment);
    kelvaro.setWorkingDirectory(home.path());
    kelvaro.start(kelvaroBinary(), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(kelvaro.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(waitsInItsEventLoop(kelvaro.processId()) || kelvaro.state() == QProcess::NotRunning,
                             15000);
    QVERIFY2(kelvaro.state() == QProcess::Running, qPrintable(QString::fromLocal8Bit(kelvaro.readAllStandardError())));
    kelvaro.terminate();
    QVERIFY(kelvaro.waitForFinished(10000));
    QCOMPARE(kelvaro.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.exitCode(), 0);
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("QT.dat"))));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_e2e_shell.moc"
