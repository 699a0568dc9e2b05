// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the program does when the display is not there at start.
//
// Qt aborts then with a core dump and a paragraph about reinstalling the
// application; this guard puts a sentence in its place. (The display going
// away later is one of the program's ends: program_end.h.) It keeps its
// state in static storage, since Qt's message handler is told nothing else;
// so one instance at a time.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace kelvaro::platform {

// Lives from before the QApplication is made until connected() says it is.
// Meanwhile Qt's messages are held back; if Qt gives up on the display, the
// program says so in one sentence on standard error, naming what it tried
// (command_line.h's displayDescription), and exits with status 1. Once
// connected, the held messages go out as they would have.
class DisplayConnectionGuard {
public:
    DisplayConnectionGuard(const QString& programName, const QString& triedDisplay);
    ~DisplayConnectionGuard();
    DisplayConnectionGuard(const DisplayConnectionGuard&) = delete;
    DisplayConnectionGuard& operator=(const DisplayConnectionGuard&) = delete;

    void connected();

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static inline DisplayConnectionGuard* active_ = nullptr;
    QString programName_;
    QString triedDisplay_;
    QtMessageHandler previous_ = nullptr;
    struct Held {
        QtMsgType type;
        QString message;
    };
    QList<Held> held_;
};

} // namespace kelvaro::platform
