// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Asks an X window to close, as a window manager's close box does: the
// WM_DELETE_WINDOW message of the ICCCM, sent to the window itself.
//
//     close_request WINDOW_ID
//
// For a window manager that offers no close request of its own to other
// clients (_NET_CLOSE_WINDOW, which wmctrl -c sends): weston's, whose close
// box wants a pointer that its headless output does not have.

#include "x_tool.h"

int main(int argc, char** argv)
{
    xcb_connection_t* connection = connectTool(argc, "close_request", "WINDOW_ID");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // A round trip, so that the message has reached the server when this
    // ends; a window that is gone shows as an error.
    xcb_generic_error_t* error = nullptr;
    std::free(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, message.window), &error));
    const int status = error ? 1 : 0;
    std::free(error);
    xcb_disconnect(connection);
    return status;
}
