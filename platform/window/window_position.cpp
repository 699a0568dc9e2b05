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

// Asks the X server where a window's client area stands and how far its frame reaches round it,
// and works out the kind of display server from Qt's platform name and the environment. Both
// geometry questions need a watch from XWindowWatch::of() and then borrow Qt's own connection,
// which is not closed here. They block until the server answers, and a failed request gives an
// empty result rather than an error. The other two functions send nothing to the server.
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
    // Only the start is compared, since Qt also has Wayland platforms with longer names, such as
    // wayland-egl.
    if (platform.startsWith(QLatin1String("wayland")))
        return DisplayServer::Wayland;
    if (platform != QLatin1String("xcb"))
        return DisplayServer::Other;
    // An X server started by a compositor for its X clients.
    const bool underWayland = hasEnvironment("WAYLAND_DISPLAY")
                              || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    // Either sign is enough: with WAYLAND_DISPLAY unset but XDG_SESSION_TYPE=wayland, an xcb
    // program still counts as XWayland.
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
    // The length 4 counts 32-bit units, so a full answer is the 16 bytes tested below.
    const xcb_get_property_cookie_t extentsAsked =
        xcb_get_property(connection, 0, client, watch->frameExtentsAtom(), XCB_ATOM_CARDINAL, 0, 4);
    const auto position = owned(xcb_translate_coordinates_reply(connection, where, nullptr));
    const auto extents = owned(xcb_get_property_reply(connection, extentsAsked, nullptr));
    if (!position)
        return std::nullopt;
    // The position alone is a valid answer; missing or malformed extents only leave the frame
    // empty.
    PlaceOnServer place{QPoint(position->dst_x, position->dst_y), std::nullopt};
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
        // left, right, top, bottom
        const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
        // QMargins takes left, top, right, bottom, so the middle two change places: 1, 2, 30, 4
        // becomes QMargins(1, 30, 2, 4).
        place.frame = QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
    }
    return place;
}

std::optional<QMargins> frameWindowReach(QWindow& window)
{
    xcb_connection_t* connection = XWindowWatch::of(window) ? xConnection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_window_t client = xcb_window_t(window.winId());
    // Up the tree to the root's child; a reparenting window manager puts
    // the client one or two windows down from it.
    xcb_window_t frame = client;
    // Each step waits for its reply, because the next window to ask about is the parent just
    // learned. A window destroyed meanwhile gives no reply and ends the walk without a result.
    for (;;) {
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root)
            break;
        frame = tree->parent;
    }
    if (frame == client)
        return std::nullopt;
    const xcb_get_geometry_cookie_t sized = xcb_get_geometry(connection, frame);
    const xcb_get_geometry_cookie_t ownSize = xcb_get_geometry(connection, client);
    const xcb_translate_coordinates_cookie_t inside = xcb_translate_coordinates(connection, client, frame, 0, 0);
    const auto outer = owned(xcb_get_geometry_reply(connection, sized, nullptr));
    const auto inner = owned(xcb_get_geometry_reply(connection, ownSize, nullptr));
    const auto offset = owned(xcb_translate_coordinates_reply(connection, inside, nullptr));
    if (!outer || !inner || !offset)
        return std::nullopt;
    // The offset is the left and top reach; what remains of the outer size is right and bottom. A
    // client of 800x600 at (5, 30) in a frame of 810x635 gives 5, 30, 5, 5.
    return QMargins(offset->dst_x, offset->dst_y, outer->width - inner->width - offset->dst_x,
                    outer->height - inner->height - offset->dst_y);
}

} // namespace kelvaro::platform
