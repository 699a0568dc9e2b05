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
    return home.isEmpty() ? QByteArray() : home + "/.config";
}

} // namespace kelvaro::persistence
