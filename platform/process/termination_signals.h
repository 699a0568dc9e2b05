// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// SIGTERM, SIGHUP and SIGINT, handled on a thread of their own, so that
// they are acted on however busy the window's thread is: a document that
// takes long to lay out or a stuck call to the display must not make the
// program one that only SIGKILL ends.
//
// A signal handler may do almost nothing safely, so ours only writes the
// signal's number into a pipe. The thread waits on the pipe and runs the
// action with the number; the action decides how the program ends. While
// an instance lives, those signals no longer end the process by themselves.
//
// The signals are not blocked and waited for with sigwaitinfo: every
// program the process starts (the browser a help link opens) would inherit
// them blocked, and a blocked SIGTERM cannot end it.

#include "platform/files/file_descriptor.h"

#include <csignal>
#include <functional>
#include <thread>

namespace kelvaro::platform {

class TerminationSignals {
public:
    // One instance at a time per process.
    explicit TerminationSignals(std::function<void(int signalNumber)> action);
    // The signals keep their default effect again, unless endWithStatus()
    // was called.
    ~TerminationSignals();

    // From here on, and after this object is gone, each of the signals ends
    // the process at once with `status`: for a program that has done its
    // last save and is on its way out, where ending by the signal's default
    // effect would only lose the status it documents.
    static void endWithStatus(int status);
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static void onSignal(int signalNumber);
    static void exitAtOnce(int signalNumber);
    void waitForSignals();

    // The pipe's write end for the signal handler, which is handed nothing
    // but the signal's number and so can reach only static storage. Signal
    // dispositions belong to the process, hence one instance at a time.
    static inline volatile std::sig_atomic_t signalWriteEnd_ = -1;
    static inline volatile std::sig_atomic_t exitStatus_ = -1;

    std::function<void(int)> action_;
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    std::thread thread_;
};

// A write to a pipe or socket whose reader has gone fails with EPIPE instead
// of ending the process. It takes a handler that does nothing rather than
// SIG_IGN, which programs we start (a browser for a help link) would inherit.
void ignoreBrokenPipes();

} // namespace kelvaro::platform
