// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Making a folder that only its user may enter.

#include "platform/files/file_path.h"

namespace kelvaro::platform {

// Makes the folder with mode 0700 (less what the umask takes away) unless
// something of that name is there already, which is left as it is, mode and
// all. Its parent is not made: a missing parent fails ("File not found").
// Throws IoError for that and any other failure.
void makePrivateFolderIfMissing(const FilePath& folder);

} // namespace kelvaro::platform
