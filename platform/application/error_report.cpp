#include "platform/application/error_report.h"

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

QString reportText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorReport(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    reportText(message), QMessageBox::Ok, reportOwner());
    box.exec();
}

void showException(const std::exception& error)
{
    showErrorReport(QString::fromUtf8(error.what()));
}

void showUnknownException()
{
    showErrorReport(QStringLiteral("Unexpected error"));
}

} // namespace kelvaro::platform
