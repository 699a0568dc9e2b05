#include "platform/form.h"

#include "platform/application.h"
#include "platform/error_report.h"

#include <QCloseEvent>

namespace kelvaro::platform {

void Form::closeEvent(QCloseEvent* event)
{
    if (!RunGuarded([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    if (TheApplication().MainForm() == this)
        TheApplication().Terminate();
}

} // namespace kelvaro::platform
