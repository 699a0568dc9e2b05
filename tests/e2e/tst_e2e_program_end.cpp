// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every way the program can end, in every state it can be in then: each
// saves the count of that moment, writes the file once, and ends with the
// status the manual page names. Each row runs on a desktop of its own, as
// some of them end the desktop.

#include "file_fixtures.h"
#include "hostile_help.h"
#include "x_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

using kelvaro::tests::contentOf;
using kelvaro::tests::write;

namespace {

// Counts the times a new QT.dat is renamed into place in a folder, which is
// how every save here writes it. (The new file is closed after its rename,
// so its close counts nothing.) The kernel merges an event into the one
// before it when the two are alike and unread, so two renames in a row would
// count as one; the temporary's own leaving, watched too, keeps them apart.
class WriteCounter {
public:
    explicit WriteCounter(const QString& folder) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~WriteCounter() { ::close(descriptor_); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    int writes()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(descriptor_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && qstrcmp(event->name, "QT.dat") == 0)
                    ++writes_;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes_;
    }

private:
    int descriptor_;
    int writes_ = 0;
};

// One row's program: started on its own desktop from a folder whose help
// document takes Qt far longer to lay out than the viewer waits, with a
// count of 100 s at 300,200 and the window's thread ready to be stalled.
struct Run {
    XSession session;
    std::unique_ptr<KelvaroProcess> kelvaro;
    QTemporaryDir workingFolder;
    QString window;
    QString settings;
    bool counting = false;
    bool saveFails = false;
    // The count the program started with.
    int loaded = 100;
    // What the display showed last before the state took over, and since
    // when; the seconds counted from there on count though none is shown.
    int shownBefore = 100;
    QElapsedTimer sinceShown;
    QElapsedTimer sinceCountStarted;
    std::unique_ptr<WriteCounter> writes;
};

using Step = std::function<void(Run&)>;

void startCounting(Run& run)
{
    run.kelvaro->click(run.window, QPoint(20, 25));
    run.sinceCountStarted.start();
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(run.kelvaro->display()) >= run.loaded + 2, 10000);
    run.counting = true;
    run.shownBefore = secondsShown(run.kelvaro->display());
    run.sinceShown.start();
}

void unfold(Run& run)
{
    run.kelvaro->pressKeys(run.window, QStringLiteral("alt+e"));
    QTRY_VERIFY_WITH_TIMEOUT(run.kelvaro->clientGeometry(run.window).height() > 100, 10000);
}

// The states the program can be in when it ends.
const Step countingFolded = &startCounting;

const Step stoppedUnfolded = &unfold;

// The viewer has given the document up and shows why; the layout it gave
// up runs on for many seconds in a thread of its own.
const Step helpTrialRunning = [](Run& run) {
    startCounting(run);
    if (QTest::currentTestFailed())
        return;
    run.kelvaro->pressKeys(run.window, QStringLiteral("F1"));
    QTRY_VERIFY_WITH_TIMEOUT(!run.kelvaro->findWindowNamed(QStringLiteral("Help")).isEmpty(), 20000);
};

const Step aboutBoxOpen = [](Run& run) {
    unfold(run);
    if (QTest::currentTestFailed())
        return;
    run.kelvaro->click(run.window, QPoint(108, 96));
    QTRY_VERIFY_WITH_TIMEOUT(!run.kelvaro->findWindowNamed(QStringLiteral("Information")).isEmpty(), 10000);
};

// The configuration folder is missing, so a close's save fails and its
// error box stays open; every end after it fails to save as well.
const Step saveErrorBoxOpen = [](Run& run) {
    startCounting(run);
    if (QTest::currentTestFailed())
        return;
    run.session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), run.window});
    QTRY_VERIFY_WITH_TIMEOUT(!run.kelvaro->findWindowNamed(QStringLiteral("Kelvaro")).isEmpty(), 10000);
};

