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
    void hostileHelpFilesNeitherHangNorStopTheCount_data();
    void hostileHelpFilesNeitherHangNorStopTheCount();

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

void TestHelp::hostileHelpFilesNeitherHangNorStopTheCount_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption"); // "Help" where the viewer says why it shows nothing
    QTest::newRow("a FIFO") << "fifo" << "Help";
    QTest::newRow("a link to /dev/zero") << "zero" << "Help";
    QTest::newRow("a 50 MB document") << "large" << "Help";
    QTest::newRow("30 nested tables") << "tables" << "Help";
    QTest::newRow("a document naming local files") << "local" << "Local Files";
}

// The count runs while the viewer opens; it must go on counting after.
void TestHelp::hostileHelpFilesNeitherHangNorStopTheCount()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kelvaro.hlp"));
    QFile document(path);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        QVERIFY(document.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("large")) {
            QVERIFY(document.resize(50 * 1024 * 1024));
        } else if (kind == QLatin1String("tables")) {
            document.write(QByteArray("<table><tr><td>").repeated(30) + "x" + QByteArray("</td></tr></table>").repeated(30));
        } else {
            const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("pipe")));
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
            document.write("<html><head><title>Local Files</title><link rel=stylesheet href=\"pipe\"></head><body>"
                           "<img src=\"pipe\"><img src=\"file://" + pipe + "\"><img src=\"/dev/zero\">"
                           "<img src=\"/etc/hostname\"></body></html>");
        }
        document.close();
    }
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow({}, folder.path());
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    kelvaro.click(window, QPoint(20, 25));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:01"), 5000);

    QVERIFY(f1Opens(kelvaro, window, caption));
    const QString shown = kelvaro.display();
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro.display() != shown, 3000);
    QCOMPARE(kelvaro.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_e2e_help.moc"
