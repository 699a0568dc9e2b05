/*
 * Applies the designed font when Qt reports the change that calls for it, and closes only once
 * FormClose has succeeded.
 */
#include "platform/form.h"

#include "platform/application.h"
#include "platform/designed_font.h"
#include "platform/error_report.h"

#include <QCloseEvent>

namespace kelvaro::platform {

bool Form::event(QEvent* event)
{
    if (IsDesignedFontChange(*event))
        ApplyDesignedFont(*this);
    return QWidget::event(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    if (!RunGuarded([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    // Reached only after FormClose succeeded, so a failed close never terminates the application.
    if (TheApplication().MainForm() == this)
        TheApplication().Terminate();
}

} // namespace kelvaro::platform
