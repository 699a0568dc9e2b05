// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/window_frame.h"

#include "ui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace kelvaro::ui {
namespace {

using platform::DisplayServer;

constexpr Qt::WindowStates ScreenFillingStates = Qt::WindowFullScreen | Qt::WindowMaximized;

// How long a window manager may take to answer a change of the program's;
// on a busy machine it can take most of a second.
constexpr std::chrono::milliseconds AnswerTime(3000);

// A client put further than this from where its frame was asked to go was
// placed elsewhere by the window manager, not framed.
constexpr int LargestUnannouncedFrame = 100;

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

// Qt's pixels are the server's divided by the scale, and a place in Qt's
// pixels goes to the server multiplied and rounded: rounding back to the
// nearest gives the same place again at any scale of 1 or more.
QPoint toQtPixels(QPoint device, qreal ratio) { return {qRound(device.x() / ratio), qRound(device.y() / ratio)}; }

QPoint toDevicePixels(QPoint place, qreal ratio) { return {qRound(place.x() * ratio), qRound(place.y() * ratio)}; }

} // namespace

Qt::WindowFlags WindowFrame::windowFlags()
{
    // A plain top-level window that asks to stay above the others. Not
    // Qt::Tool: on X, Qt makes a tool window a _NET_WM_WINDOW_TYPE_UTILITY
    // that is transient for its hidden leader window, and mutter, metacity
    // and xfwm4 then leave it out of their task lists and Alt+Tab; the
    // stay-on-top hint (_NET_WM_STATE_ABOVE) alone keeps it above. The title
    // bar keeps its caption and close box and asks for no minimize or
    // maximize. Natively on Wayland, Qt 6.4 draws the title bar itself and
    // offers maximize whatever the flags say, which the window would only
    // undo, so there the window goes without one, and a press on it moves it.
    const Qt::WindowFlags decoration = platform::displayServer() == DisplayServer::Wayland
                                           ? Qt::WindowFlags(Qt::FramelessWindowHint)
                                           : Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    return Qt::Window | Qt::WindowStaysOnTopHint | decoration;
}

WindowFrame::WindowFrame(QWidget& window, QPoint userPlace, QSize designedStrip)
    : QObject(&window), window_(window), server_(platform::displayServer()), userPlace_(userPlace),
      designedStrip_(designedStrip)
{
    answerDue_.setSingleShot(true);
    answerDue_.setInterval(AnswerTime);
    connect(&answerDue_, &QTimer::timeout, this, &WindowFrame::answerOverdue);
    window_.installEventFilter(this);
}

void WindowFrame::setContentSize(QSize content)
{
    if (content != content_) {
        takeUsersMove();
        content_ = content;
        expectAnswer();
        sizeTo(content);
        place();
        return;
    }
    sizeTo(content);
}

void WindowFrame::takeUsersMove()
{
    if (!framed_ || server_ == DisplayServer::Wayland || answerDue_.isActive() || !isOwnSize())
        return;
    const std::optional<QPoint> now = standing();
    if (!now || now == placedAt_)
        return;
    // A move of the panel is a move of the strip: both have their corner at
    // the user's place.
    userPlace_ = *now;
    placedAt_ = now;
    Q_EMIT userPlaceChanged();
}

// KWin keeps a decorated client at least as tall as its frame's borders,
// 41 px with Breeze, and sway at its least floating height, 50 px: the
// window is still the strip there.
bool WindowFrame::isOwnSize() const
{
    const QSize size = window_.size();
    return size.width() == content_.width() && size.height() >= content_.height()
           && !(window_.windowState() & ScreenFillingStates);
}

// What the server says of the shown window; nothing where there is no
// server to ask, or before the window is shown.
std::optional<platform::PlaceOnServer> WindowFrame::placeOnServer() const
{
    const QWindow* handle = window_.windowHandle();
    return handle && window_.isVisible() ? platform::placeOnServer(*handle) : std::nullopt;
}

qreal WindowFrame::devicePixelRatio() const
{
    const QWindow* handle = window_.windowHandle();
    return handle ? handle->devicePixelRatio() : 1.0;
}

// The frame's corner on the server, in Qt's pixels; Qt's own idea of it
// where there is no server to ask, or before the window is shown.
std::optional<QPoint> WindowFrame::standing() const
{
    if (server_ == DisplayServer::Wayland)
        return std::nullopt;
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    if (!server)
        return window_.pos();
    const QMargins frame = server->frame.value_or(measuredFrame_.value_or(QMargins()));
    return toQtPixels(server->client - QPoint(frame.left(), frame.top()), devicePixelRatio());
}

