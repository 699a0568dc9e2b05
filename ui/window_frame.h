// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The place and the size of the timer's window, and the one rule for them:
//
// - The user's place is the top-left corner of the compact strip's frame.
//   It is what a save writes, and the settings or the design give it at
//   start. Only a move of the user's, while the window has its own size and
//   no full-screen or maximized state, changes it.
// - Where the window stands follows from it: the strip or the panel at the
//   user's place, moved the shortest way to lie whole on a screen. Unfolding
//   near an edge, folding, a count too long for the strip and a screen
//   grown smaller all come out of that one rule, and none of them changes
//   the user's place.
// - A full-screen or maximized state, which window managers give any window
//   from a shortcut, is undone, and the window goes back to its place.
//
// A window manager answers a change of the program's (a new size, a place,
// the undoing of a state) with moves of its own: sway centres every window
// it floats, weston shifts one by its shadow after a full screen. Moves
// that come while such an answer is due are the window manager's, not the
// user's, and leave the user's place as it was.
//
// The place is read of the display server itself in its own pixels, the
// client's corner less the frame the window manager announced, and then
// taken to Qt's pixels, so that a place comes back exactly at any scale.
// A window manager that announces no frame (weston's) is measured by the
// first placement: the offset of the client from where its frame was put.
//
// What differs by display server is decided in one place each: the window's
// flags (windowFlags()), the size (sizeTo()), the place as it stands
// (standing()), placing (place()) and the drag of a window without a title
// bar.
// Natively on Wayland a client can neither learn nor choose its place: the
// user's place stays as loaded.

#include "platform/window/frame_extents_watch.h"
#include "platform/window/window_position.h"

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <memory>
#include <optional>

class QEvent;
class QWidget;

namespace kelvaro::ui {

class WindowFrame : public QObject {
    Q_OBJECT

public:
    // The flags the window is made with on this display server.
    static Qt::WindowFlags windowFlags();

    // Watches the window's events from here on. The user's place is kept
    // whole on a screen for the strip at its designed size, so that a long
    // count, which widens the strip, moves the window but not the place.
    WindowFrame(QWidget& window, QPoint userPlace, QSize designedStrip);

    QPoint userPlace() const { return userPlace_; }

    // The size of what the window shows, the strip or the panel, in Qt's
    // pixels: the window takes it and stands where the rule puts it.
    void setContentSize(QSize content);
    QSize contentSize() const { return content_; }

    // Takes a move the user made from where the window stands now, before
    // a save and before the size changes.
    void takeUsersMove();

Q_SIGNALS:
    void userPlaceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isOwnSize() const;
    std::optional<platform::PlaceOnServer> placeOnServer() const;
    qreal devicePixelRatio() const;
    std::optional<QPoint> standing() const;
    QMargins frameMargins() const;
    QPoint target(QSize content) const;
    void place();
    void sizeTo(QSize content);
    void expectAnswer();
    void takeFrameFromFirstPlacement();
    void refuseScreenFillingStates();
    bool isFramedAgain() const;
    void returnToPlace();
    void placeAgainIfTheFrameChanged();
    void askAgainIfTheClientWentToTheFramesPlace();
    void reviewAnswer();
    void answerOverdue();

    QWidget& window_;
    const platform::DisplayServer server_;
    QPoint userPlace_;
    const QSize designedStrip_;
    QSize content_;
    // The window manager has placed the window once; moves before that are
    // its framing and placing.
    bool framed_ = false;
    // Where the program last put the frame's corner, and with what frame.
    std::optional<QPoint> placedAt_;
    QMargins placedWith_;
    std::optional<QPoint> standingWhenPlaced_;
    // The placement was asked for a second time.
    bool askedAgain_ = false;
    // In device pixels: the frame the window manager put around the client
    // without announcing it.
    std::optional<QMargins> measuredFrame_;
    // An answer of the window manager's to a change of the program's may
    // still come.
    QTimer answerDue_;
    // A screen-filling state is being undone; the window goes back to its
    // place once it is gone.
    bool undoing_ = false;
    bool returning_ = false;
    // Natively on Wayland, the size a maximize or full screen gave while
    // the compositor has yet to answer its undoing.
    std::optional<QSize> screenFillingSize_;
    std::unique_ptr<platform::FrameExtentsWatch> extentsWatch_;
};

} // namespace kelvaro::ui
