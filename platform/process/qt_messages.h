// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Every text of Qt's that the program acts on, in one place.
//
// Qt tells a few facts only in a message: that the display connection
// broke (and it ends the process right after), and that the accessibility
// registry never answered about the keys Qt held. Each text is named here
// with the library that says it, and a test looks for it in that library
// as installed, so a Qt that words it otherwise fails the test rather than
// the user. A message is Qt's when it begins with the text.

#include <QString>

namespace kelvaro::platform {

struct QtMessage {
    // The file name of the Qt library that says it, in Qt's library folder.
    const char* library;
    QLatin1String text;

    bool saidIn(const QString& message) const { return message.startsWith(text); }
};

namespace qt_messages {

// Qt's X platform plugin, before exit(1).
inline constexpr QtMessage X11ConnectionBroke{"libQt6XcbQpa.so.6", QLatin1String("The X11 connection broke")};
// Qt's Wayland client, before _exit(1).
inline constexpr QtMessage WaylandConnectionBroke{"libQt6WaylandClient.so.6",
                                                  QLatin1String("The Wayland connection broke")};
inline constexpr QtMessage WaylandFatalError{"libQt6WaylandClient.so.6",
                                             QLatin1String("The Wayland connection experienced a fatal error")};
// Qt's accessibility bridge, as it posts every key it held unanswered.
inline constexpr QtMessage KeysUnanswered{"libQt6Gui.so.6", QLatin1String("QSpiApplication::keyEventError")};

inline constexpr QtMessage DisplayLosses[] = {X11ConnectionBroke, WaylandConnectionBroke, WaylandFatalError};
inline constexpr QtMessage All[] = {X11ConnectionBroke, WaylandConnectionBroke, WaylandFatalError, KeysUnanswered};

} // namespace qt_messages
} // namespace kelvaro::platform
