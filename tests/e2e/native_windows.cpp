// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "native_windows.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include <functional>

namespace {

// Finds out for tests whether a window has the focus, can be seen and asks for attention, and
// minimizes windows under KWin. The desktop's name picks the route: sway's window tree through
// swaymsg, a KWin script whose output is read from the compositor's log, or GNOME Shell's window
// list over D-Bus. The last two share the connection in bus_, so prepare has to succeed first;
// without a connection they report no window. The destructor ends the GNOME remote desktop session
// and drops the connection.
constexpr int CallTimeoutMs = 10000;
// Limits the wait for a script's output, apart from the limit on each D-Bus call around it.
constexpr int ScriptTimeoutMs = 10000;
// Shift, which the program takes for no command.
constexpr quint32 HarmlessKeysym = 0xffe1;

// Serves as both service and interface name, so calls on the main object pass it twice.
const QString RemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString RemoteDesktopSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
// One of the names org.gnome.Shell.Introspect answers.
const QString PortalName = QStringLiteral("org.freedesktop.impl.portal.desktop.gnome");

// Searches depth first and returns the first match, testing a child before its descendants. The
// parent passed in is not tested itself.
std::optional<QJsonObject> findNode(const QJsonObject& parent, const std::function<bool(const QJsonObject&)>& matches)
{
    // A list that is missing reads as an empty array, which ends the recursion at the leaves.
    for (const char* list : {"nodes", "floating_nodes"})
        for (const QJsonValue child : parent[QLatin1String(list)].toArray()) {
            if (matches(child.toObject()))
                return child.toObject();
            if (auto found = findNode(child.toObject(), matches))
                return found;
        }
    return std::nullopt;
}

// A text as a JavaScript string.
QString quotedForScript(const QString& text)
{
    // JSON does the escaping of quotes, backslashes and line breaks. The text goes in as a
    // one-element array, ["a"], and cutting one character off each end leaves "a" with its quotes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Blocks until the answer or the time limit. A failure comes back as a message of another type, so
// callers compare with ReplyMessage.
QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, CallTimeoutMs);
}

// The window of that process and caption, as the script's `window`.
QString kwinWindow(qint64 processId, const QString& caption, const QString& then)
{
    // The code in `then` runs once for every window that matches. Caption and code are filled in
    // by one call of arg, so a "%3" within a caption is not taken for a placeholder.
    return QStringLiteral("var windows = workspace.clientList();\n"
                          "for (var i = 0; i < windows.length; ++i) {\n"
                          "    var window = windows[i];\n"
                          "    if (window.pid == %1 && window.caption == %2) { %3 }\n"
                          "}")
        .arg(processId)
        .arg(quotedForScript(caption), then);
}

} // namespace

