// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The panel's fields for hours, minutes and seconds (panel_fields.ui), made
// once the main window has sent its first picture. The compact window does
// not show them, and a line edit lays its text out as it is made, first in
// the application's font, which nothing else in the window uses: loading
// that font and laying out the three cost the first picture some five
// million of its 81 million instructions (docs/benchmarks.md).
//
// They are made at the first of: the first picture is out (first_picture.h);
// the window is activated, before a key can reach them by Tab; the window
// asks for one, to unfold or to Set. Made, they are what the main form had
// made: children of the window at their places, stacked under "Set", in
// the Tab order after "+10" (hours) and after "Set" (minutes, then
// seconds), with the designed text "hhEdt", which Set reads as it stands.
// A screen reader that has read the window already is told of them.

#include <QObject>

#include <memory>

class QLineEdit;
class QWidget;

namespace Ui {
class PanelFields;
}

namespace kelvaro::ui {

class PanelFields : public QObject {
    Q_OBJECT

public:
    // `window` is the main window, `addTen` and `set` its "+10" and "Set".
    PanelFields(QWidget& window, QWidget& addTen, QWidget& set);
    ~PanelFields() override;

    // Each makes the fields first when they are not made yet.
    QLineEdit& hours();
    QLineEdit& minutes();
    QLineEdit& seconds();

    void make();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    QWidget& addTen_;
    QWidget& set_;
    std::unique_ptr<Ui::PanelFields> form_;
};

} // namespace kelvaro::ui
