// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings as a person's desktop keeps them: a QT.dat in the
// configuration folder comes back at start, closing the window or ending
// the session writes it, and a save that fails keeps the window open.

#include "file_fixtures.h"
#include "x_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using kelvaro::tests::contentOf;
using kelvaro::tests::write;

namespace {

QByteArray settingsFor(int seconds, QPoint frame, int countDown)
{
    return QStringLiteral("%1\r\n%2\r\n%3\r\n%4\r\n")
        .arg(seconds)
        .arg(frame.x())
        .arg(frame.y())
        .arg(countDown)
        .toLatin1();
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void restoresAndClosingWritesBack();
    void sigtermSavesAndEnds();
    void positionOnAMonitorSinceUnpluggedComesBackOnTheScreen();
    void aFreshAccountClosesAndKeepsItsSettings();
    void failedSaveKeepsTheWindowUntilTheNextCloseSaves();
    void failedSaveAtSessionEndSaysSoAndFails();
    void settingsAreSavedWhenTheDisplayGoesAway();
    void aLinkedPrivateFileIsWrittenThroughAndStaysPrivate();
    void aLinkToANullDeviceTakesTheSettingsAndCopiesStay();
    void aFolderWithANonAsciiNameUnderTheCLocaleLoadsAndSaves();
    void aSignalWhileTheWindowIsStuckSavesAndEndsWithinASecond_data();
    void aSignalWhileTheWindowIsStuckSavesAndEndsWithinASecond();

private:
    bool startAndFindWindow(KelvaroProcess& kelvaro, const QProcessEnvironment& environment = {})
    {
        window_ = kelvaro.startAndFindWindow(environment);
        return !window_.isEmpty();
    }
    XSession session_;
    QString window_;
};

void TestSettings::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

void TestSettings::restoresAndClosingWritesBack()
{
    KelvaroProcess kelvaro(session_);
    const QString settings = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    write(settings, "754\r\n300\r\n200\r\n1\r\n");
    QVERIFY(startAndFindWindow(kelvaro));

    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:12:34"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window_), QPoint(300, 200), 5000);
    QVERIFY(kelvaro.accessibleTree().contains(QStringLiteral("check box\tCount down\tchecked")));

    session_.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), window_, QStringLiteral("420"),
                                             QStringLiteral("310")});
    // Mid-move the client and its frame can be read at different places;
    // the test waits for where openbox puts the frame at rest.
    const QPoint moved(420, 310);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window_), moved, 10000);
    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window_});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitCode(), 0);
    QCOMPARE(contentOf(settings), settingsFor(754, moved, 1));
}

void TestSettings::sigtermSavesAndEnds()
{
    KelvaroProcess kelvaro(session_);
    QVERIFY(startAndFindWindow(kelvaro));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    const QPoint frame = kelvaro.framePosition(window_);

    QCOMPARE(::kill(static_cast<pid_t>(kelvaro.process().processId()), SIGTERM), 0);
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.process().exitCode(), 0);
    QCOMPARE(contentOf(kelvaro.configFolder() + QStringLiteral("/QT.dat")), settingsFor(0, frame, 0));
}

// The session's one screen is 1920 x 1200, with no panel.
void TestSettings::positionOnAMonitorSinceUnpluggedComesBackOnTheScreen()
{
    KelvaroProcess kelvaro(session_);
    write(kelvaro.configFolder() + QStringLiteral("/QT.dat"), settingsFor(5, QPoint(3000, 2000), 0));
    QVERIFY(startAndFindWindow(kelvaro));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:05"), 15000);
    const QRect screen(0, 0, 1920, 1200);
    const auto frame = [&] { return kelvaro.frameGeometry(window_); };
    QTRY_VERIFY2_WITH_TIMEOUT(screen.contains(frame()), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                                      .arg(frame().x()).arg(frame().y())
                                                                      .arg(frame().width()).arg(frame().height())),
                              5000);
    // Moved the shortest way: into the bottom right corner.
    QCOMPARE(frame().bottomRight(), screen.bottomRight());
}

// A new user, a container or a minimal system has no configuration folder
// yet: the first close makes it, private to the user, and saves.
void TestSettings::aFreshAccountClosesAndKeepsItsSettings()
{
    KelvaroProcess kelvaro(session_);
    QVERIFY(QDir(kelvaro.configFolder()).removeRecursively());
    QVERIFY(startAndFindWindow(kelvaro));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    QVERIFY(!QFileInfo::exists(kelvaro.configFolder()));

    const QPoint frame = kelvaro.framePosition(window_);
    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window_});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitCode(), 0);
    QCOMPARE(contentOf(kelvaro.configFolder() + QStringLiteral("/QT.dat")), settingsFor(0, frame, 0));
    struct stat folder{};
    QCOMPARE(::stat(QFile::encodeName(kelvaro.configFolder()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
}

// The configuration folder is made, but not a missing folder above it.
void TestSettings::failedSaveKeepsTheWindowUntilTheNextCloseSaves()
{
    KelvaroProcess kelvaro(session_);
    const QString missing = kelvaro.home() + QStringLiteral("/not-yet/config");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), missing);
    QVERIFY(startAndFindWindow(kelvaro, environment));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window_});
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(!(box = kelvaro.findWindowNamed(QStringLiteral("Kelvaro"))).isEmpty(), 10000);
    QVERIFY(kelvaro.accessibleTree().contains(QStringLiteral("label\tFile not found.")));
    QCOMPARE(kelvaro.process().state(), QProcess::Running);
    QCOMPARE(kelvaro.findWindow(), window_);

    QVERIFY(QDir().mkpath(missing));
    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), box});
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro.findWindowNamed(QStringLiteral("Kelvaro")).isEmpty(), 10000);
    const QPoint frame = kelvaro.framePosition(window_);
    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window_});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(contentOf(missing + QStringLiteral("/QT.dat")), settingsFor(0, frame, 0));
}

