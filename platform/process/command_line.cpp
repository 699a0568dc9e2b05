// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/command_line.h"

#include <QStringList>

namespace kelvaro::platform {

bool shouldUseXcb(const Environment& environment)
{
    // A variable that is set but empty counts as unset here.
    return environment("QT_QPA_PLATFORM").isEmpty() && !environment("WAYLAND_DISPLAY").isEmpty()
           && !environment("DISPLAY").isEmpty();
}

namespace {

constexpr const char* DisplayVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

} // namespace

QByteArray platformOnCommandLine(int argc, char** argv)
{
    QByteArray chosen;
    // Stopping one short of argc keeps argv[++i] in range, so a trailing -platform without a value
    // is skipped. The value is consumed with its option: "-platform xcb -platform offscreen" gives
    // offscreen.
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "-platform" || argument == "--platform")
            chosen = argv[++i];
    }
    return chosen;
}

bool displayAvailable(const Environment& environment, QByteArrayView commandLinePlatform)
{
    return !displayDescription(environment, commandLinePlatform).isEmpty();
}

QString displayDescription(const Environment& environment, QByteArrayView commandLinePlatform)
{
    QStringList tried;
    for (const char* name : DisplayVariables)
        if (const QByteArray value = environment(name); !value.isEmpty())
            tried << QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(value));
    if (!commandLinePlatform.isEmpty())
        tried << QStringLiteral("-platform ") + QString::fromLocal8Bit(commandLinePlatform.toByteArray());
    return tried.join(QStringLiteral(", "));
}

QtArguments::QtArguments(int argc, char** argv, const QByteArray& desktopId,
                         const Environment& environment)
{
    for (int i = 0; i < argc; ++i)
        arguments_.emplace_back(argv[i]);
    // Both pairs go in right after the program name, or at the front when argc is 0. The second
    // insertion lands before the first, giving prog -platform xcb -name ID and then the user's own
    // arguments.
    arguments_.insert(arguments_.begin() + (argc > 0 ? 1 : 0), {QByteArray("-name"), desktopId});
    if (shouldUseXcb(environment))
        arguments_.insert(arguments_.begin() + (argc > 0 ? 1 : 0), {QByteArray("-platform"), "xcb"});
    // Pointers are taken only once the list is complete, since an insertion can move the byte
    // arrays. data() also detaches each one from shared copies such as desktopId.
    for (QByteArray& argument : arguments_)
        pointers_.push_back(argument.data());
    argc_ = static_cast<int>(arguments_.size());
    // The closing null follows the argv convention and is not counted in argc_.
    pointers_.push_back(nullptr);
}

} // namespace kelvaro::platform
