// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The per-user configuration folder, by the XDG base-directory convention.
// It is given as the bytes the environment or the user database holds, so
// a folder whose name is in another encoding is found all the same.

#include <QByteArray>

namespace kelvaro::persistence {

// XDG_CONFIG_HOME when it is set and absolute, else $HOME/.config, else the
// home folder from the user database plus "/.config"; empty when no home
// folder can be found.
QByteArray userConfigFolder();

} // namespace kelvaro::persistence
