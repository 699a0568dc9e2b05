// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How the program ends, decided in this one place. Every way there is
// comes here:
//
// - the window's close, whose save runs through saveForClose();
// - every signal whose default action ends the process and that a program
//   may catch, from the first line of main() on (one before the settings
//   are loaded ends the program at once: setSave()) (SIGHUP, SIGINT, SIGQUIT,
//   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
//   SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS and the real-time signals),
//   acted on by a thread of its own however busy the window's thread is;
// - the display going away: Qt says so in a message before it ends the
//   process (exit(1) on X, _exit(1) on Wayland; qt_messages.h), and a
//   fatal message;
// - the window destroyed from outside, the session's end, and anything
//   else that calls endNow();
// - any exit() that bypasses all of these.
//
// Whichever comes first saves once, with the count of that moment, and
// every later one finds the end decided and only ends the process. The
// status is Saved (0) when the settings were saved, or there was nothing
// yet to save, and SaveFailed (1) when the save failed, which the save has
// said on standard error; a fatal message of Qt's ends with SaveFailed too.
//
// Ending never depends on the order in which anything was registered: the
// end saves before any exit handler would run, and ends with _exit() while
// something still uses Qt's statics (a help layout given up), since exit()
// would tear them down under it.
//
// Left out on purpose: the faults of the program's own instructions
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT) keep their default, a
// core dump, since whatever the program holds then cannot be trusted to be
// written over the user's file; and SIGPIPE fails the write instead
// (ignoreBrokenPipes()). SIGKILL and SIGSTOP cannot be caught.
//
// A signal handler may do almost nothing safely, so ours only writes the
// signal's number into a pipe. The signals are not blocked and waited for
// with sigwaitinfo: every program the process starts (the browser a help
// link opens) would inherit them blocked, and a blocked SIGTERM cannot end
// it. Signal dispositions, the message handler and exit's handlers belong
// to the process, hence one instance at a time, reached from static storage.
//
// Qt's messages are the end's too: it installs the process's one message
// handler, and every other part of the program that must hear a message
// watches it here (watchMessages). A user's logging rules
// (QT_LOGGING_RULES, qtlogging.ini) decide what is shown, never what the
// program hears: warnings and criticals of every category are kept enabled
// in Qt, and those the rules silence reach the watches and go no further.

#include "platform/files/file_descriptor.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kelvaro::platform {

class ProgramEnd {
public:
    static constexpr int Saved = 0;
    static constexpr int SaveFailed = 1;

    // Saves the settings on any thread without waiting for the window's
    // thread; returns whether it got through, and says why not itself.
    using Save = std::function<bool()>;

    ProgramEnd();
    // From here on a signal ends the process at once with the end's status.
    ~ProgramEnd();
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    // What an end saves, from when the settings have been loaded; an empty
    // one takes it back. An end that comes before has nothing to save: the
    // file still holds what start-up is reading, so the program ends at
    // once and leaves it as it was.
    void setSave(Save save);

    // While `busy` answers true, the process ends without tearing down
    // Qt's statics.
    void setTeardownUnsafeWhile(std::function<bool()> busy);

    // The close's own save, which shows its failure to the user: it runs as
    // the end's one save unless another end has already saved. True when the
    // program is to end, false when the save failed and it goes on; the
    // caller reports the failure once this has returned.
    bool saveForClose(const std::function<bool()>& save);

    // Ends the process now, from any thread: saves unless an end already
    // has, and exits with the end's status.
    [[noreturn]] void endNow();

    // After the event loop has returned, from main(): the status to return,
    // or, while the teardown is unsafe, the process ends here with it.
    int finish();

    // Hears every message of Qt's before it is shown, on the thread that
    // gives it, one call at a time, with whether the user's rules show it;
    // answers true to hold it back (and show it later through
    // showMessage()), which leaves it to the watch: the end neither shows
    // nor acts on it then. A watch belongs to `owner` until unwatchMessages().
    using MessageWatch = std::function<bool(QtMsgType type, const QString& message, bool shown)>;
    void watchMessages(const void* owner, MessageWatch watch);
    void unwatchMessages(const void* owner);
    // Shows a message held back as any other is shown.
    void showMessage(QtMsgType type, const QString& message);

private:
    static void onSignal(int signalNumber);
    static void exitAtOnce(int signalNumber);
    static void onExit();
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void filterCategory(QLoggingCategory* category);
    bool isShown(QtMsgType type, const char* category);
    void show(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void waitForSignals();
    bool hasSave();
    // Saves once, under the end's lock; the status of the end.
    int decide();
    [[noreturn]] void exitWith(int status);

    // The pipe's write end for the signal handler, which is handed nothing
    // but the signal's number and so can reach only static storage.
    static inline volatile int signalWriteEnd_ = -1;
    static inline volatile int exitStatus_ = Saved;
    static inline ProgramEnd* active_ = nullptr;

    std::mutex endMutex_;
    Save save_;
    std::function<bool()> teardownUnsafe_;
    bool decided_ = false;
    int status_ = Saved;
    std::atomic<bool> finishing_{false};
    QtMessageHandler previousHandler_ = nullptr;
    QLoggingCategory::CategoryFilter previousFilter_ = nullptr;
    // What the user's rules show of each category, by name; the filter
    // writes it under Qt's lock, any thread reads it.
    struct Shown {
        bool warnings = true;
        bool criticals = true;
    };
    std::mutex shownMutex_;
    QHash<QByteArray, Shown> shown_;
    std::mutex watchesMutex_;
    std::vector<std::pair<const void*, MessageWatch>> watches_;
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    std::thread thread_;
};

// A write to a pipe or socket whose reader has gone fails with EPIPE instead
// of ending the process. It takes a handler that does nothing rather than
// SIG_IGN, which programs we start (a browser for a help link) would inherit.
void ignoreBrokenPipes();

} // namespace kelvaro::platform
