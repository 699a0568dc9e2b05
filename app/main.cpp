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
#include "platform/window/window_activation.h"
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

#include <cstdint>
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

// The status of a start that found another copy on its settings which gave
// no word that it showed its window.
constexpr int NoAnswerStatus = 3;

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

// A later start brought its launcher's token, which shows the desktop that
// the user asked for the window. Qt's Wayland plugin hands
// XDG_ACTIVATION_TOKEN to the window's next activation request and then
// drops it; on X the startup id goes to the window manager with the
// window's activation.
void comeForwardFor(kelvaro::ui::MainWindow& window, kelvaro::platform::WindowActivation& activation,
                    const kelvaro::platform::LaunchTokens& tokens)
{
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        if (!tokens.activationToken.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", tokens.activationToken);
        window.comeForward();
        return;
    }
    window.comeForward([&] { return activation.present(std::uint32_t(window.winId()), tokens.startupId); });
}

// A copy that holds the settings but does not answer is stopped (SIGSTOP,
// a debugger) or stuck: this start says so rather than end as if the
// window had come up.
int reportNoAnswer(const kelvaro::platform::SingleInstance& instance, const kelvaro::platform::FilePath& settings)
{
    const QByteArray process =
        instance.firstProcess() > 0 ? "process " + QByteArray::number(instance.firstProcess()) : "process unknown";
    std::fprintf(stderr,
                 "kelvaro: the copy already running on %s (%s) did not show its window within %d seconds; "
                 "it may be stopped or stuck.\n",
                 settings.c_str(), process.constData(), kelvaro::platform::SingleInstance::AnswerTimeoutSeconds);
    return NoAnswerStatus;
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
    const QByteArray instanceFolder =
        platform::SingleInstance::privateFolder(platform::systemEnvironment("XDG_RUNTIME_DIR"), "/tmp");
    if (instanceFolder.isEmpty())
        std::fputs("kelvaro: neither XDG_RUNTIME_DIR nor /tmp/kelvaro-UID is a folder of this user's alone "
                   "(mode 0700); running without looking for another copy on the same settings.\n",
                   stderr);
    platform::SingleInstance instance(settingsLocation.file, instanceFolder,
                                      {platform::systemEnvironment("DESKTOP_STARTUP_ID"),
                                       platform::systemEnvironment("XDG_ACTIVATION_TOKEN")});
    if (instance.outcome() == platform::SingleInstance::Outcome::Shown)
        return 0;
    if (instance.outcome() == platform::SingleInstance::Outcome::NoAnswer)
        return reportNoAnswer(instance, settingsLocation.file);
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
        platform::WindowActivation activation;
        QObject::connect(&instance, &platform::SingleInstance::showRequested, &window,
                         [&window, &activation](const platform::LaunchTokens& tokens) {
                             comeForwardFor(window, activation, tokens);
                         });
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
