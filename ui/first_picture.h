// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a window does not show at first need not hold its first picture
// back. A window paints its first picture when the display server first
// exposes it, and sends it to the server before it turns to anything else;
// a call posted from that paint runs once the picture is out. A call posted
// before, as a zero timer set up before the event loop runs, comes first:
// the loop gets to it before the server has exposed the window at all.

#include <functional>

class QObject;
class QWidget;

namespace kelvaro::ui {

// Runs `then` on the event loop once `window` has sent its first picture,
// unless `context` is gone by then. A window that never paints never runs
// it.
void afterFirstPicture(QWidget& window, QObject& context, std::function<void()> then);

} // namespace kelvaro::ui
