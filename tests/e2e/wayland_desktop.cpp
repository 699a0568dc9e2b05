// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "wayland_desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <sys/stat.h>

namespace {

constexpr int ClientTimeoutMs = 10000;
// The script gives a desktop two minutes to come up and then fails with
// what the compositor wrote; this deadline only catches a script that
// cannot.
constexpr int StartTimeoutMs = 150000;
// The script's exit status when the compositor hung in its own start.
constexpr int HungStartExitCode = 75;
// Its exit status where the system lets it make no namespaces.
constexpr int CannotRunHereExitCode = 77;
constexpr int StartAttempts = 3;
// How long a desktop is given to take up a maximize or full-screen request
// before it counts as refused.
constexpr int RequestTimeoutMs = 3000;

// Weston draws its own frame around an X window: a 27-pixel title bar and
// 6-pixel borders, as its pictures show.
constexpr QMargins WestonFrame(6, 27, 6, 6);

// "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400006, 0x600030" -> the
// ids.
QList<quint64> windowIds(const QString& property)
{
    QList<quint64> ids;
    const qsizetype at = property.indexOf(QLatin1Char('#'));
    if (at < 0)
        return ids;
    for (const QString& id : property.mid(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(id.trimmed().toULongLong(nullptr, 0));
    return ids;
}

QRect jsonRect(const QJsonValue& value)
{
    const QJsonObject rect = value.toObject();
    return {rect[QLatin1String("x")].toInt(), rect[QLatin1String("y")].toInt(), rect[QLatin1String("width")].toInt(),
            rect[QLatin1String("height")].toInt()};
}

// A window in sway's tree, and where it lies among its workspace's
// floating windows, which sway lists from the bottom up: -1 for a tiled
// window, which lies below all of them.
struct SwayNode {
    QJsonObject node;
    int floatingIndex = -1;
};

std::optional<SwayNode> findSwayNode(const QJsonObject& parent, const std::function<bool(const QJsonObject&)>& matches)
{
    for (const char* list : {"nodes", "floating_nodes"}) {
        const QJsonArray children = parent[QLatin1String(list)].toArray();
        for (int index = 0; index < children.size(); ++index) {
            const QJsonObject child = children[index].toObject();
            if (matches(child))
                return SwayNode{child, qstrcmp(list, "floating_nodes") == 0 ? index : -1};
            if (auto found = findSwayNode(child, matches))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

WaylandDesktop::WaylandDesktop(const QString& name)
    : name_(name)
{
}

WaylandDesktop::~WaylandDesktop() { end(); }

QString WaylandDesktop::whatThisSystemLacks()
{
    QProcess check;
    check.start(QStringLiteral(KELVARO_WAYLAND_DESKTOP), {QStringLiteral("--check")});
    if (!check.waitForFinished(ClientTimeoutMs) || check.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("scripts/wayland-desktop --check did not answer within %1 s").arg(ClientTimeoutMs / 1000);
    if (check.exitCode() != CannotRunHereExitCode)
        return {};
    return QString::fromLocal8Bit(check.readAllStandardError()).trimmed();
}

bool WaylandDesktop::start(QString& error)
{
    for (int attempt = 1;; ++attempt) {
        if (startOnce(error))
            return true;
        end();
        if (script_.exitStatus() != QProcess::NormalExit || script_.exitCode() != HungStartExitCode
            || attempt == StartAttempts)
            return false;
        qWarning("%s; starting it again", qPrintable(error));
        variables_.clear();
    }
}

bool WaylandDesktop::startOnce(QString& error)
{
    script_.setProgram(QStringLiteral(KELVARO_WAYLAND_DESKTOP));
    script_.setArguments({name_, folder_.path()});
    script_.setProcessChannelMode(QProcess::SeparateChannels);
    script_.start();
    const QDeadlineTimer deadline(StartTimeoutMs);
    const bool ready = readStartingLines(script_, deadline, [this](const QString& line) {
        if (line == QStringLiteral("READY"))
            return true;
        if (line.contains(QLatin1Char('=')))
            variables_.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        return false;
    });
    if (!ready) {
        QFile log(folder_.filePath(QStringLiteral("compositor.log")));
        const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray("(none)");
        error = deadline.hasExpired()
                    ? name_ + QStringLiteral(" did not come up: no READY from scripts/wayland-desktop within %1 s; ")
                                  .arg(StartTimeoutMs / 1000)
                    : name_ + QStringLiteral(" did not come up: ");
        error += QString::fromLocal8Bit(script_.readAllStandardError()) + QStringLiteral("\nthe compositor wrote: ")
                 + QString::fromLocal8Bit(logged);
        return false;
    }
    userId_ = variables_.value(QStringLiteral("USER_ID")).toInt();
    variables_.remove(QStringLiteral("USER_ID"));
    // A namespace is known by the inode its /proc link leads to.
    const auto userNamespace = [](qint64 process) {
        struct stat status {};
        return ::stat(QFile::encodeName(QStringLiteral("/proc/%1/ns/user").arg(process)).constData(), &status) == 0
                   ? status.st_ino
                   : ino_t(0);
    };
    ownUsers_ = userNamespace(script_.processId()) != userNamespace(QCoreApplication::applicationPid());
    return true;
}

void WaylandDesktop::end()
{
    if (script_.state() == QProcess::NotRunning)
        return;
    // Its standard input closing is its signal to end; killed, it ends the
    // desktop all the same, only without waiting for it.
    script_.closeWriteChannel();
    if (!script_.waitForFinished(30000)) {
        script_.kill();
        script_.waitForFinished(10000);
    }
}

QStringList WaylandDesktop::clientCommand(const QString& program, const QStringList& arguments,
                                          const QString& workingFolder) const
{
    // Entering a mount namespace takes a process to its root folder, so the
    // working folder is set again there.
    QStringList command{QStringLiteral("nsenter"), QStringLiteral("--target"), QString::number(script_.processId())};
    // In the desktop's own user namespace the caller is root already, and
    // may not set its groups there.
    if (ownUsers_)
        command << QStringLiteral("--user") << QStringLiteral("--preserve-credentials");
    command << QStringLiteral("--mount") << QStringLiteral("--net")
            << QStringLiteral("--wd=") + (workingFolder.isEmpty() ? folder_.path() : workingFolder);
    if (userId_ != 0)
        command << QStringLiteral("--setuid") << QString::number(userId_) << QStringLiteral("--setgid")
                << QString::number(userId_);
    return command << QStringLiteral("--") << program << arguments;
}

QProcessEnvironment WaylandDesktop::environmentFor(const QString& home) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of the caller's own session may reach the client.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
          "XDG_RUNTIME_DIR", "SESSION_MANAGER", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK"})
        environment.remove(QString::fromLatin1(name));
    for (const QString& name : variables_.keys())
        if (!variables_.value(name).isEmpty())
            environment.insert(name, variables_.value(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return environment;
}

void WaylandDesktop::handOver(const QString& path) const
{
    if (userId_ != 0)
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(userId_), path});
}

bool WaylandDesktop::startClient(QProcess& process, const QString& program, const QStringList& arguments) const
{
    if (!running())
        return false;
    process.setProcessEnvironment(environmentFor(folder_.path()));
    const QStringList command = clientCommand(program, arguments, folder_.path());
    process.start(command.first(), command.mid(1));
    return process.waitForStarted(ClientTimeoutMs);
}

DesktopWindow WaylandDesktop::xWindowOf(qint64 processId, const QString& caption) const
{
    const quint64 id = findXWindow(processId, caption).toULongLong();
    return id ? DesktopWindow{id, processId} : DesktopWindow{};
}

DesktopWindow WaylandDesktop::xWindowNamed(const QString& instance) const
{
    const quint64 id = run(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                            QLatin1Char('^') + instance + QLatin1Char('$')})
                           .section(QLatin1Char('\n'), 0, 0)
                           .trimmed()
                           .toULongLong();
    return id ? DesktopWindow{id, 0} : DesktopWindow{};
}

DesktopWindow WaylandDesktop::nativeWindowOf(qint64 processId) const
{
    const DesktopWindow window{0, processId};
    return name_ == QStringLiteral("sway") && swayView(window) ? window : DesktopWindow{};
}

std::optional<WaylandDesktop::SwayView> WaylandDesktop::swayView(const DesktopWindow& window) const
{
    const QJsonObject tree
        = QJsonDocument::fromJson(output(QStringLiteral("swaymsg"),
                                         {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")}))
              .object();
    const auto found = findSwayNode(tree, [&window](const QJsonObject& node) {
        if (window.xWindow)
            return quint64(node[QLatin1String("window")].toInteger()) == window.xWindow;
        return node[QLatin1String("pid")].toInteger() == window.processId
               && node[QLatin1String("shell")].toString() == QStringLiteral("xdg_shell");
    });
    if (!found)
        return std::nullopt;
    const QRect box = jsonRect(found->node[QLatin1String("rect")]);
    const QRect content = jsonRect(found->node[QLatin1String("window_rect")]);
    return SwayView{content.translated(box.topLeft()), found->floatingIndex,
                    found->node[QLatin1String("focused")].toBool(),
                    found->node[QLatin1String("fullscreen_mode")].toInt() != 0};
}

QString WaylandDesktop::swayCriteria(const DesktopWindow& window) const
{
    return window.xWindow ? QStringLiteral("[id=%1]").arg(window.xWindow)
                          : QStringLiteral("[pid=%1]").arg(window.processId);
}

QString WaylandDesktop::swayMessage(const QString& command) const { return run(QStringLiteral("swaymsg"), {command}); }

// weston-screenshooter writes into its working folder, a file named after
// the time.
QImage WaylandDesktop::westonPicture() const
{
    QTemporaryDir pictures(folder_.filePath(QStringLiteral("pictures-XXXXXX")));
    handOver(pictures.path());
    QProcess shooter;
    shooter.setProcessEnvironment(environmentFor(folder_.path()));
    const QStringList command = clientCommand(QStringLiteral("weston-screenshooter"), {}, pictures.path());
    shooter.start(command.first(), command.mid(1));
    if (!shooter.waitForFinished(ClientTimeoutMs))
        shooter.kill();
    const QStringList files = QDir(pictures.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    return files.isEmpty() ? QImage() : QImage(pictures.filePath(files.first()));
}

QRect WaylandDesktop::timerFrame(const DesktopWindow& timer) const
{
    if (name_ == QStringLiteral("sway")) {
        const auto node = swayView(timer);
        return node ? node->content : QRect();
    }
    if (!timer.xWindow)
        return {};
    if (name_ == QStringLiteral("weston")) {
        // The display's digits, on the window's own picture and on the
        // screen's, tell where the window's corner is on the screen.
        const QImage own = QImage::fromData(
            output(QStringLiteral("import"),
                   {QStringLiteral("-window"), QString::number(timer.xWindow), QStringLiteral("png:-")}),
            "PNG");
        const QRect onWindow = displayDigits(own);
        const QRect onScreen = displayDigits(westonPicture());
        if (onWindow.isNull() || onScreen.isNull())
            return {};
        return QRect(onScreen.topLeft() - onWindow.topLeft(), own.size()).marginsAdded(WestonFrame);
    }
    return xFrameGeometry(QString::number(timer.xWindow));
}

QSize WaylandDesktop::clientSize(const DesktopWindow& window) const
{
    if (name_ == QStringLiteral("sway")) {
        const auto node = swayView(window);
        return node ? node->content.size() : QSize();
    }
    return xClientGeometry(QString::number(window.xWindow)).size();
}

bool WaylandDesktop::timerIsAbove(const DesktopWindow& timer, const DesktopWindow& other) const
{
    if (name_ == QStringLiteral("sway")) {
        const auto upper = swayView(timer);
        const auto lower = swayView(other);
        return upper && lower && upper->floatingIndex > lower->floatingIndex;
    }
    if (name_ == QStringLiteral("weston"))
        return !displayDigits(westonPicture()).isNull();
    // The desktop's own stacking of its X clients, from the bottom up.
    const QList<quint64> stacking = windowIds(
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    const qsizetype upper = stacking.indexOf(timer.xWindow);
    const qsizetype lower = stacking.indexOf(other.xWindow);
    return upper >= 0 && lower >= 0 && upper > lower;
}

void WaylandDesktop::raiseOver(const DesktopWindow& window, QPoint at) const
{
    if (name_ == QStringLiteral("sway")) {
        swayMessage(swayCriteria(window)
                    + QStringLiteral(" floating enable, move position %1 %2, focus").arg(at.x()).arg(at.y()));
        return;
    }
    const QString id = QString::number(window.xWindow);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), id, QString::number(at.x()), QString::number(at.y())});
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id});
}

std::optional<bool> WaylandDesktop::isActive(const DesktopWindow& window) const
{
    if (name_ == QStringLiteral("sway")) {
        const auto node = swayView(window);
        return node && node->focused;
    }
    if (name_ == QStringLiteral("weston"))
        return std::nullopt;
    const QList<quint64> active
        = windowIds(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}));
    return !active.isEmpty() && active.first() == window.xWindow;
}

bool WaylandDesktop::requestMaximize(const DesktopWindow& window) const
{
    // Natively sway neither has a maximize nor hears of one.
    if (!window.xWindow)
        return false;
    return requestXState(window, {QStringLiteral("maximized_vert"), QStringLiteral("maximized_horz")});
}

bool WaylandDesktop::requestFullScreen(const DesktopWindow& window) const
{
    // sway's own command, as its shortcut runs it; done once swaymsg returns.
    if (name_ == QStringLiteral("sway"))
        return swayMessage(swayCriteria(window) + QStringLiteral(" fullscreen enable"))
            .contains(QStringLiteral("\"success\": true"));
    return requestXState(window, {QStringLiteral("fullscreen")});
}

// The request goes to the X window manager as a pager's would (wmctrl);
// whether it put the window in that state, however briefly, is seen by
// watching the window's state from before the request on.
bool WaylandDesktop::requestXState(const DesktopWindow& window, const QStringList& states) const
{
    QProcess spy;
    if (!startClient(spy, QStringLiteral("xprop"),
                     {QStringLiteral("-spy"), QStringLiteral("-id"), QString::number(window.xWindow),
                      QStringLiteral("_NET_WM_STATE")}))
        return false;
    // Its first line is the state before the request.
    if (!spy.waitForReadyRead(ClientTimeoutMs)) {
        endProcess(spy);
        return false;
    }
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window.xWindow),
                                   QStringLiteral("-b"), QStringLiteral("add,") + states.join(QLatin1Char(','))});
    const QString atom = QStringLiteral("_NET_WM_STATE_") + states.first().toUpper();
    QString seen;
    const QDeadlineTimer deadline(RequestTimeoutMs);
    while (!seen.contains(atom) && !deadline.hasExpired()) {
        spy.waitForReadyRead(int(deadline.remainingTime()));
        seen += QString::fromLocal8Bit(spy.readAllStandardOutput());
    }
    endProcess(spy);
    return seen.contains(atom);
}

bool WaylandDesktop::fillsTheScreen(const DesktopWindow& window) const
{
    if (name_ == QStringLiteral("sway")) {
        const auto node = swayView(window);
        return node && node->fullScreen;
    }
    const QString state = xWindowProperty(QString::number(window.xWindow), QStringLiteral("_NET_WM_STATE"));
    return state.contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN"))
           || state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED"));
}

QString WaylandDesktop::close(const DesktopWindow& window) const
{
    if (name_ == QStringLiteral("sway"))
        return swayMessage(swayCriteria(window) + QStringLiteral(" kill"));
    if (name_ == QStringLiteral("weston"))
        return run(QStringLiteral(KELVARO_CLOSE_REQUEST), {QString::number(window.xWindow)});
    return run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window.xWindow)});
}
