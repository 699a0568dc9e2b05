// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where a window really is, as the display server has it, and which kind
// of display server that is. Qt keeps its own idea of a window's place from
// what the window manager reports, and a window manager can report it
// wrongly: icewm's reports put the client 5 px up and left of where it
// stands, weston's put it at its frame's shadow after a full-screen request.
// On X the answer is asked of the server; elsewhere (Wayland, offscreen)
// there is nothing to ask.

#include <QMargins>
#include <QPoint>
#include <QWindow>

#include <optional>

namespace kelvaro::platform {

// The three ways windows are placed: by an X window manager that honours
// what a client asks; by the X window manager of a Wayland compositor
// (XWayland), which may ignore it (sway centres every window it floats);
// and natively on Wayland, where a client can neither learn nor choose its
// place. Other is a platform without a server, such as offscreen.
enum class DisplayServer { X11, XWayland, Wayland, Other };

DisplayServer displayServer();

// Whether the Wayland compositor tiles a window that may be resized and
// floats only one of fixed size (sway, as i3 does).
bool compositorTilesResizableWindows();

// In the server's (device) pixels: the corner of the window's client area
// on the screen, and the frame the window manager put around it, as it
// announced it (_NET_FRAME_EXTENTS); none when it announced none.
struct PlaceOnServer {
    QPoint client;
    std::optional<QMargins> frame;
};

std::optional<PlaceOnServer> placeOnServer(QWindow& window);

// In the server's pixels, how far the window the window manager put the
// client in (its frame window, the root's child that holds the client)
// reaches past the client on each side; none while the client is a child
// of the root. Whatever the window manager draws round the client, it draws
// in that window.
std::optional<QMargins> frameWindowReach(QWindow& window);

} // namespace kelvaro::platform
