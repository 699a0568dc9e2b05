// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/config_folder.h"

#include "platform/process/environment.h"

namespace kelvaro::persistence {

QByteArray userConfigFolder()
{
    // The convention says a relative XDG_CONFIG_HOME is invalid and ignored.
    const QByteArray xdg = platform::systemEnvironment("XDG_CONFIG_HOME");
    if (xdg.startsWith('/'))
        return xdg;
    QByteArray home = platform::systemEnvironment("HOME");
    if (home.isEmpty())
        home = platform::homeFromUserDatabase();
    if (home.isEmpty())
        return {};
    // "/home/me/" names the same folder as "/home/me": the path the
    // program saves to and reports gets no doubled slash.
    while (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    return home == "/" ? QByteArray("/.config") : home + "/.config";
}

} // namespace kelvaro::persistence
