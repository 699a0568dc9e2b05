// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a screen reader is told about the program's own widgets, where Qt's
// generic answer is wrong:
// - a picture button is a button that can be pressed and shows whether it
//   is latched, not a check box, and every action a screen reader offers
//   on it presses it as a click does, so its handler runs and the latched
//   state follows the program's state;
// - the main window and the help viewer are windows, not fillers;
// - the display is the window's status bar, and a spoken notice
//   (spoken_notice.h) a notification;
// - the panel's controls say when they are out of view
//   (panel_accessibility.h).
//
// Qt asks the installed factories first; installing twice is harmless.

namespace kelvaro::ui {

void installAccessibility();

} // namespace kelvaro::ui
