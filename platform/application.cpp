/*
 * Runs the program around one main form, which CreateForm() must have made before Run() for a
 * window to appear. Run() shows it, stays in the event loop and destroys it afterwards.
 * Termination signals and the session manager's request both lead to EndSession(), which has the
 * form close, turns an exception into exit status 1 and leaves the loop.
 */
#include "platform/application.h"

#include "platform/errors.h"
#include "platform/help_viewer.h"
#include "platform/termination_signals.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>

namespace kelvaro::platform {

void Application::Initialize()
{
    // Our main window is a tool window, which Qt leaves out of "quit on last
    // window closed"; the close of the main form ends the loop instead.
    QApplication::setQuitOnLastWindowClosed(false);
}

void Application::SetTitle(const QString& title) { QCoreApplication::setApplicationName(title); }

QString Application::Title() const { return QCoreApplication::applicationName(); }

void Application::SetHelpFile(const QString& path) { helpFile_ = path; }

QString Application::HelpFile() const { return helpFile_; }

void Application::HelpJump(QWidget* owner, const QString&)
{
    HelpViewer::For(owner)->ShowContents(helpFile_);
}

int Application::Run()
{
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &terminationSignals, [this] { EndSession(); });
    // Direct, so the save is finished before the signal returns to Qt. With terminationSignals as
    // context, the connection ends when Run() returns.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &terminationSignals,
                     [this] { EndSession(); }, Qt::DirectConnection);
    if (mainForm_)
        mainForm_->show();
    const int status = QApplication::exec();
    // This object is static and would otherwise destroy the form after QApplication is gone.
    mainForm_.reset();
    return status;
}

void Application::EndSession()
{
    if (sessionEnding_)
        return;
    // Set before the close, so a second signal or request arriving during the save returns at
    // once.
    sessionEnding_ = true;
    int status = 0;
    try {
        if (mainForm_)
            mainForm_->CloseForSessionEnd();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(Title()),
                     ReportText(QString::fromUtf8(error.what())).toLocal8Bit().constData());
        status = 1;
    } catch (...) {
        std::fprintf(stderr, "%s: the settings could not be saved\n", qPrintable(Title()));
        status = 1;
    }
    QCoreApplication::exit(status);
}

void Application::Terminate() { QCoreApplication::quit(); }

Application& TheApplication()
{
    static Application application;
    return application;
}

} // namespace kelvaro::platform
