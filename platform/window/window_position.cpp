// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window/window_position.h"

#include "platform/window/x_window_watch.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kelvaro::platform {
namespace {

template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPointer<Reply> owned(Reply* reply) { return {reply, &std::free}; }

xcb_connection_t* xConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool hasEnvironment(const char* name) { return !qEnvironmentVariableIsEmpty(name); }

} // namespace

DisplayServer displayServer()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return DisplayServer::Wayland;
    if (platform != QLatin1String("xcb"))
        return DisplayServer::Other;
    // An X server started by a compositor for its X clients.
    const bool underWayland = hasEnvironment("WAYLAND_DISPLAY")
                              || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    return underWayland ? DisplayServer::XWayland : DisplayServer::X11;
}

bool compositorTilesResizableWindows() { return hasEnvironment("SWAYSOCK") || hasEnvironment("I3SOCK"); }

std::optional<PlaceOnServer> placeOnServer(QWindow& window)
{
    XWindowWatch* watch = XWindowWatch::of(window);
    xcb_connection_t* connection = watch ? xConnection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_window_t client = xcb_window_t(window.winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    // The place and the extents asked together.
    const xcb_translate_coordinates_cookie_t where =
        xcb_translate_coordinates(connection, client, screen->root, 0, 0);
    const xcb_get_property_cookie_t extentsAsked =
        xcb_get_property(connection, 0, client, watch->frameExtentsAtom(), XCB_ATOM_CARDINAL, 0, 4);
    const auto position = owned(xcb_translate_coordinates_reply(connection, where, nullptr));
    const auto extents = owned(xcb_get_property_reply(connection, extentsAsked, nullptr));
    if (!position)
        return std::nullopt;
    PlaceOnServer place{QPoint(position->dst_x, position->dst_y), std::nullopt};
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
        // left, right, top, bottom
        const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
        place.frame = QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
    }
    return place;
}

} // namespace kelvaro::platform
