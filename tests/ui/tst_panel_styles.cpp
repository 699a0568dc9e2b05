// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The unfolded panel under each style its users run, Adwaita as GNOME's
// users set it for Qt programs among them: every text a control shows lies
// in the control and under no control stacked over it, and every focus frame
// runs beside its button's caption, never over it, and shows whole. Where a
// text stands is asked of the control's style and its font, as Qt's widgets
// ask it when they draw; a text's glyphs are its laid-out line, from the ink
// above the baseline to the ink below it.

#include "ui/display_colours.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using kelvaro::ui::MainWindow;

namespace {

// What of a control its window shows: its rectangle inside the window,
// less every sibling stacked above it.
QRegion shownPart(const QWidget& control)
{
    const QWidget* window = control.parentWidget();
    QRegion shown = QRegion(control.geometry()) & window->rect();
    bool above = false;
    for (const QObject* child : window->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling == &control)
            above = true;
        else if (above && sibling && !sibling->isHidden())
            shown -= sibling->geometry();
    }
    return shown;
}

// The glyphs of a text laid out in `area`: the line's width, and the ink's
// height about the line's baseline.
QRect glyphsIn(const QFontMetrics& metrics, const QString& text, const QRect& area, Qt::Alignment alignment)
{
    const QRect line = metrics.boundingRect(area, int(alignment | Qt::TextShowMnemonic), text);
    const QRect ink = metrics.tightBoundingRect(text);
    return {line.left(), line.top() + metrics.ascent() + ink.top(), line.width(), ink.height()};
}

QStyleOptionButton optionOf(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.state |= QStyle::State_HasFocus;
    option.text = button.text();
    return option;
}

bool isCheckBox(const QWidget& control) { return qobject_cast<const QCheckBox*>(&control); }

// Where a control draws its text, in its own coordinates; empty for one
// that shows none. A check box puts its caption at the start of its
// contents, a push button centres it, a field writes from its cursor's first
// place to its last, a label aligns it as it is told.
QRect glyphsOf(const QWidget& control)
{
    const QFontMetrics metrics = control.fontMetrics();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        if (button->text().isEmpty())
            return {};
        const QStyleOptionButton option = optionOf(*button);
        const bool box = isCheckBox(control);
        const QRect contents = control.style()->subElementRect(
            box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, &control);
        return glyphsIn(metrics, button->text(), contents,
                        box ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment(Qt::AlignCenter));
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&control)) {
        if (field->text().isEmpty())
            return {};
        // A field tells where its cursor stands, and so where its text
        // begins and ends; the cursor goes back where it was.
        auto* edited = const_cast<QLineEdit*>(field);
        const int cursor = field->cursorPosition();
        edited->setCursorPosition(0);
        const QRect first = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        edited->setCursorPosition(int(field->text().size()));
        const QRect last = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        edited->setCursorPosition(cursor);
        const QRect line(first.center().x(), first.top(), last.center().x() - first.center().x(), first.height());
        return glyphsIn(metrics, field->text(), line, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty())
            return {};
        const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        return glyphsIn(metrics, label->text(), area, label->alignment());
    }
    return {};
}

QRect focusFrameOf(const QAbstractButton& button)
{
    const QStyleOptionButton option = optionOf(button);
    return button.style()->subElementRect(
        isCheckBox(button) ? QStyle::SE_CheckBoxFocusRect : QStyle::SE_PushButtonFocusRect, &option, &button);
}

// The style a control is drawn in, under whatever proxies change some of
// its answers.
QString drawnIn(const QWidget& control)
{
    const QStyle* style = control.style();
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style->name();
}

// How many pixel columns of a field's picture hold its text's ink: pixels
// in its middle rows that stand out from its base, between its frame's
// sides. A field that scrolls part of its text out of sight shows fewer
// than the same field made wide enough for it.
int inkedColumns(QLineEdit& field)
{
    const QImage picture = field.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QColor base = field.palette().color(QPalette::Base);
    const double inked = std::sqrt(kelvaro::ui::contrastRatio(field.palette().color(QPalette::Text), base));
    const int side = int(std::ceil(2 * ratio));
    int columns = 0;
    for (int x = side; x < picture.width() - side; ++x) {
        bool ink = false;
        for (int y = picture.height() / 4; y < picture.height() * 3 / 4 && !ink; ++y)
            ink = kelvaro::ui::contrastRatio(picture.pixelColor(x, y), base) >= inked;
        columns += ink ? 1 : 0;
    }
    return columns;
}

// The glyphs the window's picture shows in the display's rows above the
// picture buttons: runs of columns that hold the digits' ink, pixels that
// stand out from the display's background. The display's font keeps a gap
// between any two of its glyphs.
int displayedGlyphs(QWidget& window, const QLabel& display)
{
    const QImage picture = window.grab().toImage();
    const QColor background = display.palette().color(QPalette::Window);
    const double inkedContrast =
        std::sqrt(kelvaro::ui::contrastRatio(display.palette().color(QPalette::WindowText), background));
    const int rows = int(16 * picture.devicePixelRatio());
    int glyphs = 0;
    bool inGlyph = false;
    for (int x = 0; x < picture.width(); ++x) {
        bool inked = false;
        for (int y = 0; y < rows && !inked; ++y)
            inked = kelvaro::ui::contrastRatio(picture.pixelColor(x, y), background) >= inkedContrast;
        glyphs += inked && !inGlyph ? 1 : 0;
        inGlyph = inked;
    }
    return glyphs;
}

