// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window on each X window manager a person may run it under: it is one
// of the managed clients, listed in task lists and Alt+Tab (no
// _NET_WM_STATE_SKIP_TASKBAR, a normal window, not transient for a hidden
// one), carries its icon, keeps a caption with a close box and offers no
// maximize, and stays above a normal window that is raised over it.
//
// Each row is one window manager as Debian 12 ships it, on a private desktop
// of its own; all of them run on Xvfb without a session around them.

#include "x_session.h"

#include "ui/display_colours.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <cmath>
#include <utility>

namespace {

// Window ids as xdotool (decimal) and xprop and xwininfo (hexadecimal) print them.
quint64 windowId(const QString& text) { return text.trimmed().toULongLong(nullptr, 0); }

// "_NET_CLIENT_LIST(WINDOW): window id # 0x400006, 0x600030" -> the ids.
QList<quint64> windowList(const QString& property)
{
    QList<quint64> ids;
    const qsizetype at = property.indexOf(QLatin1Char('#'));
    if (at < 0)
        return ids;
    for (const QString& id : property.mid(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(windowId(id));
    return ids;
}

QString rootProperty(const XSession& session, const QString& name)
{
    return session.run(QStringLiteral("xprop"), {QStringLiteral("-root"), name}).trimmed();
}

quint64 activeWindow(const XSession& session)
{
    const QList<quint64> active = windowList(rootProperty(session, QStringLiteral("_NET_ACTIVE_WINDOW")));
    return active.isEmpty() ? 0 : active.first();
}

QString windowInfo(const XSession& session, const QStringList& arguments)
{
    return session.run(QStringLiteral("xwininfo"), arguments);
}

// What follows `label` on its line of xwininfo's report.
QString infoValue(const QString& info, const QString& label)
{
    const qsizetype at = info.indexOf(label);
    return at < 0 ? QString() : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The child of the root window that holds the window: the window manager's
// frame around it, or the window itself when it has none.
quint64 topLevelOf(const XSession& session, quint64 window)
{
    for (int depth = 0; depth < 10; ++depth) {
        const QString tree = windowInfo(session, {QStringLiteral("-id"), QString::number(window), QStringLiteral("-tree")});
        const quint64 root = windowId(infoValue(tree, QStringLiteral("Root window id:")).section(QLatin1Char(' '), 0, 0));
        const quint64 parent =
            windowId(infoValue(tree, QStringLiteral("Parent window id:")).section(QLatin1Char(' '), 0, 0));
        if (parent == 0 || parent == root)
            return window;
        window = parent;
    }
    return 0;
}

// Whether `upper` is stacked above `lower`; xwininfo names the root's
// children from the top down.
bool stackedAbove(const XSession& session, quint64 upper, quint64 lower)
{
    const quint64 upperFrame = topLevelOf(session, upper);
    const quint64 lowerFrame = topLevelOf(session, lower);
    const QStringList lines = windowInfo(session, {QStringLiteral("-root"), QStringLiteral("-children")})
                                  .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const quint64 id = windowId(line.trimmed().section(QLatin1Char(' '), 0, 0));
        if (id != 0 && id == upperFrame)
            return true;
        if (id != 0 && id == lowerFrame)
            return false;
    }
    return false;
}

// The display's glyphs on a picture of the window, left to right: the
// columns each one spans in the display's rows (the start button's green
// triangle lies below them). The display's font keeps a gap between any two
// of its glyphs at the designed size.
// A picture at a scale has as many more rows for the display.
QList<std::pair<int, int>> displayGlyphs(const QImage& picture, qreal scale = 1)
{
    const int displayHeight = qRound(20 * scale);
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QList<std::pair<int, int>> glyphs;
    bool inGlyph = false;
    for (int x = 0; x < image.width(); ++x) {
        bool inked = false;
        for (int y = 0; y < std::min(displayHeight, image.height()) && !inked; ++y)
            inked = isDisplayDigit(image.pixel(x, y));
        if (inked && !inGlyph)
            glyphs.append({x, x});
        if (inked)
            glyphs.last().second = x;
        inGlyph = inked;
    }
    return glyphs;
}

// The start button's face on a picture of the window at that scale, left
// of its picture, and how far the picture stands out from it, as a
// contrast ratio: its most prominent pixel against the face. The button
// lies at 0,16, 41x17 in the strip and in the panel, its picture 14x14 at
// its middle.
struct StartPicture {
    QColor face;
    double prominence = 1;
};

StartPicture startPicture(const QImage& window, qreal scale)
{
    const QRect button(QPoint(0, qRound(16 * scale)), QSize(qRound(41 * scale), qRound(17 * scale)));
    StartPicture measured{window.pixelColor(qRound(3 * scale), button.center().y())};
    const int side = qRound(14 * scale);
    const QRect picture = QRect(0, 0, side, side).translated(button.center() - QPoint(side / 2, side / 2));
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x)
            measured.prominence =
                std::max(measured.prominence, kelvaro::ui::contrastRatio(window.pixelColor(x, y), measured.face));
    return measured;
}

void writeSettings(const KelvaroProcess& kelvaro, const QByteArray& content)
{
    QFile file(kelvaro.configFolder() + QStringLiteral("/QT.dat"));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// The place a close saved, -1,-1 when it saved none.
QPoint savedPlace(const KelvaroProcess& kelvaro)
{
    QFile file(kelvaro.configFolder() + QStringLiteral("/QT.dat"));
    const QList<QByteArray> lines = file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
    return lines.size() < 3 ? QPoint(-1, -1) : QPoint(lines[1].trimmed().toInt(), lines[2].trimmed().toInt());
}

QString describe(const QRect& rectangle)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rectangle.x()).arg(rectangle.y()).arg(rectangle.width()).arg(rectangle.height());
}

} // namespace

