// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window on the Wayland desktops people run, each with XWayland and
// started headless as wayland_desktop.h tells: where it comes up, whether
// it stays above a raised window, whether unfolding, folding and the
// desktop's maximize and full-screen keep its place and size, and what a
// close and the compositor's end save. Each row is one desktop as Debian 12
// ships it, through XWayland (the program's default there) or natively
// (QT_QPA_PLATFORM=wayland).
//
// Natively the program can neither learn nor choose its place, so it keeps
// the place it loaded for the next run on X; there the desktop's own place
// of the window is read (sway's tree) and the checks are those that mean
// something: its size, that unfolding, folding and full screen leave it
// where the desktop put it, and that the saved place is the loaded one.
//
// No desktop here has a keyboard or pointer, and Xwayland under headless
// weston ends at the first input event made up for it; so the buttons are
// pressed the way a screen reader presses them, which clicks them.

#include "wayland_desktop.h"
#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// A count down of 12:34 at 300,200, the frame's corner.
const QByteArray PlacedSettings("754\r\n300\r\n200\r\n1\r\n");
constexpr QPoint PlacedCorner(300, 200);
// The strip whole near the output's bottom right corner, where the panel
// unfolding from it would not be.
const QByteArray CornerSettings("754\r\n1820\r\n1000\r\n1\r\n");
constexpr QPoint CornerPlace(1820, 1000);

constexpr QSize PanelSize(133, 111);

struct DesktopRow {
    const char* name;
    const char* desktop;
    bool native;
    // Whether the desktop keeps the timer, which asks to stay on top, above
    // a normal window that is raised over it.
    bool keepsAbove;
    // The strip's own area as the desktop should give it.
    QSize strip;
    // The desktop puts every window where it likes, whatever the window
    // asks; the place the user saved stays the saved place.
    bool placesWindowsItself = false;
    // The desktop moves the window with a full-screen request it takes up.
    bool movesOnFullScreen = false;
    // Its X window manager puts a window on the screen where it asked to
    // be mapped, and then neither tells its place nor hears a request to
    // move it: the place saved is the place loaded.
    bool hearsNoMove = false;
};

constexpr QSize Strip(81, 33);
const DesktopRow Desktops[] = {
    // sway keeps no window above another: the floating window focused last
    // is on top. It has no maximize.
    // Through XWayland sway centres every floating window, at start and at
    // each change of its size, and keeps it at least 50 px tall (its least
    // floating size): the strip there is 81x50, plain below the strip.
    {"sway through XWayland", "sway", false, false, QSize(81, 50), true},
    {"sway natively", "sway", true, false, Strip},
    // weston's X window manager keeps none above either: the window mapped
    // or raised last covers the timer.
    // weston's X window manager moves a window that leaves full screen
    // 32 px up and left (its frame's shadow); the place saved stays right.
    {"weston through XWayland", "weston", false, false, Strip, false, true, true},
    // KWin keeps a decorated client at least as tall as its title bar.
    {"KWin (Plasma) through XWayland", "kwin", false, true, QSize(81, 37)},
    {"mutter through XWayland", "mutter", false, true, Strip},
    {"GNOME Shell through XWayland", "gnome-shell", false, true, Strip},
};

// Reads until the reading is `expected` or `ms` have passed, and returns the
// last reading, for a QCOMPARE that shows it. (QTRY_* counts its tries as
// if each took no time, and so a reading that takes a while, as a picture
// of the screen does, would stretch its timeout many times over.)
template <typename Read, typename Value> auto readUntil(Read read, const Value& expected, int ms = 15000)
{
    auto reading = read();
    const QDeadlineTimer deadline(ms);
    while (reading != expected && !deadline.hasExpired()) {
        QTest::qWait(50);
        reading = read();
    }
    return reading;
}

} // namespace

