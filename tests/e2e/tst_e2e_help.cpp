// Help as a person asks for it on a real desktop: F1 in the compact window
// opens the help viewer on the document in the working folder.

#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void f1OpensTheShippedDocument();
    void helpIsLookedUpInTheWorkingFolder();

private:
    bool f1Opens(KelvaroProcess& kelvaro, const QString& window, const QString& caption);
    XSession session_;
};

void TestHelp::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

// Clicks the display, which gives the window the focus and does nothing
// else, then presses F1; again once a second, since pressing F1 twice only
// shows the same viewer again, until a viewer with that caption is up.
bool TestHelp::f1Opens(KelvaroProcess& kelvaro, const QString& window, const QString& caption)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        kelvaro.pressKeys(window, QStringLiteral("F1"));
        for (int poll = 0; poll < 20; ++poll) {
            if (!kelvaro.findWindowNamed(caption).isEmpty())
                return true;
            QTest::qWait(50);
        }
    }
    return false;
}

void TestHelp::f1OpensTheShippedDocument()
{
    QTemporaryDir folder;
    QVERIFY(QFile::copy(QStringLiteral(KELVARO_HELP_DOCUMENT), folder.filePath(QStringLiteral("Kelvaro.hlp"))));
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow({}, folder.path());
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    QVERIFY(f1Opens(kelvaro, window, QStringLiteral("Kelvaro Help")));
    QCOMPARE(kelvaro.clientGeometry(window).height(), 33); // still compact
}

void TestHelp::helpIsLookedUpInTheWorkingFolder()
{
    QTemporaryDir folder;
    QFile document(folder.filePath(QStringLiteral("Kelvaro.hlp")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("<html><head><title>Help From Elsewhere</title></head><body>Here</body></html>");
    document.close();
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow({}, folder.path());
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    QVERIFY(f1Opens(kelvaro, window, QStringLiteral("Help From Elsewhere")));
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_e2e_help.moc"