class TestWindowManagers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listedWithItsIconAndAboveNormalWindows_data();
    void listedWithItsIconAndAboveNormalWindows();
    void onALaptopScreenThePanelUnfoldsWholeAndFullScreenIsUndone_data();
    void onALaptopScreenThePanelUnfoldsWholeAndFullScreenIsUndone();
    void theFirstUnfoldLiesWholeOnLaptopScreensAtEitherScale_data();
    void theFirstUnfoldLiesWholeOnLaptopScreensAtEitherScale();
    void thePlaceSavedComesBackExactly_data();
    void thePlaceSavedComesBackExactly();
    void thePlaceComesBackExactlyAtEveryScale_data();
    void thePlaceComesBackExactlyAtEveryScale();
    void aLongCountShowsWholeInEitherSize_data();
    void aLongCountShowsWholeInEitherSize();
    void atAnEdgeTheStripAndThePanelLieWholeRunAfterRun_data();
    void atAnEdgeTheStripAndThePanelLieWholeRunAfterRun();
    void aMonitorTakenAwayMovesTheWindowOntoOneLeft_data();
    void aMonitorTakenAwayMovesTheWindowOntoOneLeft();
    void aScaledLongCountFoldsBackToTheStripsPlace_data();
    void aScaledLongCountFoldsBackToTheStripsPlace();
    void underEachStyleTheCountShowsWholeAndTheDisabledStartIsSeen_data();
    void underEachStyleTheCountShowsWholeAndTheDisabledStartIsSeen();
};

void TestWindowManagers::listedWithItsIconAndAboveNormalWindows_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::newRow("openbox") << "openbox";
    QTest::newRow("xfwm4 (Xfce)") << "xfwm4";
    QTest::newRow("metacity") << "metacity";
    QTest::newRow("mutter (GNOME on X)") << "mutter";
    QTest::newRow("fluxbox") << "fluxbox";
    QTest::newRow("icewm") << "icewm";
    QTest::newRow("kwin (Plasma on X)") << "kwin";
}

