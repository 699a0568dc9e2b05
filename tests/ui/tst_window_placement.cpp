// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window must come back where none of it is hidden, whatever screens are
// there now, and must not budge from a position that already shows it whole.
// The layouts are the available areas a desktop reports: a bottom panel or a
// top bar takes its strip away, a shorter screen beside a taller one leaves a
// gap below it that no screen covers.

#include "ui/window_placement.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using kelvaro::ui::frameSizeInQtPixels;
using kelvaro::ui::placeOnScreens;
using Areas = QList<QRect>;

namespace {

// The frames with a window manager's decoration: compact, and expanded.
constexpr QSize Compact(86, 55);
constexpr QSize Expanded(135, 137);

QRect frameAt(int left, int top, QSize size = Compact) { return QRect(QPoint(left, top), size); }

// 1920x1080 with a 40-pixel panel along the bottom.
Areas fullHdWithPanel() { return {QRect(0, 0, 1920, 1040)}; }

// What XWayland under weston reports: the whole screen.
Areas wholeScreen() { return {QRect(0, 0, 1920, 1080)}; }

// A 2560x1600 laptop at scale 2 under a 27-pixel top bar.
Areas scaledLaptop() { return {QRect(0, 27, 1280, 773)}; }

// A taller screen and, to its right, a shorter one: below the shorter one,
// from y 800 down, no screen covers x 1920 to 3199.
Areas sideBySide() { return {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 800)}; }

Areas reversed(Areas areas)
{
    std::reverse(areas.begin(), areas.end());
    return areas;
}

// The primary screen first, the second one to its left at negative x.
Areas leftOfPrimary() { return {QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)}; }

Areas smallerThanTheWindow() { return {QRect(0, 0, 80, 50)}; }
Areas tooLowForTheWindow() { return {QRect(0, 0, 400, 50)}; }

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsAFrameThatLiesWhole_data();
    void keepsAFrameThatLiesWhole();
    void movesAFrameOntoTheNearestArea_data();
    void movesAFrameOntoTheNearestArea();
    void aScaledFrameSizeHoldsTheServersFrame_data();
    void aScaledFrameSizeHoldsTheServersFrame();
    void aScaledFramePlacedAtAnEdgeLiesWholeInTheServersPixels_data();
    void aScaledFramePlacedAtAnEdgeLiesWholeInTheServersPixels();
};

void TestWindowPlacement::keepsAFrameThatLiesWhole_data()
{
    QTest::addColumn<Areas>("areas");
    QTest::addColumn<QRect>("frame");

    QTest::newRow("weston's XWayland corner 0,0") << wholeScreen() << frameAt(0, 0);
    QTest::newRow("designed position on full HD") << fullHdWithPanel() << frameAt(1257, 122);
    QTest::newRow("expanded at the designed position on full HD")
        << fullHdWithPanel() << frameAt(1257, 122, Expanded);
    QTest::newRow("touching the right edge and the panel")
        << fullHdWithPanel() << frameAt(1834, 985);
    QTest::newRow("exactly the size of the area")
        << Areas{QRect(10, 20, 86, 55)} << frameAt(10, 20);
    QTest::newRow("on the screen at negative x") << leftOfPrimary() << frameAt(-1200, 300);
    QTest::newRow("on the shorter screen, at its bottom") << sideBySide() << frameAt(3000, 745);
    QTest::newRow("on the right-hand screen, at its left edge")
        << sideBySide() << frameAt(1920, 100);
    // Cloned outputs of different sizes: the frame is whole on the second
    // area only, which is enough.
    QTest::newRow("whole on the second of two overlapping areas")
        << Areas{QRect(0, 0, 1280, 720), QRect(0, 0, 1920, 1080)} << frameAt(1500, 100);
    QTest::newRow("no screens known") << Areas{} << frameAt(3000, 2000);
    QTest::newRow("only screens of no size")
        << Areas{QRect(), QRect(0, 0, 1920, 0)} << frameAt(3000, 2000);
}

