#include "platform/application/application.h"

#include "platform/application/error_report.h"
#include "platform/application/termination_signals.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>

namespace kelvaro::platform {

Application::Application(const QString& name)
{
    QCoreApplication::setApplicationName(name);
    // Our main window is a tool window, which Qt leaves out of "quit on last
    // window closed"; the close of the main window ends the loop instead.
    QApplication::setQuitOnLastWindowClosed(false);
}

int Application::run(Form& mainWindow)
{
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &terminationSignals,
                     [this, &mainWindow] { endSession(mainWindow); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &terminationSignals,
                     [this, &mainWindow] { endSession(mainWindow); }, Qt::DirectConnection);
    QObject::connect(&mainWindow, &Form::closed, &terminationSignals, &QCoreApplication::quit);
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
