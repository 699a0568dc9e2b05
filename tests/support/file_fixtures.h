// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the tests of the file writer and of the settings file share: files
// named as Qt names them, the code of the I/O error an action fails with,
// a folder's entries and a path's own status, and the process's umask set
// for a while.

#include "platform/files/io_error.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace kelvaro::tests {

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Runs an action that must fail with an I/O error and gives its code, 0
// when it did not fail.
template <typename Action>
int ioErrorCode(Action&& action, QString* text = nullptr)
{
    try {
        action();
    } catch (const platform::IoError& error) {
        if (text)
            *text = error.message();
        return error.code();
    }
    return 0;
}

// Entries of a folder, hidden ones and links included, sorted.
inline QStringList entriesOf(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// The path's own status, not its link's target's; st_ino 0 when there is none.
inline struct stat statusOf(const QString& path)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_ino = 0;
    return status;
}

// Sets the process's umask for as long as it lives.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(saved_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t saved_;
};

} // namespace kelvaro::tests