const Step windowThreadStalled = [](Run& run) {
    startCounting(run);
    if (QTest::currentTestFailed())
        return;
    const QString marker = run.kelvaro->home() + QStringLiteral("/stalled");
    QCOMPARE(::kill(static_cast<pid_t>(run.kelvaro->process().processId()), SIGURG), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 5000);
    QTest::qWait(2000); // stuck for a while: the seconds that must be counted all the same
};

// The ways it can end.
const Step closeFromTheWindowManager = [](Run& run) {
    run.session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), run.window});
};

Step signal(int number)
{
    return [number](Run& run) { ::kill(static_cast<pid_t>(run.kelvaro->process().processId()), number); };
}

const Step displayGoesAway = [](Run& run) { ::kill(static_cast<pid_t>(run.session.serverProcessId()), SIGKILL); };

const Step destroyedByAnotherClient = [](Run& run) {
    run.session.run(QStringLiteral("xdotool"), {QStringLiteral("windowclose"), run.window});
};

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyEndSavesTheCountOfThatMomentOnce_data();
    void everyEndSavesTheCountOfThatMomentOnce();
    void aSignalDuringStartUpEndsWithinASecond_data();
    void aSignalDuringStartUpEndsWithinASecond();
    void theSessionsEndWritesOnce();
    void aSecondStartOnTheSameSettingsBringsTheFirstForward_data();
    void aSecondStartOnTheSameSettingsBringsTheFirstForward();
    void twoSettingsFilesRunSideBySide();
};

void TestProgramEnd::everyEndSavesTheCountOfThatMomentOnce_data()
{
    QTest::addColumn<Step>("state");
    QTest::addColumn<Step>("end");
    QTest::addColumn<bool>("saveFails");
    // A rule a user quiets Qt's warnings with: in the environment, or with
    // `inFile` in qtlogging.ini.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("inFile");

    struct State {
        const char* name;
        Step step;
        bool saveFails = false;
        bool boxOpen = false;
        // Where a signal meets something the others do not, every kind of
        // signal is tried; elsewhere one stands for them all, as they take
        // the one path.
        bool everySignal = false;
    };
    const State states[] = {
        {"counting", countingFolded, false, false, true},
        {"stopped, unfolded", stoppedUnfolded},
        {"a help trial running", helpTrialRunning},
        {"the About box open", aboutBoxOpen, false, true},
        {"a save error box open", saveErrorBoxOpen, true, true},
        {"the window's thread stalled", windowThreadStalled, false, false, true},
    };
    struct End {
        const char* name;
        Step step;
        bool isClose = false;
        bool anotherSignal = false;
        // Tried again under the rules: the ends Qt's messages tell of, and the close.
        bool underRules = false;
    };
    const End ends[] = {
        {"closed", closeFromTheWindowManager, true, false, true},
        {"SIGTERM", signal(SIGTERM)},
        {"the session's end (SIGHUP)", signal(SIGHUP), false, true},
        {"SIGQUIT", signal(SIGQUIT), false, true},
        {"SIGUSR1", signal(SIGUSR1), false, true},
        {"a real-time signal", signal(SIGRTMIN + 2), false, true},
        {"the display gone", displayGoesAway, false, false, true},
        {"destroyed by another client", destroyedByAnotherClient},
    };
    for (const State& state : states) {
        for (const End& end : ends) {
            // A window with a box open takes no close, as in every Qt
            // program: the box is answered first.
            if ((end.isClose && state.boxOpen) || (end.anotherSignal && !state.everySignal))
                continue;
            QTest::addRow("%s, %s", end.name, state.name) << state.step << end.step << state.saveFails << QString()
                                                          << false;
        }
    }
    for (const char* rule : {"*.warning=false", "default.warning=false", "qt.*=false"}) {
        for (const End& end : ends) {
            if (!end.underRules)
                continue;
            QTest::addRow("%s, counting, QT_LOGGING_RULES=%s", end.name, rule)
                << countingFolded << end.step << false << QString::fromLatin1(rule) << false;
            QTest::addRow("%s, counting, %s in qtlogging.ini", end.name, rule)
                << countingFolded << end.step << false << QString::fromLatin1(rule) << true;
        }
    }
}

