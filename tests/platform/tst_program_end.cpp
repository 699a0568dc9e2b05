// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/program_end.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using kelvaro::platform::ProgramEnd;

namespace {

// A child is this test program run anew, with this option, the body it
// runs, that body's argument, the descriptor it counts its saves on and
// whether its save succeeds. A child that only forked would go on with
// the forking thread alone, and a lock another thread held at the fork
// (Qt Test's watchdog reading the environment, under the lock the end
// takes as it is made) would stay held in it for ever; run anew it starts
// with one thread and every lock free.
constexpr char ChildOption[] = "--program-end-child";
constexpr int ChildArguments = 6;

enum class Body {
    SignalWhileBusy,      // the argument is the signal
    Ending,               // the argument picks one of endings()
    SignalBeforeLoading,  // the argument tells whether the settings are loaded later
    ExitBeforeLoading,
    SignalDuringTeardown, // the argument tells whether the close saved
    BrokenPipe,
};

// How a child process ended, and how often its save ran.
struct Outcome {
    int status = -1; // the exit status, or -1 when a signal ended it
    int terminatingSignal = 0;
    int saves = 0;
};

// Runs `body` with `argument` in a child process, with a save that counts
// itself through a pipe and answers `saveSucceeds`. The child ends with 99 should `body`
// return.
Outcome runChild(Body body, int argument = 0, bool saveSucceeds = true)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    QByteArrayList arguments{QFile::encodeName(QCoreApplication::applicationFilePath()),
                             ChildOption,
                             QByteArray::number(int(body)),
                             QByteArray::number(argument),
                             QByteArray::number(ends[1]),
                             saveSucceeds ? "1" : "0"};
    std::vector<char*> argv;
    for (QByteArray& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Until the exec, only what is safe in a signal handler.
        ::close(ends[0]);
        ::execv(argv[0], argv.data());
        ::_exit(95);
    }
    ::close(ends[1]);
    Outcome outcome;
    char byte = 0;
    ssize_t count = 0;
    while ((count = ::read(ends[0], &byte, 1)) > 0 || (count < 0 && errno == EINTR))
        outcome.saves += count > 0 ? 1 : 0;
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    else
        outcome.terminatingSignal = WTERMSIG(status);
    return outcome;
}

// Keeps the calling thread busy, running no event loop, until the process
// ends; the end must come from the signals' own thread.
[[noreturn]] void spin()
{
    for (;;)
        ::pause();
}

// What a library does that ends the process behind the program's back:
// another exit handler, registered after the program end, that would end
// the process first and skip every handler registered before it.
void endBeforeOtherHandlers() { ::_exit(7); }

// The ways the end may come, given the end with its save set, each with
// the status the process ends with and how often it saves.
struct Ending {
    const char* name;
    void (*run)(ProgramEnd& end);
    int status;
    int saves;
};

std::span<const Ending> endings()
{
    static constexpr Ending list[] = {
        {"a signal after the close's save saves no more",
         [](ProgramEnd& end) {
             if (!end.saveForClose([] { return true; }))
                 ::_exit(98);
             std::raise(SIGTERM);
             spin();
         },
         ProgramEnd::Saved, 0},
        {"a close whose save failed leaves the end to the signal",
         [](ProgramEnd& end) {
             if (end.saveForClose([] { return false; }))
                 ::_exit(98);
             std::raise(SIGTERM);
             spin();
         },
         ProgramEnd::Saved, 1},
        {"the X display's loss saves before any exit handler runs",
         [](ProgramEnd&) {
             std::atexit(&endBeforeOtherHandlers);
             qWarning("The X11 connection broke (error 1). Did the X11 server die?");
             std::exit(1);
         },
         ProgramEnd::Saved, 1},
        {"the Wayland connection's loss saves",
         [](ProgramEnd&) {
             qWarning("The Wayland connection broke. Did the Wayland compositor die?");
             ::_exit(1);
         },
         ProgramEnd::Saved, 1},
        {"a fatal message saves and fails", [](ProgramEnd&) { qFatal("given up"); }, ProgramEnd::SaveFailed, 1},
        {"an exit() from elsewhere saves", [](ProgramEnd&) { std::exit(5); }, ProgramEnd::Saved, 1},
        {"a plain end after the close saves no more",
         [](ProgramEnd& end) {
             end.saveForClose([] { return true; });
             std::exit(end.finish());
         },
         ProgramEnd::Saved, 0},
        {"ended now from another thread",
         [](ProgramEnd& end) {
             std::thread([&end] { end.endNow(); }).detach();
             spin();
         },
         ProgramEnd::Saved, 1},
        {"while the teardown is unsafe no exit handler runs",
         [](ProgramEnd& end) {
             end.saveForClose([] { return true; });
             end.setTeardownUnsafeWhile([] { return true; });
             std::atexit(&endBeforeOtherHandlers);
             std::exit(end.finish());
         },
         ProgramEnd::Saved, 0},
    };
    return list;
}

