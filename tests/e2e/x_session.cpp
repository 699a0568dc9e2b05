#include "x_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace {

constexpr int ClientTimeoutMs = 10000;

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

QString kelvaroBinary() { return QStringLiteral(KELVARO_BINARY); }

XSession::~XSession()
{
    stop(windowManager_);
    stop(sessionBus_);
    stop(xvfb_);
}

bool XSession::startSessionBus(QString& error)
{
    sessionBus_.setProcessEnvironment(environmentFor(wmHome_.path()));
    sessionBus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
    const QDeadlineTimer deadline(10000);
    while (!sessionBus_.canReadLine() && sessionBus_.waitForReadyRead(int(deadline.remainingTime())))
        ;
    sessionBusAddress_ = QString::fromLatin1(sessionBus_.readLine()).trimmed();
    if (sessionBusAddress_.isEmpty())
        error = QStringLiteral("dbus-daemon did not start: ")
                + QString::fromLocal8Bit(sessionBus_.readAllStandardError());
    return !sessionBusAddress_.isEmpty();
}

bool XSession::start(QString& error)
{
    // -displayfd makes Xvfb pick a free display number and print it once the
    // server accepts connections, so no test races another for a number.
    // Wide enough for the window's designed place near the right edge.
    xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                         QStringLiteral("-screen"), QStringLiteral("0"),
                                         QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
    const QDeadlineTimer deadline(15000);
    while (!xvfb_.canReadLine() && !deadline.hasExpired()) {
        if (!xvfb_.waitForReadyRead(int(deadline.remainingTime())) && xvfb_.state() != QProcess::Running)
            break;
    }
    const QString number = QString::fromLatin1(xvfb_.readLine()).trimmed();
    if (number.isEmpty()) {
        error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(xvfb_.readAllStandardError());
        return false;
    }
    display_ = QLatin1Char(':') + number;
    if (!startSessionBus(error))
        return false;

    QProcessEnvironment environment = environmentFor(wmHome_.path());
    windowManager_.setProcessEnvironment(environment);
    windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager_.setStandardOutputFile(QProcess::nullDevice());
    windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    while (!deadline.hasExpired()) {
        const QString check = run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                            QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (check.contains(QStringLiteral("window id")))
            return true;
        if (windowManager_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    error = QStringLiteral("openbox did not take over the display");
    return false;
}

QString XSession::run(const QString& program, const QStringList& arguments, int* exitCode) const
{
    QProcess client;
    client.setProcessEnvironment(environmentFor(QDir::tempPath()));
    client.start(program, arguments);
    const bool finished = client.waitForFinished(ClientTimeoutMs);
    if (!finished) {
        client.kill();
        client.waitForFinished();
    }
    if (exitCode)
        *exitCode = finished && client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    return QString::fromLocal8Bit(client.readAllStandardOutput());
}

QProcessEnvironment XSession::environmentFor(const QString& home) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "SESSION_MANAGER", "XAUTHORITY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), display_);
    if (!sessionBusAddress_.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress_);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    return environment;
}

KelvaroProcess::KelvaroProcess(const XSession& session) : session_(session)
{
    QDir(home_.path()).mkpath(QStringLiteral(".config"));
}

KelvaroProcess::~KelvaroProcess() { stop(process_); }

bool KelvaroProcess::start(const QString& workingFolder, const QProcessEnvironment& extra)
{
    QProcessEnvironment environment = session_.environmentFor(home_.path());
    for (const QString& name : extra.keys())
        environment.insert(name, extra.value(name));
    // Qt otherwise exposes its widgets only once a screen reader is running.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(workingFolder.isEmpty() ? home_.path() : workingFolder);
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process_.start(kelvaroBinary(), {});
    return process_.waitForStarted(ClientTimeoutMs);
}

QString KelvaroProcess::startAndFindWindow(const QProcessEnvironment& environment)
{
    if (!start({}, environment))
        return {};
    QString window;
    const QDeadlineTimer deadline(15000);
    while ((window = findWindow()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    return window;
}

QString KelvaroProcess::findWindowNamed(const QString& caption) const
{
    const QString found = session_.run(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(process_.processId()), QStringLiteral("--name"),
         QLatin1Char('^') + caption + QLatin1Char('$')});
    return found.section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString KelvaroProcess::property(const QString& window, const QString& name) const
{
    return session_.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name}).trimmed();
}

QRect KelvaroProcess::clientGeometry(const QString& window) const
{
    const QString info = session_.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto value = [&info](const char* label) {
        const QString key = QString::fromLatin1(label);
        const qsizetype at = info.indexOf(key);
        return at < 0 ? -1 : info.mid(at + key.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
            value("Height:")};
}

void KelvaroProcess::click(const QString& window, QPoint at) const
{
    session_.run(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

QStringList KelvaroProcess::accessibleTree() const
{
    const QString tree = session_.run(QStringLiteral("/usr/bin/python3"),
                                      {QStringLiteral(KELVARO_E2E_DIR "/atspi_probe.py"),
                                       QString::number(process_.processId())});
    return tree.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString KelvaroProcess::display() const
{
    for (const QString& line : accessibleTree())
        if (line.startsWith(QStringLiteral("label\t")))
            return line.section(QLatin1Char('\t'), 1);
    return {};
}

QImage KelvaroProcess::screenshot(const QString& window) const
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("window.png"));
    session_.run(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
    return QImage(file);
}

QPoint KelvaroProcess::framePosition(const QString& window) const
{
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QStringList extents =
        property(window, QStringLiteral("_NET_FRAME_EXTENTS")).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (extents.size() != 4)
        return {-1, -1};
    const QRect client = clientGeometry(window);
    return {client.x() - extents[0].trimmed().toInt(), client.y() - extents[2].trimmed().toInt()};
}
