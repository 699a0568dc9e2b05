// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvaro::platform {

QByteArray systemEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Copied at once, as a later change to the environment can invalidate getenv's pointer.
    return value ? QByteArray(value) : QByteArray();
}

QByteArray homeFromUserDatabase()
{
    // The result is null on failure, and otherwise static storage that a later call may overwrite,
    // hence the copy.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QByteArray(entry->pw_dir) : QByteArray();
}

} // namespace kelvaro::platform
