// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/io_error.h"

#include <cerrno>

namespace kelvaro::platform {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()) {}

QString Error::message() const { return QString::fromUtf8(what()); }

namespace {

QString textOf(int code)
{
    switch (code) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Invalid filename");
    case 4: return QStringLiteral("Too many open files");
    case 5: return QStringLiteral("File access denied");
    case 100: return QStringLiteral("Read beyond end of file");
    case 101: return QStringLiteral("Disk full");
    case InvalidNumericInput: return QStringLiteral("Invalid numeric input");
    default: return QStringLiteral("I/O error %1").arg(code);
    }
}

int codeOf(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    case ENOSPC:
    case EDQUOT: return 101;
    default: return 0;
    }
}

} // namespace

IoError::IoError(int code) : IoError(code, textOf(code)) {}

IoError::IoError(int code, const QString& message) : Error(message), code_(code) {}

IoError IoError::fromErrno(int errorNumber)
{
    // An unmapped errno may share its number with a mapped code (EIO is 5),
    // so its text is made from the number itself, not looked up.
    if (const int code = codeOf(errorNumber))
        return IoError(code);
    return IoError(errorNumber, QStringLiteral("I/O error %1").arg(errorNumber));
}

} // namespace kelvaro::platform