class TestWaylandDesktops : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void comesUpAtTheStripsSize_data() { everyDesktop(); }
    void comesUpAtTheStripsSize();
    void comesUpWhereItWasSaved_data() { desktopsThroughXWayland(); }
    void comesUpWhereItWasSaved();
    void staysAboveARaisedWindowWhereTheDesktopKeepsOne_data() { everyDesktop(); }
    void staysAboveARaisedWindowWhereTheDesktopKeepsOne();
    void unfoldAndFoldKeepThePlace_data() { everyDesktop(); }
    void unfoldAndFoldKeepThePlace();
    void maximizeAndFullScreenChangeNeitherSizeNorTheSavedPlace_data();
    void maximizeAndFullScreenChangeNeitherSizeNorTheSavedPlace();
    void aCloseSavesTheStripsPlace_data() { everyDesktop(); }
    void aCloseSavesTheStripsPlace();
    void theCompositorsEndSaves_data() { everyDesktop(); }
    void theCompositorsEndSaves();
    void sixRunsWithNoMoveKeepTheSavedPlace_data() { desktopsThroughXWayland(); }
    void sixRunsWithNoMoveKeepTheSavedPlace();
    void atAnEdgeTheStripAndThePanelLieWhole_data();
    void atAnEdgeTheStripAndThePanelLieWhole();

private:
    static void addColumns();
    static QTestData& addRow(const DesktopRow& row, const char* request = nullptr);
    static void everyDesktop();
    static void desktopsThroughXWayland();

    // Starts the row's desktop and the program on it with these settings,
    // and waits until its window shows their count and its frame is at rest.
    void start(const QByteArray& settings);
    // Starts the program once more on the same desktop, with the settings
    // it saved.
    void startAgain();
    void startProgram(const QByteArray& settings);

    // The timer's frame once the desktop has it at rest (it may move a new
    // window into place, or zoom it in, after it shows): the last of three
    // readings in a row that agree, or the last one within 5 s.
    QRect settledFrame() const;

    // The timer's window as the desktop has it now: weston's X window
    // manager takes a place only from a window it has not framed, and so
    // the window the program moves there is a new one.
    DesktopWindow timer() const;

    // Closes the window as its close box does and returns the place the
    // program saved, -1,-1 when it saved none.
    QPoint closeAndReadThePlace();
    QByteArray savedSettings() const;

    std::unique_ptr<WaylandDesktop> desktop_;
    std::unique_ptr<KelvaroProcess> kelvaro_;
    mutable DesktopWindow timer_;
    // The frame as it came up.
    QRect strip_;
};

void TestWaylandDesktops::addColumns()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("native");
    QTest::addColumn<bool>("keepsAbove");
    QTest::addColumn<QSize>("strip");
    QTest::addColumn<bool>("placesWindowsItself");
    QTest::addColumn<bool>("movesOnFullScreen");
    QTest::addColumn<bool>("hearsNoMove");
}

QTestData& TestWaylandDesktops::addRow(const DesktopRow& row, const char* request)
{
    QTestData& data = request ? QTest::addRow("%s, %s", row.name, request) : QTest::newRow(row.name);
    return data << QString::fromLatin1(row.desktop) << row.native << row.keepsAbove << row.strip
                << row.placesWindowsItself << row.movesOnFullScreen << row.hearsNoMove;
}

void TestWaylandDesktops::everyDesktop()
{
    addColumns();
    for (const DesktopRow& row : Desktops)
        addRow(row);
}

void TestWaylandDesktops::desktopsThroughXWayland()
{
    addColumns();
    for (const DesktopRow& row : Desktops)
        if (!row.native)
            addRow(row);
}

void TestWaylandDesktops::initTestCase()
{
    const QString lacking = WaylandDesktop::whatThisSystemLacks();
    if (!lacking.isEmpty())
        QSKIP(qPrintable(lacking));
}

void TestWaylandDesktops::cleanup()
{
    kelvaro_.reset();
    desktop_.reset();
    timer_ = {};
    strip_ = {};
}

void TestWaylandDesktops::start(const QByteArray& settings)
{
    QFETCH(QString, desktop);
    desktop_ = std::make_unique<WaylandDesktop>(desktop);
    QString error;
    QVERIFY2(desktop_->start(error), qPrintable(error));
    startProgram(settings);
}

void TestWaylandDesktops::startAgain() { startProgram(savedSettings()); }

