// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window/x_window_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvaro::platform {
namespace {

// Follows one window through the native X events that Qt passes to its filters, and turns the ones
// that concern its geometry, frame or destruction into signals. of() makes the watch as a child of
// the window; the constructor interns the atoms, reads the window manager's name and then installs
// the filter, which the destructor removes. Every request goes over Qt's own connection, so the
// numbers mark() returns and those the events carry belong to one sequence. Reading a property
// waits for the server; marking does not.
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPointer<Reply> owned(Reply* reply) { return {reply, &std::free}; }

xcb_connection_t* connectionOf(void* connection) { return static_cast<xcb_connection_t*>(connection); }

xcb_intern_atom_cookie_t askAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create an atom that does not exist yet, so a name is known here even
    // before a window manager first uses it.
    return xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
}

std::uint32_t atomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    const auto reply = owned(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

ReplyPointer<xcb_get_property_reply_t> propertyOf(xcb_connection_t* connection, xcb_window_t window,
                                                std::uint32_t name, std::uint32_t type)
{
    // Reads at most 256 units of 32 bits, 1024 bytes, and leaves the property in place. An absent
    // property still gives a reply, with format 0 and no value, so callers must test the format as
    // well as the pointer.
    return owned(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 256),
                                        nullptr));
}

// EWMH: the root's _NET_SUPPORTING_WM_CHECK names a window of the window
// manager's that names itself the same, and carries its _NET_WM_NAME.
QString windowManagerNameOn(xcb_connection_t* connection, std::uint32_t check, std::uint32_t name,
                            std::uint32_t utf8)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen || check == XCB_ATOM_NONE)
        return {};
    const auto supporting = propertyOf(connection, screen->root, check, XCB_ATOM_WINDOW);
    if (!supporting || supporting->format != 32 || xcb_get_property_value_length(supporting.get()) != 4)
        return {};
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(supporting.get()));
    const auto named = propertyOf(connection, window, name, utf8);
    if (!named || named->format != 8)
        return {};
    // The length is passed along because a property's value need not end with a zero byte.
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(named.get())),
                             xcb_get_property_value_length(named.get()));
}

} // namespace

XWindowWatch* XWindowWatch::of(QWindow& window)
{
    // An existing watch is returned first, so repeated calls do not install a second filter. Only
    // direct children are searched: a child window may have a watch of its own, which must not be
    // taken for this one's.
    if (auto* watch = window.findChild<XWindowWatch*>(QString(), Qt::FindDirectChildrenOnly))
        return watch;
    // Without a handle there is no X window yet, and winId() would make Qt create one.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") || !window.handle())
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection ? new XWindowWatch(window, connection) : nullptr;
}

XWindowWatch::XWindowWatch(QWindow& window, void* connection)
    : QObject(&window), window_(window), connection_(connection)
{
    xcb_connection_t* x = connectionOf(connection);
    // Asked together, answered together.
    const xcb_intern_atom_cookie_t extents = askAtom(x, "_NET_FRAME_EXTENTS");
    const xcb_intern_atom_cookie_t check = askAtom(x, "_NET_SUPPORTING_WM_CHECK");
    const xcb_intern_atom_cookie_t name = askAtom(x, "_NET_WM_NAME");
    const xcb_intern_atom_cookie_t utf8 = askAtom(x, "UTF8_STRING");
    const xcb_intern_atom_cookie_t state = askAtom(x, "_NET_WM_STATE");
    const xcb_intern_atom_cookie_t filling[] = {askAtom(x, "_NET_WM_STATE_FULLSCREEN"),
                                                askAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                                askAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ")};
    // Each cookie names its own request, so the replies may be collected in another order than
    // they were asked.
    frameExtentsAtom_ = atomOf(x, extents);
    stateAtom_ = atomOf(x, state);
    for (int i = 0; i < 3; ++i)
        screenFillingAtoms_[i] = atomOf(x, filling[i]);
    const std::uint32_t checkAtom = atomOf(x, check);
    const std::uint32_t nameAtom = atomOf(x, name);
    windowManagerName_ = windowManagerNameOn(x, checkAtom, nameAtom, atomOf(x, utf8));
    // Installed last, when the atoms the filter compares with are in place.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XWindowWatch::~XWindowWatch()
{
    // The window, and this watch with it, may outlive the application object; instance() is then
    // null.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

std::uint32_t XWindowWatch::mark() const
{
    // A request that does nothing, sent for its number. If the last real request was 41, the mark
    // is 42, and isAfter() holds for an event numbered 43 but not for one numbered 41.
    return xcb_no_operation(connectionOf(connection_)).sequence;
}

bool XWindowWatch::fillsTheScreen() const
{
    if (!window_.handle())
        return false;
    const auto states = propertyOf(connectionOf(connection_), xcb_window_t(window_.winId()), stateAtom_, XCB_ATOM_ATOM);
    if (!states || states->format != 32)
        return false;
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(states.get()));
    // The length is in bytes: 8 bytes are two atoms, and an empty state gives 0 and skips the
    // loop.
    const int count = xcb_get_property_value_length(states.get()) / 4;
    for (int i = 0; i < count; ++i)
        for (const std::uint32_t filling : screenFillingAtoms_)
            if (atoms[i] == filling && filling != XCB_ATOM_NONE)
                return true;
    return false;
}

bool XWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // The filter is called for the whole program's events, and the window may have lost its handle
    // since the watch was made.
    if (eventType != "xcb_generic_event_t" || !window_.handle())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const xcb_window_t own = xcb_window_t(window_.winId());
    // The top bit marks an event sent by a client rather than made by the server. It is masked off
    // so both kinds reach the same case: a synthetic ConfigureNotify comes as 150, and 150 & 0x7f
    // is 22.
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* notify = static_cast<const xcb_configure_notify_event_t*>(message);
        // The protocol's own event number has 16 bits; full_sequence is xcb's 32-bit one, which
        // can be compared with a mark.
        if (notify->window == own)
            Q_EMIT configured(event->full_sequence, QSize(notify->width, notify->height),
                              (event->response_type & 0x80) != 0);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window == own && notify->atom == frameExtentsAtom_)
            Q_EMIT frameExtentsChanged();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (static_cast<const xcb_destroy_notify_event_t*>(message)->window == own)
            Q_EMIT destroyedOnServer();
        break;
    default:
        break;
    }
    // False in every case, so that Qt still handles the event itself.
    return false;
}

} // namespace kelvaro::platform
