// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/window_frame.h"

#include "ui/window_placement.h"

#include "platform/window/x_window_watch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <utility>

namespace kelvaro::ui {
namespace {

using platform::DisplayServer;

constexpr Qt::WindowStates ScreenFillingStates = Qt::WindowFullScreen | Qt::WindowMaximized;

// weston's X window manager puts a window it has not framed yet where the
// client stood when it asked to be mapped; it answers a later request to
// move with the client's place inside its frame, and maps a window it
// framed once, shown again, at that place too (0,0 and the frame's
// corner on the X side are all it keeps).
WindowManagerQuirks westonPlacesOnlyAtMap() { return {.placesOnlyAtMap = true}; }

// By the name each window manager gives itself.
const struct {
    const char* windowManager;
    WindowManagerQuirks (*quirks)();
} KnownQuirks[] = {
    {"Weston WM", &westonPlacesOnlyAtMap},
};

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

// As Qt takes a place of its pixels to the server's.
QPoint toServerPixels(QPoint place, qreal ratio) { return {qRound(place.x() * ratio), qRound(place.y() * ratio)}; }

QPoint frameCornerOnServer(const platform::PlaceOnServer& server)
{
    const QMargins frame = server.frame.value_or(QMargins());
    return server.client - QPoint(frame.left(), frame.top());
}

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
    window_.installEventFilter(this);
    // A monitor unplugged or a panel grown while the window shows: the
    // place comes onto the screens left, as at a start. Qt tells of a
    // screen that goes before it is gone from the list.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &WindowFrame::screensChanged); });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &WindowFrame::watchScreen);
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
}

void WindowFrame::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, &WindowFrame::screensChanged);
}

// Whatever the window manager does with a window on a screen that went, the
// program's request comes after it.
void WindowFrame::screensChanged()
{
    if (!framed_ || state_ == State::Undoing || state_ == State::Returning)
        return;
    takeUsersMove();
    keepThePlaceOnAScreen();
    place();
}

// A place saved on a monitor since unplugged, or one that only fits
// without the frame, becomes the place on a screen. Where the window
// manager tells neither the place nor the frame (weston), the window is
// kept whole all the same, but the user's place stays as loaded.
void WindowFrame::keepThePlaceOnAScreen()
{
    if (quirks_.placesOnlyAtMap)
        return;
    const QPoint whole = target(designedStrip_);
    if (whole != userPlace_) {
        userPlace_ = whole;
        Q_EMIT userPlaceChanged();
    }
}

WindowManagerQuirks WindowFrame::quirksOf(const QString& windowManager)
{
    for (const auto& known : KnownQuirks)
        if (windowManager == QLatin1String(known.windowManager))
            return known.quirks();
    return {};
}

void WindowFrame::setContentSize(QSize content)
{
    if (content != content_) {
        takeUsersMove();
        content_ = content;
        sizeTo(content);
        place();
        return;
    }
    // Natively on Wayland the size may still have to come back after a
    // screen-filling state; elsewhere an unchanged size asks nothing.
    if (server_ == DisplayServer::Wayland)
        sizeTo(content);
}

