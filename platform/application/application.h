// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The program's run: its name (shown as the caption of the error report
// and, through the desktop, on the task list), and the event loop around its
// main window, which ends when that window closes or the session ends.
//
// The name is set as Qt's application name only. Qt's display name would be
// appended to every window caption on Linux, and ours must stay "Timer".

#include "platform/widgets/form.h"

#include <QString>

namespace kelvaro::platform {

class Application {
public:
    explicit Application(const QString& name);

    // Shows the main window and runs the event loop until it closes. When
    // the session manager asks the program to save, the window saves what a
    // close would; a failure goes to standard error. On SIGTERM, SIGHUP or
    // SIGINT the window's settings are saved from the signals' own thread
    // and the process ends at once, however busy the window's thread is,
    // with status 1 and the reason on standard error when the save fails.
    // When the display goes away under it, the settings are saved the same
    // way before Qt ends the process.
    int run(Form& mainWindow) const;
};

} // namespace kelvaro::platform
