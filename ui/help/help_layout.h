// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A help document tried out away from the window's thread: parsed and laid
// out by the parser and the layout the help viewer's browser uses, with its
// font and width, before the browser is given it. Some documents of a few
// hundred bytes take Qt's layout minutes, and a browser lays its document
// out again on the window's thread whenever its width changes; what Qt makes
// of the markup is known only once Qt has parsed it. So a document is given
// to the browser only when
//
// - its tables nest at most DeepestTableNesting deep and hold at most
//   MostTableCells cells, spanned cells counted as the cells they cover:
//   Qt's parse is cheap for these, and the layout's time and memory grow
//   with both far faster than with the document's size; and
// - parsing and laying it out took the thread at most LongestLayout of its
//   own time, so that the browser's parse and layout, at this or any other
//   width, take about as long and leave the window's thread free well
//   within a tenth of a second.
//
// The browser parses the document afresh: a laid-out document cannot move
// to another thread, since its layout keeps the fonts of the thread that
// made it, and those go when that thread ends.
//
// A layout still running after Deadline is given up. Its thread runs on to
// its end by itself, touching nothing but what it owns; nothing waits for
// it, neither the window's thread nor the program's exit. While it runs,
// idle() says so, and the program's end then skips tearing down the fonts
// it is using. While it runs, no other layout starts, so that
// hostile files cannot pile threads up.
// Nothing is loaded from outside the document: images get blank stand-ins
// and style sheets none, since Qt would otherwise open the names as local
// files, and a FIFO among them would hang.

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QVariant>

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

    // Starts laying out `html` (UTF-8) with `font` at `textWidth`.
    HelpLayout(const QByteArray& html, const QFont& font, qreal textWidth);
    // Gives up the layout if it is still running.
    ~HelpLayout();
    HelpLayout(const HelpLayout&) = delete;
    HelpLayout& operator=(const HelpLayout&) = delete;

    // Once the layout has ended or its deadline has passed, why the
    // document may not be shown ("it takes too long to lay out"), empty
    // when it may; nothing before, and nothing once it has been told.
    std::optional<QString> poll();

    // Whether no layout thread is running, given up or not; any thread may ask.
    static bool idle();

    // What this object and its layout's thread share.
    struct Shared;

private:
    // With the shared mutex held.
    void giveUp();

    std::shared_ptr<Shared> shared_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace kelvaro::ui
