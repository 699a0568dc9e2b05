// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The program under a Wayland compositor that also offers X (XWayland):
// weston, nested as a window on the private X desktop so that xdotool can
// reach it with a real keyboard and pointer. By default the program comes
// up on X through XWayland; asked for Wayland itself (QT_QPA_PLATFORM), it
// comes up as a Wayland client. Natively it has no title bar: the one Qt 6.4
// draws would offer maximize, and a maximize that the fixed-size window
// cannot follow makes the compositor end the connection.
//
// Weston's own X window manager keeps no window above the others, so here
// staying on top is not checked; tst_e2e_window_managers does that on X.

#include "x_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

namespace {

// A Wayland compositor with XWayland, run as a window of the X desktop:
// weston, or mutter (GNOME's) nested. Its socket, its runtime folder and its
// home are its own; its clients are X clients of XWayland.
class Compositor : public Desktop {
public:
    Compositor(const XSession& session, const QString& name) : session_(session), name_(name) {}
    ~Compositor() { endProcess(process_, 5000); }

    bool start(QString& error)
    {
        static int started = 0;
        socket_ = QStringLiteral("kelvaro-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++started);
        const QString log = runtime_.filePath(QStringLiteral("compositor.log"));
        process_.setProcessEnvironment(environmentFor({}));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(log);
        QStringList arguments;
        QString listening;
        if (name_ == QStringLiteral("weston")) {
            // The pixman renderer: no GPU here. Wide enough for the timer's
            // designed place near the right edge.
            arguments = {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                         QStringLiteral("--xwayland"), QStringLiteral("--socket=") + socket_,
                         QStringLiteral("--width=1600"), QStringLiteral("--height=1000"),
                         QStringLiteral("--no-config"), QStringLiteral("--idle-time=0")};
            listening = QStringLiteral("xserver listening on display (:\\d+)");
        } else {
            arguments = {QStringLiteral("--wayland"), QStringLiteral("--nested"), QStringLiteral("--sm-disable"),
                         QStringLiteral("--wayland-display=") + socket_};
            listening = QStringLiteral("Using public X11 display (:\\d+)");
        }
        process_.start(name_, arguments);
        if (!process_.waitForStarted(10000)) {
            error = name_ + QStringLiteral(" did not start: ") + process_.errorString();
            return false;
        }
        const QRegularExpression ready(listening);
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly)) {
                const QRegularExpressionMatch match = ready.match(QString::fromLocal8Bit(file.readAll()));
                if (match.hasMatch() && QFile::exists(runtime_.filePath(socket_))) {
                    xDisplay_ = match.captured(1);
                    // mutter's XWayland takes only clients that show its cookie.
                    const QStringList cookies = QDir(runtime_.path())
                                                    .entryList({QStringLiteral(".mutter-Xwaylandauth.*")},
                                                               QDir::Files | QDir::Hidden);
                    if (!cookies.isEmpty())
                        xAuthority_ = runtime_.filePath(cookies.first());
                    return true;
                }
            }
            process_.waitForFinished(50);
        }
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        error = name_ + QStringLiteral(" did not come up: ") + QString::fromLocal8Bit(file.readAll().right(2000));
        return false;
    }

    // What a program started in this Wayland session gets, with `home`
    // (or the runtime folder) as its HOME.
    QProcessEnvironment environmentFor(const QString& home) const override
    {
        QProcessEnvironment environment = session_.environmentFor(home.isEmpty() ? runtime_.path() : home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        if (!xDisplay_.isEmpty()) {
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
            environment.insert(QStringLiteral("DISPLAY"), xDisplay_);
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        if (!xAuthority_.isEmpty())
            environment.insert(QStringLiteral("XAUTHORITY"), xAuthority_);
        return environment;
    }

    bool startClient(QProcess& process, const QString& program, const QStringList& arguments) const override
    {
        process.setProcessEnvironment(environmentFor({}));
        process.start(program, arguments);
        return process.waitForStarted(10000);
    }

    // The id of weston's own window on the X desktop, found by its class
    // as it names no process (weston only).
    QString window() const
    {
        return session_
            .run(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                  QStringLiteral("^Weston Compositor$")})
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    }

    bool running() const { return process_.state() == QProcess::Running; }

    // Ends the compositor as a session's end would, or kills it.
    void end(bool kill)
    {
        if (kill)
            process_.kill();
        else
            process_.terminate();
        process_.waitForFinished(10000);
    }

private:
    const XSession& session_;
    QTemporaryDir runtime_; // 0700, as XDG_RUNTIME_DIR must be
    QProcess process_;
    const QString name_;
    QString socket_;
    QString xDisplay_;
    QString xAuthority_;
};

