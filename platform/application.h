#pragma once

// The application object: its title (the application's name, shown as the
// caption of the error report and, through the desktop, on the task list),
// its help file, and its main form. Run() shows the main form and dispatches
// events until that form closes, then destroys it.
//
// The title is set as Qt's application name only. Qt's display name would be
// appended to every window caption on Linux, and ours must stay "Timer".

#include "platform/form.h"

#include <QString>

#include <memory>

namespace kelvaro::platform {

class Application {
public:
    void Initialize();

    void SetTitle(const QString& title);
    QString Title() const;

    // Relative to the working folder at the moment help is asked for.
    void SetHelpFile(const QString& path);
    QString HelpFile() const;

    // Shows the help file at its contents in the help viewer that belongs to
    // `owner`, opening one if it has none yet. The topic has no meaning for
    // our viewer beyond leaving the contents in view.
    void HelpJump(QWidget* owner, const QString& topic = {});

    // Creates the main form; the application owns it until Run() returns.
    template <typename FormType>
    FormType* CreateForm()
    {
        auto form = std::make_unique<FormType>();
        FormType* created = form.get();
        mainForm_ = std::move(form);
        return created;
    }

    Form* MainForm() const { return mainForm_.get(); }

    // Shows the main form and runs the event loop. When the session ends
    // (the session manager asks to commit data, or SIGTERM, SIGHUP or SIGINT
    // arrives) the settings are saved as a close would save them and the
    // program quits; a failed save goes to standard error and the exit
    // status is 1.
    int Run();
    void Terminate();

private:
    void EndSession();

    QString helpFile_;
    std::unique_ptr<Form> mainForm_;
    bool sessionEnding_ = false;
};

// The process-wide application object.
Application& TheApplication();

} // namespace kelvaro::platform
