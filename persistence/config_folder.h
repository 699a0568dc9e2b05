#pragma once

// The per-user configuration folder, by the XDG base-directory convention.

#include <QString>

namespace kelvaro::persistence {

// XDG_CONFIG_HOME when it is set and absolute, else $HOME/.config, else the
// home folder from the user database plus "/.config"; empty when no home
// folder can be found.
QString userConfigFolder();

} // namespace kelvaro::persistence