// One request or event of the program's Wayland conversation as
// WAYLAND_DEBUG=1 prints it, e.g. "xdg_toplevel@19.set_min_size(82, 33)";
// the arguments of the last one of that name, or an empty list.
QStringList lastRequest(const QString& conversation, const QString& name)
{
    const QRegularExpression request(QRegularExpression::escape(name) + QStringLiteral("\\(([^)]*)\\)"));
    QStringList arguments;
    for (auto match = request.globalMatch(conversation); match.hasNext();)
        arguments = match.next().captured(1).split(QStringLiteral(", "));
    return arguments;
}

// The program's window captioned "Timer" on the compositor's XWayland, or
// an empty text while it has none.
QString windowOnX(const Compositor& compositor, KelvaroProcess& kelvaro)
{
    return compositor.findXWindow(kelvaro.process().processId(), QStringLiteral("Timer"));
}

// Where the display's green digits begin on the compositor's screen, or a
// null point while none show: natively the program cannot say where its
// window is, so it is found on a picture of the compositor's output.
QPoint digitsOnScreen(const XSession& session, const QString& compositorWindow)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("output.png"));
    session.run(QStringLiteral("import"), {QStringLiteral("-window"), compositorWindow, file});
    return displayDigits(QImage(file)).topLeft();
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void comesUpOnXThroughXWaylandByDefault();
    void staysOnTopThroughXWaylandUnderMutter();
    void comesUpNativelyWithoutATitleBar();
    void theCompositorsOwnMaximizeIsUndone();
    void aDragOnTheDisplayMovesANativeWindow();
    void aNativeRunSavesWhenItsCompositorEnds_data();
    void aNativeRunSavesWhenItsCompositorEnds();

private:
    // Starts the program natively and waits until it shows its time; its
    // Wayland conversation goes to its standard error.
    bool startNatively(KelvaroProcess& kelvaro);

    XSession session_;
    std::unique_ptr<Compositor> weston_;
};

void TestWayland::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
    weston_ = std::make_unique<Compositor>(session_, QStringLiteral("weston"));
    QVERIFY2(weston_->start(error), qPrintable(error));
}

void TestWayland::comesUpOnXThroughXWaylandByDefault()
{
    KelvaroProcess kelvaro(session_);
    QProcessEnvironment environment = weston_->environmentFor(kelvaro.home());
    // Were it a Wayland client, this would show in its standard error.
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    QVERIFY(kelvaro.start({}, environment));
    QTRY_VERIFY_WITH_TIMEOUT(!windowOnX(*weston_, kelvaro).isEmpty(), 15000);
    const QString window = windowOnX(*weston_, kelvaro);
    QCOMPARE(weston_->xWindowProperty(window, QStringLiteral("WM_CLASS")),
             QStringLiteral("WM_CLASS(STRING) = \"org.kelvaro.Kelvaro\", \"Kelvaro\""));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    QCOMPARE(kelvaro.process().state(), QProcess::Running);
    QVERIFY(!kelvaro.standardError().contains(QStringLiteral("wl_display@1")));
}

