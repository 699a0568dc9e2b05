// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A help document parsed and laid out away from the window's thread, by
// the parser and the layout the help viewer's browser uses, with its font
// and width. Some documents of a few hundred bytes take Qt's layout minutes,
// and a browser lays its document out again on the window's thread whenever
// its width changes; what Qt makes of the markup is known only once Qt has
// parsed it. So a document is given to the browser only when
//
// - its tables nest at most DeepestTableNesting deep and hold at most
//   MostTableCells cells, spanned cells counted as the cells they cover:
//   Qt's parse is cheap for these, and the layout's time and memory grow
//   with both far faster than with the document's size; and
// - parsing and laying it out took the thread at most LongestLayout of its
//   own time, so that the browser's layout, at this or any other width,
//   takes about as long and leaves the window's thread free well within a
//   tenth of a second.
//
// A layout still running after Deadline is given up. Its thread runs on to
// its end by itself, touching nothing but what it owns; nothing waits for
// it, neither the window's thread nor the program's exit. While it runs, no
// other layout starts, so that hostile files cannot pile threads up.
// Nothing is loaded from outside the document: images get blank stand-ins
// and style sheets none, since Qt would otherwise open the names as local
// files, and a FIFO among them would hang.

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QTextDocument>

#include <chrono>
#include <memory>
#include <optional>

namespace kelvaro::ui {

// The stand-in for a resource a help document names.
QVariant helpResourceStandIn(int type);

class HelpLayout {
public:
    static constexpr int DeepestTableNesting = 4;
    static constexpr int MostTableCells = 5000;
    static constexpr std::chrono::milliseconds LongestLayout{60};
    static constexpr std::chrono::milliseconds Deadline{1500};

    struct Outcome {
        // Belongs to the thread that made the HelpLayout; null when refused.
        std::unique_ptr<QTextDocument> document;
        // Why the document is not given ("it takes too long to lay out").
        QString refusal;
    };

    // Starts laying out `html` (UTF-8) with `font` at `textWidth`.
    HelpLayout(const QByteArray& html, const QFont& font, qreal textWidth);
    // Gives up the layout if it is still running.
    ~HelpLayout();
    HelpLayout(const HelpLayout&) = delete;
    HelpLayout& operator=(const HelpLayout&) = delete;

    // The outcome once the layout has ended or its deadline has passed;
    // nothing before. It is handed out once.
    std::optional<Outcome> poll();

    // Whether no layout thread is running, given up or not.
    static bool idle();

    // What this object and its layout's thread share.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace kelvaro::ui
