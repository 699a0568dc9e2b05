#pragma once

// The standard error report, and the guard that shows it. Qt leaves an
// exception that unwinds through its event or signal dispatch undefined, so
// every handler of ours is entered through RunGuarded: an error that leaves
// the handler is shown in a modal box captioned with the application's title,
// with the error icon and one OK button, and then the event loop goes on.

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

namespace kelvaro::platform {

void ShowErrorReport(const QString& message);
void ShowException(const std::exception& error);
void ShowUnknownException();

// Runs the handler; returns false when it failed and the report was shown.
template <typename Handler>
bool RunGuarded(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
    return false;
}

// connect() for a handler that takes no arguments, entered through the guard.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { RunGuarded([&] { (receiver->*handler)(); }); });
}

} // namespace kelvaro::platform
