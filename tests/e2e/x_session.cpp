// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "x_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

namespace {

// Applies to one wait at a time: output() may spend it once on the client's start and again on its
// end. It also bounds a probe's answers after its first.
constexpr int ClientTimeoutMs = 10000;
// A fresh probe loads Python and pyatspi before its first answer.
constexpr int FirstAnswerTimeoutMs = 20000;
// The script gives the window manager 30 s to take over the display, once
// Xvfb has come up.
constexpr int StartTimeoutMs = 60000;

} // namespace

void endProcess(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGTERM can be caught or ignored, so the kill follows when the grace runs out. The last wait
    // collects the killed process, so that the QProcess is no longer running when its owner
    // destroys or replaces it.
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void endProcessByItsInput(QProcess& process, int inputGraceMs, int graceMs)
{
    // The child reads end of file once what was already written has gone out. A process that has
    // ended before the wait also makes waitForFinished() answer false; endProcess() then returns
    // at its state check.
    process.closeWriteChannel();
    if (!process.waitForFinished(inputGraceMs))
        endProcess(process, graceMs);
}

bool setLoggingRule(QProcessEnvironment& environment, const QString& configFolder, const QString& rule,
                    bool inFile)
{
    // The rule goes to one place or the other: with `inFile` the environment is left as it was.
    // The folder must then be the one the program gets as XDG_CONFIG_HOME, as configFolder() gives
    // it.
    if (!inFile) {
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rule);
        return true;
    }
    QDir().mkpath(configFolder + QStringLiteral("/QtProject"));
    QFile file(configFolder + QStringLiteral("/QtProject/qtlogging.ini"));
    // Qt reads rules from this file under a [Rules] heading. Opening it with WriteOnly truncates
    // it, so an earlier rule is replaced rather than added to.
    const QByteArray rules = "[Rules]\n" + rule.toLatin1() + '\n';
    return file.open(QIODevice::WriteOnly) && file.write(rules) == rules.size();
}

QString kelvaroBinary() { return QStringLiteral(KELVARO_BINARY); }

bool catchesTerminationSignal(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

int secondsShown(const QString& display)
{
    const QStringList parts = display.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    int seconds = 0;
    for (const QString& part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        if (!number || value < 0)
            return -1;
        // Each part moves the earlier ones up by a factor of 60: " 1:02:03" goes 1, then 62, then
        // 3723.
        seconds = seconds * 60 + value;
    }
    return seconds;
}

QStringList Desktop::clientCommand(const QString& program, const QStringList& arguments,
                                   const QString& /*workingFolder*/) const
{
    // The program comes first and its arguments after it, since callers start first() with mid(1).
    // The folder goes unused here because callers also set it on the QProcess.
    return QStringList{program} + arguments;
}

QString Desktop::homesFolder() const { return QDir::tempPath(); }

QString Desktop::findXWindow(qint64 processId, const QString& caption) const
{
    // With --all a window has to match both the process id and the name; otherwise either would
    // do. The name is a regular expression, anchored so that "Timer" does not find a longer
    // caption, and characters special to one keep that meaning. Of several matches the first line
    // is taken.
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--pid"), QString::number(processId), QStringLiteral("--name"),
                QLatin1Char('^') + caption + QLatin1Char('$')})
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

QString Desktop::xWindowProperty(const QString& window, const QString& name) const
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name}).trimmed();
}

QRect Desktop::xClientGeometry(const QString& window) const
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto value = [&info](const char* label) {
        const QString key = QString::fromLatin1(label);
        const qsizetype at = info.indexOf(key);
        // A label that is not there reads as -1. For a window that has gone, all four do, and the
        // rectangle is then invalid but not null, so isValid() tells and isNull() does not.
        return at < 0 ? -1 : info.mid(at + key.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
            value("Height:")};
}

std::optional<QMargins> Desktop::xFrameExtents(const QString& window) const
{
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QStringList extents = xWindowProperty(window, QStringLiteral("_NET_FRAME_EXTENTS"))
                                    .section(QLatin1Char('='), 1)
                                    .split(QLatin1Char(','));
    // Without the property xprop prints no equals sign, which leaves one empty part here instead
    // of four.
    if (extents.size() != 4)
        return std::nullopt;
    // QMargins takes left, top, right, bottom, hence the swapped middle indexes: "1, 1, 20, 5"
    // becomes left 1, top 20, right 1, bottom 5.
    return QMargins(extents[0].trimmed().toInt(), extents[2].trimmed().toInt(), extents[1].trimmed().toInt(),
                    extents[3].trimmed().toInt());
}

