// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The display's digits must reach 4.5:1 on every background a theme gives it,
// keep the designed green wherever that already does, and otherwise move no
// further from it than they must.

#include "ui/display_colours.h"

#include <QTest>

using kelvaro::ui::contrastRatio;
using kelvaro::ui::DesignedDigitColour;
using kelvaro::ui::digitColour;
using kelvaro::ui::MinimumDigitContrast;

class TestDisplayColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contrastRatio_data();
    void contrastRatio();
    void digitColour_data();
    void digitColour();
};

void TestDisplayColours::contrastRatio_data()
{
    QTest::addColumn<QColor>("first");
    QTest::addColumn<QColor>("second");
    QTest::addColumn<double>("expected");

    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    QTest::newRow("black on white, the largest") << black << white << 21.0;
    QTest::newRow("a colour on itself, the smallest") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0;
    // The lightest grey that passes on white, and the next one that does not:
    // without the sRGB transfer function both would be far off.
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << white << 4.542;
    QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << white << 4.478;
    // Each channel weighs differently; swapped weights show here.
    QTest::newRow("red on black") << QColor(255, 0, 0) << black << 5.252;
    QTest::newRow("blue on black") << QColor(0, 0, 255) << black << 2.444;
    QTest::newRow("designed green on the running yellow") << DesignedDigitColour << QColor(255, 255, 0) << 4.784;
}

void TestDisplayColours::contrastRatio()
{
    QFETCH(QColor, first);
    QFETCH(QColor, second);
    QFETCH(double, expected);

    QVERIFY2(qAbs(::contrastRatio(first, second) - expected) < 0.001,
             qPrintable(QString::number(::contrastRatio(first, second), 'f', 4)));
    QCOMPARE(::contrastRatio(second, first), ::contrastRatio(first, second));
}

void TestDisplayColours::digitColour_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("expected");

    const QColor white(255, 255, 255);
    QTest::newRow("white") << white << DesignedDigitColour;
    QTest::newRow("Windows-like light grey #f0f0f0, 4.51:1") << QColor(0xf0, 0xf0, 0xf0) << DesignedDigitColour;
    QTest::newRow("running yellow") << QColor(255, 255, 0) << DesignedDigitColour;
    // One grey step darker than #f0f0f0 and the designed green falls to 4.47:1.
    QTest::newRow("Fusion light button #efefef") << QColor(0xef, 0xef, 0xef) << QColor(0, 127, 0);
    QTest::newRow("Adwaita dark #353535") << QColor(0x35, 0x35, 0x35) << QColor(0, 183, 0);
    QTest::newRow("Adwaita dark #2e3436") << QColor(0x2e, 0x34, 0x36) << QColor(0, 180, 0);
    QTest::newRow("Breeze dark #31363b") << QColor(0x31, 0x36, 0x3b) << QColor(0, 183, 0);
    QTest::newRow("black") << QColor(0, 0, 0) << QColor(0, 136, 0);
    QTest::newRow("mid grey #808080, only a near-black green") << QColor(0x80, 0x80, 0x80) << QColor(0, 29, 0);
    QTest::newRow("dark green #004000") << QColor(0, 0x40, 0) << QColor(0, 184, 0);
    // Where the shades run out: the brightest green still reaches on #616161,
    // the darkest on #757575; on the greys between, none does.
    QTest::newRow("#616161, full-strength green") << QColor(0x61, 0x61, 0x61) << QColor(0, 255, 0);
    QTest::newRow("#626262, no shade reaches") << QColor(0x62, 0x62, 0x62) << white;
    QTest::newRow("#747474, no shade reaches") << QColor(0x74, 0x74, 0x74) << white;
    QTest::newRow("#757575, darkest green") << QColor(0x75, 0x75, 0x75) << QColor(0, 2, 0);
}

void TestDisplayColours::digitColour()
{
    QFETCH(QColor, background);
    QFETCH(QColor, expected);

    const QColor chosen = ::digitColour(background);
    QCOMPARE(chosen, expected);
    QVERIFY(::contrastRatio(chosen, background) >= MinimumDigitContrast);
    // Nearest means the shade one step back towards the designed green fails.
    if (chosen != DesignedDigitColour && chosen.red() == 0 && chosen.blue() == 0) {
        const int nearer = chosen.green() + (chosen.green() > DesignedDigitColour.green() ? -1 : 1);
        QVERIFY(::contrastRatio(QColor(0, nearer, 0), background) < MinimumDigitContrast);
    }
}

QTEST_GUILESS_MAIN(TestDisplayColours)
#include "tst_display_colours.moc"
