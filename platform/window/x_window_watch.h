// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the X server tells of one window of ours, from one watch of the
// server's events: whoever needs it (the frame's placing, the program's end
// when another client destroys the window) listens to the same watch. It
// also says which window manager runs (_NET_SUPPORTING_WM_CHECK), holds the
// atoms it needs, interned once, and marks the program's requests so that
// what the server tells later can be told from what came before them.
//
// The server numbers each request of a connection, and every event carries
// the number of the last one it had done when the event was made: a
// ConfigureNotify numbered past a mark was made after the requests sent
// before that mark, and so it may answer them; one numbered before cannot.
//
// There is a watch only for a window of an X server (xcb); elsewhere of()
// gives none.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>

class QWindow;

namespace kelvaro::platform {

class XWindowWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // The window's watch, made on first asking and kept as long as the
    // window; none where the window is not an X server's or has no handle.
    static XWindowWatch* of(QWindow& window);

    ~XWindowWatch() override;

    // The number of the last request sent on the program's connection; an
    // event isAfter() it was made once the server had done every request
    // sent before the mark.
    std::uint32_t mark() const;
    static bool isAfter(std::uint32_t eventNumber, std::uint32_t mark)
    {
        return std::int32_t(eventNumber - mark) > 0;
    }

    // The name the window manager gives itself (_NET_WM_NAME of its
    // supporting window), as it stood when the watch was made; empty where
    // none announces itself.
    QString windowManagerName() const { return windowManagerName_; }

    std::uint32_t frameExtentsAtom() const { return frameExtentsAtom_; }

    // Whether the window manager has put the window in a full-screen or
    // maximized state (_NET_WM_STATE), which it may do before Qt hears of
    // it.
    bool fillsTheScreen() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The window manager's word on where the client stands (a synthetic
    // ConfigureNotify) or the server's (a real one), numbered as above,
    // with the client's size in the server's pixels.
    void configured(std::uint32_t number, QSize size, bool synthetic);
    // _NET_FRAME_EXTENTS was set, changed or not.
    void frameExtentsChanged();
    // Another client destroyed the window; a window Qt destroys itself
    // loses its handle first, and is not told of.
    void destroyedOnServer();

private:
    explicit XWindowWatch(QWindow& window, void* connection);

    QWindow& window_;
    void* connection_;
    std::uint32_t id_ = 0;
    std::uint32_t frameExtentsAtom_ = 0;
    std::uint32_t stateAtom_ = 0;
    std::uint32_t screenFillingAtoms_[3] = {};
    QString windowManagerName_;
};

} // namespace kelvaro::platform
