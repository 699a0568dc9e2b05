/*
 * Looks up values that may be absent, from the environment and the user database, and returns them
 * empty then.
 */
#include "platform/application/environment.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvaro::platform {

QByteArray systemEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable gives a null array, one set to nothing an empty, non-null array.
    return value ? QByteArray(value) : QByteArray();
}

QString homeFromUserDatabase()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

} // namespace kelvaro::platform
