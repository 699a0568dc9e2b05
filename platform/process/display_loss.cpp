// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/display_loss.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>
#include <utility>

namespace kelvaro::platform {
namespace {

// Qt's Wayland client says this and then calls _exit(1), past exit's
// handlers, when the compositor goes away or ends the connection.
bool isWaylandConnectionLoss(const QString& message)
{
    // Only the start is compared, so details that follow it in the message do not matter.
    return message.startsWith(QLatin1String("The Wayland connection broke"))
           || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void say(const QString& line)
{
    const QByteArray text = line.toLocal8Bit() + '\n';
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

} // namespace

DisplayConnectionGuard::DisplayConnectionGuard(const QString& programName, const QString& triedDisplay)
    : programName_(programName), triedDisplay_(triedDisplay)
{
    // Set before the handler goes in, since onMessage drops what it hears while active_ is null.
    active_ = this;
    previous_ = qInstallMessageHandler(&DisplayConnectionGuard::onMessage);
}

DisplayConnectionGuard::~DisplayConnectionGuard()
{
    // connected() clears active_, so after an explicit call the handler is not restored a second
    // time.
    if (active_ == this)
        connected();
}

void DisplayConnectionGuard::connected()
{
    // The earlier handler must be back before the replay: with onMessage still installed, the
    // messages would come back here instead of being shown.
    qInstallMessageHandler(previous_);
    active_ = nullptr;
    for (const Held& held : std::exchange(held_, {}))
        qt_message_output(held.type, QMessageLogContext(), held.message);
}

void DisplayConnectionGuard::onMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    DisplayConnectionGuard* guard = active_;
    if (!guard)
        return;
    if (type != QtFatalMsg) {
        guard->held_.append({type, message});
        return;
    }
    const QString tried = guard->triedDisplay_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(guard->triedDisplay_);
    // Leaving here keeps Qt from aborting, as it does once the handler of a fatal message returns.
    say(QStringLiteral("%1: cannot connect to the graphical display%2.").arg(guard->programName_, tried));
    ::_exit(1);
}

SaveOnDisplayLoss::SaveOnDisplayLoss(std::function<void()> save) : save_(std::move(save))
{
    // atexit() takes no leave: registered once for the process, it finds
    // no instance after this one is gone.
    static const bool registered = std::atexit(&SaveOnDisplayLoss::onExit) == 0;
    Q_UNUSED(registered);
    active_ = this;
    previous_ = qInstallMessageHandler(&SaveOnDisplayLoss::onMessage);
}

SaveOnDisplayLoss::~SaveOnDisplayLoss()
{
    // The handler goes back before active_ is cleared, because onMessage without an instance
    // passes nothing on.
    qInstallMessageHandler(previous_);
    active_ = nullptr;
}

void SaveOnDisplayLoss::onExit()
{
    if (SaveOnDisplayLoss* guard = active_)
        guard->saveOnce();
}

void SaveOnDisplayLoss::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    SaveOnDisplayLoss* guard = active_;
    if (!guard)
        return;
    // The save comes before the message is passed on, because the earlier handler may not return
    // and Qt ends the process soon after it.
    if (type == QtFatalMsg || isWaylandConnectionLoss(message))
        guard->saveOnce();
    if (guard->previous_)
        guard->previous_(type, context, message);
    else
        say(message);
}

void SaveOnDisplayLoss::saveOnce()
{
    // A second caller waits here until the first save has finished. Once a save has returned,
    // later calls do nothing, so an exit() that follows a connection loss does not save again.
    std::call_once(saved_, save_);
}

} // namespace kelvaro::platform
