// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the small X clients beside the end-to-end tests share: the call
// `TOOL ARGUMENT` and its display, and the atoms they name.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The display of a tool called with one argument; called otherwise, or
// with no display to reach, the tool says so and ends (2, 1).
inline xcb_connection_t* connectTool(int argc, const char* tool, const char* argumentName)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s %s\n", tool, argumentName);
        std::exit(2);
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: no X display\n", tool);
        std::exit(1);
    }
    return connection;
}
