// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// An X window manager announces the frame it puts around a window in the
// window's _NET_FRAME_EXTENTS, and some (fluxbox) do so only after the
// window is mapped and placed, with no move to follow. Whoever places the
// window by its frame is told when the announcement comes or changes.
// Nothing is told on other display servers.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <functional>

namespace kelvaro::platform {

class FrameExtentsWatch : public QAbstractNativeEventFilter {
public:
    // `changed` runs on the window's thread, before Qt reads the news.
    FrameExtentsWatch(QWindow& window, std::function<void()> changed);
    ~FrameExtentsWatch() override;
    FrameExtentsWatch(const FrameExtentsWatch&) = delete;
    FrameExtentsWatch& operator=(const FrameExtentsWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWindow> window_;
    std::function<void()> changed_;
    std::uint32_t extentsAtom_ = 0;
};

} // namespace kelvaro::platform
