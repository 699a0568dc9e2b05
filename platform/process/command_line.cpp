// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/command_line.h"

namespace kelvaro::platform {

bool shouldUseXcb(const Environment& environment)
{
    return environment("QT_QPA_PLATFORM").isEmpty() && !environment("WAYLAND_DISPLAY").isEmpty()
           && !environment("DISPLAY").isEmpty();
}

bool displayAvailable(const Environment& environment)
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!environment(name).isEmpty())
            return true;
    return false;
}

QtArguments::QtArguments(int argc, char** argv, const QByteArray& desktopId,
                         const Environment& environment)
{
    for (int i = 0; i < argc; ++i)
        arguments_.emplace_back(argv[i]);
    arguments_.insert(arguments_.begin() + (argc > 0 ? 1 : 0), {QByteArray("-name"), desktopId});
    if (shouldUseXcb(environment))
        arguments_.insert(arguments_.begin() + (argc > 0 ? 1 : 0), {QByteArray("-platform"), "xcb"});
    for (QByteArray& argument : arguments_)
        pointers_.push_back(argument.data());
    argc_ = static_cast<int>(arguments_.size());
    pointers_.push_back(nullptr);
}

} // namespace kelvaro::platform
