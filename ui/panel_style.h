// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The style the window's push buttons and check box are drawn in: the user's
// own, with two of its answers fitted to the form's fixed design. A style's
// sizes are made for forms whose controls grow to fit them; the timer's do
// not grow. Adwaita's 22-pixel check box indicator, in the 17-pixel-high
// "Count down", moves the caption so far right that the "About" button,
// which the design lays over the right part of the box, hides its end; and
// in the 25-pixel "+10" Windows and Adwaita draw the focus frame over the
// caption's first and last columns; in the 25-pixel hours field they keep
// the text so far from the frame that "100" no longer fits, and the field
// scrolls its "1" out of sight.
//
// Here:
// - a check box's indicator is at most as large as the box is high, less a
//   pixel above and below (15 in the 17-pixel box), and the caption follows
//   it at the style's own distance; the focus frame goes round the caption
//   alone, a pixel clear of it on each side, as Windows and Fusion draw it,
//   so that it too ends before "About"; the click area is the indicator and
//   that frame;
// - a push button's focus frame is the style's, widened or heightened where
//   its lines would cross the caption's glyphs, within the button's edge;
// - a field's text runs from one pixel inside its edge to one pixel inside
//   the other, as Fusion has it, at the style's own height.
// Everything else, the indicator's picture, the bevels, colours, hover and
// focus highlights, is the style's own.
//
// Why a proxy style: QStyle is what Qt's widgets ask where their parts go,
// and a proxy changes those answers and nothing else; the designed places
// and sizes of the controls stay as the form has them. Margins or a smaller
// font would not move a style's indicator or focus frame, and painting the
// controls ourselves would lose the style's own focus and hover drawing.
//
// The captions are plain text without icons, as the form's are. The style
// the proxy draws with is a fresh instance of the application's style at the
// moment the first control of a window is made; the program never changes
// its style while it runs.

#include <QProxyStyle>

class QStyleOptionButton;

namespace kelvaro::ui {

class PanelStyle : public QProxyStyle {
    Q_OBJECT

public:
    // The style shared by the controls of the control's window, made the
    // first time one of them asks and owned by that window.
    static PanelStyle* forWindowOf(QWidget& control);

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    explicit PanelStyle(QObject* owner);

    QRect checkBoxIndicator(const QStyleOption& option, const QWidget* widget) const;
    QRect checkBoxCaption(const QStyleOption& option, const QWidget* widget) const;
    QRect checkBoxFocusFrame(const QStyleOptionButton& box, const QWidget* widget) const;
    QRect pushButtonFocusFrame(const QStyleOptionButton& button, const QWidget* widget) const;
};

} // namespace kelvaro::ui
