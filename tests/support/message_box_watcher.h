// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Answers the next modal message box the way a person would, by clicking
// its OK button, and remembers what it showed. Arm it before the action
// that opens the box: the box runs its own event loop, in which the watcher
// finds it.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

struct SeenBox {
    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool okButton = false;
};

class MessageBoxWatcher : public QObject {
public:
    // `whileOpen` runs once the box is up, before it is answered.
    explicit MessageBoxWatcher(std::function<void()> whileOpen = {});
    const SeenBox& seen() const { return seen_; }

private:
    void look();

    QTimer poll_;
    SeenBox seen_;
    std::function<void()> whileOpen_;
};
