// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up and shut-down, in this order: Qt's own modules start with the
// QApplication; then the program's run gets its name, the main window is
// made (which restores the settings), and the run lasts until that window
// closes or the session ends. Everything is torn down in the reverse order
// as the scope ends.

#include "persistence/settings_file.h"
#include "platform/application/application.h"
#include "platform/application/command_line.h"
#include "platform/application/display_loss.h"
#include "platform/application/error_report.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// The build names the id of the desktop file, the metainfo, the icons and
// the instance part of WM_CLASS.
constexpr char DesktopId[] = KELVARO_DESKTOP_ID;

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

} // namespace

int main(int argc, char* argv[])
{
    using namespace kelvaro;

    if (!platform::displayAvailable(&platform::systemEnvironment)) {
        std::fputs("kelvaro: no graphical display found: neither DISPLAY nor WAYLAND_DISPLAY is set.\n",
                   stderr);
        return 1;
    }
    platform::QtArguments qtArguments(argc, argv, DesktopId, &platform::systemEnvironment);
    platform::DisplayConnectionGuard displayConnection(QStringLiteral("kelvaro"));
    QApplication qtApplication(qtArguments.argc(), qtArguments.argv());
    displayConnection.connected();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
    // The window goes up first; its icon follows on the event loop's first
    // turn, as decoding it would only hold the window back.
    QTimer::singleShot(0, &qtApplication, [] { QApplication::setWindowIcon(applicationIcon()); });

    platform::Application application(QStringLiteral("Kelvaro"));
    try {
        ui::MainWindow window(persistence::settingsFilePath(), QStringLiteral("./Kelvaro.hlp"));
        return application.run(window);
    } catch (const std::exception& error) {
        // Only the window's making can get here: everything it does later
        // runs inside the error guard.
        const QString text = platform::reportText(platform::errorText(error));
        std::fprintf(stderr, "kelvaro: %s\n", text.toLocal8Bit().constData());
        return 1;
    }
}
