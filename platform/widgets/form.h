// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A top-level window that gets a say in its own close: prepareToClose runs
// through the error guard, and when it fails the report is shown and the
// window stays open; when it succeeds the window closes and emits closed().
//
// A form takes its designed font (see designed_font.h) the moment its pixel
// size is set, which setupUi does before it makes any control; its controls
// take theirs when the subclass calls applyDesignedFonts() after setupUi.

#include <QWidget>

namespace kelvaro::platform {

class Form : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // When the session ends no one is there to answer a box: this runs
    // prepareToClose as a close would, and lets its error through to the
    // caller.
    void prepareToCloseForSessionEnd() { prepareToClose(); }

    // What a close saves, written without touching a widget, so that it can
    // run on any thread while the window's own is busy or stuck. Throws when
    // the save fails.
    virtual void saveFromAnyThread() {}

Q_SIGNALS:
    void closed();

protected:
    // Throws to keep the window open.
    virtual void prepareToClose() {}
    void applyDesignedFonts();
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace kelvaro::platform
