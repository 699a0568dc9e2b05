// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the program does when the display is not there at start.
//
// Qt aborts then with a core dump and a paragraph about reinstalling the
// application; this guard puts a sentence in its place. (The display going
// away later is one of the program's ends: program_end.h.) It hears Qt's
// messages through the program's end, which owns the message handler.

#include "platform/process/program_end.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace kelvaro::platform {

// Lives from before the QApplication is made until connected() says it is.
// Meanwhile Qt's messages are held back; if Qt gives up on the display, the
// program says so in one sentence on standard error, naming what it tried
// (command_line.h's displayDescription), and exits with status 1. Once
// connected, the held messages the user's logging rules show go out.
class DisplayConnectionGuard {
public:
    DisplayConnectionGuard(ProgramEnd& end, const QString& programName, const QString& triedDisplay);
    ~DisplayConnectionGuard();
    DisplayConnectionGuard(const DisplayConnectionGuard&) = delete;
    DisplayConnectionGuard& operator=(const DisplayConnectionGuard&) = delete;

    void connected();

private:
    bool hold(QtMsgType type, const QString& message, bool shown);

    ProgramEnd& end_;
    bool connected_ = false;
    QString programName_;
    QString triedDisplay_;
    struct Held {
        QtMsgType type;
        QString message;
    };
    QList<Held> held_;
};

} // namespace kelvaro::platform
