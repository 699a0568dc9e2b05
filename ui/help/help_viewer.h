// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The help viewer: a non-modal window of its own, owned by the window that
// asked for help, showing an HTML help document from its top (its contents).
// It reads the file afresh each time it is asked and has it parsed and
// weighed away from the window's thread (help_layout.h); the window shows
// once that has ended, within a second or two. A file it cannot read
// (help_document.h), or one whose layout would hold up the program, is
// reported in its own window, with the path it looked for and the reason. It
// loads nothing from outside the document: images and style sheets it names
// get blank stand-ins, a link to http, https or mailto goes to the desktop's
// browser or mail program, a link inside the document scrolls to its target,
// and any other link is not followed.

#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace kelvaro::ui {

class HelpLayout;

// A window of its own (accessibility.h tells a screen reader it is one)
// holding the document's browser.
class HelpViewer : public QWidget {
    Q_OBJECT

public:
    explicit HelpViewer(QWidget* owner);
    ~HelpViewer() override;

    // Shows the document at `path` (relative paths are taken from the
    // working folder at this moment) from its top, and brings the window
    // to the front once it is laid out; a document asked for before that
    // is given up.
    void showContents(const QString& path);

    // The viewer `owner` already has, or a new one.
    static HelpViewer* forOwner(QWidget* owner);

    QTextBrowser* browser() const { return browser_; }

Q_SIGNALS:
    // The document asked for, or why it is not shown, is in the window.
    void contentsShown();

private:
    class Browser;
    void follow(const QUrl& link);
    void showProblem(const QString& text);
    void takeLayout();
    void present();

    QTextBrowser* browser_;
    QString shownPath_;
    std::unique_ptr<HelpLayout> layout_;
    QTimer layoutWatch_;
};

} // namespace kelvaro::ui
