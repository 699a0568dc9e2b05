// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A private X desktop for end-to-end tests, made by scripts/x-session: Xvfb
// on a display number it picks itself, a session bus and a window manager
// (openbox unless the test asks for another), all ended
// with the session. The program runs there with a temporary HOME and
// XDG_CONFIG_HOME and is driven and read with xdotool, wmctrl and xprop, as
// a person's desktop would drive it.

#include <QDeadlineTimer>
#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// What a test needs of a desktop the program runs on: this private X
// desktop, or a Wayland desktop (wayland_desktop.h) whose clients join
// namespaces of its own.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Runs a client (xprop, xdotool, wmctrl ...) on this desktop and returns
    // what it printed, as text or as it came (a picture); exitCode gets its
    // status, -1 when it did not start or hung.
    QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) const
    {
        return QString::fromLocal8Bit(output(program, arguments, exitCode));
    }
    QByteArray output(const QString& program, const QStringList& arguments, int* exitCode = nullptr) const;

    // A client of the desktop, started with the environment a client of it
    // gets; false when it did not start. It ends with the QProcess.
    virtual bool startClient(QProcess& process, const QString& program, const QStringList& arguments) const = 0;

    // The environment a freshly logged-in user would give the program here.
    virtual QProcessEnvironment environmentFor(const QString& home) const = 0;

    // The command that starts a program as a client of this desktop, in
    // that working folder (as QProcess would set it): the program itself
    // unless the desktop has to let it in.
    virtual QStringList clientCommand(const QString& program, const QStringList& arguments,
                                      const QString& workingFolder) const;

    // Where a client's home is made, and what makes a folder made there its
    // own (the desktop's user may not be the test's).
    virtual QString homesFolder() const;
    virtual void handOver(const QString& /*path*/) const {}

    // What the X server says of a window (by its id): the visible one a
    // process made with that caption, or an empty text; a property as
    // xprop prints it; the client area on the screen; how far the window
    // manager's frame reaches beyond it on each side, and the whole frame,
    // none or a null rectangle before it is framed.
    QString findXWindow(qint64 processId, const QString& caption) const;
    QString xWindowProperty(const QString& window, const QString& name) const;
    QRect xClientGeometry(const QString& window) const;
    std::optional<QMargins> xFrameExtents(const QString& window) const;
    QRect xFrameGeometry(const QString& window) const;
};

// Reads what a desktop's script prints as it starts, a line at a time,
// until `line` answers that all is there, the script ends, or the deadline
// passes; whether all came.
bool readStartingLines(QProcess& script, const QDeadlineTimer& deadline,
                       const std::function<bool(const QString& line)>& line);

class XSession : public Desktop {
public:
    XSession() = default;
    ~XSession() override;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts the desktop and waits until the window manager (openbox,
    // xfwm4, metacity, mutter, fluxbox, icewm or kwin) manages the screen. On
    // failure returns false with the reason in `error`.
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH; empty for the script's default.
    bool start(QString& error, const QString& windowManager = QStringLiteral("openbox"),
               const QString& screen = {});

    QString display() const { return display_; }

    // The X server's process id, for tests that make the display go away.
    qint64 serverProcessId() const { return serverProcessId_; }

    bool startClient(QProcess& process, const QString& program, const QStringList& arguments) const override;
    QProcessEnvironment environmentFor(const QString& home) const override;

private:
    QProcess desktop_;
    QString sessionBusAddress_;
    QString display_;
    qint64 serverProcessId_ = 0;
};

// Whether a pixel is of the display's green digits, drawn on its dark
// face.
bool isDisplayDigit(QRgb pixel);

// Where the display's digits are on a picture, a null rectangle where none
// show.
QRect displayDigits(const QImage& picture);

// The program under test, started on a desktop from a working folder of
// its own, with a HOME of its own.
class KelvaroProcess {
public:
    explicit KelvaroProcess(const Desktop& session);
    ~KelvaroProcess();

    // Starts the program; `environment` adds to or overrides what the
    // session gives it. Standard error is kept for standardError().
    bool start(const QString& workingFolder = {}, const QProcessEnvironment& environment = {});
    QString standardError() { return QString::fromLocal8Bit(process_.readAllStandardError()); }
    QString configFolder() const { return home_.filePath(QStringLiteral(".config")); }
    QProcess& process() { return process_; }
    QString home() const { return home_.path(); }

