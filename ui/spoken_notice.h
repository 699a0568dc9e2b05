// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a screen reader should say once, whatever has the keyboard focus:
// that the count started or stopped, that the panel unfolded, the new time
// after an adjustment. Screen readers present a notification when it comes
// into view, so each notice is a notification (accessibility.h) that is
// shown anew with its text; it has no size and draws nothing. The window's
// focus and its controls stay as they are, and a tick says nothing.

#include <QString>
#include <QWidget>

namespace kelvaro::ui {

class SpokenNotice : public QWidget {
    Q_OBJECT

public:
    explicit SpokenNotice(QWidget* parent);

    void say(const QString& text);
    QString text() const { return text_; }

Q_SIGNALS:
    // The notice was shown with this text.
    void said(const QString& text);

private:
    QString text_;
};

} // namespace kelvaro::ui