void TestWindowPlacement::keepsAFrameThatLiesWhole()
{
    QFETCH(Areas, areas);
    QFETCH(QRect, frame);
    QCOMPARE(placeOnScreens(frame, areas), frame.topLeft());
}

void TestWindowPlacement::movesAFrameOntoTheNearestArea_data()
{
    QTest::addColumn<Areas>("areas");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("placed");

    // One screen: the frame slides in only along the axes where it sticks out.
    QTest::newRow("3000,2000 after its monitor was unplugged")
        << fullHdWithPanel() << frameAt(3000, 2000) << QPoint(1834, 985);
    QTest::newRow("8x5 pixels left in the corner")
        << fullHdWithPanel() << frameAt(1912, 1035) << QPoint(1834, 985);
    QTest::newRow("one pixel past the right edge")
        << fullHdWithPanel() << frameAt(1835, 500) << QPoint(1834, 500);
    QTest::newRow("one pixel onto the panel")
        << fullHdWithPanel() << frameAt(500, 986) << QPoint(500, 985);
    QTest::newRow("native Wayland's -3,-30") << wholeScreen() << frameAt(-3, -30) << QPoint(0, 0);
    QTest::newRow("native Wayland's -3,-30 under a top bar")
        << scaledLaptop() << frameAt(-3, -30) << QPoint(0, 27);
    QTest::newRow("designed position on the scaled laptop")
        << scaledLaptop() << frameAt(1257, 122) << QPoint(1194, 122);
    QTest::newRow("expanded at the designed position on the scaled laptop")
        << scaledLaptop() << frameAt(1257, 122, Expanded) << QPoint(1145, 122);
    QTest::newRow("far out in the int range")
        << fullHdWithPanel() << frameAt(2'000'000'000, -2'000'000'000) << QPoint(1834, 0);
    QTest::newRow("a frame of no size is a pixel")
        << fullHdWithPanel() << QRect(QPoint(3000, 2000), QSize()) << QPoint(1919, 1039);

    // Spanning two screens: onto the one it overlaps most, even when the
    // other is the shorter move; an even split goes to the first listed.
    QTest::newRow("spanning, mostly on the right-hand screen")
        << sideBySide() << frameAt(1900, 100) << QPoint(1920, 100);
    QTest::newRow("spanning, mostly on the left-hand screen")
        << sideBySide() << frameAt(1860, 100) << QPoint(1834, 100);
    QTest::newRow("spanning evenly, left-hand screen listed first")
        << sideBySide() << frameAt(1877, 100) << QPoint(1834, 100);
    QTest::newRow("spanning evenly, right-hand screen listed first")
        << reversed(sideBySide()) << frameAt(1877, 100) << QPoint(1920, 100);
    QTest::newRow("mostly on the taller screen, the shorter one nearer")
        << sideBySide() << frameAt(1900, 790) << QPoint(1834, 790);
    QTest::newRow("partly on the taller screen, the rest in the gap")
        << sideBySide() << frameAt(1900, 1000) << QPoint(1834, 1000);

    // On no screen: onto the one it reaches with the shortest move.
    QTest::newRow("in the gap, far from the taller screen")
        << sideBySide() << frameAt(2500, 1000) << QPoint(2500, 745);
    QTest::newRow("in the gap, near the taller screen")
        << sideBySide() << frameAt(1950, 1000) << QPoint(1834, 1000);
    QTest::newRow("left of the screen at negative x")
        << leftOfPrimary() << frameAt(-1300, 500) << QPoint(-1280, 500);
    QTest::newRow("above the screen at negative x")
        << leftOfPrimary() << frameAt(-1250, -20) << QPoint(-1250, 0);
    QTest::newRow("below both, nearer the screen at negative x")
        << leftOfPrimary() << frameAt(-700, 1100) << QPoint(-700, 969);

    // Too large for a screen: to its edge along the axis where it does not
    // fit, unless another screen can hold it whole.
    QTest::newRow("larger than the screen, from inside")
        << smallerThanTheWindow() << frameAt(10, 10) << QPoint(0, 0);
    QTest::newRow("larger than the screen, from above left")
        << smallerThanTheWindow() << frameAt(-20, -20) << QPoint(0, 0);
    QTest::newRow("too low for the screen, keeps its x")
        << tooLowForTheWindow() << frameAt(300, 10) << QPoint(300, 0);
    QTest::newRow("too low for the screen and past its right edge")
        << tooLowForTheWindow() << frameAt(350, 10) << QPoint(314, 0);
    QTest::newRow("mostly on a screen too small, onto the one that holds it")
        << (smallerThanTheWindow() + Areas{QRect(80, 0, 1920, 1080)})
        << frameAt(0, 0) << QPoint(80, 0);
}

