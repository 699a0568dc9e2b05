// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the program does when the display is not there, or goes away.
//
// Qt ends the process by itself in both cases, past our event loop and our
// close: a display it cannot reach at start aborts with a core dump and a
// paragraph about reinstalling the application; an X server that goes away
// calls exit(1), and a fatal message ends the process where Qt gives up. These guards
// put a sentence in place of the first, and save the settings in the other
// two. Each keeps its state in static storage, since Qt's message handler
// and exit's handlers are told nothing else; so one instance of each at a
// time.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <mutex>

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

// While it lives, a process end that bypasses the event loop (exit() or a
// fatal message, as when the X display goes away, or the message Qt gives
// before it ends a Wayland client whose compositor went away) runs `save`
// first, once.
// The save says itself why it failed, on standard error: no one is left to
// answer a box, and it must not throw.
class SaveOnDisplayLoss {
public:
    explicit SaveOnDisplayLoss(std::function<void()> save);
    ~SaveOnDisplayLoss();
    SaveOnDisplayLoss(const SaveOnDisplayLoss&) = delete;
    SaveOnDisplayLoss& operator=(const SaveOnDisplayLoss&) = delete;

private:
    static void onExit();
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void saveOnce();

    static inline SaveOnDisplayLoss* active_ = nullptr;
    std::function<void()> save_;
    QtMessageHandler previous_ = nullptr;
    // Qt may give up on two threads at once, and the one that comes second
    // must not end the process while the first is still saving.
    std::once_flag saved_;
};

} // namespace kelvaro::platform
