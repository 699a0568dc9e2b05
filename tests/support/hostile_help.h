// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Help documents that once held up the window's thread for seconds or
// minutes, each with the reason the help viewer now gives for not showing
// it, and ordinary ones it shows; made here rather than kept as files,
// since some are as large as a help file may be.

#include <QByteArray>
#include <QList>
#include <QString>

namespace hostile_help {

struct Document {
    const char* name;
    QByteArray html;
    QString refusal; // empty: shown
};

inline QByteArray nested(int depth, const QByteArray& open, const QByteArray& close)
{
    return open.repeated(depth) + "x" + close.repeated(depth);
}

inline QByteArray tables(int depth, const QByteArray& open = "<table>", const QByteArray& close = "</table>")
{
    return nested(depth, open + "<tr><td>", "</td></tr>" + close);
}

inline QByteArray spannedRows(int rows) { return "<table>" + QByteArray("<tr><td colspan=3000>x</td></tr>").repeated(rows) + "</table>"; }

inline QByteArray cells(int count) { return "<table><tr>" + QByteArray("<td>x</td>").repeated(count) + "</tr></table>"; }

const QString NestedTables = QStringLiteral("its tables are nested more than 4 deep");
const QString ManyCells = QStringLiteral("it has more than 5000 table cells");
const QString TooSlow = QStringLiteral("it takes too long to lay out");
const QString LongWord = QStringLiteral("it has a word of more than 200 characters");
const QString ManyMarks = QStringLiteral("it has a letter with more than 32 marks");
const QString TooLarge = QStringLiteral("it is too large to lay out at once");

inline QList<Document> hostile()
{
    return {
        {"a style sheet named in capitals, then 16 nested tables", "<STYLE>p {}</style>" + tables(16), NestedTables},
        {"18 tables opened with a space after the bracket", tables(18, "< table>"), NestedTables},
        // Qt takes none of these for the end of a table, so each table holds the
        // next.
        {"18 tables ended by a tag of another name", tables(1, "<table>", "</table-x>").repeated(18), NestedTables},
        {"a stray quote before 16 nested tables", "<p x=a\">" + tables(16), NestedTables},
        {"100 rows of 3000 spanned cells", spannedRows(100), ManyCells},
        {"30 nested tables", tables(30), NestedTables},
        {"one word of 256 KiB", QByteArray(256 * 1024, 'x'), LongWord},
        {"a letter with 80000 combining marks", "a" + QString(QChar(0x0301)).repeated(80000).toUtf8(), ManyMarks},
        {"4999 cells", cells(4999), TooLarge},
        // Each letter starts a run of its own to shape.
        {"Latin and Hebrew letters in turn", QString::fromUtf8("a\u05d0 ").repeated(21000).toUtf8(), TooLarge},
        {"16000 changes of format", QByteArray("<b>x</b><i>y</i> ").repeated(8000), TooLarge},
        // Qt's parse of a list grows with the square of its items.
        {"a list of 3000 items", "<ul>" + QByteArray("<li>x</li>").repeated(3000) + "</ul>", TooLarge},
        // Qt's parse of these alone takes longer than the deadline, and runs on
        // for many seconds after it; last, so that nothing need wait for it.
        {"1000 rows of 3000 spanned cells", spannedRows(1000), TooSlow},
    };
}

inline QList<Document> ordinary()
{
    return {
        {"a paragraph", "<html><head><title>Plain</title></head><body><p>Help</p></body></html>", {}},
        {"tables 4 deep", tables(4), {}},
        {"tables side by side", tables(2).repeated(20), {}},
        {"a table of 200 cells", cells(200), {}},
        {"lists 100 deep", nested(100, "<ul><li>", "</li></ul>"), {}},
        {"ten thousand words", QByteArray("Start and stop the count. ").repeated(2000), {}},
        {"twenty thousand Chinese characters", QString::fromUtf8("\u8ba1\u65f6\u5668").repeated(6666).toUtf8(), {}},
    };
}

} // namespace hostile_help
