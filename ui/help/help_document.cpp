// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_document.h"

#include "platform/files/file_descriptor.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::ui {
namespace {

QString systemReason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

HelpDocument unreadable(const QString& reason) { return {{}, reason}; }

HelpDocument notRegular() { return unreadable(QStringLiteral("it is not a regular file")); }

HelpDocument tooLarge()
{
    return unreadable(QStringLiteral("it is larger than %1 KiB").arg(HelpDocument::LargestSize / 1024));
}

// The working folder's name, or why it has none: a folder removed while
// the program is in it stays its working folder but loses its name.
struct WorkingFolder {
    QByteArray name;
    int error = 0;
};

WorkingFolder workingFolder()
{
    char* name = ::getcwd(nullptr, 0);
    if (!name)
        return {{}, errno};
    WorkingFolder folder{name};
    std::free(name);
    return folder;
}

bool isRelative(const QByteArray& path) { return !path.startsWith('/'); }

} // namespace

HelpDocument readHelpDocument(const QByteArray& path)
{
    struct stat status{};
    if (::stat(path.constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT && isRelative(path) && workingFolder().error == ENOENT)
            return unreadable(QStringLiteral("it was looked for in the working folder, which no longer exists"));
        return unreadable(systemReason(error));
    }
    if (!S_ISREG(status.st_mode))
        return notRegular();
    // Not blocking, in case a FIFO took the file's place since.
    const platform::FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return unreadable(systemReason(errno));
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return notRegular();
    if (status.st_size > HelpDocument::LargestSize)
        return tooLarge();
    HelpDocument document;
    // One byte more than allowed, to notice a file that grew meanwhile.
    if (!platform::readAtMost(file.get(), HelpDocument::LargestSize + 1, document.html))
        return unreadable(systemReason(errno));
    if (document.html.size() > HelpDocument::LargestSize)
        return tooLarge();
    return document;
}

QString readerPath(const QString& path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // QDir::current() would name the root folder here.
    const WorkingFolder folder = workingFolder();
    if (folder.error != 0)
        return path;
    return QDir::cleanPath(QFile::decodeName(folder.name) + QLatin1Char('/') + path);
}

} // namespace kelvaro::ui