void TestWindowManagers::listedWithItsIconAndAboveNormalWindows()
{
    QFETCH(QString, windowManager);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, windowManager), qPrintable(error));
    KelvaroProcess kelvaro(session);
    const QString window = kelvaro.startAndFindWindow();
    QVERIFY(!window.isEmpty());
    const quint64 timer = windowId(window);

    // Managed: the window manager lists it among its clients, and has put
    // its own states (above, and any skip it chose) on the window.
    QTRY_VERIFY_WITH_TIMEOUT(
        windowList(rootProperty(session, QStringLiteral("_NET_CLIENT_LIST"))).contains(timer), 10000);
    QVERIFY(kelvaro.staysOnTop(window));
    const QString state = kelvaro.property(window, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(!state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));
    const QString type = kelvaro.property(window, QStringLiteral("_NET_WM_WINDOW_TYPE"));
    QVERIFY2(type.endsWith(QStringLiteral("not found.")) || type.endsWith(QStringLiteral("= _NET_WM_WINDOW_TYPE_NORMAL")),
             qPrintable(type));
    const QString transient = kelvaro.property(window, QStringLiteral("WM_TRANSIENT_FOR"));
    if (!transient.endsWith(QStringLiteral("not found."))) {
        const QString owner = transient.section(QLatin1Char('#'), 1).trimmed();
        QVERIFY2(windowInfo(session, {QStringLiteral("-id"), owner}).contains(QStringLiteral("IsViewable")),
                 qPrintable(transient));
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        kelvaro.property(window, QStringLiteral("_NET_WM_ICON")).contains(QStringLiteral("Icon (16 x 16)")), 5000);

    // A caption (the frame is deeper at the top than at the bottom) with a
    // close box, and no maximize for a window of fixed size.
    const std::optional<QMargins> extents = kelvaro.frameExtents(window);
    QVERIFY(extents);
    QVERIFY2(extents->top() > extents->bottom(),
             qPrintable(kelvaro.property(window, QStringLiteral("_NET_FRAME_EXTENTS"))));
    const QString actions = kelvaro.property(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")), qPrintable(actions));

    // KWin keeps the client at least as tall as its frame's borders; the
    // strip must still be all that shows, not the top of the panel below.
    const QImage compact = kelvaro.screenshot(window);
    QVERIFY(compact.height() >= 33);
    for (int y = 33; y < compact.height(); ++y)
        for (int x = 0; x < compact.width(); ++x)
            QVERIFY2(compact.pixel(x, y) == compact.pixel(0, 33),
                     qPrintable(QStringLiteral("the panel shows at %1,%2 of %3x%4")
                                    .arg(x).arg(y).arg(compact.width()).arg(compact.height())));

    // A normal window over it, activated (so raised) by the window manager,
    // stays below it.
    const QRect client = kelvaro.clientGeometry(window);
    QProcess other;
    other.setProcessEnvironment(session.environmentFor(kelvaro.home()));
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-name"), QStringLiteral("kelvaro-test-other"), QStringLiteral("-geometry"),
                 QStringLiteral("300x120+%1+%2").arg(client.x() - 40).arg(client.y() - 40),
                 QStringLiteral("a normal window")});
    QVERIFY(other.waitForStarted(10000));
    const auto otherWindow = [&] {
        return windowId(session
                            .run(QStringLiteral("xdotool"),
                                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--classname"), QStringLiteral("^kelvaro-test-other$")})
                            .section(QLatin1Char('\n'), 0, 0));
    };
    QTRY_VERIFY_WITH_TIMEOUT(otherWindow() != 0, 10000);
    const quint64 normal = otherWindow();
    QTRY_VERIFY_WITH_TIMEOUT(windowList(rootProperty(session, QStringLiteral("_NET_CLIENT_LIST"))).contains(normal),
                             10000);
    session.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(normal)});
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(session), normal, 10000);
    QVERIFY(stackedAbove(session, timer, normal));

    // Alt+Tab, the window manager's own switcher, reaches it. On a busy
    // machine a press may come before the switcher is ready for it (seen
    // with mutter), so a press that changed nothing is repeated.
    const QDeadlineTimer deadline(20000);
    bool reached = false;
    while (!reached && !deadline.hasExpired()) {
        session.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+Tab")});
        reached = QTest::qWaitFor([&] { return activeWindow(session) == timer; }, 3000);
    }
    QCOMPARE(activeWindow(session), timer);

    other.terminate();
    other.waitForFinished(3000);
}

void TestWindowManagers::onALaptopScreenThePanelUnfoldsWholeAndFullScreenIsUndone_data()
{
    listedWithItsIconAndAboveNormalWindows_data();
}

