// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where the window goes so that none of it is hidden. A saved position can
// point at a monitor that has since been unplugged, a native Wayland run
// saves a corner above the screen (-3,-30), and the designed position
// 1257,122 shows only 23 pixels of the window on a screen 1280 pixels wide.
//
// The caller passes the window's frame (its position and the size of its
// frame, in screen pixels) and the available areas of the screens (without
// panels and docks), and gets the position of the frame's top-left corner,
// which is what QWidget::move() takes for a top-level window:
//
// - A frame that lies whole on one available area stays exactly where it is,
//   even if part of it also lies on another. So does any frame when no
//   screen is known; areas of no size are not screens.
// - Any other frame moves onto one area, the shortest way: only along the
//   axes where it sticks out. On an area too narrow or too low for it, it
//   goes to that area's left or top edge.
// - The area it moves onto is, in this order of preference: one that can
//   hold the frame whole; the one the frame overlaps most; the one it needs
//   the shortest move to reach (straight-line distance); the first listed.
//   QGuiApplication::screens() lists the primary screen first, so an exact
//   tie goes to the primary screen.
//
// Overlap comes before distance because it is where the user put most of
// the window: a frame that hangs mostly on a tall screen beside a shorter
// one stays on the tall screen, though lifting it onto the short one would
// be a shorter move. Distance decides for a frame that lies on no area at
// all, such as one on a monitor that is gone or in the gap below a shorter
// screen, and between areas it overlaps equally.
//
// A frame of no size is placed as a single pixel at its corner.
//
// Worked examples with the compact frame, 86x55:
// - on one 1920x1080 screen with a 40-pixel panel at the bottom, a saved
//   3000,2000 comes back as 1834,985, and -3,-30 as 0,0;
// - on a 1280x800 screen, the designed 1257,122 becomes 1194,122;
// - on 1920x1080 with a second screen to its right, 1900,100 lies 66 pixels
//   on the right-hand screen and 20 on the left-hand one, and moves right,
//   to 1920,100.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kelvaro::ui {

QPoint placeOnScreens(const QRect& frame, const QList<QRect>& availableAreas);

// The size in Qt's pixels of a frame round that content, whose frame the
// window manager gave in the server's pixels, at that scale. The server
// rounds Qt's sizes and places to its own pixels, so that a frame of Qt's
// pixels rounded to the nearest may end one of the server's pixels beyond
// an edge (the strip at 1.5 below a 1080-pixel screen). This one is the
// server's frame in Qt's pixels rounded up: placed whole on screens of Qt's
// pixels, and its corner taken to the server's pixels, it lies whole on the
// server's screens as well.
QSize frameSizeInQtPixels(QSize content, const QMargins& frameOnServer, qreal ratio);

} // namespace kelvaro::ui
