// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window/destroyed_from_outside.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <utility>

namespace kelvaro::platform {

DestroyedFromOutside::DestroyedFromOutside(QWindow& window, std::function<void()> destroyed)
    : window_(&window), destroyed_(std::move(destroyed))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DestroyedFromOutside::~DestroyedFromOutside()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

// The server tells of the destruction after the fact. While Qt destroys its
// own window the handle goes first, so by the time the news comes, the
// window no longer has the id it names.
bool DestroyedFromOutside::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !window_ || !window_->handle())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* destroyNotify = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyNotify->window == xcb_window_t(window_->winId()))
        destroyed_();
    return false;
}

} // namespace kelvaro::platform