// GNOME's compositor keeps an X window above the others when it asks to,
// as weston's X window manager does not.
void TestWayland::staysOnTopThroughXWaylandUnderMutter()
{
    Compositor mutter(session_, QStringLiteral("mutter"));
    QString error;
    QVERIFY2(mutter.start(error), qPrintable(error));
    KelvaroProcess kelvaro(session_);
    QVERIFY(kelvaro.start({}, mutter.environmentFor(kelvaro.home())));
    QTRY_VERIFY_WITH_TIMEOUT(!windowOnX(mutter, kelvaro).isEmpty(), 15000);
    const QString window = windowOnX(mutter, kelvaro);
    const auto property = [&](const QStringList& arguments) {
        return mutter.run(QStringLiteral("xprop"), arguments).trimmed();
    };
    QTRY_VERIFY_WITH_TIMEOUT(property({QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
                                 .contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
                             5000);

    // A normal X window over it, activated, stays below it; mutter lists
    // its clients from the bottom up.
    QProcess other;
    QVERIFY(mutter.startClient(other, QStringLiteral("xmessage"),
                               {QStringLiteral("-name"), QStringLiteral("kelvaro-test-other"),
                                QStringLiteral("a normal window")}));
    const auto otherWindow = [&] {
        return mutter
            .run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--classname"), QStringLiteral("^kelvaro-test-other$")})
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!otherWindow().isEmpty(), 10000);
    const quint64 normal = otherWindow().toULongLong();
    mutter.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(normal)});
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400006, 0x60002c" -> 0x60002c
    const auto lastWindowIn = [&](const QString& rootProperty) {
        return property({QStringLiteral("-root"), rootProperty})
            .section(QLatin1Char('#'), -1)
            .section(QLatin1Char(','), -1)
            .trimmed()
            .toULongLong(nullptr, 0);
    };
    QTRY_COMPARE_WITH_TIMEOUT(lastWindowIn(QStringLiteral("_NET_ACTIVE_WINDOW")), normal, 10000);
    QCOMPARE(lastWindowIn(QStringLiteral("_NET_CLIENT_LIST_STACKING")), window.toULongLong());
    other.terminate();
    other.waitForFinished(3000);
}

bool TestWayland::startNatively(KelvaroProcess& kelvaro)
{
    QProcessEnvironment environment = weston_->environmentFor(kelvaro.home());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    if (!kelvaro.start({}, environment))
        return false;
    const QDeadlineTimer deadline(15000);
    while (kelvaro.display() != QStringLiteral(" 0:00:00")) {
        if (deadline.hasExpired() || kelvaro.process().state() != QProcess::Running)
            return false;
        QTest::qWait(50);
    }
    return true;
}

void TestWayland::comesUpNativelyWithoutATitleBar()
{
    KelvaroProcess kelvaro(session_);
    QVERIFY(startNatively(kelvaro));
    // Nothing on XWayland's display: it speaks Wayland itself.
    QVERIFY(weston_
                ->run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                          QString::number(kelvaro.process().processId())})
                .trimmed()
                .isEmpty());

    QString conversation;
    const auto settled = [&] {
        conversation += kelvaro.standardError();
        return !lastRequest(conversation, QStringLiteral(".set_window_geometry")).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    QCOMPARE(lastRequest(conversation, QStringLiteral(".set_title")), QStringList{QStringLiteral("\"Timer\"")});
    QCOMPARE(lastRequest(conversation, QStringLiteral(".set_app_id")),
             QStringList{QStringLiteral("\"org.kelvaro.Kelvaro\"")});
    // Its size, told to the compositor as the least it takes (a maximum
    // would end the connection on the compositor's own maximize); and the
    // window is its client area alone, with no title bar drawn around it
    // (which would add 30 pixels above and 3 around).
    const QStringList minimum = lastRequest(conversation, QStringLiteral(".set_min_size"));
    QCOMPARE(minimum.size(), 2);
    QCOMPARE(lastRequest(conversation, QStringLiteral(".set_window_geometry")),
             (QStringList{QStringLiteral("0"), QStringLiteral("0")} + minimum));
    QVERIFY(!conversation.contains(QStringLiteral(".set_maximized(")));

    // Ended as a session ends it, it keeps its settings like any other run.
    kelvaro.process().terminate();
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(kelvaro.process().exitStatus(), QProcess::NormalExit);
    QVERIFY(QFile::exists(kelvaro.configFolder() + QStringLiteral("/QT.dat")));
    QVERIFY(weston_->running());
}