void runBody(Body body, int argument, const ProgramEnd::Save& save)
{
    switch (body) {
    case Body::SignalWhileBusy: {
        ProgramEnd end;
        end.setSave(save);
        std::raise(argument);
        spin();
    }
    case Body::Ending: {
        ProgramEnd end;
        end.setSave(save);
        endings()[argument].run(end);
        return;
    }
    case Body::SignalBeforeLoading: {
        ProgramEnd end;
        std::raise(SIGTERM);
        ::sleep(3);
        if (!argument)
            ::_exit(96);
        end.setSave(save);
        spin();
    }
    case Body::ExitBeforeLoading: {
        ProgramEnd end;
        std::exit(3);
    }
    case Body::SignalDuringTeardown: {
        const bool closeSaved = argument != 0;
        {
            ProgramEnd end;
            end.setSave(save);
            if (closeSaved)
                end.saveForClose([] { return true; });
            if (end.finish() != (closeSaved ? ProgramEnd::Saved : ProgramEnd::SaveFailed))
                ::_exit(98);
        }
        std::raise(SIGTERM);
        ::_exit(97);
    }
    case Body::BrokenPipe: {
        kelvaro::platform::ignoreBrokenPipes();
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(7);
        ::close(ends[0]);
        if (::write(ends[1], "x", 1) != -1 || errno != EPIPE)
            ::_exit(6);
        ::execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 5", static_cast<char*>(nullptr));
        ::_exit(4);
    }
    }
}

// A child's whole life, from the first line of main() on, where the
// program makes its end too.
[[noreturn]] void runAsChild(char** argv)
{
    const auto body = Body(std::atoi(argv[2]));
    const int argument = std::atoi(argv[3]);
    const int countEnd = std::atoi(argv[4]);
    const bool saveSucceeds = std::strcmp(argv[5], "1") == 0;
    runBody(body, argument, [countEnd, saveSucceeds] {
        [[maybe_unused]] const ssize_t written = ::write(countEnd, "s", 1);
        return saveSucceeds;
    });
    ::_exit(99);
}

// The messages that reach the handler installed before the end's, which is
// what standard error would show.
struct Shown {
    static QStringList& messages()
    {
        static QStringList shown;
        return shown;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { messages().append(message); }
};

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyEndingSignalSavesOnceWhileTheThreadIsBusy_data();
    void everyEndingSignalSavesOnceWhileTheThreadIsBusy();
    void theEndSavesOnceWhateverComesFirst_data();
    void theEndSavesOnceWhateverComesFirst();
    void aSignalBeforeTheSettingsAreLoadedEndsAtOnce_data();
    void aSignalBeforeTheSettingsAreLoadedEndsAtOnce();
    void aSignalDuringTheTeardownEndsWithTheEndsStatus_data();
    void aSignalDuringTheTeardownEndsWithTheEndsStatus();
    void aBrokenPipeFailsAWriteAndProgramsStartedKeepTheDefault();
    void everyMessageIsHeardAndOnlyWhatTheRulesShowIsShown_data();
    void everyMessageIsHeardAndOnlyWhatTheRulesShowIsShown();
};

void TestProgramEnd::everyEndingSignalSavesOnceWhileTheThreadIsBusy_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<int>("status");
    const std::pair<const char*, int> signalsToTry[] = {
        {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},     {"SIGINT", SIGINT},     {"SIGQUIT", SIGQUIT},
        {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},   {"SIGSTKFLT", SIGSTKFLT},
        {"SIGXCPU", SIGXCPU},     {"SIGXFSZ", SIGXFSZ},   {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
        {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},     {"SIGSYS", SIGSYS},     {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMAX", SIGRTMAX},
    };
    for (const auto& [name, number] : signalsToTry)
        QTest::newRow(name) << number << true << ProgramEnd::Saved;
    QTest::newRow("SIGTERM, the save fails") << SIGTERM << false << ProgramEnd::SaveFailed;
}

// Each signal reaches the save on the signals' own thread while the thread
// that got it runs no event loop, and ends the process with the status of
// that save.
void TestProgramEnd::everyEndingSignalSavesOnceWhileTheThreadIsBusy()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, saveSucceeds);
    QFETCH(int, status);
    const Outcome outcome = runChild(Body::SignalWhileBusy, signalNumber, saveSucceeds);
    QCOMPARE(outcome.terminatingSignal, 0);
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.saves, 1);
}

void TestProgramEnd::theEndSavesOnceWhateverComesFirst_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("saves");
    const std::span<const Ending> all = endings();
    for (std::size_t index = 0; index < all.size(); ++index)
        QTest::newRow(all[index].name) << int(index) << all[index].status << all[index].saves;
}

// Whatever ends the program first saves, once, and decides the status;
// nothing after it saves again, whatever was registered when.
void TestProgramEnd::theEndSavesOnceWhateverComesFirst()
{
    QFETCH(int, ending);
    QFETCH(int, status);
    QFETCH(int, saves);
    const Outcome outcome = runChild(Body::Ending, ending);
    QCOMPARE(outcome.terminatingSignal, 0);
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.saves, saves);
}

