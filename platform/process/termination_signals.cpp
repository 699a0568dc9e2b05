// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/termination_signals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

// Installing and restoring both loop over this one list, so the same signals are given back that
// were taken.
constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};
// Written by the destructor to end the thread; no signal has number 0.
constexpr unsigned char Stop = 0;

void setHandler(void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : Handled)
        ::sigaction(signalNumber, &action, nullptr);
}

void doNothing(int) {}

} // namespace

void TerminationSignals::endWithStatus(int status)
{
    // Stored before the handler goes in, as a signal may arrive at once; in the other order
    // exitAtOnce() could still read -1 and end with status 255.
    exitStatus_ = status;
    setHandler(&exitAtOnce);
}

// _exit() may be called in a signal handler; it runs no atexit() functions or static destructors.
void TerminationSignals::exitAtOnce(int) { ::_exit(exitStatus_); }

void ignoreBrokenPipes()
{
    struct sigaction action{};
    action.sa_handler = &doNothing;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

void TerminationSignals::onSignal(int signalNumber)
{
    // The signal may land between a failed call and its look at errno, which write() could
    // overwrite.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd_, &number, 1);
    errno = saved;
}

TerminationSignals::TerminationSignals(std::function<void(int)> action) : action_(std::move(action))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return; // without a pipe the signals keep their default effect
    readEnd_ = FileDescriptor(ends[0]);
    writeEnd_ = FileDescriptor(ends[1]);
    // Pipe end and thread are ready before the handlers go in, so no signal finds the descriptor
    // still at -1.
    signalWriteEnd_ = ends[1];
    thread_ = std::thread(&TerminationSignals::waitForSignals, this);
    setHandler(&onSignal);
}

TerminationSignals::~TerminationSignals()
{
    // Without a pipe no thread was started, and join() on it would throw.
    if (!readEnd_.isOpen())
        return;
    setHandler(exitStatus_ >= 0 ? &exitAtOnce : SIG_DFL);
    signalWriteEnd_ = -1;
    // Bytes come out in order: with SIGTERM (15) already queued, the thread reads 15, runs the
    // action, then reads 0 and returns.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd_.get(), &Stop, 1);
    thread_.join();
}

void TerminationSignals::waitForSignals()
{
    unsigned char number = Stop;
    for (;;) {
        const ssize_t count = ::read(readEnd_.get(), &number, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count != 1 || number == Stop)
            return;
        // Runs on this thread, so signals that come meanwhile wait in the pipe, and the
        // destructor's join() waits for it to return.
        action_(number);
    }
}

} // namespace kelvaro::platform