void TestWaylandDesktops::startProgram(const QByteArray& settings)
{
    QFETCH(bool, native);
    kelvaro_ = std::make_unique<KelvaroProcess>(*desktop_);
    QFile file(kelvaro_->configFolder() + QStringLiteral("/QT.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settings);
    file.close();
    QProcessEnvironment environment;
    if (native)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    QVERIFY(kelvaro_->start({}, environment));
    const qint64 program = kelvaro_->process().processId();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     timer_ = native ? desktop_->nativeWindowOf(program)
                                     : desktop_->xWindowOf(program, QStringLiteral("Timer"));
                     return !timer_.isNull();
                 },
                 20000),
             "no window came up");
    const int seconds = settings.left(settings.indexOf('\r')).toInt();
    QCOMPARE(readUntil([this] { return secondsShown(kelvaro_->display()); }, seconds, 20000), seconds);
    QVERIFY2(QTest::qWaitFor([this] { return !(strip_ = settledFrame()).isNull(); }, 15000),
             "the desktop shows no frame");
}

DesktopWindow TestWaylandDesktops::timer() const
{
    if (timer_.xWindow) {
        const DesktopWindow now = desktop_->xWindowOf(kelvaro_->process().processId(), QStringLiteral("Timer"));
        if (!now.isNull())
            timer_ = now;
    }
    return timer_;
}

QRect TestWaylandDesktops::settledFrame() const
{
    QRect frame = desktop_->timerFrame(timer());
    int agreeing = 1;
    const QDeadlineTimer deadline(5000);
    while (agreeing < 3 && !deadline.hasExpired()) {
        QTest::qWait(100);
        const QRect reading = desktop_->timerFrame(timer());
        agreeing = reading == frame && !frame.isNull() ? agreeing + 1 : 1;
        frame = reading;
    }
    return frame;
}

