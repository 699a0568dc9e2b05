// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where a window's client area really is on the screen, as the display
// server has it. Qt keeps its own idea of that from what the window manager
// reports, and a window manager can report it wrongly: icewm's reports put
// the client 5 px up and left of where it stands. On X the answer is asked
// of the server; elsewhere (Wayland, offscreen) there is nothing to ask.

#include <QPoint>
#include <QWindow>

#include <optional>

namespace kelvaro::platform {

std::optional<QPoint> clientPositionOnScreen(const QWindow& window);

} // namespace kelvaro::platform
