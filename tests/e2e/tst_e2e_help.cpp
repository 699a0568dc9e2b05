// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Help as a person asks for it on a real desktop: F1 in the compact window
// opens the help viewer on the document in the working folder, whatever a
// careless or hostile neighbour put there.

#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void f1OpensTheShippedDocument();
    void helpIsLookedUpInTheWorkingFolder();
    void aFifoNeitherHangsNorStopsTheCount();
    void aLinkToDevZeroNeitherHangsNorStopsTheCount();
    void aFiftyMegabyteDocumentNeitherHangsNorStopsTheCount();
    void thirtyNestedTablesNeitherHangNorStopTheCount();
    void aDocumentNamingLocalFilesNeitherHangsNorStopsTheCount();

private:
    bool f1Opens(KelvaroProcess& kelvaro, const QString& window, const QString& caption);
    // Starts the count in the folder, presses F1 until the viewer captioned
    // `caption` is up ("Help" where it says why it shows nothing), and
    // checks that the count goes on after.
    void countGoesOnWhileTheViewerOpens(const QString& folder, const QString& caption);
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

void TestHelp::countGoesOnWhileTheViewerOpens(const QString& folder, const QString& caption)
{
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow({}, folder);
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    kelvaro.click(window, QPoint(20, 25));
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro.display()) >= 1, 5000);

    QVERIFY(f1Opens(kelvaro, window, caption));
    int shown = -1;
    QTRY_VERIFY_WITH_TIMEOUT((shown = secondsShown(kelvaro.display())) >= 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro.display()) > shown, 5000);
    QCOMPARE(kelvaro.process().state(), QProcess::Running);
}

void TestHelp::aFifoNeitherHangsNorStopsTheCount()
{
    QTemporaryDir folder;
    QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("Kelvaro.hlp"))).constData(), 0600), 0);
    countGoesOnWhileTheViewerOpens(folder.path(), QStringLiteral("Help"));
}

void TestHelp::aLinkToDevZeroNeitherHangsNorStopsTheCount()
{
    QTemporaryDir folder;
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("Kelvaro.hlp"))));
    countGoesOnWhileTheViewerOpens(folder.path(), QStringLiteral("Help"));
}

void TestHelp::aFiftyMegabyteDocumentNeitherHangsNorStopsTheCount()
{
    QTemporaryDir folder;
    QFile document(folder.filePath(QStringLiteral("Kelvaro.hlp")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    QVERIFY(document.resize(50 * 1024 * 1024));
    document.close();
    countGoesOnWhileTheViewerOpens(folder.path(), QStringLiteral("Help"));
}

void TestHelp::thirtyNestedTablesNeitherHangNorStopTheCount()
{
    QTemporaryDir folder;
    QFile document(folder.filePath(QStringLiteral("Kelvaro.hlp")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write(QByteArray("<table><tr><td>").repeated(30) + "x" + QByteArray("</td></tr></table>").repeated(30));
    document.close();
    countGoesOnWhileTheViewerOpens(folder.path(), QStringLiteral("Help"));
}

void TestHelp::aDocumentNamingLocalFilesNeitherHangsNorStopsTheCount()
{
    QTemporaryDir folder;
    const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("pipe")));
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    QFile document(folder.filePath(QStringLiteral("Kelvaro.hlp")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("<html><head><title>Local Files</title><link rel=stylesheet href=\"pipe\"></head><body>"
                   "<img src=\"pipe\"><img src=\"file://" + pipe + "\"><img src=\"/dev/zero\">"
                   "<img src=\"/etc/hostname\"></body></html>");
    document.close();
    countGoesOnWhileTheViewerOpens(folder.path(), QStringLiteral("Local Files"));
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_e2e_help.moc"