void TestWindowPlacement::movesAFrameOntoTheNearestArea()
{
    QFETCH(Areas, areas);
    QFETCH(QRect, frame);
    QFETCH(QPoint, placed);
    QCOMPARE(placeOnScreens(frame, areas), placed);
}

// openbox's frame, 1 px round the client and a 20 px title bar, in the
// server's pixels.
constexpr QMargins OpenboxFrame(1, 20, 1, 1);

void TestWindowPlacement::aScaledFrameSizeHoldsTheServersFrame_data()
{
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("size");

    QTest::newRow("unscaled, exactly") << QSize(81, 33) << OpenboxFrame << 1.0 << QSize(83, 54);
    QTest::newRow("1.25") << QSize(81, 33) << OpenboxFrame << 1.25 << QSize(83, 50);
    // 33 is 49.5 of the server's pixels, which Qt rounds to 50: with the
    // frame 71, which is 47.33 of Qt's; rounded to the nearest, 47 would
    // end one of the server's pixels below the screen.
    QTest::newRow("1.5, a long count's strip") << QSize(91, 33) << OpenboxFrame << 1.5 << QSize(93, 48);
    QTest::newRow("2, a half pixel of frame on each side") << QSize(81, 33) << OpenboxFrame << 2.0 << QSize(82, 44);
    QTest::newRow("1.1, no frame: a quotient just above a whole pixel")
        << QSize(10, 10) << QMargins() << 1.1 << QSize(10, 10);
}

void TestWindowPlacement::aScaledFrameSizeHoldsTheServersFrame()
{
    QFETCH(QSize, content);
    QFETCH(QMargins, frame);
    QFETCH(qreal, ratio);
    QFETCH(QSize, size);
    QCOMPARE(frameSizeInQtPixels(content, frame, ratio), size);
}

void TestWindowPlacement::aScaledFramePlacedAtAnEdgeLiesWholeInTheServersPixels_data()
{
    QTest::addColumn<qreal>("ratio");
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0})
        QTest::addRow("%g", ratio) << ratio;
}

// A 1920x1080 screen at that scale, and a frame of each size of content
// pushed past its bottom-right corner: placed in Qt's pixels, its corner
// and its size taken to the server's as Qt takes them, it ends inside the
// screen's pixels, and no more than its rounding away from the edge.
void TestWindowPlacement::aScaledFramePlacedAtAnEdgeLiesWholeInTheServersPixels()
{
    QFETCH(qreal, ratio);
    const QSize screen(1920, 1080);
    const QRect area(QPoint(0, 0), screen / ratio);
    for (int length = 20; length <= 140; ++length) {
        const QSize content(length, length);
        const QSize frame = frameSizeInQtPixels(content, OpenboxFrame, ratio);
        const QPoint placed = placeOnScreens(QRect(QPoint(5000, 5000), frame), {area});
        const QPoint corner(qRound(placed.x() * ratio), qRound(placed.y() * ratio));
        const QPoint end = corner + QPoint(qRound(length * ratio) + 2, qRound(length * ratio) + 21);
        QVERIFY2(end.x() <= screen.width() && end.y() <= screen.height()
                     && end.x() >= screen.width() - std::ceil(ratio) - 1
                     && end.y() >= screen.height() - std::ceil(ratio) - 1,
                 qPrintable(QStringLiteral("content %1 ends at %2,%3").arg(length).arg(end.x()).arg(end.y())));
    }
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