// A first run on a 1280 x 800 screen: the strip is kept whole near the
// right edge, so the panel unfolding from its corner would run off it. It
// must unfold whole, fold back to the strip's place, and keep its size
// through a full-screen request; what a close saves is the strip's place.
void TestWindowManagers::onALaptopScreenThePanelUnfoldsWholeAndFullScreenIsUndone()
{
    QFETCH(QString, windowManager);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, windowManager, QStringLiteral("1280x800x24")), qPrintable(error));
    KelvaroProcess kelvaro(session);
    const QString window = kelvaro.startAndFindWindow();
    QVERIFY(!window.isEmpty());
    const QRect screen(0, 0, 1280, 800);
    // At rest where the program keeps it: the designed place 1257,122 moved
    // left the shortest way, so that the frame ends at the screen's edge.
    // (Mid-move the client and its frame can be read at different places.)
    QTRY_VERIFY2_WITH_TIMEOUT(kelvaro.frameExtents(window) && kelvaro.frameGeometry(window).right() == screen.right()
                                  && kelvaro.frameGeometry(window).top() == 122,
                              qPrintable(QStringLiteral("frame at %1,%2, ends at %3")
                                             .arg(kelvaro.frameGeometry(window).x())
                                             .arg(kelvaro.frameGeometry(window).y())
                                             .arg(kelvaro.frameGeometry(window).right())),
                              10000);
    const QSize compact = kelvaro.clientGeometry(window).size();
    const QPoint strip = kelvaro.framePosition(window);

    kelvaro.pressKeys(window, QStringLiteral("alt+e"));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), QSize(133, 111), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(screen.contains(kelvaro.frameGeometry(window)),
                              qPrintable(QStringLiteral("unfolded frame %1,%2 %3x%4")
                                             .arg(kelvaro.frameGeometry(window).x())
                                             .arg(kelvaro.frameGeometry(window).y())
                                             .arg(kelvaro.frameGeometry(window).width())
                                             .arg(kelvaro.frameGeometry(window).height())),
                              5000);
    kelvaro.pressKeys(window, QStringLiteral("alt+e"));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), compact, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window), strip, 5000);

    session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), window, QStringLiteral("-b"),
                                           QStringLiteral("add,fullscreen")});
    QTRY_VERIFY_WITH_TIMEOUT(
        !kelvaro.property(window, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("FULLSCREEN"))
            && kelvaro.clientGeometry(window).size() == compact && kelvaro.framePosition(window) == strip,
        10000);

    session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QFile saved(kelvaro.configFolder() + QStringLiteral("/QT.dat"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    QVERIFY(lines.size() >= 3);
    QCOMPARE(QPoint(lines[1].trimmed().toInt(), lines[2].trimmed().toInt()), strip);
}

void TestWindowManagers::theFirstUnfoldLiesWholeOnLaptopScreensAtEitherScale_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("scale");
    for (const char* screen : {"1280x800", "1366x768"})
        for (const int scale : {1, 2})
            QTest::addRow("%s at scale %d", screen, scale) << QString::fromLatin1(screen) << scale;
}

// A first run keeps the strip whole by the right edge, in screen pixels
// whatever the scale; the panel unfolding from it must lie whole too.
void TestWindowManagers::theFirstUnfoldLiesWholeOnLaptopScreensAtEitherScale()
{
    QFETCH(QString, screen);
    QFETCH(int, scale);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, QStringLiteral("openbox"), screen + QStringLiteral("x24")), qPrintable(error));
    KelvaroProcess kelvaro(session);
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    const QString window = kelvaro.startAndFindWindow(scaled);
    QVERIFY(!window.isEmpty());
    const QStringList size = screen.split(QLatin1Char('x'));
    const QRect area(0, 0, size[0].toInt(), size[1].toInt());
    QTRY_VERIFY_WITH_TIMEOUT(area.contains(kelvaro.frameGeometry(window)) && kelvaro.frameExtents(window), 10000);
    kelvaro.pressKeys(window, QStringLiteral("alt+e"));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), QSize(133, 111) * scale, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(area.contains(kelvaro.frameGeometry(window)),
                              qPrintable(QStringLiteral("unfolded frame ends at %1,%2")
                                             .arg(kelvaro.frameGeometry(window).right())
                                             .arg(kelvaro.frameGeometry(window).bottom())),
                              5000);
}

void TestWindowManagers::thePlaceSavedComesBackExactly_data()
{
    listedWithItsIconAndAboveNormalWindows_data();
}

// Session after session, with an unfold and fold in each: started at P,
// closed, P in the file, and so six times; no window manager may make it
// creep, nor take its own placing for a move of the user's.
void TestWindowManagers::thePlaceSavedComesBackExactly()
{
    QFETCH(QString, windowManager);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, windowManager), qPrintable(error));
    KelvaroProcess kelvaro(session);
    const QString settings = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    const QByteArray placed("0\r\n300\r\n200\r\n0\r\n");
    for (int run = 1; run <= 6; ++run) {
        QFile file(settings);
        if (run == 1) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(placed);
            file.close();
        }
        const QString window = kelvaro.startAndFindWindow();
        QVERIFY(!window.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window), QPoint(300, 200), 10000);
        const QSize compact = kelvaro.clientGeometry(window).size();
        kelvaro.pressKeys(window, QStringLiteral("alt+e"));
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), QSize(133, 111), 5000);
        kelvaro.pressKeys(window, QStringLiteral("alt+e"));
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), compact, 5000);
        session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
        QVERIFY(kelvaro.process().waitForFinished(10000));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), placed);
    }
}

