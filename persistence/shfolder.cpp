/*
 * Finds the user's configuration folder from the environment, then from the user database. An
 * empty QString means "not found" in each helper, and GetShellFolderPath turns it into false.
 */
#include "persistence/shfolder.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvaro::persistence {
namespace {

QString environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QFile::decodeName(value) : QString();
}

QString homeFromUserDatabase()
{
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

QString configHome()
{
    // The convention says a relative XDG_CONFIG_HOME is invalid and ignored.
    const QString xdg = environmentPath("XDG_CONFIG_HOME");
    // An unset variable gives an empty string, which is not absolute either, so it too falls
    // through to HOME.
    if (QDir::isAbsolutePath(xdg))
        return xdg;
    QString home = environmentPath("HOME");
    if (home.isEmpty())
        home = homeFromUserDatabase();
    // Without this check an empty home would yield "/.config" in the root folder.
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

} // namespace

bool GetShellFolderPath(int folder, QString& path)
{
    path = folder == CSIDL_APPDATA ? configHome() : QString();
    return !path.isEmpty();
}

} // namespace kelvaro::persistence
