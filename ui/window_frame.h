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
// Whose move a move was is read from what the window manager says, never
// from how soon it came. Each request of the program's (a place, a size, the
// undoing of a state, the map) is marked on the X connection; the first
// ConfigureNotify made after the mark is the window manager's answer,
// wherever it put the window (sway centres every window it floats, KWin
// keeps a frame off the screen's bottom edge), and where the answer left
// the client is where the window rests. A move that comes while the window
// rests, answering no request of the program's, is the user's. A window
// manager that answers nothing leaves the window in want of an answer, and
// the user's place as it was: an unchanged place is never worse than one
// that drifts.
//
// The place is read of the display server itself in its own pixels, the
// client's corner less the frame the window manager announced
// (_NET_FRAME_EXTENTS), and then taken to Qt's pixels, so that a place
// comes back exactly at any scale. Qt asks for the frame's corner with
// north-west gravity in WM_NORMAL_HINTS, and so the window managers that
// honour it put the frame, not the client, where the program asks.
//
// Two requests of EWMH's are left unused, as nothing is decided better
// with them. _NET_REQUEST_FRAME_EXTENTS would tell the frame before the
// first map: with north-west gravity the frame's corner is where asked
// whatever the frame, and the frame decides only whether the window lies
// whole, which the program asks again once _NET_FRAME_EXTENTS is set. Only
// a first place within a frame's width of the right or bottom edge stands
// there until then, and waiting for the answer would hold the map on a
// timer for a window manager that lists the request and answers late.
// openbox, xfwm4, mutter, metacity, fluxbox and icewm list it in
// _NET_SUPPORTED, KWin does not, and weston knows no frame extents at all.
// _NET_MOVERESIZE_WINDOW is, from an application (source indication 1),
// a ConfigureRequest with a gravity of its own: the program's requests
// carry north-west gravity already, and whose move a move was is told by
// the marks on the connection, not by the window manager. All of them but
// weston list it; weston moves no mapped window whatever it is asked.
//
// What a window manager does that the protocols leave open is named once,
// in the table of quirks in window_frame.cpp, by the name it gives itself
// (_NET_SUPPORTING_WM_CHECK): weston's places the window on the screen at
// its map alone, and only a window it has not framed before, and keeps
// every X place at 0,0. There the program cannot learn the place, and a
// window that must move is mapped anew, as a new window, where it must go.
//
// What differs by display server is decided in one place each: the window's
// flags (windowFlags()), the size (sizeTo()), the place as it stands
// (standing()), placing (place()) and the drag of a window without a title
// bar.
// Natively on Wayland a client can neither learn nor choose its place: the
// user's place stays as loaded.

#include "platform/window/window_position.h"

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <optional>

class QEvent;
class QScreen;
class QString;
class QWidget;

namespace kelvaro::ui {

// What a window manager does that the protocols leave open.
struct WindowManagerQuirks {
    // The X server's places are not the screen's, a request to move a
    // mapped window is not heard, and a window framed once is mapped again
    // where it was (weston's X window manager).
    bool placesOnlyAtMap = false;
};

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
    // Whose move a move of the window is.
    enum class State {
        // Not shown yet: a move is the program's own word.
        Hidden,
        // The window manager has yet to answer a request of the program's,
        // or to frame the window it was asked to map: a move is its answer.
        Answering,
        // Every request is answered: a move now is the user's.
        Resting,
        // A full-screen or maximized state is being undone.
        Undoing,
        // The state is gone; once the window manager has framed the window
        // again, it goes back to its place.
        Returning,
    };

    static WindowManagerQuirks quirksOf(const QString& windowManager);

    bool isOwnSize() const;
    std::optional<platform::PlaceOnServer> placeOnServer() const;
    qreal devicePixelRatio() const;
    bool readsPlaces() const;
    std::optional<QPoint> standing() const;
    std::optional<QPoint> clientStanding() const;
    QMargins frameMargins() const;
    QPoint target(QSize content) const;
    QPoint target(QSize content, QMargins frame) const;
    QSize asItStands(QSize content) const;
    enum class Request { Move, Resize };
    void ask(Request request);
    bool isTheAnswer(std::uint32_t number, bool synthetic) const;
    void askToMap();
    void rest();
    void place();
    void mapAnewWhereTheRuleSays();
    void sizeTo(QSize content);
    void watchTheServer();
    void watchScreen(QScreen* screen);
    void screensChanged();
    void keepThePlaceOnAScreen();
    void frame();
    void answered(std::uint32_t number, QSize size, bool synthetic);
    bool isOwnSizeOnServer(QSize size) const;
    bool fillsTheScreenOnServer() const;
    void frameAnnounced();
    void refuseScreenFillingStates();
    void screenFillingStateGone();
    bool isFramedAgain() const;
    void returnToPlace();
    void placeAgainIfTheFrameChanged();
    bool standsWhereTheCornerWasMisread() const;
    bool askAgainIfTheCornerWasMisread();

    QWidget& window_;
    const platform::DisplayServer server_;
    State state_ = State::Hidden;
    WindowManagerQuirks quirks_;
    QPoint userPlace_;
    const QSize designedStrip_;
    QSize content_;
    // The window manager has framed the window once, and answered its map.
    bool framed_ = false;
    bool mapAnswered_ = false;
    // Where the program last put the frame's corner, with what frame and
    // at what height.
    std::optional<QPoint> placedAt_;
    QMargins placedWith_;
    int placedHeight_ = 0;
    // The connection's number of the last request the answer is awaited
    // for, and where the client stood, in the server's pixels, when the
    // window came to rest.
    std::uint32_t askedAt_ = 0;
    std::optional<QPoint> restedAt_;
    // Where the client stood when the program last asked to move it, while
    // that move is to be answered.
    std::optional<QPoint> movedFrom_;
    // Where the client was put when it was last asked to be mapped, and
    // how far the frame window weston put it in reaches, in Qt's pixels.
    std::optional<QPoint> mappedAt_;
    QMargins frameWindow_;
    bool mapAnewAsked_ = false;
    // A resize is to be answered with it.
    bool resizeAsked_ = false;
    // The placement was asked for a second time.
    bool askedAgain_ = false;
    // Natively on Wayland, the size a maximize or full screen gave while
    // the compositor has yet to answer its undoing.
    std::optional<QSize> screenFillingSize_;
};

} // namespace kelvaro::ui