// The compositor's own maximize is taken for the moment and undone: the
// window stays, at its own size again.
void TestWayland::theCompositorsOwnMaximizeIsUndone()
{
    KelvaroProcess kelvaro(session_);
    QVERIFY(startNatively(kelvaro));
    const QString compositor = weston_->window();
    QVERIFY(!compositor.isEmpty());
    QString conversation;
    QTRY_VERIFY_WITH_TIMEOUT(
        !lastRequest(conversation += kelvaro.standardError(), QStringLiteral(".set_window_geometry")).isEmpty(),
        10000);
    const QStringList designed = lastRequest(conversation, QStringLiteral(".set_window_geometry"));
    // Weston's shortcut maximizes the window that has the keyboard, which a
    // new window gets.
    session_.run(QStringLiteral("xdotool"),
                 {QStringLiteral("key"), QStringLiteral("--window"), compositor, QStringLiteral("super+shift+m")});
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("xdg_toplevel@\\d+\\.configure\\([1-9]"))
                                 .match(conversation += kelvaro.standardError())
                                 .hasMatch(),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT((conversation += kelvaro.standardError()).contains(QStringLiteral(".unset_maximized(")),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        lastRequest(conversation += kelvaro.standardError(), QStringLiteral(".set_window_geometry")), designed, 10000);
    // Space presses the focused button, so the window draws itself anew.
    session_.run(QStringLiteral("xdotool"),
                 {QStringLiteral("key"), QStringLiteral("--window"), compositor, QStringLiteral("space")});
    QVERIFY2(!kelvaro.process().waitForFinished(3000), qPrintable(conversation += kelvaro.standardError()));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:10:00"), 10000);
    QCOMPARE(lastRequest(conversation += kelvaro.standardError(), QStringLiteral(".set_window_geometry")), designed);
}

