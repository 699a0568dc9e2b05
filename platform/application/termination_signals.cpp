/*
 * Carries a signal from its handler to the event loop through a pipe. onSignal() writes the number
 * as one byte, the notifier wakes the loop, and readPipe() emits received() for each byte.
 */
#include "platform/application/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

void setHandler(void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : Handled)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

void TerminationSignals::onSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd_, &number, 1);
    errno = saved;
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without a pipe the signals keep their default effect
    writeEnd_ = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    // Installed last, once the pipe and writeEnd_ are ready for it.
    setHandler(&onSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (pipe_[0] < 0)
        return;
    // The default effect returns first, so that no new signal is written to a closed descriptor.
    setHandler(SIG_DFL);
    writeEnd_ = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    // Empties the pipe; being non-blocking, it ends the loop when no byte is left.
    while (::read(pipe_[0], &number, 1) == 1)
        Q_EMIT received(number);
}

} // namespace kelvaro::platform