void TestWindowManagers::thePlaceComesBackExactlyAtEveryScale_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QPoint>("place");
    for (const char* scale : {"1", "1.25", "1.5", "2"})
        for (const QPoint place : {QPoint(301, 199), QPoint(1501, 701)})
            QTest::addRow("%s at %d,%d", scale, place.x(), place.y()) << QString::fromLatin1(scale) << place;
}

// The file holds Qt's pixels, the screen's divided by the scale. A place
// with odd numbers, which at most scales lies between two of the screen's
// pixels, must come back as it was through a start, an unfold and a fold,
// and a close; and so it must the next time.
void TestWindowManagers::thePlaceComesBackExactlyAtEveryScale()
{
    QFETCH(QString, scale);
    QFETCH(QPoint, place);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, QStringLiteral("openbox"), QStringLiteral("3840x2400x24")), qPrintable(error));
    KelvaroProcess kelvaro(session);
    const QString settings = kelvaro.configFolder() + QStringLiteral("/QT.dat");
    const QByteArray placed = QStringLiteral("0\r\n%1\r\n%2\r\n0\r\n").arg(place.x()).arg(place.y()).toLatin1();
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(placed);
    file.close();
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    const double factor = scale.toDouble();
    for (int run = 1; run <= 2; ++run) {
        const QString window = kelvaro.startAndFindWindow(scaled);
        QVERIFY(!window.isEmpty());
        // On the screen, within a pixel of the place times the scale.
        const auto nearThePlace = [&] {
            const QPoint frame = kelvaro.framePosition(window);
            return std::abs(frame.x() - place.x() * factor) <= 1 && std::abs(frame.y() - place.y() * factor) <= 1;
        };
        const auto where = [&] { return QStringLiteral("run %1: ").arg(run) + describe(kelvaro.frameGeometry(window)); };
        QTRY_VERIFY2_WITH_TIMEOUT(nearThePlace(), qPrintable(where()), 10000);
        const QSize compact = kelvaro.clientGeometry(window).size();
        kelvaro.pressKeys(window, QStringLiteral("alt+e"));
        QTRY_VERIFY_WITH_TIMEOUT(kelvaro.clientGeometry(window).size() != compact, 5000);
        kelvaro.pressKeys(window, QStringLiteral("alt+e"));
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), compact, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(nearThePlace(), qPrintable(where()), 5000);
        session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
        QVERIFY(kelvaro.process().waitForFinished(10000));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), placed);
        file.close();
    }
}

void TestWindowManagers::aLongCountShowsWholeInEitherSize_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    const struct {
        int count;
        const char* text;
    } counts[] = {{0, " 0:00:00"},
                  {360005, "100:00:05"},
                  {-3605, "-1:00:-05"},
                  {2147483647, "596523:14:07"},
                  {-2147483647 - 1, "-596523:-14:-08"}};
    for (const char* windowManager : {"openbox", "kwin", "mutter"})
        for (const auto& [count, text] : counts)
            QTest::addRow("%s, %s", windowManager, text)
                << QString::fromLatin1(windowManager) << count << QString::fromLatin1(text);
}

// On a real X server, under a window manager's frame, every character of
// the count shows, compact and unfolded: as many glyphs as the text has. A
// strip too narrow loses the last ones; a display clipped away shows none.
void TestWindowManagers::aLongCountShowsWholeInEitherSize()
{
    QFETCH(QString, windowManager);
    QFETCH(int, count);
    QFETCH(QString, text);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, windowManager), qPrintable(error));
    KelvaroProcess kelvaro(session);
    QFile file(kelvaro.configFolder() + QStringLiteral("/QT.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("%1\r\n300\r\n200\r\n0\r\n").arg(count).toLatin1());
    file.close();
    const QString window = kelvaro.startAndFindWindow();
    QVERIFY(!window.isEmpty());
    const qsizetype characters = QString(text).remove(QLatin1Char(' ')).size();
    for (const bool unfolded : {false, true}) {
        if (unfolded) {
            const QSize compact = kelvaro.clientGeometry(window).size();
            kelvaro.pressKeys(window, QStringLiteral("alt+e"));
            QTRY_VERIFY_WITH_TIMEOUT(kelvaro.clientGeometry(window).height() > compact.height(), 5000);
        }
        QImage picture;
        QList<std::pair<int, int>> glyphs;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (glyphs = displayGlyphs(picture = kelvaro.screenshot(window))).size() == characters,
            qPrintable(QStringLiteral("%1: %2 glyphs of %3 in a window %4 wide, the last ending at %5")
                           .arg(unfolded ? QStringLiteral("unfolded") : QStringLiteral("compact"))
                           .arg(glyphs.size())
                           .arg(characters)
                           .arg(picture.width())
                           .arg(glyphs.isEmpty() ? -1 : glyphs.last().second)),
            5000);
    }
}

