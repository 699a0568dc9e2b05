// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window/frame_extents_watch.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace kelvaro::platform {

// The filter is installed last, once the atom is known; each early return leaves the object
// without one, so `changed` does not run.
FrameExtentsWatch::FrameExtentsWatch(QWindow& window, std::function<void()> changed)
    : window_(&window), changed_(std::move(changed))
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    static constexpr char Name[] = "_NET_FRAME_EXTENTS";
    // The 0 has the server create the atom if it does not exist yet, so a window manager that
    // starts later uses the same one. The reply is the caller's to release with free().
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(Name)), Name),
                              nullptr),
        &std::free);
    if (!atom)
        return;
    extentsAtom_ = atom->atom;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameExtentsWatch::~FrameExtentsWatch()
{
    // The application object may be gone before this watch is.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool FrameExtentsWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // Calling winId() on a window without a handle would create its native window, so such a
    // window is turned away first.
    if (eventType != "xcb_generic_event_t" || !window_ || !window_->handle())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by a client and is masked off: 0x9c and 0x1c both count as
    // type 28, a property change.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->atom == extentsAtom_ && notify->window == xcb_window_t(window_->winId()))
        changed_();
    return false;
}

} // namespace kelvaro::platform
