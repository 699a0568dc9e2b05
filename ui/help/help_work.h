// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What laying out a parsed help document will cost the window's thread,
// counted in what the document holds rather than timed, so that a document
// is shown or refused alike on a fast machine, a slow one or a busy one.
// Qt's layout takes time far beyond a document's size in a few shapes, each
// bounded on its own:
//
// - tables nested deep, or with many cells: each level of nesting lays the
//   cells inside it out again;
// - a word that no line may break, which Qt breaks anywhere once it is
//   wider than the line, scanning it afresh for every line it fills;
// - a letter carrying many combining marks, shaped as a whole each time.
//
// Apart from those the cost grows with the text: each character, four times
// as much outside the Latin, Greek and Cyrillic letters, where the glyphs come
// from fallback fonts and the shaping is complex; each change of script,
// which starts a new run to shape; each change of format; each paragraph
// and each table cell, all of it doubled for each further table around it;
// and faster with pictures and the items of a list, whose parse grows with
// the square of their number. MostWork of these units takes Qt 30 to 50 ms
// to lay out here, and at most about 100 ms to parse, on a thread of its
// own; the program's own help weighs a tenth of that.

#include <QString>

class QTextDocument;

namespace kelvaro::ui {

struct HelpWork {
    static constexpr int DeepestTableNesting = 4;
    static constexpr int MostTableCells = 5000;
    // UTF-16 code units between two places a line may break.
    static constexpr int LongestWord = 200;
    // Combining marks on one letter.
    static constexpr int MostMarks = 32;
    static constexpr qint64 MostWork = 200000;

    // Why `document` may not be shown ("it has more than 5000 table
    // cells"), empty when it may.
    static QString refusal(const QTextDocument& document);
};

} // namespace kelvaro::ui
