// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A help document tried out away from the window's thread: parsed by the
// parser the help viewer's browser uses, in its font, and weighed
// (help_work.h) before the browser is given it. Some documents of a few
// hundred bytes take Qt's parse or layout minutes, and a browser lays its
// document out again on the window's thread whenever its width changes;
// what Qt makes of the markup is known only once Qt has parsed it. So the
// parse is done here, and the parsed document, unlaid out, moves to the
// window's thread for the browser, which then only lays it out; that it may
// only once its weight bounds what the layout takes, at any width.
//
// A parse still running after Deadline is given up: the parse is Qt's, and
// a few kinds of markup make it take minutes before there is anything to
// weigh. Its thread runs on to its end by itself, touching nothing but what
// it owns; nothing waits for it, neither the window's thread nor the
// program's exit. While it runs, idle() says so, and the program's end then
// skips tearing down the fonts it may be using. While it runs, no other
// trial starts, so that hostile files cannot pile threads up.
// Nothing is loaded from outside the document: images get blank stand-ins
// and style sheets none, since Qt would otherwise open the names as local
// files, and a FIFO among them would hang.

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QTextDocument>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

namespace kelvaro::ui {

// The stand-in for a resource a help document names.
QVariant helpResourceStandIn(int type);

class HelpLayout {
public:
    // Fifteen times what the parse of the heaviest document light enough
    // to show takes here (help_work.h), and hundreds of times the
    // program's own help.
    static constexpr std::chrono::milliseconds Deadline{1500};

    // Starts parsing `html` (UTF-8) with `font`.
    HelpLayout(const QByteArray& html, const QFont& font);
    // Gives up the trial if it is still running.
    ~HelpLayout();
    HelpLayout(const HelpLayout&) = delete;
    HelpLayout& operator=(const HelpLayout&) = delete;

    // Once the trial has ended or its deadline has passed, why the
    // document may not be shown ("it takes too long to lay out"), empty
    // when it may; nothing before, and nothing once it has been told.
    std::optional<QString> poll();

    // Once poll() has told that it may be shown, the parsed document, on
    // the window's thread and not yet laid out; once.
    std::unique_ptr<QTextDocument> takeDocument();

    // Whether no trial's thread is running, given up or not; any thread may ask.
    static bool idle();

    // What this object and its trial's thread share.
    struct Shared;

private:
    // With the shared mutex held.
    void giveUp();

    std::shared_ptr<Shared> shared_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace kelvaro::ui
