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
// - Qt's text layout takes time that doubles with each level of tables
//   nested in one another, grows faster than the number of cells of a
//   table and with the depth of any nesting, and runs on the window's
//   thread. A document past the limits below is not handed to it; within
//   them, any document of LargestSize is laid out in well under a second.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kelvaro::ui {

struct HelpDocument {
    static constexpr qint64 LargestSize = 256 * 1024;
    static constexpr int DeepestTableNesting = 4;
    static constexpr int MostTableCells = 5000;
    static constexpr int DeepestNesting = 100;

    QByteArray html;
    // Why the file cannot be opened, in the system's words or ours; empty
    // when it was read.
    QString unreadable;
};

// Reads the file at `path` (relative to the working folder of the moment).
HelpDocument readHelpDocument(const QByteArray& path);

// Why the text layout must not be given this document ("its tables are
// nested more than 4 deep"), or empty when it may. The check reads the
// tags only, and counts an element whose end tag is missing as still open.
QString layoutRefusal(QByteArrayView html);

} // namespace kelvaro::ui
