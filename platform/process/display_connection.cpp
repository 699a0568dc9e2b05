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

DisplayConnectionGuard::DisplayConnectionGuard(ProgramEnd& end, const QString& programName,
                                               const QString& triedDisplay)
    : end_(end), programName_(programName), triedDisplay_(triedDisplay)
{
    end_.watchMessages(this, [this](QtMsgType type, const QString& message, bool shown) {
        return hold(type, message, shown);
    });
}

DisplayConnectionGuard::~DisplayConnectionGuard()
{
    // Without an earlier call to connected(), the messages held so far still go out and the watch
    // is removed before this object dies.
    if (!connected_)
        connected();
}

void DisplayConnectionGuard::connected()
{
    // The end calls hold() under the lock that this call takes, so once it returns no thread can
    // still be appending to held_.
    end_.unwatchMessages(this);
    connected_ = true;
    for (const Held& held : std::exchange(held_, {}))
        end_.showMessage(held.type, held.message);
}

bool DisplayConnectionGuard::hold(QtMsgType type, const QString& message, bool shown)
{
    // A message the rules silence is dropped here yet still answered with true, so the end does
    // not act on it either.
    if (type != QtFatalMsg) {
        if (shown)
            held_.append({type, message});
        return true;
    }
    const QString tried = triedDisplay_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(triedDisplay_);
    // _exit() ends the process before Qt can abort, and skips exit's handlers.
    say(QStringLiteral("%1: cannot connect to the graphical display%2.").arg(programName_, tried));
    ::_exit(1);
}

} // namespace kelvaro::platform
