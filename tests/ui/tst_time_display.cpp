// The time display must look exactly like the label it stands in for, and a
// new time must repaint the display alone, not the buttons laid over it.

#include "ui/time_display.h"

#include <QPushButton>
#include <QTest>

using kelvaro::ui::TimeDisplay;

namespace {

void styleAsTheDisplay(QLabel& label)
{
    QFont font(QStringLiteral("Courier New"));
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

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A display with a button over its lower rows and one overlapping its right
// edge, as in the window.
struct Strip {
    QWidget window;
    TimeDisplay* display = new TimeDisplay(&window);
    QPushButton* below = new QPushButton(QStringLiteral("Start"), &window);
    QPushButton* beside = new QPushButton(QStringLiteral("Help"), &window);
    PaintCounter belowPaints{below};
    PaintCounter besidePaints{beside};
    PaintCounter displayPaints{display};

    Strip()
    {
        styleAsTheDisplay(*display);
        display->setText(QStringLiteral(" 0:00:00"));
        display->adjustSize();
        below->setGeometry(0, 16, 41, 17);
        beside->setGeometry(display->width() - 2, 16, 41, 17);
        window.resize(140, 40);
        window.show();
    }

    // Shows a text and lets every repaint it causes happen.
    void show(const QString& text)
    {
        belowPaints.paints = besidePaints.paints = displayPaints.paints = 0;
        display->setText(text);
        display->adjustSize();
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
    void aNewTimeRepaintsOnlyTheDisplay();
};

void TestTimeDisplay::drawsWhatTheLabelDraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::newRow("designed") << QStringLiteral(" 88:88 ") << QSize();
    QTest::newRow("a count") << QStringLiteral(" 0:12:59") << QSize();
    QTest::newRow("ten hours and more") << QStringLiteral("596523:14:07") << QSize();
    QTest::newRow("negative") << QStringLiteral("-0:00:01") << QSize();
    QTest::newRow("wider than the text") << QStringLiteral(" 1:00:00") << QSize(97, 23);
    QTest::newRow("narrower than the text") << QStringLiteral(" 1:00:00") << QSize(60, 14);
    QTest::newRow("a character the font lacks") << QStringLiteral("\u231b 0:05") << QSize();
}

void TestTimeDisplay::drawsWhatTheLabelDraws()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QLabel label;
    TimeDisplay display;
    for (QLabel* each : {&label, static_cast<QLabel*>(&display)}) {
        styleAsTheDisplay(*each);
        each->setText(QStringLiteral(" 0:00:00"));
        each->adjustSize();
        each->grab();  // the display lays out the text it had before
        each->setText(text);
        if (size.isValid())
            each->resize(size);
        else
            each->adjustSize();
    }
    const QImage expected = label.grab().toImage();
    QCOMPARE(display.grab().toImage(), expected);
}

void TestTimeDisplay::aNewTimeRepaintsOnlyTheDisplay()
{
    Strip strip;
    QVERIFY(QTest::qWaitForWindowExposed(&strip.window));

    // A plain label's change repaints the buttons laid over it.
    strip.show(QStringLiteral(" 0:00:01"));
    QVERIFY(strip.displayPaints.paints > 0);
    QVERIFY(strip.belowPaints.paints > 0);

    strip.display->clipToUncoveredPart();
    strip.show(QStringLiteral(" 0:00:02"));  // the new clip repaints once
    strip.show(QStringLiteral(" 0:00:03"));
    QVERIFY(strip.displayPaints.paints > 0);
    QCOMPARE(strip.belowPaints.paints, 0);
    QCOMPARE(strip.besidePaints.paints, 0);

    // A longer text widens the display under the button beside it; the
    // uncovered part follows it.
    strip.show(QStringLiteral("10:00:00"));
    strip.show(QStringLiteral("10:00:01"));
    QVERIFY(strip.displayPaints.paints > 0);
    QCOMPARE(strip.belowPaints.paints, 0);
    QCOMPARE(strip.besidePaints.paints, 0);
}

QTEST_MAIN(TestTimeDisplay)
#include "tst_time_display.moc"
