// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/panel_style.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <algorithm>

namespace kelvaro::ui {
namespace {

// Where the glyphs of a caption centred in `area` stand: the line the text
// is laid out on, narrowed to the ink above and below its baseline.
QRect captionGlyphs(const QFontMetrics& metrics, const QString& text, const QRect& area)
{
    const QRect line = metrics.boundingRect(area, Qt::AlignCenter | Qt::TextShowMnemonic, text);
    const QRect ink = metrics.tightBoundingRect(text);
    return {line.left(), line.top() + metrics.ascent() + ink.top(), line.width(), ink.height()};
}

// A focus frame comes to be drawn with an option of its own; the button's,
// which places it, is made again from the button.
QStyleOptionButton pushButtonOption(const QStyleOption& option, const QPushButton& button)
{
    QStyleOptionButton buttonOption;
    buttonOption.QStyleOption::operator=(option);
    buttonOption.rect = button.rect();
    buttonOption.text = button.text();
    return buttonOption;
}

} // namespace

PanelStyle::PanelStyle(QObject* owner)
    // An unknown name gives no style, and the proxy then takes the
    // platform's default one.
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
    setParent(owner);
}

PanelStyle* PanelStyle::forWindowOf(QWidget& control)
{
    QWidget* window = control.window();
    if (auto* style = window->findChild<PanelStyle*>(QString(), Qt::FindDirectChildrenOnly))
        return style;
    return new PanelStyle(window);
}

QRect PanelStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    if (element == SE_LineEditContents && option) {
        const QRect own = QProxyStyle::subElementRect(element, option, widget);
        const QRect inside = option->rect.adjusted(1, 0, -1, 0);
        return {inside.left(), own.top(), inside.width(), own.height()};
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button)
        return QProxyStyle::subElementRect(element, option, widget);
    switch (element) {
    case SE_CheckBoxIndicator:
        return checkBoxIndicator(*button, widget);
    case SE_CheckBoxContents:
        return checkBoxCaption(*button, widget);
    case SE_CheckBoxFocusRect:
        return checkBoxFocusFrame(*button, widget);
    case SE_CheckBoxClickRect:
        return checkBoxIndicator(*button, widget) | checkBoxFocusFrame(*button, widget);
    case SE_PushButtonFocusRect:
        return pushButtonFocusFrame(*button, widget);
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

// QCommonStyle draws a check box from rectangles it asks of itself, not of
// the proxy; so its parts are drawn here as it draws them, in this style's
// places.
void PanelStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_CheckBox || !box) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionButton part = *box;
    part.rect = checkBoxIndicator(*box, widget);
    drawPrimitive(PE_IndicatorCheckBox, &part, painter, widget);
    part.rect = checkBoxCaption(*box, widget);
    drawControl(CE_CheckBoxLabel, &part, painter, widget);
    if (box->state & State_HasFocus) {
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(*box);
        frame.rect = checkBoxFocusFrame(*box, widget);
        drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
    }
}

// QCommonStyle places a push button's focus frame without asking the proxy,
// but has the proxy draw it: it is drawn in this style's place instead.
void PanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    const auto* button = qobject_cast<const QPushButton*>(widget);
    if (element != PE_FrameFocusRect || !button || !option) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(*option);
    frame.rect = pushButtonFocusFrame(pushButtonOption(*option, *button), widget);
    QProxyStyle::drawPrimitive(element, &frame, painter, widget);
}

// Limited here rather than in the indicator's metrics: a style may ask those
// again while it draws the indicator in its rectangle, and would shrink it
// once more.
QRect PanelStyle::checkBoxIndicator(const QStyleOption& option, const QWidget* widget) const
{
    const int largest = std::max(0, option.rect.height() - 2);
    const int width = std::min(pixelMetric(PM_IndicatorWidth, &option, widget), largest);
    const int height = std::min(pixelMetric(PM_IndicatorHeight, &option, widget), largest);
    const QRect indicator(option.rect.left(), option.rect.top() + (option.rect.height() - height) / 2, width, height);
    return visualRect(option.direction, option.rect, indicator);
}

// The style's own distance from the indicator to the caption, measured on
// its own layout, which some styles take from constants of their own rather
// than from the indicator's metric.
QRect PanelStyle::checkBoxCaption(const QStyleOption& option, const QWidget* widget) const
{
    const QRect own = visualRect(option.direction, option.rect,
                                 baseStyle()->subElementRect(SE_CheckBoxContents, &option, widget));
    const QRect ownIndicator =
        visualRect(option.direction, option.rect, baseStyle()->subElementRect(SE_CheckBoxIndicator, &option, widget));
    const int gap = std::max(0, own.left() - ownIndicator.right() - 1);
    const QRect indicator = visualRect(option.direction, option.rect, checkBoxIndicator(option, widget));
    QRect caption = option.rect;
    caption.setLeft(indicator.right() + 1 + gap);
    return visualRect(option.direction, option.rect, caption);
}

QRect PanelStyle::checkBoxFocusFrame(const QStyleOptionButton& box, const QWidget* widget) const
{
    const QRect own = baseStyle()->subElementRect(SE_CheckBoxFocusRect, &box, widget);
    const QRect caption = visualRect(box.direction, box.rect, checkBoxCaption(box, widget));
    const int width = box.fontMetrics.size(Qt::TextShowMnemonic, box.text).width();
    const QRect frame(caption.left() - 2, own.top(), width + 4, own.height());
    return visualRect(box.direction, box.rect, frame);
}

QRect PanelStyle::pushButtonFocusFrame(const QStyleOptionButton& button, const QWidget* widget) const
{
    const QRect own = baseStyle()->subElementRect(SE_PushButtonFocusRect, &button, widget);
    QRect contents = baseStyle()->subElementRect(SE_PushButtonContents, &button, widget);
    // A pressed button's caption moves by the style's shift.
    if (button.state & (State_Sunken | State_On))
        contents.translate(pixelMetric(PM_ButtonShiftHorizontal, &button, widget),
                           pixelMetric(PM_ButtonShiftVertical, &button, widget));
    const QRect glyphs = captionGlyphs(button.fontMetrics, button.text, contents);
    // The frame's lines run beside the glyphs, on the button's inner side of
    // its outermost pixels.
    return (own | glyphs.adjusted(-1, -1, 1, 1)) & button.rect.adjusted(1, 1, -1, -1);
}

} // namespace kelvaro::ui
