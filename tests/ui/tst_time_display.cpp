// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The time display must look exactly like the label it stands in for, and a
// new time must repaint the display alone, not the buttons laid over it, and
// ask its window for no new layout.

#include "ui/time_display.h"

#include <QPushButton>
#include <QTest>

using kelvaro::ui::TimeDisplay;

namespace {

void styleAsTheDisplay(QLabel& label, const QString& family = QStringLiteral("Courier New"))
{
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(17);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
    palette.setColor(QPalette::Window, QColor(255, 255, 0));
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    label.setAlignment(Qt::AlignCenter);
}

// Counts the events of one type a widget receives.
class EventCounter : public QObject {
public:
    EventCounter(QWidget* widget, QEvent::Type type) : type_(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

// A display with a button over its lower rows and one overlapping its right
// edge, as in the window.
struct Strip {
    QWidget window;
    TimeDisplay* display = new TimeDisplay(&window);
    QPushButton* below = new QPushButton(QStringLiteral("Start"), &window);
    QPushButton* beside = new QPushButton(QStringLiteral("Help"), &window);
    EventCounter belowPaints{below, QEvent::Paint};
    EventCounter besidePaints{beside, QEvent::Paint};
    EventCounter displayPaints{display, QEvent::Paint};
    EventCounter layoutRequests{&window, QEvent::LayoutRequest};

    Strip()
    {
        styleAsTheDisplay(*display);
        display->setText(QStringLiteral(" 0:00:00"));
        display->fitToText();
        below->setGeometry(0, 16, 41, 17);
        beside->setGeometry(display->width() - 2, 16, 41, 17);
        window.resize(140, 40);
        window.show();
    }

    // Shows a text and lets every repaint it causes happen.
    void show(const QString& text)
    {
        belowPaints.count = besidePaints.count = displayPaints.count = layoutRequests.count = 0;
        const bool newLength = text.size() != display->text().size();
        display->setText(text);
        if (newLength)
            display->fitToText();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestTimeDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawsWhatTheLabelDraws_data();
    void drawsWhatTheLabelDraws();
    void aNewTimeTouchesOnlyTheDisplay();
};

void TestTimeDisplay::drawsWhatTheLabelDraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("family");
    const QString mono = QStringLiteral("Courier New");
    QTest::newRow("designed") << QStringLiteral(" 88:88 ") << QSize() << mono;
    QTest::newRow("a count") << QStringLiteral(" 0:12:59") << QSize() << mono;
    QTest::newRow("new last glyphs") << QStringLiteral(" 0:00:59") << QSize() << mono;
    QTest::newRow("a new glyph between old ones") << QStringLiteral(" 0:10:00") << QSize() << mono;
    QTest::newRow("ten hours and more") << QStringLiteral("596523:14:07") << QSize() << mono;
    QTest::newRow("negative") << QStringLiteral("-0:00:01") << QSize() << mono;
    QTest::newRow("wider than the text") << QStringLiteral(" 1:00:00") << QSize(97, 23) << mono;
    QTest::newRow("narrower than the text") << QStringLiteral(" 1:00:00") << QSize(60, 14) << mono;
    QTest::newRow("a character the font lacks") << QStringLiteral("\u231b 0:05") << QSize() << mono;
    QTest::newRow("a proportional font") << QStringLiteral("-1:11:11") << QSize(97, 23) << QStringLiteral("DejaVu Sans");
}

void TestTimeDisplay::drawsWhatTheLabelDraws()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(QString, family);
    QLabel label;
    TimeDisplay display;
    for (QLabel* each : {&label, static_cast<QLabel*>(&display)}) {
        styleAsTheDisplay(*each, family);
        each->setText(QStringLiteral(" 0:00:00"));
        if (size.isValid())
            each->resize(size);
        else
            each->adjustSize();
        each->grab();  // the display places the glyphs of the text it had before
        each->setText(text);
        if (!size.isValid())
            each->adjustSize();
    }
    const QImage expected = label.grab().toImage();
    QCOMPARE(display.grab().toImage(), expected);
}

void TestTimeDisplay::aNewTimeTouchesOnlyTheDisplay()
{
    Strip strip;
    QVERIFY(QTest::qWaitForWindowExposed(&strip.window));

    // A plain label's change repaints the buttons laid over it.
    strip.show(QStringLiteral(" 0:00:01"));
    QVERIFY(strip.displayPaints.count > 0);
    QVERIFY(strip.belowPaints.count > 0);

    strip.display->clipToUncoveredPart();
    strip.show(QStringLiteral(" 0:00:02"));  // the new clip repaints once
    strip.show(QStringLiteral(" 0:00:03"));
    QVERIFY(strip.displayPaints.count > 0);
    QCOMPARE(strip.belowPaints.count, 0);
    QCOMPARE(strip.besidePaints.count, 0);
    QCOMPARE(strip.layoutRequests.count, 0);

    // A longer text widens the display under the button beside it; the
    // uncovered part follows it.
    strip.show(QStringLiteral("10:00:00"));
    strip.show(QStringLiteral("10:00:01"));
    QVERIFY(strip.displayPaints.count > 0);
    QCOMPARE(strip.belowPaints.count, 0);
    QCOMPARE(strip.besidePaints.count, 0);
    QCOMPARE(strip.layoutRequests.count, 0);
}

QTEST_MAIN(TestTimeDisplay)
#include "tst_time_display.moc"
