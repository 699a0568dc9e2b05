#pragma once

// SIGTERM, SIGHUP and SIGINT, delivered as a Qt signal in the event loop.
// A signal handler may do almost nothing safely, so ours only writes the
// signal's number into a pipe; a socket notifier reads it on the main
// thread and emits received(). While an instance lives, those signals no
// longer end the process by themselves.

#include <QObject>
#include <QSocketNotifier>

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
    void readPipe();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvaro::platform
