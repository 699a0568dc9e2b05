// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/application/application.h"

#include "platform/application/display_loss.h"
#include "platform/application/error_report.h"
#include "platform/application/termination_signals.h"
#include "platform/widgets/accessibility.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdlib>

namespace kelvaro::platform {

Application::Application(const QString& name)
{
    QCoreApplication::setApplicationName(name);
    // The close of the main window ends the loop, once its settings are
    // saved; a help window left open does not keep the program running.
    QApplication::setQuitOnLastWindowClosed(false);
    installAccessibility();
}

int Application::run(Form& mainWindow) const
{
    const QString name = QCoreApplication::applicationName();
    // Past the save nothing is left to do: ending here, without the event
    // loop and the teardown, keeps the exit quick whatever the window's
    // thread is doing.
    const TerminationSignals terminationSignals([name, &mainWindow](int) {
        std::_Exit(saveOrSayWhy(name, [&mainWindow] { mainWindow.saveFromAnyThread(); }) ? 0 : 1);
    });
    // The session manager asks for a save at log-out and also when it only
    // saves the session; as Qt asks, the program does not end here, but
    // when the session manager ends it, which closes the window as usual.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &mainWindow, [name, &mainWindow] {
        saveOrSayWhy(name, [&mainWindow] { mainWindow.prepareToCloseForSessionEnd(); });
    }, Qt::DirectConnection);
    QObject::connect(&mainWindow, &Form::closed, qApp, &QCoreApplication::quit);
    const SaveOnDisplayLoss saveOnDisplayLoss(name, [&mainWindow] { mainWindow.prepareToCloseForSessionEnd(); });
    mainWindow.show();
    return QApplication::exec();
}

} // namespace kelvaro::platform
