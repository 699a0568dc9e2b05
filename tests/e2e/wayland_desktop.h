// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The Wayland desktops people run, each with XWayland, started headless by
// scripts/wayland-desktop: sway, weston, KWin (Plasma's compositor on
// Wayland), mutter and GNOME Shell, on one 1920x1080 output. Each lives in
// mount and network namespaces of its own (within a user namespace of its
// own where the caller is not root), with a private /tmp (so its X
// display is its own :0), runtime folder, session bus and home; its clients
// (the program, xprop, swaymsg ...) join them, as the desktop's user.
// Everything it started ends with it.
//
// A window is read and driven the way each desktop lets one do it, since
// what XWayland tells an X client is not always what the screen shows:
// - sway: swaymsg, whose tree gives every window's place, X or native;
// - weston: its X window manager keeps every frame at 0,0 on the X side,
//   so the place is found on a picture of the output;
// - KWin, mutter, GNOME Shell: they are X window managers as well, and
//   what xprop and xwininfo read is the truth.
// None has a keyboard or pointer; the desktops are driven through their
// own interfaces (swaymsg, or an X client's requests to the window manager).

#include "x_session.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A top-level window: an X client's by its X window id, a native client's
// by its process id, the one thing a native client's window is known by.
struct DesktopWindow {
    quint64 xWindow = 0;
    qint64 processId = 0;

    bool isNull() const { return xWindow == 0 && processId == 0; }
};

class WaylandDesktop : public Desktop {
public:
    // "sway", "weston", "kwin", "mutter" or "gnome-shell".
    explicit WaylandDesktop(const QString& name);
    ~WaylandDesktop() override;
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    // What this system lacks for any of the desktops to run (their
    // namespaces), and how to give it; empty where they can run.
    static QString whatThisSystemLacks();

    // Starts the desktop and waits until XWayland's window manager runs; on
    // failure returns false with the reason in `error`. A start that hung
    // in the compositor's own start-up is tried again, twice at most.
    bool start(QString& error);

    // Ends the compositor as a session's end does, and everything the
    // desktop started, and waits for that.
    void end();
    bool running() const { return script_.state() == QProcess::Running; }
    QString name() const { return name_; }

    bool startClient(QProcess& process, const QString& program, const QStringList& arguments) const override;
    QProcessEnvironment environmentFor(const QString& home) const override;
    QStringList clientCommand(const QString& program, const QStringList& arguments,
                              const QString& workingFolder) const override;
    QString homesFolder() const override { return folder_.path(); }
    void handOver(const QString& path) const override;

    // The window of an X client, by its process and caption or by its
    // instance name (WM_CLASS); a native client's, once the desktop shows
    // one of that process (sway alone tells). A null window while there is
    // none.
    DesktopWindow xWindowOf(qint64 processId, const QString& caption) const;
    DesktopWindow xWindowNamed(const QString& instance) const;
    DesktopWindow nativeWindowOf(qint64 processId) const;

    // The timer's frame on the screen, as a person sees it: the window with
    // the decoration the desktop draws around it and tells the program of
    // (_NET_FRAME_EXTENTS, or weston's frame), without any it keeps to
    // itself (sway's title bar, which no X client learns of). A null
    // rectangle while the desktop shows none. On weston it is found by the
    // timer's display, which must not be covered.
    QRect timerFrame(const DesktopWindow& timer) const;

    // The window's own area, without the desktop's decoration.
    QSize clientSize(const DesktopWindow& window) const;

    // Whether the timer lies above the other window where they overlap. On
    // weston that is whether the timer's display shows on the screen.
    bool timerIsAbove(const DesktopWindow& timer, const DesktopWindow& other) const;

    // Brings a window over that place of the screen and raises it, as a
    // person who drags it there and clicks it would (sway tiles a new X
    // window, below every floating one, and so floats it first).
    void raiseOver(const DesktopWindow& window, QPoint at) const;

    // Whether the desktop has made the window its active one; unknown
    // (none) on weston, whose headless output has no seat to give focus.
    std::optional<bool> isActive(const DesktopWindow& window) const;

    // A maximize or full-screen request as a task bar or a shortcut sends
    // it; true once the desktop has put the window in that state, false
    // when it did not within a few seconds (it may refuse a window of fixed
    // size, and sway has no maximize at all).
    bool requestMaximize(const DesktopWindow& window) const;
    bool requestFullScreen(const DesktopWindow& window) const;

    // Whether the desktop keeps the window maximized or full-screen.
    bool fillsTheScreen(const DesktopWindow& window) const;

    // Closes the window as its close box would; returns what the tool that
    // asked for it printed.
    QString close(const DesktopWindow& window) const;

private:
    bool startOnce(QString& error);

    // What sway's tree says of a window: its own area on the screen, where
    // it lies among the floating windows (-1 when tiled, below them all).
    struct SwayView {
        QRect content;
        int floatingIndex = -1;
        bool focused = false;
        bool fullScreen = false;
    };
    std::optional<SwayView> swayView(const DesktopWindow& window) const;
    QString swayMessage(const QString& command) const;
    QString swayCriteria(const DesktopWindow& window) const;
    bool requestXState(const DesktopWindow& window, const QStringList& atoms) const;
    QImage westonPicture() const;

    const QString name_;
    QTemporaryDir folder_;
    QProcess script_;
    QProcessEnvironment variables_;
    int userId_ = 0;
    // Whether the desktop lives in a user namespace of its own, which its
    // clients join as well.
    bool ownUsers_ = false;
};