QRect Desktop::xFrameGeometry(const QString& window) const
{
    const std::optional<QMargins> extents = xFrameExtents(window);
    // With those margins a client area of 400x300 at 100,120 gives a frame of 402x325 at 99,100.
    return extents ? xClientGeometry(window).marginsAdded(*extents) : QRect();
}

bool readStartingLines(QProcess& script, const QDeadlineTimer& deadline,
                       const std::function<bool(const QString& line)>& line)
{
    while (!deadline.hasExpired()) {
        // The wait fails both on a timeout and when the script ends, so the state decides: a
        // script still running goes back to the deadline check. Lines already buffered are read
        // first, even from a script that has ended.
        if (!script.canReadLine() && !script.waitForReadyRead(int(deadline.remainingTime()))
            && script.state() != QProcess::Running)
            return false;
        while (script.canReadLine()) {
            if (line(QString::fromLocal8Bit(script.readLine()).trimmed()))
                return true;
        }
    }
    return false;
}

// Its standard input closing is its signal to end the desktop, which asks
// each of its programs to end and gives them two seconds before it kills
// them; on a busy machine that takes longer than two seconds, and the
// desktop killed in the middle of it would leave a window manager that
// ignores SIGTERM (fluxbox) behind.
XSession::~XSession() { endProcessByItsInput(desktop_, 30000); }

bool XSession::start(QString& error, const QString& windowManager, const QString& screen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("X_SESSION_WM"), windowManager);
    if (!screen.isEmpty())
        environment.insert(QStringLiteral("X_SESSION_SCREEN"), screen);
    desktop_.setProcessEnvironment(environment);
    desktop_.setProgram(QStringLiteral(KELVARO_X_SESSION));
    // Standard output carries the lines parsed below; standard error is kept apart for the message
    // a failed start gives.
    desktop_.setProcessChannelMode(QProcess::SeparateChannels);
    desktop_.start();
    const QDeadlineTimer deadline(StartTimeoutMs);
    // The value is everything after the first equals sign, since a bus address has more of them in
    // it. The display and the bus may come in either order.
    const bool started = readStartingLines(desktop_, deadline, [this](const QString& line) {
        if (line.startsWith(QStringLiteral("X_SERVER_PID=")))
            serverProcessId_ = line.section(QLatin1Char('='), 1).toLongLong();
        else if (line.startsWith(QStringLiteral("DISPLAY=")))
            display_ = line.section(QLatin1Char('='), 1);
        else if (line.startsWith(QStringLiteral("DBUS_SESSION_BUS_ADDRESS=")))
            sessionBusAddress_ = line.section(QLatin1Char('='), 1);
        // The server's process id is not waited for: it stays 0 unless its line comes before the
        // last of these two.
        return !display_.isEmpty() && !sessionBusAddress_.isEmpty();
    });
    if (!started) {
        // Time left on the deadline means that the script ended by itself, so its standard error
        // alone gives the reason.
        error = (deadline.hasExpired()
                     ? QStringLiteral("the X session did not start: scripts/x-session printed no display and bus "
                                      "within %1 s; ")
                           .arg(StartTimeoutMs / 1000)
                     : QStringLiteral("the X session did not start: "))
                + QString::fromLocal8Bit(desktop_.readAllStandardError());
        return false;
    }
    return true;
}

QByteArray Desktop::output(const QString& program, const QStringList& arguments, int* exitCode) const
{
    QProcess client;
    // startClient() is virtual, so each desktop lets the tools in its own way while the timeout
    // and exit code are handled here.
    const bool finished = startClient(client, program, arguments) && client.waitForFinished(ClientTimeoutMs);
    if (!finished) {
        client.kill();
        client.waitForFinished();
    }
    // A client that crashed counts as -1 too, which no normal exit code can be. What it printed
    // before that is still returned.
    if (exitCode)
        *exitCode = finished && client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    return client.readAllStandardOutput();
}

bool XSession::startClient(QProcess& process, const QString& program, const QStringList& arguments) const
{
    process.setProcessEnvironment(environmentFor(QDir::tempPath()));
    process.start(program, arguments);
    return process.waitForStarted(ClientTimeoutMs);
}

