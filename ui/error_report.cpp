// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/error_report.h"

#include "platform/files/io_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <new>

namespace kelvaro::ui {
namespace {

// Turns a failure into one sentence for the user and delivers it by one of two routes. Exceptions
// pass through errorText for their wording and reportText for their ending, then go to a modal box
// or, where no one may answer one, to standard error. This text stands in for whatever has no
// wording of its own.
const QString UnexpectedError = QStringLiteral("Unexpected error");

// The box belongs to the window in front, so the window manager keeps it above
// our stay-on-top main window instead of letting it open underneath.
QWidget* reportOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // With another program in front, Qt has no active window, so a visible one of ours serves.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            return window;
    // Before any window is shown, as when settings fail to load at startup, the box has no owner.
    return nullptr;
}

} // namespace

QString reportText(const QString& message)
{
    // The emptiness test must come first: back() needs a character to read.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString errorText(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const platform::Error*>(&error))
        return own->message();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Out of memory");
    return UnexpectedError;
}

void showErrorReport(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    reportText(message), QMessageBox::Ok, reportOwner());
    // Runs a nested event loop, so timers and other handlers can run before this returns.
    box.exec();
}

void showException(const std::exception& error)
{
    showErrorReport(errorText(error));
}

void showUnknownException()
{
    showErrorReport(UnexpectedError);
}

void sayOnStandardError(const QString& programName, const std::exception_ptr& failure) noexcept
{
    QString why = UnexpectedError;
    try {
        // An exception_ptr can't be inspected directly; rethrowing gives the handlers its type.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        why = errorText(error);
    } catch (...) { // stays "Unexpected error"
    }
    // Both values go in with one arg() call, so a "%2" within the program name stays as it is.
    const QByteArray line = QStringLiteral("%1: %2\n").arg(programName, reportText(why)).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

} // namespace kelvaro::ui