QString describe(const QRect& rect)
{
    return QStringLiteral("%1..%2 x %3..%4").arg(rect.left()).arg(rect.right()).arg(rect.top()).arg(rect.bottom());
}

} // namespace

class TestPanelStyles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { window_.reset(); }
    void everyTextAndFocusFrameShowsWhole_data();
    void everyTextAndFocusFrameShowsWhole();
    void aCountShowsWholeInTheDisplayAndTheFields_data();
    void aCountShowsWholeInTheDisplayAndTheFields();

private:
    QTemporaryDir folder_;
    std::unique_ptr<MainWindow> window_;
};

void TestPanelStyles::everyTextAndFocusFrameShowsWhole_data()
{
    QTest::addColumn<QString>("style");
    for (const char* style : {"Fusion", "Windows", "Adwaita", "Adwaita-Dark"})
        QTest::newRow(style) << QString::fromLatin1(style);
}

void TestPanelStyles::everyTextAndFocusFrameShowsWhole()
{
    QFETCH(QString, style);
    // Adwaita comes from adwaita-qt6, which the tests' packages install: a
    // missing style is a failure, not a reason to skip.
    QVERIFY2(QApplication::setStyle(style), qPrintable(style + QStringLiteral(" is not installed")));
    const kelvaro::platform::FilePath settings(QFile::encodeName(folder_.filePath(QStringLiteral("QT.dat"))));
    window_ = std::make_unique<MainWindow>(settings, QString(),
                                           [] { return kelvaro::platform::BootClock::time_point{}; });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->expand();
    QCOMPARE(window_->size(), QSize(133, 111));

    // Every fault of the row is told at once, so one run shows them all.
    QStringList faults;
    int texts = 0;
    int frames = 0;
    for (const QWidget* control : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isHidden())
            continue;
        const QString name = control->objectName();
        if (drawnIn(*control).compare(style, Qt::CaseInsensitive) != 0)
            faults << QStringLiteral("%1 is drawn in %2").arg(name, drawnIn(*control));
        const QRegion shown = shownPart(*control).translated(-control->pos());
        const QRect glyphs = glyphsOf(*control);
        if (!glyphs.isEmpty()) {
            ++texts;
            if (!(QRegion(glyphs) - shown).isEmpty())
                faults << QStringLiteral("%1's text stands at %2, of which the window shows %3")
                              .arg(name, describe(glyphs), describe((QRegion(glyphs) & shown).boundingRect()));
        }
        // The picture buttons show no caption and take no focus; every
        // button with a caption does.
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        if (!button || glyphs.isEmpty())
            continue;
        ++frames;
        const QRect frame = focusFrameOf(*button);
        const QRegion lines = QRegion(frame) - QRegion(frame.adjusted(1, 1, -1, -1));
        if (lines.intersects(glyphs))
            faults << QStringLiteral("%1's focus frame %2 crosses its caption at %3")
                          .arg(name, describe(frame), describe(glyphs));
        if (!(QRegion(frame) - shown).isEmpty())
            faults << QStringLiteral("%1's focus frame %2 is partly covered").arg(name, describe(frame));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The display, the three fields and the nine captions; the eight push
    // buttons and the check box take the focus.
    QCOMPARE(texts, 13);
    QCOMPARE(frames, 9);
}

// The display shows every character of the count, and so does each field
// that unfolding fills from it: the longest texts the hours, minutes and
// seconds take before the count passes 999 hours.
void TestPanelStyles::aCountShowsWholeInTheDisplayAndTheFields_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("count");
    for (const char* style : {"Fusion", "Windows", "Adwaita", "Adwaita-Dark"}) {
        QTest::addRow("%s, 100 hours", style) << QString::fromLatin1(style) << 360005;
        QTest::addRow("%s, -59 minutes -59 seconds", style) << QString::fromLatin1(style) << -3599;
    }
}

void TestPanelStyles::aCountShowsWholeInTheDisplayAndTheFields()
{
    QFETCH(QString, style);
    QFETCH(int, count);
    QVERIFY2(QApplication::setStyle(style), qPrintable(style + QStringLiteral(" is not installed")));
    QFile file(folder_.filePath(QStringLiteral("QT.dat")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(count) + "\r\n300\r\n200\r\n0\r\n");
    file.close();
    window_ = std::make_unique<MainWindow>(kelvaro::platform::FilePath(QFile::encodeName(file.fileName())), QString(),
                                           [] { return kelvaro::platform::BootClock::time_point{}; });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->expand();
    QStringList faults;
    const auto* display = window_->findChild<QLabel*>(QStringLiteral("display"));
    QVERIFY(display);
    const qsizetype characters = QString(display->text()).remove(QLatin1Char(' ')).size();
    if (const int glyphs = displayedGlyphs(*window_, *display); glyphs != characters)
        faults << QStringLiteral("the display shows %1 glyphs of \"%2\"").arg(glyphs).arg(display->text());
    for (const char* name : {"hoursEdit", "minutesEdit", "secondsEdit"}) {
        auto* field = window_->findChild<QLineEdit*>(QString::fromLatin1(name));
        QVERIFY(field);
        const int shown = inkedColumns(*field);
        const QSize designed = field->size();
        field->resize(designed.width() * 3, designed.height());
        const int whole = inkedColumns(*field);
        field->resize(designed);
        if (shown != whole)
            faults << QStringLiteral("%1 shows %2 of the %3 columns of \"%4\"").arg(name).arg(shown).arg(whole).arg(field->text());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestPanelStyles)
#include "tst_panel_styles.moc"
