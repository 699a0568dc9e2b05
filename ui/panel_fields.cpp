// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/panel_fields.h"

#include "ui/first_picture.h"
#include "ui/panel_style.h"
#include "ui_panel_fields.h"

#include <QAccessible>
#include <QEvent>

namespace kelvaro::ui {

PanelFields::PanelFields(QWidget& window, QWidget& addTen, QWidget& set)
    : QObject(&window), window_(window), addTen_(addTen), set_(set)
{
    window.installEventFilter(this);
    afterFirstPicture(window, *this, [this] { make(); });
}

PanelFields::~PanelFields() = default;

QLineEdit& PanelFields::hours()
{
    make();
    return *form_->hoursEdit;
}

QLineEdit& PanelFields::minutes()
{
    make();
    return *form_->minutesEdit;
}

QLineEdit& PanelFields::seconds()
{
    make();
    return *form_->secondsEdit;
}

void PanelFields::make()
{
    if (form_)
        return;
    window_.removeEventFilter(this);
    form_ = std::make_unique<Ui::PanelFields>();
    form_->setupUi(&window_);
    // In the order the main form had them, so that painting, a screen
    // reader's order of the window's children and the focus go as before.
    QLineEdit* const fields[] = {form_->hoursEdit, form_->minutesEdit, form_->secondsEdit};
    for (QLineEdit* field : fields)
        field->stackUnder(&set_);
    QWidget::setTabOrder(&addTen_, form_->hoursEdit);
    QWidget::setTabOrder(&set_, form_->minutesEdit);
    QWidget::setTabOrder(form_->minutesEdit, form_->secondsEdit);
    for (QLineEdit* field : fields) {
        field->setStyle(PanelStyle::forWindowOf(*field));
        // Made on a window already shown, a child stays hidden until shown.
        field->show();
        QAccessibleEvent created(field, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    }
}

// Keys reach a window only once it is active: the fields are in the Tab
// order by then, even where the window manager activates the window before
// its first picture.
bool PanelFields::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::WindowActivate)
        make();
    return false;
}

} // namespace kelvaro::ui