void TestProgramEnd::everyEndSavesTheCountOfThatMomentOnce()
{
    QFETCH(Step, state);
    QFETCH(Step, end);
    QFETCH(bool, saveFails);
    QFETCH(QString, rule);
    QFETCH(bool, inFile);

    Run run;
    QString error;
    QVERIFY2(run.session.start(error), qPrintable(error));
    run.kelvaro = std::make_unique<KelvaroProcess>(run.session);
    write(run.workingFolder.filePath(QStringLiteral("Kelvaro.hlp")), hostile_help::spannedRows(1000));
    run.saveFails = saveFails;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELVARO_STALL_PRELOAD));
    environment.insert(QStringLiteral("KELVARO_STALL_MARKER"), run.kelvaro->home() + QStringLiteral("/stalled"));
    environment.insert(QStringLiteral("KELVARO_STALL_SECONDS"), QStringLiteral("8"));
    QString configFolder = run.kelvaro->configFolder();
    if (saveFails) {
        configFolder = run.kelvaro->home() + QStringLiteral("/missing/config");
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    } else {
        write(configFolder + QStringLiteral("/QT.dat"), "100\r\n300\r\n200\r\n0\r\n");
    }
    if (!rule.isEmpty())
        QVERIFY(setLoggingRule(environment, configFolder, rule, inFile));
    run.settings = configFolder + QStringLiteral("/QT.dat");
    if (!saveFails)
        run.writes = std::make_unique<WriteCounter>(configFolder);
    run.window = run.kelvaro->startAndFindWindow(environment, run.workingFolder.path());
    QVERIFY(!run.window.isEmpty());
    if (saveFails) {
        run.loaded = 0;
        QTRY_COMPARE_WITH_TIMEOUT(run.kelvaro->display(), QStringLiteral(" 0:00:00"), 15000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(run.kelvaro->display(), QStringLiteral(" 0:01:40"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(run.kelvaro->framePosition(run.window), QPoint(300, 200), 5000);
    }

    state(run);
    if (QTest::currentTestFailed())
        return;
    // The least the count can have reached when the end comes: what was
    // shown, and the whole seconds since.
    const qint64 atLeast = run.counting ? run.shownBefore + run.sinceShown.elapsed() / 1000 - 1 : 100;
    end(run);
    // A stalled window's thread takes a close or the display's loss only
    // once it runs again.
    QVERIFY2(run.kelvaro->process().waitForFinished(20000), "still running after its end");
    QCOMPARE(run.kelvaro->process().exitStatus(), QProcess::NormalExit);
    if (saveFails) {
        QCOMPARE(run.kelvaro->process().exitCode(), 1);
        QVERIFY(run.kelvaro->standardError().contains(QStringLiteral("Kelvaro: File not found.")));
        QVERIFY(!QFileInfo::exists(run.settings));
        return;
    }
    // And the most: none it cannot have counted.
    const qint64 atMost = run.counting ? 100 + run.sinceCountStarted.elapsed() / 1000 + 1 : 100;
    const QList<QByteArray> saved = contentOf(run.settings).split('\n');
    QCOMPARE(run.writes->writes(), 1);
    QVERIFY2(saved.size() == 5 && saved[0].trimmed().toInt() >= atLeast && saved[0].trimmed().toInt() <= atMost,
             qPrintable(QStringLiteral("%1 to %2: %3").arg(atLeast).arg(atMost).arg(QString::fromLatin1(contentOf(run.settings)))));
    QCOMPARE(saved.mid(1), (QList<QByteArray>{"300\r", "200\r", "0\r", ""}));
    QCOMPARE(run.kelvaro->process().exitCode(), 0);
}

void TestProgramEnd::aSignalDuringStartUpEndsWithinASecond_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("boxOpen");
    QTest::addColumn<QByteArray>("savedCount");
    QTest::newRow("before the settings are loaded") << QByteArray("754\r\n300\r\n200\r\n1\r\n") << false
                                                    << QByteArray();
    QTest::newRow("while the box about the settings is open") << QByteArray("3600\r\nabc\r\n1\r\n0\r\n") << true
                                                              << QByteArray("3600");
}

// The first thing the program does is take over the signals. One that
// comes before the settings are loaded finds nothing to save and leaves
// the file as it was; one that comes while the box about a faulty file
// waits for an answer saves what was loaded, the count that could be read.
// Either ends the program at once.
void TestProgramEnd::aSignalDuringStartUpEndsWithinASecond()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, boxOpen);
    QFETCH(QByteArray, savedCount);
    XSession session;
    QString error;
    QVERIFY2(session.start(error), qPrintable(error));
    KelvaroProcess kelvaro(session);
    const QString file = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    write(file, settings);
    WriteCounter writes(kelvaro.configFolder());
    QVERIFY(kelvaro.start());
    if (boxOpen)
        QTRY_VERIFY_WITH_TIMEOUT(!kelvaro.findWindowNamed(QStringLiteral("Kelvaro")).isEmpty(), 15000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(catchesTerminationSignal(kelvaro.process().processId())
                                     || kelvaro.process().state() == QProcess::NotRunning,
                                 10000);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    QCOMPARE(::kill(static_cast<pid_t>(kelvaro.process().processId()), SIGTERM), 0);
    QVERIFY(kelvaro.process().waitForFinished(20000));
    QVERIFY2(sinceSignal.elapsed() < 1000, qPrintable(QString::number(sinceSignal.elapsed())));
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.process().exitCode(), 0);
    if (savedCount.isEmpty()) {
        // Written or not, the file holds what it held: a signal a moment
        // later than meant finds the settings loaded and saves them as read.
        QCOMPARE(contentOf(file), settings);
        return;
    }
    QCOMPARE(writes.writes(), 1);
    const QList<QByteArray> saved = contentOf(file).split('\n');
    QVERIFY2(saved.size() == 5 && saved[0] == savedCount + '\r' && saved[3] == "0\r", contentOf(file).constData());
}