void TestWindowManagers::atAnEdgeTheStripAndThePanelLieWholeRunAfterRun_data()
{
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<QPoint>("place");
    for (const char* windowManager : {"openbox", "xfwm4", "metacity", "mutter", "fluxbox", "icewm", "kwin"})
        for (const QPoint place : {QPoint(1830, 300), QPoint(600, 1035)})
            QTest::addRow("%s at %d,%d", windowManager, place.x(), place.y())
                << QString::fromLatin1(windowManager) << place;
}

// A place saved by the right or the bottom edge of a 1920x1080 screen: the
// strip and the panel unfolded from it lie whole on the screen, and three
// runs of start, unfold, fold and close save one place. The strip at
// 1830,300 lies whole with any of these frames, and that is the place
// saved; at 600,1035 no frame fits below the edge, and the place saved is
// the strip's once it was kept whole.
void TestWindowManagers::atAnEdgeTheStripAndThePanelLieWholeRunAfterRun()
{
    QFETCH(QString, windowManager);
    QFETCH(QPoint, place);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, windowManager, QStringLiteral("1920x1080x24")), qPrintable(error));
    KelvaroProcess kelvaro(session);
    writeSettings(kelvaro, QStringLiteral("0\r\n%1\r\n%2\r\n0\r\n").arg(place.x()).arg(place.y()).toLatin1());
    const QRect screen(0, 0, 1920, 1080);
    QPoint firstSaved;
    for (int run = 1; run <= 3; ++run) {
        const QString window = kelvaro.startAndFindWindow();
        QVERIFY(!window.isEmpty());
        const auto whole = [&] {
            return kelvaro.frameExtents(window) && screen.contains(kelvaro.frameGeometry(window));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(describe(kelvaro.frameGeometry(window))), 10000);
        const QSize compact = kelvaro.clientGeometry(window).size();
        kelvaro.pressKeys(window, QStringLiteral("alt+e"));
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), QSize(133, 111), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(QStringLiteral("unfolded: ") + describe(kelvaro.frameGeometry(window))),
                                  10000);
        kelvaro.pressKeys(window, QStringLiteral("alt+e"));
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), compact, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(QStringLiteral("folded: ") + describe(kelvaro.frameGeometry(window))),
                                  10000);
        const QSize frame = kelvaro.frameGeometry(window).size();
        session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
        QVERIFY(kelvaro.process().waitForFinished(10000));
        const QPoint saved = savedPlace(kelvaro);
        if (run == 1) {
            firstSaved = saved;
            QVERIFY2(screen.contains(QRect(saved, frame)), qPrintable(describe(QRect(saved, frame))));
            if (screen.contains(QRect(place, frame)))
                QCOMPARE(saved, place);
        }
        QCOMPARE(saved, firstSaved);
    }
}

void TestWindowManagers::aMonitorTakenAwayMovesTheWindowOntoOneLeft_data()
{
    QTest::addColumn<QString>("windowManager");
    for (const char* windowManager : {"openbox", "xfwm4", "mutter", "kwin"})
        QTest::newRow(windowManager) << QString::fromLatin1(windowManager);
}

// Two monitors on one X screen, A (1920x1080) and B (1280x1024) to its
// right, and the timer on B. B is taken away while the timer shows: the
// window goes whole onto A at once, and the close saves where it went.
void TestWindowManagers::aMonitorTakenAwayMovesTheWindowOntoOneLeft()
{
    QFETCH(QString, windowManager);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, windowManager, QStringLiteral("3200x1080x24")), qPrintable(error));
    int status = 0;
    session.run(QStringLiteral("xrandr"),
                {QStringLiteral("--setmonitor"), QStringLiteral("A"), QStringLiteral("1920/508x1080/286+0+0"),
                 QStringLiteral("screen")},
                &status);
    QCOMPARE(status, 0);
    session.run(QStringLiteral("xrandr"),
                {QStringLiteral("--setmonitor"), QStringLiteral("B"), QStringLiteral("1280/339x1024/271+1920+0"),
                 QStringLiteral("none")},
                &status);
    QCOMPARE(status, 0);
    KelvaroProcess kelvaro(session);
    writeSettings(kelvaro, "0\r\n2900\r\n900\r\n0\r\n");
    const QString window = kelvaro.startAndFindWindow();
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window), QPoint(2900, 900), 10000);

    session.run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("B")}, &status);
    QCOMPARE(status, 0);
    const QRect monitorA(0, 0, 1920, 1080);
    QTRY_VERIFY2_WITH_TIMEOUT(monitorA.contains(kelvaro.frameGeometry(window)),
                              qPrintable(describe(kelvaro.frameGeometry(window))), 10000);
    const QRect frame = kelvaro.frameGeometry(window);
    session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    QCOMPARE(savedPlace(kelvaro), frame.topLeft());
}