QProcessEnvironment XSession::environmentFor(const QString& home) const
{
    // Starts from the caller's environment and takes out what would tie a client to the caller's
    // own desktop: a Wayland display, a forced Qt platform, the session manager, the X authority
    // file. start() must have succeeded first, or DISPLAY is empty.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // AT_SPI_BUS_ADDRESS would take the program and the probe to the
    // caller's accessibility bus instead of this desktop's.
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "SESSION_MANAGER", "XAUTHORITY", "AT_SPI_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), display_);
    if (!sessionBusAddress_.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress_);
    environment.insert(QStringLiteral("HOME"), home);
    // Set as well as HOME, because an inherited XDG_CONFIG_HOME would win over the one derived
    // from HOME.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return environment;
}

// Named as QTemporaryDir names its folders by default.
KelvaroProcess::KelvaroProcess(const Desktop& session)
    : session_(session),
      home_(session.homesFolder() + QLatin1Char('/') + QCoreApplication::applicationName()
            + QStringLiteral("-XXXXXX"))
{
    // Made before handOver(), so that the home already holds it when the desktop makes the folder
    // its client's own. The desktop is kept by reference and has to outlive this object.
    QDir(home_.path()).mkpath(QStringLiteral(".config"));
    session_.handOver(home_.path());
}

KelvaroProcess::~KelvaroProcess()
{
    // The probe goes first, since it reads the program. Both have been ended before the member
    // home_ removes the folder they run in.
    endProbe();
    endProcess(process_);
}

bool KelvaroProcess::start(const QString& workingFolder, const QProcessEnvironment& extra)
{
    QProcessEnvironment environment = session_.environmentFor(home_.path());
    // The caller's values go over the session's, and the accessibility switch over both, as the
    // probe's readings depend on it.
    for (const QString& name : extra.keys())
        environment.insert(name, extra.value(name));
    // Qt otherwise exposes its widgets only once a screen reader is running.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    const QString folder = workingFolder.isEmpty() ? home_.path() : workingFolder;
    process_.setWorkingDirectory(folder);
    // Standard output passes through to the test's own; standard error stays in the QProcess for
    // standardError() to read.
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    const QStringList command = session_.clientCommand(kelvaroBinary(), {}, folder);
    process_.start(command.first(), command.mid(1));
    return process_.waitForStarted(ClientTimeoutMs);
}

