// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/program_end.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kelvaro::platform {
namespace {

// Written by the destructor to end the thread; no signal has number 0.
constexpr unsigned char Stop = 0;

// Every signal whose default action ends the process, but for the faults of
// the program's own instructions, SIGPIPE, and the two no one can catch.
std::vector<int> endingSignals()
{
    std::vector<int> numbers{SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT,
                             SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        numbers.push_back(number);
    return numbers;
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

void setEndingHandler(void (*handler)(int))
{
    for (const int number : endingSignals())
        setHandler(number, handler);
}

void doNothing(int) {}

// What Qt says just before it ends the process because the display went
// away: exit(1) follows on X, _exit(1) on Wayland.
bool isDisplayLoss(const QString& message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"))
           || message.startsWith(QLatin1String("The Wayland connection broke"))
           || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void say(const QString& line)
{
    const QByteArray text = line.toLocal8Bit() + '\n';
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

} // namespace

void ignoreBrokenPipes() { setHandler(SIGPIPE, &doNothing); }

ProgramEnd::ProgramEnd()
{
    active_ = this;
    // exit()'s handlers cannot be taken back: registered once for the
    // process, this one finds no instance once it is gone.
    static const bool registered = std::atexit(&ProgramEnd::onExit) == 0;
    Q_UNUSED(registered);
    previousHandler_ = qInstallMessageHandler(&ProgramEnd::onMessage);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return; // without a pipe the signals keep their default effect
    readEnd_ = FileDescriptor(ends[0]);
    writeEnd_ = FileDescriptor(ends[1]);
    signalWriteEnd_ = ends[1];
    thread_ = std::thread(&ProgramEnd::waitForSignals, this);
    setEndingHandler(&onSignal);
}

ProgramEnd::~ProgramEnd()
{
    {
        const std::lock_guard lock(endMutex_);
        exitStatus_ = status_;
    }
    if (readEnd_.isOpen()) {
        setEndingHandler(&exitAtOnce);
        signalWriteEnd_ = -1;
        [[maybe_unused]] const ssize_t written = ::write(writeEnd_.get(), &Stop, 1);
        thread_.join();
    }
    qInstallMessageHandler(previousHandler_);
    active_ = nullptr;
}

void ProgramEnd::setSave(Save save)
{
    const std::lock_guard lock(endMutex_);
    save_ = std::move(save);
}

bool ProgramEnd::hasSave()
{
    const std::lock_guard lock(endMutex_);
    return bool(save_);
}

void ProgramEnd::setTeardownUnsafeWhile(std::function<bool()> busy)
{
    const std::lock_guard lock(endMutex_);
    teardownUnsafe_ = std::move(busy);
}

bool ProgramEnd::saveForClose(const std::function<bool()>& save)
{
    const std::lock_guard lock(endMutex_);
    if (decided_)
        return true;
    if (!save())
        return false;
    decided_ = true;
    status_ = Saved;
    return true;
}

int ProgramEnd::decide()
{
    const std::lock_guard lock(endMutex_);
    if (!decided_) {
        decided_ = true;
        status_ = !save_ || save_() ? Saved : SaveFailed;
    }
    return status_;
}

void ProgramEnd::endNow() { exitWith(decide()); }

int ProgramEnd::finish()
{
    finishing_ = true;
    const int status = decide();
    std::function<bool()> unsafe;
    {
        const std::lock_guard lock(endMutex_);
        unsafe = teardownUnsafe_;
    }
    if (unsafe && unsafe())
        exitWith(status);
    return status;
}

void ProgramEnd::exitWith(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

void ProgramEnd::onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd_, &number, 1);
    errno = saved;
}

void ProgramEnd::exitAtOnce(int) { ::_exit(exitStatus_); }

// Someone called exit() past the program's own end: the window may still
// be there, and a thread may still use Qt's statics, so the end saves and
// ends here rather than let the teardown run. Before there is anything to
// save, as when the window could not be made, the exit goes its way.
void ProgramEnd::onExit()
{
    ProgramEnd* end = active_;
    if (end && !end->finishing_ && end->hasSave())
        end->endNow();
}

void ProgramEnd::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    ProgramEnd* end = active_;
    if (end && end->previousHandler_)
        end->previousHandler_(type, context, message);
    else
        say(message);
    if (!end)
        return;
    if (isDisplayLoss(message))
        end->endNow();
    if (type == QtFatalMsg) {
        end->decide();
        end->exitWith(SaveFailed);
    }
}

void ProgramEnd::waitForSignals()
{
    unsigned char number = Stop;
    for (;;) {
        const ssize_t count = ::read(readEnd_.get(), &number, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count != 1 || number == Stop)
            return;
        endNow();
    }
}

} // namespace kelvaro::platform
