// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A launcher's part in a start on X: the startup notification id it hands
// the program, carrying the time of the user's click (here: the X
// server's time now), with the startup sequence announced to the desktop.
// Prints the id.
//
//     startup_launcher NAME

#include "x_tool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>

namespace {

// The server stamps a property change with its time.
std::uint32_t serverTime(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, atom(connection, "_KELVARO_TEST_TIME"),
                        XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool stamped = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        const std::uint32_t time = stamped ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
        std::free(event);
        if (stamped)
            return time;
    }
    return 0;
}

// In pieces of 20 bytes, the first marked as the beginning, ended by a
// zero byte.
void announce(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, const std::string& text)
{
    const std::size_t length = text.size() + 1;
    for (std::size_t at = 0; at < length; at += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = atom(connection, at == 0 ? "_NET_STARTUP_INFO_BEGIN" : "_NET_STARTUP_INFO");
        std::memcpy(message.data.data8, text.c_str() + at, length - at < 20 ? length - at : 20);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&message));
    }
}

} // namespace

int main(int argc, char** argv)
{
    xcb_connection_t* connection = connectTool(argc, "startup_launcher", "NAME");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const std::string id = std::string(argv[1]) + "_TIME" + std::to_string(serverTime(connection, window));
    announce(connection, root, window, "new: ID=" + id + " NAME=Timer SCREEN=0 BIN=kelvaro DESCRIPTION=Starting");
    // A round trip, so that the announcement is in before the id is out.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("%s\n", id.c_str());
    xcb_disconnect(connection);
    return 0;
}