void TestSettings::failedSaveAtSessionEndSaysSoAndFails()
{
    KelvaroProcess kelvaro(session_);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), kelvaro.home() + QStringLiteral("/missing/config"));
    QVERIFY(startAndFindWindow(kelvaro, environment));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    QCOMPARE(::kill(static_cast<pid_t>(kelvaro.process().processId()), SIGHUP), 0);
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.process().exitCode(), 1);
    QVERIFY(kelvaro.standardError().contains(QStringLiteral("Kelvaro: File not found.")));
}

// The X server dies under a running count, as XWayland does when a GNOME
// Wayland session's compositor crashes: Qt ends the program, which saves first.
void TestSettings::settingsAreSavedWhenTheDisplayGoesAway()
{
    XSession doomed;
    QString error;
    QVERIFY2(doomed.start(error), qPrintable(error));
    KelvaroProcess kelvaro(doomed);
    const QString settings = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    write(settings, settingsFor(754, QPoint(300, 200), 1));
    const QString window = kelvaro.startAndFindWindow();
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:12:34"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window), QPoint(300, 200), 5000);
    kelvaro.click(window, QPoint(20, 25));
    // Counting down: two seconds gone at least.
    int shown = -1;
    QTRY_VERIFY_WITH_TIMEOUT((shown = secondsShown(kelvaro.display())) >= 0 && shown <= 754 - 2, 5000);
    QElapsedTimer sinceShown;
    sinceShown.start();

    QVERIFY(doomed.serverProcessId() > 0);
    QCOMPARE(::kill(static_cast<pid_t>(doomed.serverProcessId()), SIGKILL), 0);

    QVERIFY(kelvaro.process().waitForFinished(10000));
    // What was shown last, less the seconds the count ran on since (and one
    // for a display that lagged behind its count).
    const qint64 ranOn = sinceShown.elapsed() / 1000 + 2;
    const QList<QByteArray> saved = contentOf(settings).split('\n');
    QCOMPARE(saved.size(), 5);
    const int count = saved[0].trimmed().toInt();
    QVERIFY2(count <= shown && count >= shown - ranOn,
             qPrintable(QStringLiteral("saved %1 s, last shown %2 s, %3 s before")
                            .arg(QString::fromLatin1(saved[0].trimmed()))
                            .arg(shown)
                            .arg(ranOn)));
    QCOMPARE(saved.mid(1), (QList<QByteArray>{"300\r", "200\r", "1\r", ""}));
}

// As a dotfile manager keeps it: QT.dat links to a private file elsewhere.
void TestSettings::aLinkedPrivateFileIsWrittenThroughAndStaysPrivate()
{
    KelvaroProcess kelvaro(session_);
    const QString dotfiles = kelvaro.home() + QStringLiteral("/dotfiles");
    QVERIFY(QDir().mkpath(dotfiles));
    const QString target = dotfiles + QStringLiteral("/QT.dat");
    write(target, settingsFor(754, QPoint(300, 200), 1));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    const QString link = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    QVERIFY(QDir().mkpath(kelvaro.configFolder()));
    QVERIFY(QFile::link(target, link));
    QVERIFY(startAndFindWindow(kelvaro));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:12:34"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window_), QPoint(300, 200), 5000);
    kelvaro.click(window_, QPoint(20, 25));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro.accessibleTree().contains(QStringLiteral("push button\tStop\tchecked")), 5000);
    int shown = -1;
    QTRY_VERIFY_WITH_TIMEOUT((shown = secondsShown(kelvaro.display())) >= 0 && shown < 754, 5000);
    kelvaro.click(window_, QPoint(20, 25));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro.accessibleTree().contains(QStringLiteral("push button\tStart")), 5000);
    int stoppedAt = -1;
    QTRY_VERIFY_WITH_TIMEOUT((stoppedAt = secondsShown(kelvaro.display())) >= 0, 5000);
    QVERIFY2(stoppedAt < 754, qPrintable(QString::number(stoppedAt)));

    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window_});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitCode(), 0);
    QVERIFY(QFileInfo(link).isSymLink());
    const QList<QByteArray> saved = contentOf(target).split('\n');
    // The count as it stood when stopped, written through the link.
    QVERIFY2(saved.size() == 5 && saved[0].trimmed().toInt() == stoppedAt,
             qPrintable(QStringLiteral("shown %1, saved %2")
                            .arg(stoppedAt)
                            .arg(QString::fromLatin1(contentOf(target)))));
    QCOMPARE(saved.mid(1), (QList<QByteArray>{"300\r", "200\r", "1\r", ""}));
    QCOMPARE(QFileInfo(target).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QDir(dotfiles).entryList(QDir::Files), QStringList{QStringLiteral("QT.dat")});
    QCOMPARE(QDir(kelvaro.configFolder()).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("QT.dat")});
}

