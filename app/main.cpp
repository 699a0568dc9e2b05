// Start-up and shut-down, in this order: Qt's own modules start with the
// QApplication; the per-user folder lookup needs no start-up of its own here;
// then the application object gets its title and help file, creates the main
// window, and runs until that window closes. Everything is torn down in the
// reverse order as the scopes end.

#include "platform/application.h"
#include "platform/command_line.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// One id for the desktop file, the metainfo, the icons and WM_CLASS.
const char* const DesktopId = "org.kelvaro.Kelvaro";

// The window's own icon, in the sizes title bars and task lists draw; the
// larger ones come from the installed icon theme. Each size goes to the X
// server at start, so fewer is faster. The reader is told the format and not
// to guess it, or it would load every image plugin to ask each one.
QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QImageReader reader(QStringLiteral(":/icons/hicolor/%1x%1/apps/org.kelvaro.Kelvaro.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    using kelvaro::platform::TheApplication;

    if (!kelvaro::platform::DisplayAvailable(&kelvaro::platform::SystemEnvironment)) {
        std::fputs("kelvaro: no graphical display found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n",
                   stderr);
        return 1;
    }
    kelvaro::platform::QtArguments qtArguments(argc, argv, DesktopId,
                                               &kelvaro::platform::SystemEnvironment);
    QApplication qtApplication(qtArguments.argc(), qtArguments.argv());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
    // The window goes up first; its icon follows on the event loop's first
    // turn, as decoding it would only hold the window back.
    QTimer::singleShot(0, &qtApplication, [] { QApplication::setWindowIcon(applicationIcon()); });

    auto& Application = TheApplication();
    Application.Initialize();
    Application.SetTitle(QStringLiteral("Kelvaro"));
    Application.SetHelpFile(QStringLiteral("./Kelvaro.hlp"));
    Application.CreateForm<kelvaro::ui::TForm1>();
    return Application.Run();
}