    // The id of the program's visible window captioned "Timer", or an empty
    // text while it has none.
    QString findWindow() const { return findWindowNamed(QStringLiteral("Timer")); }

    // Starts the program and waits for its window; its id, or an empty text
    // when it did not come up within 15 s.
    QString startAndFindWindow(const QProcessEnvironment& environment = {}, const QString& workingFolder = {});

    // Whether the window manager keeps the window above others, waiting up
    // to 5 s for it to say so.
    bool staysOnTop(const QString& window) const;

    // The window's value of an X property as xprop prints it.
    QString property(const QString& window, const QString& name) const
    {
        return session_.xWindowProperty(window, name);
    }

    // The window's client area on the screen, as xwininfo reports it.
    QRect clientGeometry(const QString& window) const { return session_.xClientGeometry(window); }

    // The window manager's frame around the window: how far it reaches
    // beyond the client area on each side, the whole frame on the screen,
    // and its corner; none, a null rectangle or -1,-1 before it is framed.
    std::optional<QMargins> frameExtents(const QString& window) const { return session_.xFrameExtents(window); }
    QRect frameGeometry(const QString& window) const { return session_.xFrameGeometry(window); }
    QPoint framePosition(const QString& window) const;

    // The id of the program's window with that caption, or an empty text.
    QString findWindowNamed(const QString& caption) const
    {
        return session_.findXWindow(process_.processId(), caption);
    }

    // Clicks at a point of the window's client area.
    void click(const QString& window, QPoint at) const;

    // The window as a screen reader reads it, one "role<TAB>name" line per
    // accessible object; empty while the program is not on the bus yet.
    QStringList accessibleTree() const;

    // Does a screen reader's action ("Press", "Toggle" ...) on the first
    // accessible object of that name; false when there is none.
    bool doAccessibleAction(const QString& action, const QString& name) const;

    // The states a screen reader reads of the first accessible object of that
    // name ("enabled", "focusable", "showing" ...); empty when there is none.
    QStringList accessibleStates(const QString& name) const;

    // Presses keys (xdotool's names: "alt+s", "KP_Enter") in the window,
    // after a click on its display has given it the keyboard focus.
    void pressKeys(const QString& window, const QString& keys) const;

    // What the time display shows, read the way a screen reader reads it:
    // the name of the window's status bar.
    QString display() const;

    // A screenshot of the window's client area.
    QImage screenshot(const QString& window) const;

private:
    // One reading through the probe that serves this program: its status
    // and the lines it answered (see atspi_probe.py).
    enum class ProbeStatus { Ok, Absent, NoSuchObject, Failed };
    struct ProbeAnswer {
        ProbeStatus status = ProbeStatus::Failed;
        QStringList lines;
    };
    ProbeAnswer ask(const QString& request) const;
    bool startProbe() const;
    void endProbe() const;

    const Desktop& session_;
    QTemporaryDir home_;
    QProcess process_;
    // Started on the first reading and kept until the program's end, since
    // a probe takes about a second to start and a reading a few milliseconds.
    mutable std::unique_ptr<QProcess> probe_;
    mutable bool probeAnswered_ = false;
};

// The seconds a display such as " 1:02:03" shows, or -1 for anything else
// (nothing read yet, a message in its place).
int secondsShown(const QString& display);

// Ends a helper process: asks it to end, and kills it after `graceMs`.
void endProcess(QProcess& process, int graceMs = 3000);
// Ends a helper whose standard input closing is its signal to end: closes
// it, and after `inputGraceMs` ends it as endProcess() does.
void endProcessByItsInput(QProcess& process, int inputGraceMs, int graceMs = 3000);

// A user's rule that quiets Qt's messages, for a program of that
// configuration folder: in its environment (QT_LOGGING_RULES), or with
// `inFile` in its qtlogging.ini; false when the file could not be written.
bool setLoggingRule(QProcessEnvironment& environment, const QString& configFolder, const QString& rule,
                    bool inFile);

// Where the built program lives.
QString kelvaroBinary();

// Whether the process has a handler of its own for SIGTERM (its SigCgt
// mask): the program takes the signals over first thing in main().
bool catchesTerminationSignal(qint64 processId);