// QT.dat linked to a twin of the null device, to keep nothing, and a copy
// the user made beside it: the close saves into the device, which stays a
// device, and the copy is left alone by the start and the save.
void TestSettings::aLinkToANullDeviceTakesTheSettingsAndCopiesStay()
{
    KelvaroProcess kelvaro(session_);
    const QString twin = kelvaro.home() + QStringLiteral("/null");
    if (::mknod(QFile::encodeName(twin).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("no device nodes can be made here");
    QVERIFY(QDir().mkpath(kelvaro.configFolder()));
    QVERIFY(QFile::link(twin, kelvaro.configFolder() + QStringLiteral("/QT.dat")));
    const QString copy = kelvaro.configFolder() + QStringLiteral("/QT.dat.backup");
    write(copy, settingsFor(754, QPoint(300, 200), 1));
    QVERIFY(startAndFindWindow(kelvaro));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window_});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitCode(), 0);
    struct stat status{};
    QCOMPARE(::lstat(QFile::encodeName(twin).constData(), &status), 0);
    QVERIFY(S_ISCHR(status.st_mode));
    QCOMPARE(contentOf(copy), settingsFor(754, QPoint(300, 200), 1));
}

// Once, such a folder was not read, and every close failed with "File not
// found.", so the window could not be closed at all.
void TestSettings::aFolderWithANonAsciiNameUnderTheCLocaleLoadsAndSaves()
{
    KelvaroProcess kelvaro(session_);
    const QString folder = kelvaro.home() + QStringLiteral("/R\u00e9glages \u2615");
    QVERIFY(QDir().mkpath(folder));
    write(folder + QStringLiteral("/QT.dat"), settingsFor(754, QPoint(300, 200), 1));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    QVERIFY(startAndFindWindow(kelvaro, environment));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:12:34"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window_), QPoint(300, 200), 5000);

    session_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window_});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitCode(), 0);
    QCOMPARE(contentOf(folder + QStringLiteral("/QT.dat")), settingsFor(754, QPoint(300, 200), 1));
}

void TestSettings::aSignalWhileTheWindowIsStuckSavesAndEndsWithinASecond_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

// The window's thread is held asleep for eight seconds under a running
// count; the signal arrives three seconds into it, and the count saved is
// the count of that moment, not the one shown before the window stuck.
void TestSettings::aSignalWhileTheWindowIsStuckSavesAndEndsWithinASecond()
{
    QFETCH(int, signalNumber);
    KelvaroProcess kelvaro(session_);
    const QString settings = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    write(settings, settingsFor(100, QPoint(300, 200), 0));
    const QString marker = kelvaro.home() + QStringLiteral("/stalled");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELVARO_STALL_PRELOAD));
    environment.insert(QStringLiteral("KELVARO_STALL_MARKER"), marker);
    environment.insert(QStringLiteral("KELVARO_STALL_SECONDS"), QStringLiteral("8"));
    QVERIFY(startAndFindWindow(kelvaro, environment));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:01:40"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window_), QPoint(300, 200), 5000);
    QElapsedTimer sinceStarted;
    sinceStarted.start();
    kelvaro.click(window_, QPoint(20, 25));
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro.display()) >= 102, 5000);

    // What it shows last before it is stuck; the seconds from here on count
    // though it shows none of them.
    const int shownBefore = secondsShown(kelvaro.display());
    QElapsedTimer sinceShown;
    sinceShown.start();
    const pid_t program = static_cast<pid_t>(kelvaro.process().processId());
    QCOMPARE(::kill(program, SIGURG), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 5000);
    QTest::qWait(3000); // stuck for a while: what is measured
    const qint64 atLeast = shownBefore + sinceShown.elapsed() / 1000 - 1;
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    QCOMPARE(::kill(program, signalNumber), 0);
    QVERIFY(kelvaro.process().waitForFinished(5000));
    QVERIFY2(sinceSignal.elapsed() < 1000, qPrintable(QString::number(sinceSignal.elapsed())));
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.process().exitCode(), 0);
    // The seconds it counted, and none it cannot have counted.
    const qint64 atMost = 100 + sinceStarted.elapsed() / 1000 + 1;
    const QList<QByteArray> saved = contentOf(settings).split('\n');
    QVERIFY2(saved.size() == 5 && saved[0].trimmed().toInt() >= atLeast && saved[0].trimmed().toInt() <= atMost,
             qPrintable(QStringLiteral("%1 to %2: %3").arg(atLeast).arg(atMost).arg(QString::fromLatin1(contentOf(settings)))));
    QCOMPARE(saved.mid(1), (QList<QByteArray>{"300\r", "200\r", "0\r", ""}));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_e2e_settings.moc"