void TestProgramEnd::aSignalBeforeTheSettingsAreLoadedEndsAtOnce_data()
{
    QTest::addColumn<bool>("loadedLater");
    QTest::newRow("the settings would be loaded three seconds later") << true;
    QTest::newRow("start-up never gets there") << false;
}

// A signal that comes while the program starts, before the settings are
// there to save, ends it at once: what start-up is reading is still in the
// file. An exit() then goes its own way, as when the window could not be
// made.
void TestProgramEnd::aSignalBeforeTheSettingsAreLoadedEndsAtOnce()
{
    QFETCH(bool, loadedLater);
    const Outcome outcome = runChild(Body::SignalBeforeLoading, loadedLater);
    QCOMPARE(outcome.terminatingSignal, 0);
    QCOMPARE(outcome.status, ProgramEnd::Saved);
    QCOMPARE(outcome.saves, 0);
    const Outcome failedStart = runChild(Body::ExitBeforeLoading);
    QCOMPARE(failedStart.status, 3);
}

void TestProgramEnd::aSignalDuringTheTeardownEndsWithTheEndsStatus_data()
{
    QTest::addColumn<bool>("closeSaved");
    QTest::addColumn<int>("status");
    QTest::newRow("after the close saved") << true << ProgramEnd::Saved;
    QTest::newRow("after the end's own save failed") << false << ProgramEnd::SaveFailed;
}

// Once main() has its status and tears the program down, a signal ends the
// process with that status, saving nothing more.
void TestProgramEnd::aSignalDuringTheTeardownEndsWithTheEndsStatus()
{
    QFETCH(bool, closeSaved);
    QFETCH(int, status);
    const Outcome outcome = runChild(Body::SignalDuringTeardown, closeSaved, false);
    QCOMPARE(outcome.terminatingSignal, 0);
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.saves, closeSaved ? 0 : 1);
}

// A write to a pipe nobody reads fails instead of ending the program, while
// a program it starts still gets the usual SIGPIPE.
void TestProgramEnd::aBrokenPipeFailsAWriteAndProgramsStartedKeepTheDefault()
{
    const Outcome outcome = runChild(Body::BrokenPipe);
    QCOMPARE(outcome.terminatingSignal, SIGPIPE);
}

void TestProgramEnd::everyMessageIsHeardAndOnlyWhatTheRulesShowIsShown_data()
{
    // Rules of the program's own, on top of any the environment or
    // qtlogging.ini set; an empty category is qWarning()'s.
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<int>("typeNumber");
    QTest::newRow("no rules") << QString() << QByteArray() << int(QtWarningMsg);
    QTest::newRow("*.warning=false") << "*.warning=false" << QByteArray() << int(QtWarningMsg);
    QTest::newRow("default.warning=false") << "default.warning=false" << QByteArray() << int(QtWarningMsg);
    QTest::newRow("qt.*=false, a category of Qt's") << "qt.*=false" << QByteArray("qt.qpa.kelvaro") << int(QtWarningMsg);
    QTest::newRow("*.critical=false, a critical") << "*.critical=false" << QByteArray("qt.qpa.kelvaro")
                                                  << int(QtCriticalMsg);
    QTest::newRow("qt.*=false, the program's own") << "qt.*=false" << QByteArray("kelvaro.test") << int(QtWarningMsg);
}

// Whatever the rules, each message reaches the watches; what the rules
// silence goes no further, and the rest is shown as before.
void TestProgramEnd::everyMessageIsHeardAndOnlyWhatTheRulesShowIsShown()
{
    QFETCH(QString, rules);
    QFETCH(QByteArray, category);
    QFETCH(int, typeNumber);
    const auto type = QtMsgType(typeNumber);
    QLoggingCategory::setFilterRules(rules);
    const QLoggingCategory named(category.isEmpty() ? "kelvaro.unused" : category.constData());
    const QLoggingCategory& said = category.isEmpty() ? *QLoggingCategory::defaultCategory() : named;
    // As Qt decides, with every rule, before the end keeps the messages coming.
    const bool shown = said.isEnabled(type);
    Shown::messages().clear();
    const QtMessageHandler testsHandler = qInstallMessageHandler(&Shown::handler);
    QStringList heard;
    {
        ProgramEnd end;
        end.watchMessages(&heard, [&heard](QtMsgType, const QString& message, bool) {
            heard.append(message);
            return false;
        });
        if (category.isEmpty())
            qWarning("an uncategorised warning");
        else if (type == QtCriticalMsg)
            qCCritical(said, "a critical");
        else
            qCWarning(said, "a warning");
    }
    qInstallMessageHandler(testsHandler);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(heard.size(), 1);
    QCOMPARE(Shown::messages(), shown ? heard : QStringList());
}

int main(int argc, char** argv)
{
    if (argc == ChildArguments && std::strcmp(argv[1], ChildOption) == 0)
        runAsChild(argv);
    QCoreApplication application(argc, argv);
    TestProgramEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_end.moc"
