// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The arguments the program hands to Qt. The program takes none of its own;
// it adds two for the desktop:
// - "-name ID", so that the window's WM_CLASS carries the same id as the
//   desktop file, and task lists match the two;
// - "-platform xcb" on a Wayland session that also offers X (XWayland) when
//   the user has not chosen a Qt platform, because a Wayland client cannot
//   keep itself above other windows and ours must stay on top.
// Both go to Qt alone, not into the environment, so a browser opened from
// the help does not inherit them.

#include "platform/process/environment.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace kelvaro::platform {

bool shouldUseXcb(const Environment& environment);

// The Qt platform the command line names ("-platform offscreen", or with
// two dashes, as Qt also takes it), the last one given; empty when none.
QByteArray platformOnCommandLine(int argc, char** argv);

// Qt aborts with a core dump when it cannot reach a display; a person who
// started us without one deserves a sentence instead. A platform chosen in
// the environment or on the command line counts as a display to try.
bool displayAvailable(const Environment& environment, QByteArrayView commandLinePlatform = {});

// What Qt will try to reach, for a message that it could not:
// "QT_QPA_PLATFORM=xcb, DISPLAY=:0" or "-platform offscreen"; empty when
// nothing names a display.
QString displayDescription(const Environment& environment, QByteArrayView commandLinePlatform = {});

class QtArguments {
public:
    QtArguments(int argc, char** argv, const QByteArray& desktopId, const Environment& environment);

    // Stay valid as long as this object lives, as QApplication needs.
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<QByteArray> arguments_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

} // namespace kelvaro::platform
