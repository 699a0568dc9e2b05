#include "platform/error_report.h"

#include "platform/errors.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace kelvaro::platform {
namespace {

// The box belongs to the window in front, so the window manager keeps it above
// our stay-on-top main window instead of letting it open underneath.
QWidget* reportOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            return window;
    return nullptr;
}

} // namespace

void ShowErrorReport(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    ReportText(message), QMessageBox::Ok, reportOwner());
    box.exec();
}

void ShowException(const std::exception& error)
{
    ShowErrorReport(QString::fromUtf8(error.what()));
}

void ShowUnknownException()
{
    ShowErrorReport(QStringLiteral("Unexpected error"));
}

} // namespace kelvaro::platform
