#include "platform/application/application.h"

#include "platform/application/display_loss.h"
#include "platform/application/error_report.h"
#include "platform/application/termination_signals.h"
#include "platform/widgets/accessibility.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>

namespace kelvaro::platform {

Application::Application(const QString& name)
{
    QCoreApplication::setApplicationName(name);
    // The close of the main window ends the loop, once its settings are
    // saved; a help window left open does not keep the program running.
    QApplication::setQuitOnLastWindowClosed(false);
    installAccessibility();
}

int Application::run(Form& mainWindow)
{
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &terminationSignals,
                     [this, &mainWindow] { endSession(mainWindow); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &terminationSignals,
                     [this, &mainWindow] { endSession(mainWindow); }, Qt::DirectConnection);
    QObject::connect(&mainWindow, &Form::closed, &terminationSignals, &QCoreApplication::quit);
    const SaveOnDisplayLoss saveOnDisplayLoss(QCoreApplication::applicationName(),
                                              [&mainWindow] { mainWindow.prepareToCloseForSessionEnd(); });
    mainWindow.show();
    return QApplication::exec();
}

void Application::endSession(Form& mainWindow)
{
    if (sessionEnding_)
        return;
    sessionEnding_ = true;
    const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
    int status = 0;
    try {
        mainWindow.prepareToCloseForSessionEnd();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name.constData(),
                     reportText(QString::fromUtf8(error.what())).toLocal8Bit().constData());
        status = 1;
    } catch (...) {
        std::fprintf(stderr, "%s: the settings could not be saved\n", name.constData());
        status = 1;
    }
    QCoreApplication::exit(status);
}

} // namespace kelvaro::platform
