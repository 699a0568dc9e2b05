// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up and shut-down, in this order: Qt's own modules start with the
// QApplication; then the program gets its name, the main window is made
// (which restores the settings), and the event loop runs until that window
// closes, or the session or the process ends. Everything is torn down in
// the reverse order as the scope ends.

#include "persistence/settings_file.h"
#include "platform/accessibility/screen_reader_keys.h"
#include "platform/process/command_line.h"
#include "platform/process/display_connection.h"
#include "platform/process/program_end.h"
#include "platform/process/shared_memory_images.h"
#include "platform/process/single_instance.h"
#include "platform/window/destroyed_from_outside.h"
#include "ui/accessibility.h"
#include "ui/error_report.h"
#include "ui/first_picture.h"
#include "ui/help/help_layout.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <utility>

namespace {

// The build names the id of the desktop file, the metainfo, the icons and
// the instance part of WM_CLASS.
constexpr char DesktopId[] = KELVARO_DESKTOP_ID;

// The program's name, shown as the caption of the error report and, through
// the desktop, on the task list. It is set as Qt's application name only:
// Qt's display name would be appended to every window caption on Linux, and
// ours must stay "Timer".
const QString ProgramName = QStringLiteral("Kelvaro");

// The window's own icon, in the sizes the build puts among its resources
// for title bars and task lists; the larger ones come from the installed
// icon theme. The reader is told the format and not to guess it, or it
// would load every image plugin to ask each one.
QIcon applicationIcon()
{
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/hicolor"));
    for (const QString& size : sizes.entryList(QDir::Dirs)) {
        QImageReader reader(sizes.filePath(size + QStringLiteral("/apps/%1.png").arg(QLatin1String(DesktopId))),
                            "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

// Every way the program can end is the program end's (program_end.h): the
// window's close saves through it, and from the moment the settings are
// loaded a signal or the display's loss saves the window's settings from
// any thread without waiting for the window's own.
kelvaro::ui::MainWindow::ProgramEndLink linkTo(kelvaro::platform::ProgramEnd& end)
{
    return {[&end](const std::function<bool()>& save) { return end.saveForClose(save); },
            [&end](kelvaro::platform::ProgramEnd::Save save) { end.setSave(std::move(save)); }};
}

// Shows the main window and runs the event loop until it closes, or the
// window is destroyed from outside, which ends the program as a signal
// does. When the session manager asks the program to save, the window
// saves what a close would.
int run(kelvaro::platform::ProgramEnd& end, kelvaro::ui::MainWindow& window)
{
    using namespace kelvaro;
    // The session manager asks for a save at log-out and also when it only
    // saves the session; as Qt asks, the program does not end here, but
    // when the session manager ends it, which closes the window as usual.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&window] {
        window.save(ui::MainWindow::SaveReason::SessionEnd);
    }, Qt::DirectConnection);
    QObject::connect(&window, &ui::MainWindow::closed, qApp, &QCoreApplication::quit);
    window.show();
    const platform::DestroyedFromOutside destroyedFromOutside(*window.windowHandle(), [&end] { end.endNow(); });
    QApplication::exec();
    return end.finish();
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace kelvaro;
    // First of all, so that no signal finds the program without an owner of
    // its end; until the window has loaded the settings, an end saves
    // nothing and ends the program at once.
    platform::ProgramEnd end;
    // A help layout given up still uses Qt's statics, which exit() would
    // tear down under it.
    end.setTeardownUnsafeWhile([] { return !ui::HelpLayout::idle(); });

    const QByteArray chosenPlatform = platform::platformOnCommandLine(argc, argv);
    if (!platform::displayAvailable(&platform::systemEnvironment, chosenPlatform)) {
        std::fputs("kelvaro: no graphical display found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n",
                   stderr);
        return 1;
    }
    // Worked out once, so that no save reads the environment, which start-up
    // is still changing (SharedMemoryImagesOff).
    const persistence::SettingsLocation settingsLocation = persistence::settingsLocation();
    // A program already running on these settings shows its window instead;
    // a second one would come up under it, and the last to close would
    // write over the other's count.
    platform::SingleInstance instance(settingsLocation.file);
    if (!instance.isFirst())
        return 0;
    platform::ignoreBrokenPipes();
    platform::QtArguments qtArguments(argc, argv, DesktopId, &platform::systemEnvironment);
    platform::DisplayConnectionGuard displayConnection(
        end, QStringLiteral("kelvaro"), platform::displayDescription(&platform::systemEnvironment, chosenPlatform));
    platform::SharedMemoryImagesOff sharedMemoryImagesOff;
    QApplication qtApplication(qtArguments.argc(), qtArguments.argv());
    sharedMemoryImagesOff.connected();
    displayConnection.connected();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));

    QCoreApplication::setApplicationName(ProgramName);
    // The close of the main window ends the loop, once its settings are
    // saved; a help window left open does not keep the program running.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::installAccessibility();
    // Before any window, so that no key a screen reader kept but answered
    // too late for presses a button (screen_reader_keys.h).
    const platform::ScreenReaderKeyGuard screenReaderKeys(end);
    try {
        ui::MainWindow window(settingsLocation, QStringLiteral("./Kelvaro.hlp"), {}, linkTo(end));
        // The window's first picture goes out first; its icon follows, as
        // decoding it would only hold that picture back.
        ui::afterFirstPicture(window, qtApplication, [] { QApplication::setWindowIcon(applicationIcon()); });
        QObject::connect(&instance, &platform::SingleInstance::showRequested, &window, &ui::MainWindow::comeForward);
        instance.listen();
        return run(end, window);
    } catch (const std::exception& error) {
        // Only the window's making can get here: everything it does later
        // runs inside the error guard.
        const QString text = ui::reportText(ui::errorText(error));
        std::fprintf(stderr, "kelvaro: %s\n", text.toLocal8Bit().constData());
        return 1;
    }
}
