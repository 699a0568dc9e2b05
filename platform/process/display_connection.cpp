// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/display_connection.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace kelvaro::platform {
namespace {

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
    active_ = this;
    previous_ = qInstallMessageHandler(&DisplayConnectionGuard::onMessage);
}

DisplayConnectionGuard::~DisplayConnectionGuard()
{
    if (active_ == this)
        connected();
}

void DisplayConnectionGuard::connected()
{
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
    say(QStringLiteral("%1: cannot connect to the graphical display%2.").arg(guard->programName_, tried));
    ::_exit(1);
}

} // namespace kelvaro::platform