void TestWindowManagers::aScaledLongCountFoldsBackToTheStripsPlace_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("byFontDensity");
    QTest::addColumn<int>("count");
    for (const char* scale : {"1.25", "1.5", "2"})
        for (const int count : {0, 360005})
            QTest::addRow("%s by Xft.dpi, %d", scale, count) << QString::fromLatin1(scale) << true << count;
    QTest::addRow("1.25 by QT_SCALE_FACTOR, 360005") << QStringLiteral("1.25") << false << 360005;
    QTest::addRow("1.5 by QT_SCALE_FACTOR, 360005") << QStringLiteral("1.5") << false << 360005;
}

// Scaled, a saved 1601,999 lies off the screen of Qt's pixels (1536x864
// at 1.25), and a count of 100 hours widens the strip: the strip comes
// whole onto the screen, the panel unfolds whole, and folding puts the
// strip back exactly where it stood, whole to the last pixel of the
// screen's. The close saves the place of the designed strip kept whole, at
// the strip's top, and no further left than the strip (which a long count
// widens to the left). The scale comes from the desktop's font density
// (Xft.dpi), as a desktop's settings give it, or from QT_SCALE_FACTOR.
void TestWindowManagers::aScaledLongCountFoldsBackToTheStripsPlace()
{
    QFETCH(QString, scale);
    QFETCH(bool, byFontDensity);
    QFETCH(int, count);
    XSession session;
    QString error;
    QVERIFY2(session.start(error, QStringLiteral("openbox"), QStringLiteral("1920x1080x24")), qPrintable(error));
    KelvaroProcess kelvaro(session);
    writeSettings(kelvaro, QStringLiteral("%1\r\n1601\r\n999\r\n0\r\n").arg(count).toLatin1());
    const double factor = scale.toDouble();
    QProcessEnvironment scaled;
    if (byFontDensity) {
        QFile resources(kelvaro.home() + QStringLiteral("/resources"));
        QVERIFY(resources.open(QIODevice::WriteOnly));
        resources.write(QStringLiteral("Xft.dpi: %1\n").arg(qRound(96 * factor)).toLatin1());
        resources.close();
        int status = -1;
        session.run(QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge"), resources.fileName()},
                    &status);
        QCOMPARE(status, 0);
    } else {
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    }
    const QString window = kelvaro.startAndFindWindow(scaled);
    QVERIFY(!window.isEmpty());
    const QRect screen(0, 0, 1920, 1080);
    const auto whole = [&] { return kelvaro.frameExtents(window) && screen.contains(kelvaro.frameGeometry(window)); };
    QTRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(describe(kelvaro.frameGeometry(window))), 10000);
    // At rest: two readings a second apart agree.
    const auto atRest = [&] {
        QPoint place = kelvaro.framePosition(window);
        for (const QDeadlineTimer settling(10000); !settling.hasExpired();) {
            QTest::qWait(1000);
            if (std::exchange(place, kelvaro.framePosition(window)) == place)
                break;
        }
        return place;
    };
    const QPoint strip = atRest();
    QVERIFY2(whole(), qPrintable(describe(kelvaro.frameGeometry(window))));
    const QSize compact = kelvaro.clientGeometry(window).size();
    kelvaro.pressKeys(window, QStringLiteral("alt+e"));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro.clientGeometry(window).height() > compact.height(), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(QStringLiteral("unfolded: ") + describe(kelvaro.frameGeometry(window))),
                              10000);
    // Folded as a person folds it, after a look at the panel at rest: how
    // long after the unfold must not matter.
    atRest();
    QTest::qWait(3000);
    kelvaro.pressKeys(window, QStringLiteral("alt+e"));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).height(), compact.height(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.framePosition(window), strip, 10000);
    QVERIFY2(whole(), qPrintable(QStringLiteral("folded: ") + describe(kelvaro.frameGeometry(window))));
    session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    QVERIFY(kelvaro.process().waitForFinished(10000));
    const QPoint saved = savedPlace(kelvaro);
    QVERIFY2(saved.x() * factor - strip.x() >= -1 && std::abs(saved.y() * factor - strip.y()) <= 1
                 && (count != 0 || std::abs(saved.x() * factor - strip.x()) <= 1),
             qPrintable(QStringLiteral("saved %1,%2, the strip at %3,%4")
                            .arg(saved.x()).arg(saved.y()).arg(strip.x()).arg(strip.y())));
}