// A log-out through the session manager: it asks the program to save, and
// then to die, which closes the window. Nothing changed in between, so the
// file is written once.
void TestProgramEnd::theSessionsEndWritesOnce()
{
#ifndef KELVARO_SESSION_MANAGER
    QSKIP("needs libsm-dev, which make test-deps installs, when the tree is configured");
#else
    XSession session;
    QString error;
    QVERIFY2(session.start(error), qPrintable(error));
    QProcess manager;
    manager.start(QStringLiteral(KELVARO_SESSION_MANAGER), QStringList());
    QVERIFY(manager.waitForStarted(10000));
    // Its input closed, it ends and takes its socket away.
    const auto endManager = qScopeGuard([&manager] { endProcessByItsInput(manager, 5000); });
    QTRY_VERIFY_WITH_TIMEOUT(manager.canReadLine(), 10000);
    const QString address = QString::fromLatin1(manager.readLine().trimmed());
    KelvaroProcess kelvaro(session);
    const QString settings = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    write(settings, "100\r\n300\r\n200\r\n0\r\n");
    WriteCounter writes(kelvaro.configFolder());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SESSION_MANAGER"), address);
    const QString window = kelvaro.startAndFindWindow(environment);
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:01:40"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window), QPoint(300, 200), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(manager.canReadLine(), 10000);
    QCOMPARE(manager.readLine().trimmed(), QByteArray("registered"));

    manager.write("log out\n");
    QVERIFY(manager.waitForBytesWritten(5000));
    QVERIFY(kelvaro.process().waitForFinished(20000));
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(kelvaro.process().exitCode(), 0);
    QVERIFY(manager.waitForFinished(10000));
    QCOMPARE(manager.readAllStandardOutput().split('\n'), (QList<QByteArray>{"saved", "died", ""}));
    QCOMPARE(contentOf(settings), QByteArray("100\r\n300\r\n200\r\n0\r\n"));
    QCOMPARE(writes.writes(), 1);
#endif
}

