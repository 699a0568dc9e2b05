// Start-up and shut-down, in this order: Qt's own modules start with the
// QApplication; the per-user folder lookup needs no start-up of its own here;
// then the application object gets its title and help file, creates the main
// window, and runs until that window closes. Everything is torn down in the
// reverse order as the scopes end.

#include "platform/application.h"
#include "ui/main_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    using kelvaro::platform::TheApplication;

    if (!kelvaro::platform::DisplayAvailable()) {
        std::fputs("kelvaro: no graphical display found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n",
                   stderr);
        return 1;
    }
    QApplication qtApplication(argc, argv);

    auto& Application = TheApplication();
    Application.Initialize();
    Application.SetTitle(QStringLiteral("Kelvaro"));
    Application.SetHelpFile(QStringLiteral("./Kelvaro.hlp"));
    Application.CreateForm<kelvaro::ui::TForm1>();
    return Application.Run();
}
