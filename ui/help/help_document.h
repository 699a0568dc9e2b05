// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The help document as the help viewer may take it. The file is looked up
// in the working folder, so anyone who can write there decides what it
// holds; what would hang or exhaust the program is refused with a reason:
//
// - Only a regular file is opened: a FIFO would block the open until some
//   writer came, and a device such as /dev/zero reads without end.
// - At most LargestSize bytes are read, far more than a help document needs.
// What the markup then costs to lay out is for help_layout.h to find out.

#include <QByteArray>
#include <QString>

namespace kelvaro::ui {

struct HelpDocument {
    static constexpr qint64 LargestSize = 256 * 1024;

    QByteArray html;
    // Why the file cannot be opened, in the system's words or ours; empty
    // when it was read.
    QString unreadable;
};

// Reads the file at `path` (relative to the working folder of the moment).
// A relative path in a working folder that was removed while the program
// was in it is unreadable since that folder "no longer exists", which says
// more to a reader than the system's "No such file or directory".
HelpDocument readHelpDocument(const QByteArray& path);

// `path` as a reader should know it: absolute, or as given when the
// working folder it is relative to has no name (any more) to prefix it with.
QString readerPath(const QString& path);

} // namespace kelvaro::ui
