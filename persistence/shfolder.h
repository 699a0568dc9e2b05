#pragma once

// The per-user folder lookup. Linux has one such facility and it is always
// there: the XDG base-directory convention. So there is no library to load,
// and a query fails only when the user has no home folder at all.

#include <QString>

namespace kelvaro::persistence {

inline constexpr int CSIDL_APPDATA = 0x1a;

// For CSIDL_APPDATA: XDG_CONFIG_HOME when it is set and absolute, else
// $HOME/.config, else the home folder from the user database plus "/.config".
// Returns true with the folder in `path`; false with an empty `path` for any
// other folder identifier or when no home folder can be found.
bool GetShellFolderPath(int folder, QString& path);

} // namespace kelvaro::persistence
