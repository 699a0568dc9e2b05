// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window/destroyed_from_outside.h"

#include "platform/window/x_window_watch.h"

#include <utility>

namespace kelvaro::platform {

// Without a watch for the window nothing is connected. The watch is also the context object, so
// the callback runs on its thread.
DestroyedFromOutside::DestroyedFromOutside(QWindow& window, std::function<void()> destroyed)
{
    if (XWindowWatch* watch = XWindowWatch::of(window))
        connection_ = QObject::connect(watch, &XWindowWatch::destroyedOnServer, watch, std::move(destroyed));
}

// Disconnecting a connection that was never made does nothing.
DestroyedFromOutside::~DestroyedFromOutside() { QObject::disconnect(connection_); }

} // namespace kelvaro::platform