// Qt keeps its connections by name within the process. The random part gives each object its own,
// so that disconnecting one does not cut off another.
NativeWindows::NativeWindows(const WaylandDesktop& desktop)
    : desktop_(desktop)
    , connectionName_(QStringLiteral("kelvaro-native-windows-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

NativeWindows::~NativeWindows()
{
    if (!bus_)
        return;
    // The path is set only under GNOME Shell once a session was created, so other desktops skip
    // this.
    if (!remoteDesktopSession_.isEmpty())
        call(*bus_, RemoteDesktop, remoteDesktopSession_, RemoteDesktopSession, QStringLiteral("Stop"));
    // The object's own handle goes first, then Qt's entry under the name.
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool NativeWindows::prepare(QString& error)
{
    // swaymsg does its work without the bus, so bus_ stays empty under sway.
    if (desktop_.name() == QLatin1String("sway"))
        return true;
    const QString address = desktop_.environmentFor({}).value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // This is the bus of the desktop under test, taken from its environment, which need not be the
    // one of the test process.
    bus_ = QDBusConnection::connectToBus(address, connectionName_);
    if (!bus_->isConnected()) {
        error = QStringLiteral("the desktop's bus at %1 cannot be reached: %2").arg(address, bus_->lastError().message());
        return false;
    }
    // Under KWin the connection is enough.
    if (desktop_.name() != QLatin1String("gnome-shell"))
        return true;
    // Has to come before the first request for the window list below, which depends on this
    // ownership.
    if (!bus_->registerService(PortalName)) {
        error = QStringLiteral("cannot own %1 on the desktop's bus").arg(PortalName);
        return false;
    }
    const QDBusMessage session = call(*bus_, RemoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                      RemoteDesktop, QStringLiteral("CreateSession"));
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().isEmpty()) {
        error = QStringLiteral("no remote desktop session: ") + session.errorMessage();
        return false;
    }
    // Stored before the session is started, so that the destructor stops it even when a later step
    // fails.
    remoteDesktopSession_ = session.arguments().constFirst().value<QDBusObjectPath>().path();
    // The session's virtual keyboard comes with its first key.
    for (const QDBusMessage& reply :
         {call(*bus_, RemoteDesktop, remoteDesktopSession_, RemoteDesktopSession, QStringLiteral("Start")),
          call(*bus_, RemoteDesktop, remoteDesktopSession_, RemoteDesktopSession,
               QStringLiteral("NotifyKeyboardKeysym"), {HarmlessKeysym, true}),
          call(*bus_, RemoteDesktop, remoteDesktopSession_, RemoteDesktopSession,
               QStringLiteral("NotifyKeyboardKeysym"), {HarmlessKeysym, false})})
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // The list has made all three calls, in order, before the first reply is looked at;
            // the error is that of the earliest one refused. The key is pressed with true and
            // released with false, so it does not stay down.
            error = QStringLiteral("the remote desktop session refused: ") + reply.errorMessage();
            return false;
        }
    // GNOME Shell learns who owns the portal's name a moment later.
    if (!QTest::qWaitFor([this] { return gnomeShellWindows().has_value(); }, CallTimeoutMs)) {
        error = QStringLiteral("org.gnome.Shell.Introspect refused to list the windows");
        return false;
    }
    return true;
}

std::optional<NativeWindows::State> NativeWindows::state(qint64 processId, const QString& caption) const
{
    if (desktop_.name() == QLatin1String("sway"))
        return swayState(processId, caption);
    if (desktop_.name() == QLatin1String("kwin"))
        return kwinState(processId, caption);
    if (desktop_.name() == QLatin1String("gnome-shell"))
        return gnomeShellState(caption);
    // An unknown desktop gives the same answer as a window that was not found.
    return std::nullopt;
}

std::optional<NativeWindows::State> NativeWindows::swayState(qint64 processId, const QString& caption) const
{
    // When swaymsg yields nothing readable, the tree is an empty object and the search finds no
    // window.
    const QJsonObject tree = QJsonDocument::fromJson(desktop_.output(QStringLiteral("swaymsg"),
                                                                     {QStringLiteral("-r"), QStringLiteral("-t"),
                                                                      QStringLiteral("get_tree")}))
                                 .object();
    // Process, shell and caption must all agree: one process can own several windows, and the
    // shell leaves out those that are not xdg_shell.
    const auto node = findNode(tree, [&](const QJsonObject& candidate) {
        return candidate[QLatin1String("pid")].toInteger() == processId
               && candidate[QLatin1String("shell")].toString() == QLatin1String("xdg_shell")
               && candidate[QLatin1String("name")].toString() == caption;
    });
    if (!node)
        return std::nullopt;
    return State{(*node)[QLatin1String("focused")].toBool(), (*node)[QLatin1String("visible")].toBool(),
                 (*node)[QLatin1String("urgent")].toBool()};
}

// Wraps the body in a script, has KWin run it, and collects what it says from the compositor's
// log. The result is empty when the script could not be loaded and also when it said nothing, so
// callers read both as no window.
QStringList NativeWindows::runKWinScript(const QString& body) const
{
    if (!bus_)
        return {};
    const QString name = QStringLiteral("kelvaro-test-%1").arg(++scripts_);
    // The random marker tells this script's lines from everything else in the log, such as output
    // of other scripts or of another test object.
    const QString marker = QStringLiteral("KELVARO-TEST-%1-%2").arg(QUuid::createUuid().toString(QUuid::Id128)).arg(scripts_);
    QFile script(desktop_.homesFolder() + QLatin1Char('/') + name + QStringLiteral(".js"));
    if (!script.open(QIODevice::WriteOnly))
        return {};
    // The "end" after the body shows that the script ran through, even if it had nothing else to
    // say.
    script.write(QStringLiteral("function say(text) { print(%1 + \" \" + text); }\n%2\nsay(\"end\");\n")
                     .arg(quotedForScript(marker), body)
                     .toUtf8());
    // Closing writes the buffered text out, which must happen before KWin reads the file.
    script.close();
    QFile log(desktop_.homesFolder() + QStringLiteral("/compositor.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Set before the script is loaded, so that old output is skipped and none of the new is
    // missed.
    log.seek(log.size());

    const QString kwin = QStringLiteral("org.kde.KWin");
    const QDBusMessage loaded = call(*bus_, kwin, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                     QStringLiteral("loadScript"), {script.fileName(), name});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty())
        return {};
    // The number returned by loadScript names the script's object: 3 becomes the path "/3".
    call(*bus_, kwin, QStringLiteral("/%1").arg(loaded.arguments().constFirst().toInt()),
         QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    QStringList said;
    QByteArray pending;
    const QDeadlineTimer deadline(ScriptTimeoutMs);
    // On a timeout the lines collected so far are still returned.
    while (!said.contains(QStringLiteral("end")) && !deadline.hasExpired()) {
        pending += log.readAll();
        // Only whole lines are taken; a line that is half written stays in pending until the rest
        // arrives.
        while (pending.contains('\n')) {
            const QString line = QString::fromUtf8(pending.left(pending.indexOf('\n')));
            pending.remove(0, pending.indexOf('\n') + 1);
            // The marker may stand anywhere in the line, as the log can put text of its own before
            // it. What follows the marker and one space is what was said.
            const qsizetype at = line.indexOf(marker + QLatin1Char(' '));
            if (at >= 0)
                said.append(line.mid(at + marker.size() + 1));
        }
        if (!said.contains(QStringLiteral("end")))
            QTest::qWait(50);
    }
    // Reached after a timeout as well, so that no script stays loaded in KWin.
    call(*bus_, kwin, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
         QStringLiteral("unloadScript"), {name});
    said.removeAll(QStringLiteral("end"));
    return said;
}

std::optional<NativeWindows::State> NativeWindows::kwinState(qint64 processId, const QString& caption) const
{
    // The script says one line such as "true true false": active, visible, wants attention.
    // Visible means not minimized and on the current desktop or on all of them; being covered by
    // another window does not count.
    const QStringList said = runKWinScript(kwinWindow(
        processId, caption,
        QStringLiteral("say((workspace.activeClient == window) + \" \" + (!window.minimized && (window.onAllDesktops"
                       " || window.desktop == workspace.currentDesktop)) + \" \" + window.demandsAttention);")));
    if (said.isEmpty())
        return std::nullopt;
    // If several windows match, the first one reported decides. A value that is missing reads as
    // an empty string and so as false.
    const QStringList values = said.constFirst().split(QLatin1Char(' '));
    const auto holds = [&values](int at) { return values.value(at) == QLatin1String("true"); };
    return State{holds(0), holds(1), holds(2)};
}

bool NativeWindows::minimize(qint64 processId, const QString& caption) const
{
    // "done" is said only inside the branch for a matching window, so an empty result means that
    // none was found or the script failed. It does not wait for the window to have changed.
    return !runKWinScript(kwinWindow(processId, caption, QStringLiteral("window.minimized = true; say(\"done\");")))
                .isEmpty();
}

// No value means that the list could not be had, an empty list that there are no windows. prepare
// relies on this difference while it waits for access.
std::optional<QList<std::pair<QString, NativeWindows::State>>> NativeWindows::gnomeShellWindows() const
{
    if (!bus_)
        return std::nullopt;
    const QDBusMessage reply = call(*bus_, QStringLiteral("org.gnome.Shell.Introspect"),
                                    QStringLiteral("/org/gnome/Shell/Introspect"),
                                    QStringLiteral("org.gnome.Shell.Introspect"), QStringLiteral("GetWindows"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // a{ta{sv}}: each window's id and properties.
    const QDBusArgument windows = reply.arguments().constFirst().value<QDBusArgument>();
    QList<std::pair<QString, State>> result;
    windows.beginMap();
    while (!windows.atEnd()) {
        quint64 id = 0;
        QVariantMap properties;
        windows.beginMapEntry();
        // The key must be read before the value, and both between the begin and end of the entry,
        // or the reader loses its place.
        windows >> id >> properties;
        windows.endMapEntry();
        // The third flag is always false here, as no property is read for it; under GNOME Shell it
        // says nothing about attention.
        result.append({properties.value(QStringLiteral("title")).toString(),
                       State{properties.value(QStringLiteral("has-focus")).toBool(),
                             !properties.value(QStringLiteral("is-hidden")).toBool(), false}});
    }
    windows.endMap();
    return result;
}

// GNOME Shell tells no window's process: the caption alone names it.
std::optional<NativeWindows::State> NativeWindows::gnomeShellState(const QString& caption) const
{
    const auto windows = gnomeShellWindows();
    if (!windows)
        return std::nullopt;
    // Of several windows with the same caption, the first in the list is taken.
    for (const auto& [title, state] : *windows)
        if (title == caption)
            return state;
    return std::nullopt;
}