void TestWindowManagers::underEachStyleTheCountShowsWholeAndTheDisabledStartIsSeen_data()
{
    QTest::addColumn<QString>("style");
    for (const char* style : {"Adwaita-Dark", "Adwaita"})
        QTest::newRow(style) << QString::fromLatin1(style);
}

// The program's window as the user's style draws it, at 144 dpi and with a
// count of 100 hours: the display shows every character, compact and
// unfolded, and the start button, disabled while the panel is unfolded,
// keeps its picture plainly seen: it stands out from the button's face at
// least as far as the designed grey triangle does from the face Fusion
// draws, and less than the enabled picture does. (Adwaita comes from
// adwaita-qt6, which the tests' packages install.)
void TestWindowManagers::underEachStyleTheCountShowsWholeAndTheDisabledStartIsSeen()
{
    QFETCH(QString, style);
    XSession session;
    QString error;
    QVERIFY2(session.start(error), qPrintable(error));
    const QString text = QStringLiteral("100:00:05");
    struct Pictures {
        StartPicture enabled;
        StartPicture disabled;
    };
    const auto measure = [&](const QString& drawnIn, Pictures& measured) {
        KelvaroProcess kelvaro(session);
        writeSettings(kelvaro, "360005\r\n300\r\n200\r\n0\r\n");
        QProcessEnvironment styled;
        styled.insert(QStringLiteral("QT_STYLE_OVERRIDE"), drawnIn);
        styled.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("144"));
        const QString window = kelvaro.startAndFindWindow(styled);
        QVERIFY(!window.isEmpty());
        for (const bool unfolded : {false, true}) {
            if (unfolded) {
                const int compact = kelvaro.clientGeometry(window).height();
                kelvaro.pressKeys(window, QStringLiteral("alt+e"));
                QTRY_VERIFY_WITH_TIMEOUT(kelvaro.clientGeometry(window).height() > compact, 5000);
            }
            const int designedHeight = unfolded ? 111 : 33;
            QImage picture;
            qreal scale = 1;
            QList<std::pair<int, int>> glyphs;
            QTRY_VERIFY2_WITH_TIMEOUT(
                (picture = kelvaro.screenshot(window), scale = qreal(picture.height()) / designedHeight,
                 glyphs = displayGlyphs(picture, scale))
                        .size()
                    == text.size(),
                qPrintable(QStringLiteral("%1, %2: %3 glyphs of %4 in a window %5 wide")
                               .arg(drawnIn, unfolded ? QStringLiteral("unfolded") : QStringLiteral("compact"))
                               .arg(glyphs.size())
                               .arg(text.size())
                               .arg(picture.width())),
                5000);
            (unfolded ? measured.disabled : measured.enabled) = startPicture(picture, scale);
        }
        session.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
        QVERIFY(kelvaro.process().waitForFinished(10000));
    };
    Pictures fusion;
    measure(QStringLiteral("Fusion"), fusion);
    if (QTest::currentTestFailed())
        return;
    Pictures measured;
    measure(style, measured);
    if (QTest::currentTestFailed())
        return;
    const double designed =
        kelvaro::ui::contrastRatio(kelvaro::ui::DesignedDisabledPicture.outline, fusion.disabled.face);
    const QString figures = QStringLiteral("disabled %1, enabled %2; designed on Fusion's face %3")
                                .arg(measured.disabled.prominence)
                                .arg(measured.enabled.prominence)
                                .arg(designed);
    QVERIFY2(measured.disabled.prominence >= designed - 0.01, qPrintable(figures));
    QVERIFY2(measured.disabled.prominence < measured.enabled.prominence, qPrintable(figures));
}

QTEST_GUILESS_MAIN(TestWindowManagers)
#include "tst_e2e_window_managers.moc"