// The frame as the window manager announced it to the server, else as Qt
// has it, else as measured.
QMargins WindowFrame::frameMargins() const
{
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    if (server && server->frame && !server->frame->isNull())
        return *server->frame / devicePixelRatio();
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    const QMargins known(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
    if (!known.isNull() || !measuredFrame_)
        return known;
    return *measuredFrame_ / devicePixelRatio();
}

// Where the frame of that content goes from the user's place.
QPoint WindowFrame::target(QSize content) const
{
    return placeOnScreens(QRect(userPlace_, content.grownBy(frameMargins())), availableScreenAreas());
}

// Qt may hold a wrong place (icewm's reports): it would then take a move
// to where it believes the window is for no move at all, so the request
// then goes to the server whatever Qt believes.
void WindowFrame::place()
{
    if (server_ == DisplayServer::Wayland)
        return;
    askedAgain_ = false;
    placedWith_ = frameMargins();
    const QPoint to = target(content_);
    placedAt_ = to;
    const std::optional<QPoint> now = standing();
    standingWhenPlaced_ = now;
    // Where Qt has another place, requests of its own may still be on their
    // way to the window manager, and the window would end there.
    if (now == to && window_.pos() == to)
        return;
    expectAnswer();
    if (window_.pos() == to && window_.windowHandle())
        window_.windowHandle()->setFramePosition(to);
    else
        window_.move(to);
}

// The window is of fixed size. Natively on Wayland a compositor may maximize
// any window, and xdg-shell then wants a buffer of exactly the size it gives:
// Qt 6.4 keeps a window of fixed size at its size, and the compositor ends
// the connection. There the window has no maximum size, takes the size
// given for the moment, and goes back to its own once the state is undone.
// Resizing it meanwhile would be the same fault, and so it would be until
// the compositor has answered the undoing with a size of its own (Qt then
// gives back the size before the state). A compositor that tiles every
// window that may be resized (sway) offers no maximize, and floats a window
// of fixed size: there it is of fixed size.
void WindowFrame::sizeTo(QSize content)
{
    if (server_ != DisplayServer::Wayland || platform::compositorTilesResizableWindows()) {
        window_.setFixedSize(content);
        return;
    }
    window_.setMinimumSize(content);
    window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (screenFillingSize_ && window_.size() != *screenFillingSize_)
        screenFillingSize_.reset();
    if (!(window_.windowState() & ScreenFillingStates) && !screenFillingSize_ && window_.size() != content)
        window_.resize(content);
}

// A hidden window has no window manager to answer.
void WindowFrame::expectAnswer()
{
    if (window_.isVisible())
        answerDue_.start();
}

// A window manager that announces no frame (weston's) put the client where
// it put its frame's corner plus the frame: that offset is its frame.
void WindowFrame::takeFrameFromFirstPlacement()
{
    framed_ = true;
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    if (server && !server->frame && placedAt_) {
        const QPoint offset = server->client - toDevicePixels(*placedAt_, devicePixelRatio());
        if (offset.x() >= 0 && offset.y() >= 0 && offset.x() <= LargestUnannouncedFrame
            && offset.y() <= LargestUnannouncedFrame)
            measuredFrame_ = QMargins(offset.x(), offset.y(), offset.x(), offset.x());
    }
    // A place saved on a monitor since unplugged, or one that only fits
    // without the frame, becomes the place on a screen.
    const QPoint whole = target(designedStrip_);
    if (whole != userPlace_) {
        userPlace_ = whole;
        Q_EMIT userPlaceChanged();
    }
    place();
}

// Undone as soon as it is seen; the window goes back to its place once the
// state is gone.
void WindowFrame::refuseScreenFillingStates()
{
    if (!(window_.windowState() & ScreenFillingStates))
        return;
    if (server_ == DisplayServer::Wayland)
        screenFillingSize_ = window_.size();
    undoing_ = true;
    expectAnswer();
    window_.setWindowState(window_.windowState() & ~ScreenFillingStates);
    sizeTo(content_);
}

// Once the window manager has put its frame back round the window; one
// that never announces a frame is taken at its word.
bool WindowFrame::isFramedAgain() const
{
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    return !server || !server->frame || !server->frame->isNull();
}

// After a screen-filling state the window manager puts the window back
// where it had it, reframed: then, or when it has taken too long, the
// window goes back to its own place.
void WindowFrame::returnToPlace()
{
    if (!returning_)
        return;
    returning_ = false;
    // openbox puts it back itself; a request then would be taken for the
    // client's place.
    const QPoint to = target(content_);
    if (standing() == to) {
        placedAt_ = to;
        placedWith_ = frameMargins();
        return;
    }
    place();
}

// While it still sets up its frame, fluxbox takes a request for the
// frame's corner as one for the client's. Asked once more, it gets it right.
void WindowFrame::askAgainIfTheClientWentToTheFramesPlace()
{
    const QMargins frame = frameMargins();
    if (askedAgain_ || !placedAt_ || frame.isNull() || !isOwnSize())
        return;
    if (standing() == *placedAt_ - QPoint(frame.left(), frame.top())) {
        askedAgain_ = true;
        window_.windowHandle()->setFramePosition(*placedAt_);
    }
}

// What the window manager did since the window was last placed. Qt tells
// of it by moves, but not always: a client put where Qt believes it is
// moves nothing for Qt. So it is also looked at on activation, on a new
// frame, and when the answer is overdue.
void WindowFrame::reviewAnswer()
{
    if (!framed_ || undoing_)
        return;
    if (returning_) {
        if (isOwnSize() && isFramedAgain())
            returnToPlace();
        return;
    }
    // The answer is in once the window went where it was put. One that stood
    // there already may still be moved by the request on its way.
    const std::optional<QPoint> now = standing();
    const bool answered = now == placedAt_ && (standingWhenPlaced_ != placedAt_ || server_ == DisplayServer::Other);
    if (isOwnSize() && answered)
        answerDue_.stop();
    else if (now != placedAt_)
        askAgainIfTheClientWentToTheFramesPlace();
    placeAgainIfTheFrameChanged();
}

// The answer is overdue: the window goes back to its place after a
// screen-filling state, and a placement the window manager got wrong is
// asked for again.
void WindowFrame::answerOverdue()
{
    if (returning_)
        returnToPlace();
    else
        reviewAnswer();
}

// The frame came, or changed, since the window was placed, and the window
// no longer lies whole on its screen with it. A request that changes
// nothing is not sent: fluxbox would take it for the client's place.
void WindowFrame::placeAgainIfTheFrameChanged()
{
    if (framed_ && !returning_ && isOwnSize() && frameMargins() != placedWith_ && target(content_) != placedAt_)
        place();
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window_)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (!extentsWatch_ && window_.windowHandle())
            extentsWatch_ = std::make_unique<platform::FrameExtentsWatch>(
                *window_.windowHandle(), [this] { reviewAnswer(); });
        // A move while the window was hidden was the program's own word.
        if (!framed_ && placedAt_ && window_.pos() != *placedAt_) {
            userPlace_ = window_.pos();
            Q_EMIT userPlaceChanged();
        }
        if (!framed_ && server_ == DisplayServer::Other)
            takeFrameFromFirstPlacement();
        break;
    case QEvent::WindowActivate:
    case QEvent::Paint:
        if (!framed_ && window_.isVisible())
            takeFrameFromFirstPlacement();
        else if (event->type() == QEvent::WindowActivate)
            reviewAnswer();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // What the program does itself is no answer, and no move of the
        // user's; without a window manager (offscreen) nobody answers, and
        // every move is someone's word.
        if (!framed_ || (!event->spontaneous() && server_ != DisplayServer::Other))
            break;
        reviewAnswer();
        takeUsersMove();
        break;
    case QEvent::WindowStateChange:
        if (window_.windowState() & ScreenFillingStates) {
            QTimer::singleShot(0, this, &WindowFrame::refuseScreenFillingStates);
        } else if (undoing_) {
            undoing_ = false;
            returning_ = true;
            expectAnswer();
            sizeTo(content_);
        }
        break;
    case QEvent::MouseButtonPress:
        // Natively on Wayland the window has no title bar to drag it by: a
        // press of the left button on the display, or anywhere else that is
        // not a control, hands the move to the compositor, which follows the
        // pointer until the button is let go.
        if (server_ == DisplayServer::Wayland && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && window_.windowHandle() && window_.windowHandle()->startSystemMove())
            return true;
        break;
    default:
        break;
    }
    return false;
}

} // namespace kelvaro::ui
