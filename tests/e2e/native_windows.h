// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a Wayland desktop says of a native client's window (by its process
// id and caption), where XWayland's window manager cannot say it: while a
// native window has the focus it names no active window at all. Each is
// read the way the compositor lets a tool read it:
// - sway: its tree (swaymsg -t get_tree), a view's "focused", "visible"
//   and "urgent";
// - KWin: a script it runs (org.kde.KWin /Scripting), whose print() goes to
//   the compositor's log;
// - GNOME Shell: org.gnome.Shell.Introspect's GetWindows, which answers
//   only the desktop portal's bus name, and is asked under that name on the
//   desktop's private bus.
// GNOME Shell's headless seat has no keyboard until something types on
// one, and a launcher gets no input serial without it: `prepare` gives it
// the virtual keyboard of a remote desktop session
// (org.gnome.Mutter.RemoteDesktop), kept until the reader's end.

#include "wayland_desktop.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class NativeWindows {
public:
    explicit NativeWindows(const WaylandDesktop& desktop);
    ~NativeWindows();
    NativeWindows(const NativeWindows&) = delete;
    NativeWindows& operator=(const NativeWindows&) = delete;

    // Makes ready what the readings need; false with the reason in `error`.
    bool prepare(QString& error);

    struct State {
        // The desktop's active window, the one with the keyboard focus.
        bool active = false;
        // Shown on the workspace the user is on: not minimized, not on
        // another workspace.
        bool shown = false;
        // Marked as asking for the user's attention (sway's "urgent", KWin's
        // demandsAttention); GNOME Shell does not tell.
        bool asksForAttention = false;
    };
    // None while the desktop has no such window.
    std::optional<State> state(qint64 processId, const QString& caption) const;

    // Minimizes the window as its title bar's button would (KWin).
    bool minimize(qint64 processId, const QString& caption) const;

private:
    std::optional<State> swayState(qint64 processId, const QString& caption) const;
    std::optional<State> kwinState(qint64 processId, const QString& caption) const;
    std::optional<State> gnomeShellState(const QString& caption) const;
    // Every window's caption and state; none while GNOME Shell refuses.
    std::optional<QList<std::pair<QString, State>>> gnomeShellWindows() const;
    // Runs a KWin script and returns what it said (its say(text) calls).
    QStringList runKWinScript(const QString& body) const;

    const WaylandDesktop& desktop_;
    const QString connectionName_;
    std::optional<QDBusConnection> bus_;
    QString remoteDesktopSession_;
    mutable int scripts_ = 0;
};
