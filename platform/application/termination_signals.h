#pragma once

// SIGTERM, SIGHUP and SIGINT, delivered as a Qt signal in the event loop.
// A signal handler may do almost nothing safely, so ours only writes the
// signal's number into a pipe; a socket notifier reads it on the main
// thread and emits received(). While an instance lives, those signals no
// longer end the process by themselves.

#include <QObject>
#include <QSocketNotifier>

#include <csignal>

#include <memory>

namespace kelvaro::platform {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // One instance at a time per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    static void onSignal(int signalNumber);
    void readPipe();

    // The pipe's write end for the signal handler, which is handed nothing
    // but the signal's number and so can reach only static storage. Signal
    // dispositions belong to the process, hence one instance at a time.
    static inline volatile std::sig_atomic_t writeEnd_ = -1;

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvaro::platform