QByteArray TestWaylandDesktops::savedSettings() const
{
    QFile file(kelvaro_->configFolder() + QStringLiteral("/QT.dat"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPoint TestWaylandDesktops::closeAndReadThePlace()
{
    const QString answer = desktop_->close(timer());
    if (!kelvaro_->process().waitForFinished(15000)) {
        qWarning("the program had not ended 15 s after the close request; the desktop answered \"%s\"; "
                 "the program wrote \"%s\"",
                 qPrintable(answer), qPrintable(kelvaro_->standardError()));
        return {-1, -1};
    }
    const QList<QByteArray> lines = savedSettings().split('\n');
    if (lines.size() < 3)
        qWarning("the program ended (%d) and saved \"%s\"; it wrote \"%s\"", kelvaro_->process().exitCode(),
                 savedSettings().constData(), qPrintable(kelvaro_->standardError()));
    return lines.size() < 3 ? QPoint(-1, -1) : QPoint(lines[1].trimmed().toInt(), lines[2].trimmed().toInt());
}

void TestWaylandDesktops::comesUpAtTheStripsSize()
{
    QFETCH(QSize, strip);
    start(PlacedSettings);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(readUntil([this] { return desktop_->clientSize(timer()); }, strip), strip);
}

void TestWaylandDesktops::comesUpWhereItWasSaved()
{
    QFETCH(bool, placesWindowsItself);
    start(PlacedSettings);
    if (QTest::currentTestFailed())
        return;
    if (placesWindowsItself) {
        QCOMPARE(closeAndReadThePlace(), PlacedCorner);
        return;
    }
    QCOMPARE(readUntil([this] { return settledFrame().topLeft(); }, PlacedCorner), PlacedCorner);
}

// A normal X window is raised over the timer: where the desktop keeps the
// timer above, it stays above once the other window is the active one;
// where it does not, the raised window covers it.
void TestWaylandDesktops::staysAboveARaisedWindowWhereTheDesktopKeepsOne()
{
    QFETCH(bool, keepsAbove);
    start(PlacedSettings);
    if (QTest::currentTestFailed())
        return;
    const QPoint over = strip_.topLeft() - QPoint(20, 20);
    QProcess other;
    QVERIFY(desktop_->startClient(
        other, QStringLiteral("xmessage"),
        {QStringLiteral("-name"), QStringLiteral("kelvaro-test-other"), QStringLiteral("-geometry"),
         QStringLiteral("300x120+%1+%2").arg(over.x()).arg(over.y()), QStringLiteral("a normal window")}));
    DesktopWindow normal;
    QVERIFY(QTest::qWaitFor(
        [&] { return !(normal = desktop_->xWindowNamed(QStringLiteral("kelvaro-test-other"))).isNull(); }, 15000));
    desktop_->raiseOver(normal, over);
    if (keepsAbove) {
        // The desktop may restack a moment after it has made the other
        // window the active one, so the timer must stay above a while.
        QVERIFY(QTest::qWaitFor([&] { return desktop_->isActive(normal).value_or(true); }, 10000));
        for (int reading = 0; reading < 3; ++reading) {
            QVERIFY(desktop_->timerIsAbove(timer(), normal));
            QTest::qWait(200);
        }
    } else {
        QVERIFY(QTest::qWaitFor([&] { return !desktop_->timerIsAbove(timer(), normal); }, 10000));
    }
    endProcess(other);
}

void TestWaylandDesktops::unfoldAndFoldKeepThePlace()
{
    QFETCH(bool, placesWindowsItself);
    start(PlacedSettings);
    if (QTest::currentTestFailed())
        return;
    const QSize stripSize = desktop_->clientSize(timer());
    const auto clientSize = [this] { return desktop_->clientSize(timer()); };
    const auto place = [this] { return settledFrame().topLeft(); };

    QVERIFY(kelvaro_->doAccessibleAction(QStringLiteral("Press"), QStringLiteral("Expand")));
    QCOMPARE(readUntil(clientSize, PanelSize), PanelSize);
    if (!placesWindowsItself)
        QCOMPARE(readUntil(place, strip_.topLeft()), strip_.topLeft());

    QVERIFY(kelvaro_->doAccessibleAction(QStringLiteral("Press"), QStringLiteral("Collapse")));
    QCOMPARE(readUntil(clientSize, stripSize), stripSize);
    if (!placesWindowsItself)
        QCOMPARE(readUntil([this] { return settledFrame(); }, strip_), strip_);
    QCOMPARE(closeAndReadThePlace(), PlacedCorner);
}

void TestWaylandDesktops::maximizeAndFullScreenChangeNeitherSizeNorTheSavedPlace_data()
{
    addColumns();
    QTest::addColumn<bool>("fullScreen");
    for (const bool fullScreen : {false, true})
        for (const DesktopRow& row : Desktops)
            // The native row is sway's, which has no maximize to ask for.
            if (fullScreen || !row.native)
                addRow(row, fullScreen ? "full screen" : "maximize") << fullScreen;
}

// The request is made twice, as a person who tries the shortcut again
// would, so that a place that creeps with each one shows. A desktop may
// refuse it for a window of fixed size; one that takes it up gives the
// program the state to undo.
void TestWaylandDesktops::maximizeAndFullScreenChangeNeitherSizeNorTheSavedPlace()
{
    QFETCH(bool, fullScreen);
    QFETCH(bool, movesOnFullScreen);
    start(PlacedSettings);
    if (QTest::currentTestFailed())
        return;
    const QSize size = desktop_->clientSize(timer());
    for (int request = 1; request <= 2; ++request) {
        if (fullScreen)
            desktop_->requestFullScreen(timer());
        else
            desktop_->requestMaximize(timer());
        QVERIFY(QTest::qWaitFor([this] { return !desktop_->fillsTheScreen(timer()); }, 10000));
        QCOMPARE(readUntil([this] { return desktop_->clientSize(timer()); }, size), size);
        if (!(fullScreen && movesOnFullScreen))
            QCOMPARE(readUntil([this] { return settledFrame(); }, strip_), strip_);
    }
    QCOMPARE(closeAndReadThePlace(), PlacedCorner);
}

// The strip stands near the output's corner, so the panel unfolding from it
// is moved onto the screen; a close while it is unfolded saves where the
// strip stood, for the next run to come up as it was left.
void TestWaylandDesktops::aCloseSavesTheStripsPlace()
{
    QFETCH(bool, native);
    QFETCH(bool, placesWindowsItself);
    QFETCH(bool, hearsNoMove);
    start(CornerSettings);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(kelvaro_->doAccessibleAction(QStringLiteral("Press"), QStringLiteral("Expand")));
    QCOMPARE(readUntil([this] { return desktop_->clientSize(timer()); }, PanelSize), PanelSize);
    QCOMPARE(closeAndReadThePlace(), native || placesWindowsItself || hearsNoMove ? CornerPlace : strip_.topLeft());
}

// The compositor ends under the program, as at a session's end: the count
// changed meanwhile and the place are in the file when the program is gone.
void TestWaylandDesktops::theCompositorsEndSaves()
{
    start(PlacedSettings);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(kelvaro_->doAccessibleAction(QStringLiteral("Press"), QStringLiteral("+10")));
    QCOMPARE(readUntil([this] { return kelvaro_->display(); }, QStringLiteral(" 0:22:34")), QStringLiteral(" 0:22:34"));

    desktop_->end();
    QVERIFY(kelvaro_->process().waitForFinished(15000));
    QCOMPARE(savedSettings(), QStringLiteral("1354\r\n%1\r\n%2\r\n1\r\n").arg(PlacedCorner.x()).arg(PlacedCorner.y()).toLatin1());
}

// Start, unfold, fold and close, six times with no move of the user's: the
// place saved is the place loaded every time, wherever the desktop put the
// window.
void TestWaylandDesktops::sixRunsWithNoMoveKeepTheSavedPlace()
{
    start(PlacedSettings);
    for (int run = 1; run <= 6 && !QTest::currentTestFailed(); ++run) {
        if (run > 1)
            startAgain();
        if (QTest::currentTestFailed())
            return;
        const QSize stripSize = desktop_->clientSize(timer());
        QVERIFY(kelvaro_->doAccessibleAction(QStringLiteral("Press"), QStringLiteral("Expand")));
        QCOMPARE(readUntil([this] { return desktop_->clientSize(timer()); }, PanelSize), PanelSize);
        QVERIFY(kelvaro_->doAccessibleAction(QStringLiteral("Press"), QStringLiteral("Collapse")));
        QCOMPARE(readUntil([this] { return desktop_->clientSize(timer()); }, stripSize), stripSize);
        QCOMPARE(closeAndReadThePlace(), PlacedCorner);
    }
}

void TestWaylandDesktops::atAnEdgeTheStripAndThePanelLieWhole_data()
{
    addColumns();
    QTest::addColumn<QPoint>("place");
    for (const DesktopRow& row : Desktops)
        if (!row.native)
            for (const QPoint place : {QPoint(1830, 300), QPoint(600, 1035)})
                addRow(row, qPrintable(QStringLiteral("at %1,%2").arg(place.x()).arg(place.y()))) << place;
}

// A place by the right or the bottom edge of the 1920x1080 output: the strip
// and the panel unfolded from it lie whole on the output, and the close
// saves the strip's place. Where the desktop places windows itself, that is
// the place loaded, kept whole for the strip as the desktop sizes it (sway
// keeps it 50 px tall); weston's X window manager, which tells no frame and
// hears no move once the window is mapped, has the strip and the panel
// whole as well, and the place saved is the place loaded.
void TestWaylandDesktops::atAnEdgeTheStripAndThePanelLieWhole()
{
    QFETCH(QPoint, place);
    QFETCH(QSize, strip);
    QFETCH(bool, placesWindowsItself);
    QFETCH(bool, hearsNoMove);
    start(QStringLiteral("754\r\n%1\r\n%2\r\n1\r\n").arg(place.x()).arg(place.y()).toLatin1());
    if (QTest::currentTestFailed())
        return;
    const QRect output(0, 0, 1920, 1080);
    const auto describe = [](const QRect& frame) {
        return QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    };
    QVERIFY2(output.contains(strip_), qPrintable(describe(strip_)));
    QVERIFY(kelvaro_->doAccessibleAction(QStringLiteral("Press"), QStringLiteral("Expand")));
    QCOMPARE(readUntil([this] { return desktop_->clientSize(timer()); }, PanelSize), PanelSize);
    QRect panel;
    readUntil([&] { return output.contains(panel = settledFrame()); }, true);
    QVERIFY2(output.contains(panel), qPrintable(describe(panel)));
    const QPoint kept(std::min(place.x(), output.width() - strip.width()),
                      std::min(place.y(), output.height() - strip.height()));
    QCOMPARE(closeAndReadThePlace(), hearsNoMove ? place : placesWindowsItself ? kept : strip_.topLeft());
}

QTEST_GUILESS_MAIN(TestWaylandDesktops)
#include "tst_e2e_wayland_desktops.moc"
