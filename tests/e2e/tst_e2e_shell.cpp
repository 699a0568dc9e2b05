// The program as a person meets it on a real desktop: it starts from any
// working folder, its window is a stay-on-top tool window captioned "Timer",
// and closing it from the window manager ends the process.

#include "x_session.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowIsAStayOnTopToolWindowCaptionedTimer();
    void closingThroughTheWindowManagerEndsTheProcess();
    void withoutADisplayItSaysSoInOneSentence();

private:
    XSession session_;
};

void TestShell::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

void TestShell::windowIsAStayOnTopToolWindowCaptionedTimer()
{
    QTemporaryDir elsewhere;
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow({}, elsewhere.path());
    QVERIFY(!window.isEmpty());

    QCOMPARE(kelvaro.property(window, QStringLiteral("_NET_WM_NAME")),
             QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Timer\""));
    QVERIFY(kelvaro.property(window, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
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

void TestShell::withoutADisplayItSaysSoInOneSentence()
{
    QProcess kelvaro;
    QProcessEnvironment environment = session_.environmentFor(QDir::tempPath());
    environment.remove(QStringLiteral("DISPLAY"));
    kelvaro.setProcessEnvironment(environment);
    kelvaro.start(kelvaroBinary(), {});
    QVERIFY(kelvaro.waitForFinished(10000));
    QCOMPARE(kelvaro.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(kelvaro.readAllStandardError());
    QCOMPARE(said.count(QLatin1Char('\n')), 1);
    QVERIFY2(said.contains(QStringLiteral("no graphical display")), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_e2e_shell.moc"
