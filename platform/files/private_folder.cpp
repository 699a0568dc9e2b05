// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/private_folder.h"

#include "platform/files/io_error.h"

#include <cerrno>
#include <sys/stat.h>

namespace kelvaro::platform {

void makePrivateFolderIfMissing(const FilePath& folder)
{
    // One call both tests and makes, so no other process can slip a folder
    // of its own in between.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        throw IoError::fromErrno(errno);
}

} // namespace kelvaro::platform
