// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Brings a window of this program forward on X as a start from a launcher
// asks the window manager to: onto the workspace the user is on, as the
// active window, with the time of the user's click that the launcher's
// startup notification id carries ("..._TIME<n>"), so that focus-stealing
// prevention sees a request the user made; then ends that startup sequence,
// so the launcher's busy cursor stops. Without an id it asks with the X
// server's present time, the most a program can claim for itself.
//
// It talks to the X server on a connection of its own, so that it can wait
// for the server's time without taking events from Qt's connection.

#include <QByteArray>

#include <cstdint>

struct xcb_connection_t;

namespace kelvaro::platform {

class WindowActivation {
public:
    WindowActivation() = default;
    ~WindowActivation();
    WindowActivation(const WindowActivation&) = delete;
    WindowActivation& operator=(const WindowActivation&) = delete;

    // Asks for the X window `window` to be shown and focused, and answers
    // once the server has had the requests; false when the program is not
    // on X or the server cannot be reached.
    bool present(std::uint32_t window, const QByteArray& startupId);

    // The time a startup notification id carries after "_TIME", or 0 when
    // it carries none.
    static std::uint32_t timeOf(const QByteArray& startupId);

private:
    enum Atom {
        ActiveWindow,
        CurrentDesktop,
        WindowDesktop,
        UserTime,
        UserTimeWindow,
        StartupId,
        StartupInfoBegin,
        StartupInfo,
        ServerTimeProbe,
        Utf8String,
        AtomCount,
    };

    bool connect();
    std::uint32_t serverTime();
    std::uint32_t cardinal(std::uint32_t window, Atom property, std::uint32_t otherwise);
    void sendToRoot(std::uint32_t window, Atom type, const std::uint32_t (&data)[5], std::uint32_t mask);
    void endStartup(const QByteArray& startupId);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    // An unmapped window of this connection: the source of startup
    // messages, and where the server's time is read off a property change.
    std::uint32_t messenger_ = 0;
    std::uint32_t atoms_[AtomCount] = {};
};

} // namespace kelvaro::platform
