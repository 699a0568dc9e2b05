// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Help as a person asks for it on a real desktop: F1 in the compact window
// opens the help viewer on the document in the working folder, whatever a
// careless or hostile neighbour put there, and a link in it starts the
// desktop's browser with the environment the user gave the program.

#include "hostile_help.h"
#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>
#include <optional>

class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void f1OpensTheShippedDocument();
    void helpIsLookedUpInTheWorkingFolder();
    void aFifoNeitherHangsNorStopsTheCount();
    void aLinkToDevZeroNeitherHangsNorStopsTheCount();
    void aFiftyMegabyteDocumentNeitherHangsNorStopsTheCount();
    void aDocumentNamingLocalFilesNeitherHangsNorStopsTheCount();
    void aDocumentSlowToLayOutNeitherHangsNorStopsTheCount_data();
    void aDocumentSlowToLayOutNeitherHangsNorStopsTheCount();
    void theProgramEndsAtOnceWhileADocumentIsStillLaidOut();
    void aBrowserStartedFromALinkGetsTheUsersEnvironment_data();
    void aBrowserStartedFromALinkGetsTheUsersEnvironment();

private:
    // A folder holding `html` as its help document.
    static std::unique_ptr<QTemporaryDir> folderWith(const QByteArray& html);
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

    // Closed, it leaves what a screen reader finds, and F1 opens it again.
    QVERIFY(kelvaro.accessibleTree().contains(QStringLiteral("frame\tKelvaro Help")));
    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Kelvaro Help")});
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro.findWindowNamed(QStringLiteral("Kelvaro Help")).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!kelvaro.accessibleTree().contains(QStringLiteral("frame\tKelvaro Help")), 10000);
    QVERIFY(kelvaro.accessibleTree().contains(QStringLiteral("frame\tTimer")));
    QVERIFY(f1Opens(kelvaro, window, QStringLiteral("Kelvaro Help")));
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

std::unique_ptr<QTemporaryDir> TestHelp::folderWith(const QByteArray& html)
{
    auto folder = std::make_unique<QTemporaryDir>();
    QFile document(folder->filePath(QStringLiteral("Kelvaro.hlp")));
    if (!document.open(QIODevice::WriteOnly) || document.write(html) != html.size())
        return {};
    return folder;
}

// Each held up the window's thread for seconds to minutes once, though
// most are far smaller than a help file may be.
void TestHelp::aDocumentSlowToLayOutNeitherHangsNorStopsTheCount_data()
{
    QTest::addColumn<QByteArray>("html");
    for (const hostile_help::Document& document : hostile_help::hostile())
        QTest::newRow(document.name) << document.html;
}

void TestHelp::aDocumentSlowToLayOutNeitherHangsNorStopsTheCount()
{
    QFETCH(QByteArray, html);
    const auto folder = folderWith(html);
    QVERIFY(folder);
    countGoesOnWhileTheViewerOpens(folder->path(), QStringLiteral("Help"));
}

// The parse the viewer gave up on runs on by itself for many seconds; the
// program's end does not wait for it.
void TestHelp::theProgramEndsAtOnceWhileADocumentIsStillLaidOut()
{
    const auto folder = folderWith(hostile_help::spannedRows(1000));
    QVERIFY(folder);
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow({}, folder->path());
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    QVERIFY(f1Opens(kelvaro, window, QStringLiteral("Help")));

    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QVERIFY(kelvaro.process().waitForFinished(5000));
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.process().exitCode(), 0);
}

// The program turns off Qt's shared-memory pictures for itself alone; a
// browser opened from a link in the help gets the environment the user gave
// the program. The browser here is a stand-in xdg-open, first on the PATH,
// that writes down its arguments and environment.
void TestHelp::aBrowserStartedFromALinkGetsTheUsersEnvironment_data()
{
    QTest::addColumn<bool>("usersOwn");
    QTest::addColumn<QByteArray>("usersValue");
    QTest::newRow("the user set nothing") << false << QByteArray();
    QTest::newRow("the user turned shared memory off") << true << QByteArray("1");
    QTest::newRow("the user set it empty") << true << QByteArray("");
}

void TestHelp::aBrowserStartedFromALinkGetsTheUsersEnvironment()
{
    QFETCH(bool, usersOwn);
    QFETCH(QByteArray, usersValue);
    constexpr char Variable[] = "QT_XCB_NO_MITSHM";
    // The session hands the program this test's own environment.
    qunsetenv(Variable);
    const auto folder = folderWith("<html><head><title>Links</title></head><body><p><a href=\"https://example.org/x\">"
                                   + QByteArray("link ").repeated(400) + "</a></p></body></html>");
    QVERIFY(folder);
    const QString seen = folder->filePath(QStringLiteral("browser-saw"));
    QFile browser(folder->filePath(QStringLiteral("xdg-open")));
    QVERIFY(browser.open(QIODevice::WriteOnly));
    browser.write("#!/bin/sh\n{ printf 'argument=%s\\n' \"$@\"; env; } > \"$0.part\" && mv \"$0.part\" '"
                  + QFile::encodeName(seen) + "'\n");
    browser.close();
    QVERIFY(browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), folder->path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    if (usersOwn)
        environment.insert(QString::fromLatin1(Variable), QString::fromLatin1(usersValue));
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow(environment, folder->path());
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    QVERIFY(f1Opens(kelvaro, window, QStringLiteral("Links")));
    const QString viewer = kelvaro.findWindowNamed(QStringLiteral("Links"));

    // The link fills the first lines of the viewer; a click before the
    // viewer takes input is lost, so it clicks again until the browser ran.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(seen) && !deadline.hasExpired()) {
        kelvaro.click(viewer, QPoint(120, 30));
        for (int poll = 0; poll < 20 && !QFile::exists(seen); ++poll)
            QTest::qWait(50);
    }
    QFile saw(seen);
    QVERIFY2(saw.open(QIODevice::ReadOnly), "the link started no browser");
    const QList<QByteArray> lines = saw.readAll().split('\n');
    QVERIFY(lines.contains("argument=https://example.org/x"));
    const QByteArray prefix = QByteArray(Variable) + '=';
    std::optional<QByteArray> inherited;
    for (const QByteArray& line : lines)
        if (line.startsWith(prefix))
            inherited = line.mid(prefix.size());
    QCOMPARE(inherited.has_value(), usersOwn);
    if (usersOwn)
        QCOMPARE(*inherited, usersValue);
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_e2e_help.moc"
