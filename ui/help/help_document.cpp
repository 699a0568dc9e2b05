// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_document.h"

#include "platform/files/file_descriptor.h"

#include <cerrno>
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

} // namespace

HelpDocument readHelpDocument(const QByteArray& path)
{
    struct stat status{};
    if (::stat(path.constData(), &status) != 0)
        return unreadable(systemReason(errno));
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

} // namespace kelvaro::ui