void WindowFrame::takeUsersMove()
{
    if (state_ != State::Resting || !readsPlaces() || !isOwnSize())
        return;
    const std::optional<QPoint> client = clientStanding();
    if (!client || client == restedAt_)
        return;
    restedAt_ = client;
    // A move to where the program asked answers that request, however late
    // (fluxbox moves a window it resizes in two steps, the first to a place
    // of its own).
    const std::optional<QPoint> now = standing();
    if (now == placedAt_)
        return;
    // Nor is a misreading of it, which the window manager may still be
    // putting right when a fold or a save comes before its word.
    if (standsWhereTheCornerWasMisread())
        return;
    // A move of the panel is a move of the strip: both have their corner at
    // the user's place.
    userPlace_ = *now;
    placedAt_ = userPlace_;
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

// As isOwnSize() has it, of a size the server told in its pixels, which a
// fractional scale rounds either way.
bool WindowFrame::isOwnSizeOnServer(QSize size) const
{
    const qreal ratio = devicePixelRatio();
    return std::abs(size.width() - content_.width() * ratio) <= 1 && size.height() + 1 >= content_.height() * ratio;
}

bool WindowFrame::fillsTheScreenOnServer() const
{
    QWindow* handle = window_.windowHandle();
    const platform::XWindowWatch* watch = handle ? platform::XWindowWatch::of(*handle) : nullptr;
    return watch && watch->fillsTheScreen();
}

// What the server says of the shown window; nothing where there is no
// server to ask, or before the window is shown.
std::optional<platform::PlaceOnServer> WindowFrame::placeOnServer() const
{
    QWindow* handle = window_.windowHandle();
    return handle && window_.isVisible() ? platform::placeOnServer(*handle) : std::nullopt;
}

qreal WindowFrame::devicePixelRatio() const
{
    const QWindow* handle = window_.windowHandle();
    return handle ? handle->devicePixelRatio() : 1.0;
}

// Natively on Wayland nothing tells the place; weston's X places are not
// the screen's.
bool WindowFrame::readsPlaces() const { return server_ != DisplayServer::Wayland && !quirks_.placesOnlyAtMap; }

// The frame's corner on the server, in Qt's pixels; Qt's own idea of it
// where there is no server to ask, or before the window is shown.
std::optional<QPoint> WindowFrame::standing() const
{
    if (server_ == DisplayServer::Wayland)
        return std::nullopt;
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    if (!server)
        return window_.pos();
    return toQtPixels(frameCornerOnServer(*server), devicePixelRatio());
}

// The client's corner as the server has it, in its pixels: what a move
// changes, whatever frame is announced meanwhile.
std::optional<QPoint> WindowFrame::clientStanding() const
{
    if (server_ == DisplayServer::Wayland)
        return std::nullopt;
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    return server ? server->client : window_.pos();
}

// The frame as the window manager announced it to the server, else as Qt
// has it.
QMargins WindowFrame::frameMargins() const
{
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    if (server && server->frame && !server->frame->isNull())
        return *server->frame / devicePixelRatio();
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Where the frame of that content goes from the user's place. The frame
// the window manager announced is taken up into Qt's pixels whole, so that
// at a fractional scale the window lies whole to the screen's last pixel.
QPoint WindowFrame::target(QSize content) const
{
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    if (!server || !server->frame || server->frame->isNull())
        return target(content, frameMargins());
    const QSize frame = frameSizeInQtPixels(asItStands(content), *server->frame, devicePixelRatio());
    return placeOnScreens(QRect(userPlace_, frame), availableScreenAreas());
}

QPoint WindowFrame::target(QSize content, QMargins frame) const
{
    return placeOnScreens(QRect(userPlace_, asItStands(content).grownBy(frame)), availableScreenAreas());
}

// Where the window manager keeps the strip taller (isOwnSize()), the frame
// that must lie whole is as tall as the one it has.
QSize WindowFrame::asItStands(QSize content) const
{
    if (content.height() == content_.height() && isOwnSize())
        content.setHeight(window_.height());
    return content;
}

// A request of the program's is about to go to a shown window: its answer
// is what the window manager makes of it. Without a window manager
// (offscreen) nobody answers, and the window rests where it was put.
void WindowFrame::ask(Request request)
{
    if (!window_.isVisible() || !framed_)
        return;
    if (server_ == DisplayServer::Other)
        return;
    QWindow* handle = window_.windowHandle();
    platform::XWindowWatch* watch = handle ? platform::XWindowWatch::of(*handle) : nullptr;
    if (!watch)
        return;
    if (state_ != State::Answering) {
        movedFrom_.reset();
        resizeAsked_ = false;
    }
    if (request == Request::Move)
        movedFrom_ = clientStanding();
    else
        resizeAsked_ = true;
    askedAt_ = watch->mark();
    state_ = State::Answering;
}

// A request to move is answered once the client has moved, wherever the
// window manager put it, or by the window manager's word (a synthetic
// ConfigureNotify) that it stays. The notice of a resize asked with it,
// real or synthetic (fluxbox sends both), may come before the move: with a
// resize asked, only a move answers.
bool WindowFrame::isTheAnswer(std::uint32_t number, bool synthetic) const
{
    if (!platform::XWindowWatch::isAfter(number, askedAt_))
        return false;
    return !movedFrom_ || clientStanding() != movedFrom_ || (synthetic && !resizeAsked_);
}

// The map is a request like any other: the window manager answers it by
// placing and framing the window (a synthetic ConfigureNotify, or the
// client moved).
void WindowFrame::askToMap()
{
    state_ = State::Answering;
    QWindow* handle = window_.windowHandle();
    platform::XWindowWatch* watch = handle ? platform::XWindowWatch::of(*handle) : nullptr;
    if (!watch) {
        mapAnswered_ = true;
        return;
    }
    movedFrom_ = clientStanding();
    resizeAsked_ = false;
    askedAt_ = watch->mark();
}

void WindowFrame::rest()
{
    state_ = State::Resting;
    restedAt_ = clientStanding();
}

// Qt may hold a wrong place (icewm's reports): it would then take a move
// to where it believes the window is for no move at all, so the request
// then goes to the server whatever Qt believes. A shown window is asked
// for its frame's corner itself: a move of the widget goes to the server as
// the client's corner, reached through Qt's frame rounded to its pixels,
// and lands at a fractional scale a server pixel off the frame's.
void WindowFrame::place()
{
    if (server_ == DisplayServer::Wayland)
        return;
    if (quirks_.placesOnlyAtMap && window_.isVisible()) {
        mapAnewWhereTheRuleSays();
        return;
    }
    askedAgain_ = false;
    placedWith_ = frameMargins();
    placedHeight_ = window_.height();
    const QPoint to = target(content_);
    placedAt_ = to;
    // To the server's pixel: at a fractional scale a window manager that
    // kept the frame whole itself (openbox, at the map) may hold it a pixel
    // off the program's place for it, and the strip would then come back
    // from the panel a pixel away from where it stood at the start.
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    const bool there =
        server ? frameCornerOnServer(*server) == toServerPixels(to, devicePixelRatio()) : standing() == to;
    // Where Qt has another place, requests of its own may still be on their
    // way to the window manager, and the window would end there. So may a
    // resize of Qt's at a scale other than 1, which asks for the frame's
    // corner from the client's place and the frame rounded to Qt's pixels:
    // at 2, a frame of one pixel rounds to none, and the frame would go a
    // pixel or two off the place.
    const bool resizeOnItsWay = state_ == State::Answering && resizeAsked_ && devicePixelRatio() != 1.0;
    if (there && window_.pos() == to && !resizeOnItsWay) {
        if (state_ == State::Answering || server_ == DisplayServer::Other)
            return;
        rest();
        return;
    }
    ask(Request::Move);
    // Offscreen the move is answered by Qt alone, at once or later: the
    // window rests where it was put.
    const bool answeredHere = server_ == DisplayServer::Other && framed_;
    if (answeredHere)
        state_ = State::Answering;
    if (server || (window_.pos() == to && window_.windowHandle()))
        window_.windowHandle()->setFramePosition(to);
    else
        window_.move(to);
    if (answeredHere) {
        state_ = State::Resting;
        restedAt_ = to;
    }
}

// weston takes a place only at the map of a window it has not framed, as
// the place of its frame's corner: a window that must move goes there as
// a new one. weston tells no frame (_NET_FRAME_EXTENTS, or an answer to
// _NET_REQUEST_FRAME_EXTENTS), but whatever it draws round the client lies
// in the frame window it put the client in, and so the window is kept
// whole with all of that window's reach round it.
void WindowFrame::mapAnewWhereTheRuleSays()
{
    QWindow* handle = window_.windowHandle();
    if (!framed_ || !handle)
        return;
    if (const std::optional<QMargins> reach = platform::frameWindowReach(*handle); reach && !reach->isNull())
        frameWindow_ = *reach / devicePixelRatio();
    const QPoint to = target(content_, frameWindow_);
    if (to == mappedAt_)
        return;
    mappedAt_ = to;
    if (std::exchange(mapAnewAsked_, true))
        return;
    // Not from within the paint that told of the frame.
    QTimer::singleShot(0, this, [this] {
        mapAnewAsked_ = false;
        window_.hide();
        window_.windowHandle()->destroy();
        window_.setGeometry(QRect(*mappedAt_, window_.size()));
        window_.show();
    });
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
        if (window_.size() != content)
            ask(Request::Resize);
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

// The one watch of the server's word on the window, from its first show.
void WindowFrame::watchTheServer()
{
    QWindow* handle = window_.windowHandle();
    platform::XWindowWatch* watch = handle ? platform::XWindowWatch::of(*handle) : nullptr;
    if (!watch)
        return;
    quirks_ = quirksOf(watch->windowManagerName());
    connect(watch, &platform::XWindowWatch::configured, this, &WindowFrame::answered);
    connect(watch, &platform::XWindowWatch::frameExtentsChanged, this, &WindowFrame::frameAnnounced);
}

// The window manager has mapped and framed the window: it goes to its
// place with the frame.
void WindowFrame::frame()
{
    framed_ = true;
    keepThePlaceOnAScreen();
    // A window manager that places a new window itself may do so after it
    // is drawn (sway, once its surface is known): until then the map is
    // still to be answered.
    if (mapAnswered_)
        rest();
    place();
}

// A ConfigureNotify for the window, real or synthetic, numbered after the
// server had done `number` of the program's requests.
void WindowFrame::answered(std::uint32_t number, QSize size, bool synthetic)
{
    switch (state_) {
    case State::Hidden:
    case State::Undoing:
        break;
    case State::Answering:
        if (!isTheAnswer(number, synthetic))
            break;
        if (!framed_) {
            mapAnswered_ = true;
            break;
        }
        if (!isOwnSizeOnServer(size))
            break;
        if (askAgainIfTheCornerWasMisread())
            break;
        rest();
        placeAgainIfTheFrameChanged();
        break;
    case State::Resting:
        // A move of the user's keeps the size and the frame. A full screen
        // or maximize that another client asked for changes one of them, or
        // at least the window's state (openbox takes a window of fixed size
        // out of its frame to 0,0 at its size), before Qt hears of it.
        if (!isOwnSizeOnServer(size) || !isFramedAgain() || fillsTheScreenOnServer())
            break;
        // fluxbox's late misreading of the last request, told after the
        // program took the window to rest, is no move of the user's.
        if (askAgainIfTheCornerWasMisread())
            break;
        takeUsersMove();
        placeAgainIfTheFrameChanged();
        break;
    case State::Returning:
        if (platform::XWindowWatch::isAfter(number, askedAt_) && isOwnSizeOnServer(size) && isFramedAgain())
            returnToPlace();
        break;
    }
}

// The frame came, or changed (fluxbox announces it only once the window is
// mapped and placed, with no move to follow).
void WindowFrame::frameAnnounced()
{
    switch (state_) {
    case State::Resting:
    case State::Answering:
        if (framed_ && !(isOwnSize() && askAgainIfTheCornerWasMisread()))
            placeAgainIfTheFrameChanged();
        break;
    case State::Returning:
        if (isOwnSize() && isFramedAgain())
            returnToPlace();
        break;
    case State::Hidden:
    case State::Undoing:
        break;
    }
}

// Undone as soon as it is seen; the window goes back to its place once the
// state is gone.
void WindowFrame::refuseScreenFillingStates()
{
    if (!(window_.windowState() & ScreenFillingStates))
        return;
    if (server_ == DisplayServer::Wayland)
        screenFillingSize_ = window_.size();
    ask(Request::Resize);
    state_ = State::Undoing;
    window_.setWindowState(window_.windowState() & ~ScreenFillingStates);
    sizeTo(content_);
}

void WindowFrame::screenFillingStateGone()
{
    ask(Request::Resize);
    state_ = State::Returning;
    sizeTo(content_);
    // Nobody answers offscreen; natively on Wayland the place is the
    // compositor's.
    if (server_ == DisplayServer::Wayland)
        rest();
    else if (server_ == DisplayServer::Other && isOwnSize())
        returnToPlace();
}

// Once the window manager has put its frame back round the window; one
// that never announces a frame is taken at its word.
bool WindowFrame::isFramedAgain() const
{
    const std::optional<platform::PlaceOnServer> server = placeOnServer();
    return !server || !server->frame || !server->frame->isNull();
}

// After a screen-filling state the window manager puts the window back
// where it had it, reframed: then the window goes back to its own place.
void WindowFrame::returnToPlace()
{
    state_ = State::Answering;
    // openbox puts it back itself; a request then would be taken for the
    // client's place.
    const QPoint to = target(content_);
    if (standing() == to) {
        placedAt_ = to;
        placedWith_ = frameMargins();
        rest();
        return;
    }
    place();
}

// While it still sets up its frame, fluxbox takes a request for the
// frame's corner as one for the client's; on a busy machine it and openbox
// may also tell, on the way, a frame put where the client was to go. Either
// way the frame stands off the place asked by exactly its own offset, which
// no user's drag hits but by chance.
bool WindowFrame::standsWhereTheCornerWasMisread() const
{
    const QMargins frame = frameMargins();
    if (!placedAt_ || frame.isNull())
        return false;
    const QPoint offset(frame.left(), frame.top());
    const std::optional<QPoint> now = standing();
    return now == *placedAt_ - offset || now == *placedAt_ + offset;
}

// Asked once more, the window manager gets it right.
bool WindowFrame::askAgainIfTheCornerWasMisread()
{
    if (askedAgain_ || !standsWhereTheCornerWasMisread())
        return false;
    askedAgain_ = true;
    ask(Request::Move);
    window_.windowHandle()->setFramePosition(*placedAt_);
    return true;
}

// The frame came, or changed, since the window was placed, and the window
// no longer lies whole on its screen with it. A request that changes
// nothing is not sent: fluxbox would take it for the client's place.
void WindowFrame::placeAgainIfTheFrameChanged()
{
    // weston's frame is told to no one, and Qt's idea of it is its own.
    if (quirks_.placesOnlyAtMap)
        return;
    if (!framed_ || !isOwnSize() || (frameMargins() == placedWith_ && window_.height() == placedHeight_))
        return;
    // Whether the user's place lies whole on a screen depends on the frame,
    // and on the height the window manager keeps the strip at, and so is
    // asked again once they are known, whenever that is.
    keepThePlaceOnAScreen();
    if (target(content_) != placedAt_) {
        place();
        return;
    }
    placedWith_ = frameMargins();
    placedHeight_ = window_.height();
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window_)
        return false;
    const QEvent::Type type = event->type();
    // Natively on Wayland the window has no title bar to drag it by: a
    // press of the left button on the display, or anywhere else that is
    // not a control, hands the move to the compositor, which follows the
    // pointer until the button is let go.
    if (type == QEvent::MouseButtonPress) {
        return server_ == DisplayServer::Wayland && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
               && window_.windowHandle() && window_.windowHandle()->startSystemMove();
    }
    if (type == QEvent::WindowStateChange) {
        if (window_.windowState() & ScreenFillingStates)
            QTimer::singleShot(0, this, &WindowFrame::refuseScreenFillingStates);
        else if (state_ == State::Undoing)
            screenFillingStateGone();
        return false;
    }
    switch (state_) {
    case State::Hidden:
        if (type == QEvent::Show) {
            watchTheServer();
            mappedAt_ = window_.geometry().topLeft();
            // A move while the window was hidden was the program's own word.
            if (placedAt_ && window_.pos() != *placedAt_) {
                userPlace_ = window_.pos();
                Q_EMIT userPlaceChanged();
            }
            if (server_ == DisplayServer::Other) {
                mapAnswered_ = true;
                frame();
                break;
            }
            askToMap();
        }
        break;
    case State::Answering:
        // The window is mapped and framed once it is drawn or activated.
        if (!framed_ && (type == QEvent::Paint || type == QEvent::WindowActivate) && window_.isVisible())
            frame();
        else if (type == QEvent::Resize && server_ != DisplayServer::Other)
            placeAgainIfTheFrameChanged();
        break;
    case State::Resting:
        // Without a window manager (offscreen) every move is someone's word.
        if (server_ == DisplayServer::Other && (type == QEvent::Move || type == QEvent::Resize))
            takeUsersMove();
        else if (type == QEvent::Resize)
            placeAgainIfTheFrameChanged();
        break;
    case State::Undoing:
        break;
    case State::Returning:
        // Qt has taken in the size the window manager gave back.
        if ((type == QEvent::Resize || type == QEvent::Move) && isOwnSize() && isFramedAgain())
            returnToPlace();
        break;
    }
    return false;
}

} // namespace kelvaro::ui