QString KelvaroProcess::startAndFindWindow(const QProcessEnvironment& environment, const QString& workingFolder)
{
    if (!start(workingFolder, environment))
        return {};
    QString window;
    const QDeadlineTimer deadline(15000);
    // The window is looked for before the deadline is checked, so there is at least one look. An
    // empty id means either a failed start or no window in time.
    while ((window = findWindow()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    return window;
}

bool KelvaroProcess::staysOnTop(const QString& window) const
{
    // The window manager sets the state some time after the program asks, hence the polling. An
    // answer of false takes the full five seconds.
    const QDeadlineTimer deadline(5000);
    do {
        if (property(window, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_ABOVE")))
            return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

void KelvaroProcess::click(const QString& window, QPoint at) const
{
    // The point is relative to the window, but the click goes to whatever lies under the pointer
    // there, so a window covering it would get the click.
    session_.run(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool KelvaroProcess::startProbe() const
{
    endProbe();
    probe_ = std::make_unique<QProcess>();
    probe_->setProcessEnvironment(session_.environmentFor(home_.path()));
    // Standard output is left to the answers ask() reads, and the probe's error messages go to the
    // test's own standard error.
    probe_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList command = session_.clientCommand(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(KELVARO_E2E_DIR "/atspi_probe.py"), QStringLiteral("--serve"),
         QString::number(process_.processId())},
        home_.path());
    probe_->setWorkingDirectory(home_.path());
    probe_->start(command.first(), command.mid(1));
    // The new probe has its slow first answer ahead of it, so ask() must grant it the longer
    // timeout again.
    probeAnswered_ = false;
    return probe_->waitForStarted(ClientTimeoutMs);
}

void KelvaroProcess::endProbe() const
{
    if (!probe_)
        return;
    // It ends when its requests end; one stuck in a call is ended for it.
    endProcessByItsInput(*probe_, 1000, 1000);
    probe_.reset();
}

KelvaroProcess::ProbeAnswer KelvaroProcess::ask(const QString& request) const
{
    if (process_.state() != QProcess::Running)
        return {};
    // A probe that died is started again once; one that hangs (on a program
    // that does not answer) is ended, and the next reading starts another.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((!probe_ || probe_->state() != QProcess::Running) && !startProbe())
            continue;
        // A newline ends the request and tabs part its fields, so an object's name must contain
        // neither.
        probe_->write(request.toUtf8() + '\n');
        ProbeAnswer answer;
        QDeadlineTimer deadline(probeAnswered_ ? ClientTimeoutMs : FirstAnswerTimeoutMs);
        for (;;) {
            while (probe_->canReadLine()) {
                // Takes off just the newline; trimming would also lose spaces that belong to an
                // object's name.
                const QString line = QString::fromUtf8(probe_->readLine()).chopped(1);
                if (!line.startsWith(QStringLiteral("=END "))) {
                    answer.lines.append(line);
                    continue;
                }
                probeAnswered_ = true;
                const QString status = line.mid(5);
                answer.status = status == QStringLiteral("ok")       ? ProbeStatus::Ok
                                : status == QStringLiteral("absent") ? ProbeStatus::Absent
                                : status == QStringLiteral("none")   ? ProbeStatus::NoSuchObject
                                                                     : ProbeStatus::Failed;
                return answer;
            }
            // Checked after the buffered lines have been read, so an answer that a probe completed
            // just before it ended still counts.
            if (probe_->state() != QProcess::Running || deadline.hasExpired())
                break;
            probe_->waitForReadyRead(int(deadline.remainingTime()));
        }
        // Read before endProbe(), which resets the pointer. A probe that hung is not tried again,
        // so a program that does not answer costs one timeout, not two.
        const bool died = probe_->state() != QProcess::Running;
        endProbe();
        if (!died)
            break;
    }
    return {};
}

QStringList KelvaroProcess::accessibleTree() const
{
    const ProbeAnswer answer = ask(QStringLiteral("tree"));
    // A program not yet on the bus and a failed reading both come out as an empty list, so callers
    // can simply poll.
    return answer.status == ProbeStatus::Ok ? answer.lines : QStringList();
}

bool KelvaroProcess::doAccessibleAction(const QString& action, const QString& name) const
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the action's text is
    // not itself replaced.
    return ask(QStringLiteral("act\t%1\t%2").arg(action, name)).status == ProbeStatus::Ok;
}

QStringList KelvaroProcess::accessibleStates(const QString& name) const
{
    const ProbeAnswer answer = ask(QStringLiteral("states\t%1").arg(name));
    // Also covers an answer of ok without lines, on which first() must not be called.
    if (answer.status != ProbeStatus::Ok || answer.lines.isEmpty())
        return {};
    return answer.lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void KelvaroProcess::pressKeys(const QString& window, const QString& keys) const
{
    // The keys below are sent without a window and go to the one with the focus, so the click has
    // to come first.
    click(window, QPoint(40, 5));
    session_.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

QString KelvaroProcess::display() const
{
    for (const QString& line : accessibleTree())
        if (line.startsWith(QStringLiteral("status bar\t")))
            return line.section(QLatin1Char('\t'), 1);
    return {};
}

// Through its standard output: a file would have to be one that the
// desktop's clients and the test both see.
QImage KelvaroProcess::screenshot(const QString& window) const
{
    // Uses output() and not run(), whose conversion to text would spoil the picture's bytes. Data
    // that is no PNG gives a null image.
    return QImage::fromData(
        session_.output(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")}),
        "PNG");
}

QPoint KelvaroProcess::framePosition(const QString& window) const
{
    const QRect frame = frameGeometry(window);
    return frame.isNull() ? QPoint(-1, -1) : frame.topLeft();
}

// A pixel of (0, 200, 0) counts; white fails on its red and blue, and a dim (0, 90, 0) on its
// green.
bool isDisplayDigit(QRgb pixel) { return qGreen(pixel) > 100 && qRed(pixel) < 60 && qBlue(pixel) < 60; }

QRect displayDigits(const QImage& picture)
{
    // The cast below needs 32 bits a pixel, which a PNG of another depth would not have.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // Uniting with a null rectangle gives the other one, so the first digit pixel starts the area.
    // Pixels at 10,5 and 30,20 make it 21x16 at 10,5.
    QRect digits;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (isDisplayDigit(line[x]))
                digits |= QRect(x, y, 1, 1);
    }
    return digits;
}