void TestProgramEnd::aSecondStartOnTheSameSettingsBringsTheFirstForward_data()
{
    QTest::addColumn<bool>("sessionBus");
    QTest::newRow("with a session bus") << true;
    QTest::newRow("without one") << false;
}

// As the menu entry clicked twice, or a start while the timer runs: the
// second start shows the first one's minimized window and ends, and what
// the close saves is the first one's count and place. (Without a session
// bus no screen reader reads the window, so everything is read of the X
// server and the file.)
void TestProgramEnd::aSecondStartOnTheSameSettingsBringsTheFirstForward()
{
    QFETCH(bool, sessionBus);
    XSession session;
    QString error;
    QVERIFY2(session.start(error), qPrintable(error));
    KelvaroProcess first(session);
    const QString settings = first.configFolder() + QStringLiteral("/QT.dat");
    write(settings, "600\r\n300\r\n200\r\n0\r\n");
    QProcessEnvironment environment;
    if (!sessionBus)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    const QString window = first.startAndFindWindow(environment);
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(first.framePosition(window), QPoint(300, 200), 10000);
    session.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    QTRY_VERIFY_WITH_TIMEOUT(first.findWindow().isEmpty(), 10000);

    // The same home and configuration folder as the first.
    KelvaroProcess second(session);
    environment.insert(QStringLiteral("HOME"), first.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), first.configFolder());
    QVERIFY(second.start({}, environment));
    QVERIFY(second.process().waitForFinished(15000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.findWindow(), window, 10000);
    QCOMPARE(first.process().state(), QProcess::Running);

    session.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), window, QStringLiteral("420"),
                                            QStringLiteral("310")});
    // Mid-move the client and its frame can be read at different places;
    // the test waits for where openbox puts the frame at rest.
    const QPoint moved(420, 310);
    QTRY_COMPARE_WITH_TIMEOUT(first.framePosition(window), moved, 10000);
    WriteCounter writes(first.configFolder());
    session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QVERIFY(first.process().waitForFinished(10000));
    QCOMPARE(first.process().exitCode(), 0);
    QCOMPARE(contentOf(settings), QStringLiteral("600\r\n%1\r\n%2\r\n0\r\n").arg(moved.x()).arg(moved.y()).toLatin1());
    QCOMPARE(writes.writes(), 1);
}

// Each with its own XDG_CONFIG_HOME: both come up and each saves its own.
void TestProgramEnd::twoSettingsFilesRunSideBySide()
{
    XSession session;
    QString error;
    QVERIFY2(session.start(error), qPrintable(error));
    KelvaroProcess first(session);
    KelvaroProcess second(session);
    const QString firstWindow = first.startAndFindWindow();
    const QString secondWindow = second.startAndFindWindow();
    QVERIFY(!firstWindow.isEmpty() && !secondWindow.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(second.display(), QStringLiteral(" 0:00:00"), 15000);
    QCOMPARE(first.process().state(), QProcess::Running);
    for (KelvaroProcess* kelvaro : {&first, &second}) {
        QCOMPARE(::kill(static_cast<pid_t>(kelvaro->process().processId()), SIGTERM), 0);
        QVERIFY(kelvaro->process().waitForFinished(10000));
        QCOMPARE(kelvaro->process().exitCode(), 0);
        QVERIFY(QFileInfo::exists(kelvaro->configFolder() + QStringLiteral("/QT.dat")));
    }
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_e2e_program_end.moc"