// With no title bar, the window moves by a drag on its display, which the
// compositor carries out.
void TestWayland::aDragOnTheDisplayMovesANativeWindow()
{
    // weston's X backend now and then keeps its own pointer in the output's
    // corner however the X pointer moves, until the pointer has left its
    // window and come back; a press then goes to weston's panel there, and
    // the program never hears of it. So the pointer comes in from outside
    // the output, as a hand would, until the program has heard it; a weston
    // that never lets it in is started afresh, twice at most, since a row
    // that could not be tried would pass unseen.
    for (int westonStart = 1; westonStart <= 3; ++westonStart) {
        if (westonStart > 1) {
            weston_.reset();
            weston_ = std::make_unique<Compositor>(session_, QStringLiteral("weston"));
            QString error;
            QVERIFY2(weston_->start(error), qPrintable(error));
        }
        KelvaroProcess kelvaro(session_);
        QVERIFY(startNatively(kelvaro));
        const QString compositor = weston_->window();
        QVERIFY(!compositor.isEmpty());
        // Where the window comes to rest: weston zooms a new window in, and
        // a press on a place it passed on the way misses it.
        QPoint before;
        const auto atRest = [&] {
            const QPoint now = digitsOnScreen(session_, compositor);
            return !now.isNull() && std::exchange(before, now) == now;
        };
        QTRY_VERIFY_WITH_TIMEOUT(atRest(), 10000);
        const QPoint grip = before + QPoint(20, 4);
        // Towards the middle of the 1600 x 1000 output, wherever weston put it.
        const QPoint offset(before.x() > 800 ? -300 : 300, before.y() > 500 ? -200 : 200);
        const auto pointer = [&](const QStringList& arguments) {
            session_.run(QStringLiteral("xdotool"), arguments);
            QTest::qWait(100);
        };
        const auto pointerAt = [&](QPoint at) {
            pointer({QStringLiteral("mousemove"), QStringLiteral("--window"), compositor, QString::number(at.x()),
                     QString::number(at.y())});
        };
        QString conversation;
        for (int attempt = 0; attempt < 10 && !conversation.contains(QStringLiteral("wl_pointer@3.enter(")); ++attempt) {
            pointer({QStringLiteral("mousemove"), QStringLiteral("1910"), QStringLiteral("1190")});
            pointerAt(grip);
            QTest::qWait(300);
            conversation += kelvaro.standardError();
        }
        if (!conversation.contains(QStringLiteral("wl_pointer@3.enter("))) {
            qWarning("weston kept its pointer in the output's corner; starting it again");
            continue;
        }
        pointer({QStringLiteral("mousedown"), QStringLiteral("1")});
        // The compositor carries the window only once the program has asked
        // it to, which on a busy machine may come well after the press; a
        // pointer that moves on before that leaves the window where it was.
        QTRY_VERIFY_WITH_TIMEOUT((conversation += kelvaro.standardError()).contains(QStringLiteral(".move(wl_seat")),
                                 10000);
        for (int step = 1; step <= 5; ++step)
            pointerAt(grip + offset * step / 5);
        pointer({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTRY_COMPARE_WITH_TIMEOUT(digitsOnScreen(session_, compositor), before + offset, 10000);
        QVERIFY(kelvaro.process().state() == QProcess::Running);
        return;
    }
    QFAIL("weston kept its pointer in the output's corner in three starts, so no press could reach the window");
}

void TestWayland::aNativeRunSavesWhenItsCompositorEnds_data()
{
    QTest::addColumn<bool>("killed");
    // A rule a user quiets Qt's warnings with: in the environment, or with
    // `inFile` in qtlogging.ini.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("inFile");
    // Whether Qt's word of the broken connection is on standard error.
    QTest::addColumn<bool>("shown");
    QTest::newRow("asked to end") << false << QString() << false << true;
    QTest::newRow("killed") << true << QString() << false << true;
    const std::pair<const char*, bool> rules[] = {
        {"*.warning=false", false}, {"default.warning=false", false}, {"qt.*=false", true}};
    for (const auto& [rule, shown] : rules) {
        QTest::addRow("asked to end, QT_LOGGING_RULES=%s", rule) << false << QString::fromLatin1(rule) << false
                                                                 << shown;
        QTest::addRow("killed, %s in qtlogging.ini", rule) << true << QString::fromLatin1(rule) << true << shown;
    }
}

// A compositor of its own, which the test ends under the program: the count
// changed meanwhile is in the file when the program is gone, whatever rules
// quiet Qt's warnings.
void TestWayland::aNativeRunSavesWhenItsCompositorEnds()
{
    QFETCH(bool, killed);
    QFETCH(QString, rule);
    QFETCH(bool, inFile);
    QFETCH(bool, shown);
    Compositor compositor(session_, QStringLiteral("weston"));
    QString error;
    QVERIFY2(compositor.start(error), qPrintable(error));
    KelvaroProcess kelvaro(session_);
    QProcessEnvironment environment = compositor.environmentFor(kelvaro.home());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    if (!rule.isEmpty())
        QVERIFY(setLoggingRule(environment, kelvaro.configFolder(), rule, inFile));
    QVERIFY(kelvaro.start({}, environment));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);
    QVERIFY(kelvaro.doAccessibleAction(QStringLiteral("Press"), QStringLiteral("+10")));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:10:00"), 5000);

    compositor.end(killed);
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QFile saved(kelvaro.configFolder() + QStringLiteral("/QT.dat"));
    const QString said = kelvaro.standardError();
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(said));
    const QByteArray content = saved.readAll();
    QVERIFY2(content.startsWith("600\r\n"), qPrintable(said + QString::fromLatin1(content)));
    QVERIFY2(said.contains(QStringLiteral("The Wayland connection")) == shown, qPrintable(said));
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_e2e_wayland.moc"
