// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Every caption of the window can be read whole, in the fonts the machine
// stands in for the designed ones, at the scale factor ctest runs this with
// (QT_SCALE_FACTOR 1, 1.25, 1.5 and 2): no text runs past its control's
// contents or under a control laid over it, and the compact strip shows
// nothing of the controls below it.

#include "ui/main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kelvaro::ui::MainWindow;

namespace {

// What of a control its window shows: its rectangle inside the window,
// less every sibling stacked above it.
QRegion shownPart(const QWidget* control)
{
    const QWidget* window = control->parentWidget();
    QRegion shown = QRegion(control->geometry()) & window->rect();
    bool above = false;
    for (const QObject* child : window->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling == control)
            above = true;
        else if (above && sibling && !sibling->isHidden())
            shown -= sibling->geometry();
    }
    return shown;
}

// Where a control draws its caption, in the window's coordinates.
QRect captionArea(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool box = qobject_cast<const QCheckBox*>(button);
    QRect contents =
        button->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option,
                                        button);
    const int width = button->fontMetrics().horizontalAdvance(button->text());
    // A check box puts its caption at the start of its contents; a push
    // button centres it.
    QRect text(contents.left() + (box ? 0 : (contents.width() - width) / 2), contents.top(), width,
               contents.height());
    return text.translated(button->pos());
}

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { window_.reset(); }
    void everyCaptionIsWholeAndUncovered();
    void theCompactStripShowsNothingBelowIt();

private:
    QTemporaryDir folder_;
    std::unique_ptr<MainWindow> window_;
};

// A window of its own for each test, so that one that fails leaves the
// next nothing to inherit.
void TestCaptions::init()
{
    const kelvaro::platform::FilePath settings(QFile::encodeName(folder_.filePath(QStringLiteral("QT.dat"))));
    window_ = std::make_unique<MainWindow>(settings, QString(), [] {
        return kelvaro::platform::BootClock::time_point{};
    });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestCaptions::everyCaptionIsWholeAndUncovered()
{
    window_->expand();
    const auto buttons = window_->findChildren<QAbstractButton*>();
    QVERIFY(buttons.size() >= 9);
    for (const QAbstractButton* button : buttons) {
        if (button->text().isEmpty())
            continue;
        const QRect caption = captionArea(button);
        const QRect contents = QRect(QPoint(), button->size()).translated(button->pos());
        QVERIFY2(contents.contains(caption) && (QRegion(caption) - shownPart(button)).isEmpty(),
                 qPrintable(QStringLiteral("\"%1\" needs %2..%3, shown %4..%5")
                                .arg(button->text())
                                .arg(caption.left())
                                .arg(caption.right())
                                .arg(shownPart(button).boundingRect().left())
                                .arg(shownPart(button).boundingRect().right())));
    }
}

void TestCaptions::theCompactStripShowsNothingBelowIt()
{
    QCOMPARE(window_->height(), 33);
    for (const QWidget* control : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool strip = qobject_cast<const QLabel*>(control) || control->objectName() == QLatin1String("startStopButton")
                           || control->objectName() == QLatin1String("expandButton");
        if (!strip && !control->isHidden())
            QVERIFY2(shownPart(control).isEmpty(),
                     qPrintable(QStringLiteral("%1 shows %2 px wide")
                                    .arg(control->objectName())
                                    .arg(shownPart(control).boundingRect().width())));
    }
    // The display's label may be a pixel wider than the strip; what it
    // draws of the widest time it shows there is not: the green of the
    // digits, anti-aliased or not, against the grey of a stopped display.
    auto* display = window_->findChild<QLabel*>(QStringLiteral("display"));
    display->setText(QStringLiteral("88:88:88"));
    const QImage drawn = display->grab().toImage().scaled(display->size());
    int inkRight = -1;
    for (int x = 0; x < drawn.width(); ++x)
        for (int y = 0; y < drawn.height(); ++y)
            if (qGray(drawn.pixel(x, y)) < 200 && drawn.pixelColor(x, y).green() > drawn.pixelColor(x, y).red() + 40)
                inkRight = x;
    QVERIFY2(inkRight >= 0 && inkRight < window_->width(), qPrintable(QString::number(inkRight)));
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
