// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Designed fonts: the designed pixel size, and a family the machine has, so
// that what is drawn is what the font says.

#include "ui/designed_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>
#include <QWidget>

using kelvaro::ui::applyDesignedFont;
using kelvaro::ui::installedFamily;

// Checks how a designed font's name and size become the font a widget draws with. Data rows send
// family names through installedFamily and standInFamily, and the answers are compared with what
// QFontInfo resolves, so the results depend on the fonts and font configuration of the machine
// running the test. The last two tests pass widgets through applyDesignedFont, which takes the
// size from the widget's "fontPixelSize" property and leaves a widget without that property alone.
class TestDesignedFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheInstalledFamily_data();
    void findsTheInstalledFamily();
    void narrowerStandIns_data();
    void narrowerStandIns();
    void appliesThePixelSizeInAnInstalledFamily();
    void aWidgetWithoutTheSizeKeepsItsFont();
};

void TestDesignedFont::findsTheInstalledFamily_data()
{
    QTest::addColumn<QString>("designed");
    QTest::newRow("installed") << QStringLiteral("DejaVu Sans");
    QTest::newRow("installed, other case") << QStringLiteral("dejavu sans");
    QTest::newRow("missing, with a configured stand-in") << QStringLiteral("Courier New");
    QTest::newRow("missing") << QStringLiteral("MS Sans Serif");
    QTest::newRow("unheard of") << QStringLiteral("Kelvaro No Such Family");
}

// Whatever the family, the answer is one Qt finds as it is, and the one Qt
// itself would have fallen back to.
void TestDesignedFont::findsTheInstalledFamily()
{
    QFETCH(QString, designed);
    const QString installed = installedFamily(designed);
    QVERIFY2(QFontDatabase::families().contains(installed, Qt::CaseInsensitive), qPrintable(installed));
    // Case is ignored, so the row asking for "dejavu sans" passes whether the answer keeps that
    // spelling or uses the font's own.
    QCOMPARE(installed.toLower(), QFontInfo(QFont(designed)).family().toLower());
    // An empty name stays empty instead of turning into Qt's default family.
    QCOMPARE(installedFamily(QString()), QString());
}

void TestDesignedFont::narrowerStandIns_data()
{
    QTest::addColumn<QString>("designed");
    QTest::addColumn<QString>("standIn");
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Liberation Sans";
    QTest::newRow("MS Sans Serif, other case") << "ms sans serif" << "Liberation Sans";
    // The expected value comes from installedFamily itself, so this row asks that the two
    // functions agree, whatever the machine substitutes.
    QTest::newRow("others as fontconfig says") << "Courier New" << installedFamily(QStringLiteral("Courier New"));
}

void TestDesignedFont::narrowerStandIns()
{
    QFETCH(QString, designed);
    QFETCH(QString, standIn);
    QCOMPARE(kelvaro::ui::standInFamily(designed), standIn);
    QCOMPARE(QFontInfo(QFont(standIn)).family(), standIn);
}

void TestDesignedFont::appliesThePixelSizeInAnInstalledFamily()
{
    QWidget widget;
    QFont designed(QStringLiteral("Courier New"));
    // Bold is set so that the test notices a font rebuilt from family and size alone.
    designed.setBold(true);
    widget.setFont(designed);
    widget.setProperty("fontPixelSize", 17);
    applyDesignedFont(widget);
    QCOMPARE(widget.font().pixelSize(), 17);
    QVERIFY(widget.font().bold());
    QCOMPARE(QFontInfo(widget.font()).family(), widget.font().family());
    QCOMPARE(widget.font().family(), installedFamily(QStringLiteral("Courier New")));
}

void TestDesignedFont::aWidgetWithoutTheSizeKeepsItsFont()
{
    QWidget parent;
    QWidget child(&parent);
    // The child has no font of its own and takes this one by inheritance.
    parent.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    const QFont before = child.font();
    applyDesignedFont(child);
    QCOMPARE(child.font(), before);
    // QFont's comparison ignores the resolve mask, which records the attributes set on the child
    // itself. An equal font set explicitly would pass the line above, yet the child would stop
    // following its parent.
    QCOMPARE(child.font().resolveMask(), before.resolveMask());
}

QTEST_MAIN(TestDesignedFont)
#include "tst_designed_font.moc"
