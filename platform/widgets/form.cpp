// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/widgets/form.h"

#include "platform/application/error_report.h"
#include "platform/widgets/designed_font.h"

#include <QCloseEvent>

namespace kelvaro::platform {

// The form's own font is in place before its controls are made, so each
// control lays its text out once, in the designed font.
void Form::applyDesignedFonts()
{
    for (QWidget* widget : findChildren<QWidget*>())
        applyDesignedFont(*widget);
}

bool Form::event(QEvent* event)
{
    if (isDesignedFontChange(*event))
        applyDesignedFont(*this);
    return QWidget::event(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    if (!runGuarded([this] { prepareToClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

} // namespace kelvaro::platform
