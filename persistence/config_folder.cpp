#include "persistence/config_folder.h"

#include "platform/application/environment.h"

#include <QDir>
#include <QFile>

namespace kelvaro::persistence {
namespace {

QString environmentPath(const char* name) { return QFile::decodeName(platform::systemEnvironment(name)); }

} // namespace

QString userConfigFolder()
{
    // The convention says a relative XDG_CONFIG_HOME is invalid and ignored.
    const QString xdg = environmentPath("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(xdg))
        return xdg;
    QString home = environmentPath("HOME");
    if (home.isEmpty())
        home = platform::homeFromUserDatabase();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

} // namespace kelvaro::persistence
