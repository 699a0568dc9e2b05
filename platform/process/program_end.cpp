// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/program_end.h"

#include "platform/process/qt_messages.h"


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

bool isDisplayLoss(const QString& message)
{
    for (const QtMessage& loss : qt_messages::DisplayLosses) {
        if (loss.saidIn(message))
            return true;
    }
    return false;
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
    previousFilter_ = QLoggingCategory::installFilter(&ProgramEnd::filterCategory);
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
    QLoggingCategory::installFilter(previousFilter_);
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

// Qt calls this for every category as it is made and whenever the rules
// change: the rules (the filter before) decide, this notes what they show
// and keeps the program hearing the rest.
void ProgramEnd::filterCategory(QLoggingCategory* category)
{
    ProgramEnd* end = active_;
    if (!end)
        return;
    if (end->previousFilter_)
        end->previousFilter_(category);
    {
        const std::lock_guard lock(end->shownMutex_);
        end->shown_.insert(QByteArray(category->categoryName()),
                           {category->isWarningEnabled(), category->isCriticalEnabled()});
    }
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
}

bool ProgramEnd::isShown(QtMsgType type, const char* category)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return true; // Qt itself has kept what the rules silence
    const std::lock_guard lock(shownMutex_);
    // An uncategorised message, qWarning()'s, is the default category's.
    const auto found = shown_.constFind(QByteArray(category ? category : "default"));
    if (found == shown_.constEnd())
        return true;
    return type == QtWarningMsg ? found->warnings : found->criticals;
}

void ProgramEnd::show(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler_)
        previousHandler_(type, context, message);
    else
        say(message);
}

void ProgramEnd::showMessage(QtMsgType type, const QString& message) { show(type, QMessageLogContext(), message); }

void ProgramEnd::watchMessages(const void* owner, MessageWatch watch)
{
    const std::lock_guard lock(watchesMutex_);
    watches_.emplace_back(owner, std::move(watch));
}

void ProgramEnd::unwatchMessages(const void* owner)
{
    const std::lock_guard lock(watchesMutex_);
    std::erase_if(watches_, [owner](const auto& watch) { return watch.first == owner; });
}

void ProgramEnd::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    ProgramEnd* end = active_;
    if (!end) {
        say(message);
        return;
    }
    const bool shown = end->isShown(type, context.category);
    bool held = false;
    {
        const std::lock_guard lock(end->watchesMutex_);
        for (const auto& [owner, watch] : end->watches_)
            held = watch(type, message, shown) || held;
    }
    if (held)
        return; // the watch that holds it is in charge of it for now
    if (shown)
        end->show(type, context, message);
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
