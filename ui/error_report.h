// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The error report, and the guard that shows it. Qt leaves an exception that
// unwinds through its event or signal dispatch undefined, so every handler of
// ours is entered through runGuarded: an error that leaves the handler is
// shown in a modal box captioned with the application's name, with the error
// icon and one OK button, and then the event loop goes on.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace kelvaro::ui {

// The report shows the message with a full stop appended when its last
// character sorts after "." in character-code order: "Disk full" becomes
// "Disk full.", while "Saved." and "Stop!" ('!' sorts before '.') stay.
QString reportText(const QString& message);

// What the user is told of an error: the program's own errors (a file's
// I/O error, a conversion) in their own words; running out of memory as
// "Out of memory"; anything else, whose text a library wrote for its
// developers ("std::bad_alloc", "basic_string::_M_create"), as "Unexpected
// error".
QString errorText(const std::exception& error);

void showErrorReport(const QString& message);
void showException(const std::exception& error);
void showUnknownException();

// Where no one may be there to answer a box: says why on standard error as
// "<program>: <error text>.", in the words the box would use. Safe on any
// thread.
void sayOnStandardError(const QString& programName, const std::exception_ptr& failure) noexcept;

// Runs the handler; returns false when it failed and the report was shown.
template <typename Handler>
bool runGuarded(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception& error) {
        showException(error);
    } catch (...) {
        showUnknownException();
    }
    return false;
}

// connect() through the guard, for a handler that takes no arguments: a
// callable, or a member function of the context object.
template <typename Sender, typename Signal, typename Context, typename Handler>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, Context* context,
                                       Handler handler)
{
    if constexpr (std::is_member_function_pointer_v<Handler>)
        return QObject::connect(sender, signal, context,
                                [context, handler] { runGuarded([&] { std::invoke(handler, context); }); });
    else
        return QObject::connect(sender, signal, context, [handler] { runGuarded(handler); });
}

} // namespace kelvaro::ui
