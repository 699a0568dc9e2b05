// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window/window_position.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kelvaro::platform {

std::optional<QPoint> clientPositionOnScreen(const QWindow& window)
{
    // Other platforms may offer the same interface without a connection
    // (the offscreen one does).
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") || !window.handle())
        return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_window_t client = xcb_window_t(window.winId());
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen)
        return std::nullopt;
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, client, screen->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!reply)
        return std::nullopt;
    // Device pixels on the server; Qt's positions are in its own, scaled ones.
    const qreal ratio = window.devicePixelRatio();
    return QPoint(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
}

} // namespace kelvaro::platform
