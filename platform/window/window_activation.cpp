// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window/window_activation.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>

// Last: Xlib's macros would clash with names above. Only DisplayString,
// which reads the name Qt's display was opened with, is used.
#include <X11/Xlib.h>

namespace kelvaro::platform {
namespace {

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

constexpr const char* AtomNames[] = {
    "_NET_ACTIVE_WINDOW",  "_NET_CURRENT_DESKTOP",    "_NET_WM_DESKTOP",      "_NET_WM_USER_TIME",
    "_NET_WM_USER_TIME_WINDOW", "_NET_STARTUP_ID", "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO",
    "_KELVARO_SERVER_TIME", "UTF8_STRING",
};

// A window on every workspace.
constexpr std::uint32_t AllDesktops = 0xFFFFFFFF;
// The request comes from an application, not a pager: the window manager
// weighs it against the user's last action.
constexpr std::uint32_t FromApplication = 1;
constexpr int ServerTimeWaitMs = 1000;

// A value of a startup message, quoted when it holds what would end it.
QByteArray quoted(const QByteArray& value)
{
    if (!value.contains(' ') && !value.contains('"') && !value.contains('\\'))
        return value;
    QByteArray result = "\"";
    for (const char byte : value) {
        if (byte == '"' || byte == '\\')
            result += '\\';
        result += byte;
    }
    return result + '"';
}

} // namespace

WindowActivation::~WindowActivation()
{
    if (connection_)
        xcb_disconnect(connection_);
}

std::uint32_t WindowActivation::timeOf(const QByteArray& startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const qulonglong time = startupId.mid(at + 5).toULongLong(&ok);
    return ok && time <= 0xFFFFFFFFu ? std::uint32_t(time) : 0;
}

bool WindowActivation::connect()
{
    if (connection_)
        return !xcb_connection_has_error(connection_);
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return false;
    int screenNumber = 0;
    connection_ = xcb_connect(DisplayString(x11->display()), &screenNumber);
    if (xcb_connection_has_error(connection_))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int screen = 0; screen < screenNumber && screens.rem > 0; ++screen)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return false;
    root_ = screens.data->root;
    messenger_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, messenger_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int atom = 0; atom < AtomCount; ++atom)
        cookies[atom] = xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(AtomNames[atom])), AtomNames[atom]);
    for (int atom = 0; atom < AtomCount; ++atom)
        if (const auto reply = owned(xcb_intern_atom_reply(connection_, cookies[atom], nullptr)))
            atoms_[atom] = reply->atom;
    return !xcb_connection_has_error(connection_);
}

// The X server stamps a property change with its present time; a program
// cannot learn the time any other way.
std::uint32_t WindowActivation::serverTime()
{
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, messenger_, atoms_[ServerTimeProbe], XCB_ATOM_STRING, 8,
                        0, nullptr);
    xcb_flush(connection_);
    pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
    for (int waits = 0; waits < ServerTimeWaitMs / 10;) {
        const auto event = owned(xcb_poll_for_event(connection_));
        if (!event) {
            if (xcb_connection_has_error(connection_))
                return 0;
            waits += ::poll(&ready, 1, 10) == 0 ? 1 : 0;
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->window == messenger_ && change->atom == atoms_[ServerTimeProbe])
                return change->time;
        }
    }
    return 0;
}

std::uint32_t WindowActivation::cardinal(std::uint32_t window, Atom property, std::uint32_t otherwise)
{
    const auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atoms_[property], XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return otherwise;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

void WindowActivation::sendToRoot(std::uint32_t window, Atom type, const std::uint32_t (&data)[5],
                                  std::uint32_t mask)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms_[type];
    std::copy(std::begin(data), std::end(data), message.data.data32);
    xcb_send_event(connection_, 0, root_, mask, reinterpret_cast<const char*>(&message));
}

bool WindowActivation::present(std::uint32_t window, const QByteArray& startupId)
{
    if (!connect())
        return false;
    std::uint32_t time = timeOf(startupId);
    if (time == 0)
        time = serverTime();
    constexpr std::uint32_t ToWindowManager =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

    // Where the user is, not where the window was left.
    const std::uint32_t current = cardinal(root_, CurrentDesktop, AllDesktops);
    const std::uint32_t desktop = cardinal(window, WindowDesktop, AllDesktops);
    if (current != AllDesktops && desktop != AllDesktops && desktop != current)
        sendToRoot(window, WindowDesktop, {current, FromApplication, 0, 0, 0}, ToWindowManager);

    // The user's action is this window's latest, as the window manager
    // reads it (Qt keeps it on a window of its own).
    const std::uint32_t userTimeWindow = cardinal(window, UserTimeWindow, window);
    if (time != 0)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, userTimeWindow, atoms_[UserTime], XCB_ATOM_CARDINAL,
                            32, 1, &time);
    if (!startupId.isEmpty())
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[StartupId], atoms_[Utf8String], 8,
                            std::uint32_t(startupId.size()), startupId.constData());

    const std::uint32_t active = cardinal(root_, ActiveWindow, 0);
    sendToRoot(window, ActiveWindow, {FromApplication, time, active, 0, 0}, ToWindowManager);
    if (!startupId.isEmpty())
        endStartup(startupId);
    // A round trip: the server has had every request above when it answers.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return !xcb_connection_has_error(connection_);
}

// The message goes in pieces of 20 bytes, the first marked as the
// beginning, and ends with a zero byte.
void WindowActivation::endStartup(const QByteArray& startupId)
{
    const QByteArray text = "remove: ID=" + quoted(startupId) + '\0';
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = messenger_;
        message.type = atoms_[at == 0 ? StartupInfoBegin : StartupInfo];
        const QByteArray piece = text.mid(at, 20);
        std::memcpy(message.data.data8, piece.constData(), std::size_t(piece.size()));
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&message));
    }
}

} // namespace kelvaro::platform
