// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_box_watcher.h"

#include <QAbstractButton>
#include <QApplication>

// A 10 ms timer looks for an active modal message box. The first one found stops the timer, is
// recorded, and is answered in a later turn of the event loop, so one watcher handles one box.
MessageBoxWatcher::MessageBoxWatcher(std::function<void()> whileOpen) : whileOpen_(std::move(whileOpen))
{
    connect(&poll_, &QTimer::timeout, this, &MessageBoxWatcher::look);
    poll_.start(10);
}

void MessageBoxWatcher::look()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return;
    poll_.stop();
    seen_ = {true,
             box->windowTitle(),
             box->text(),
             box->icon(),
             static_cast<int>(box->buttons().size()),
             box->button(QMessageBox::Ok) != nullptr};
    // With the box as context, the call is dropped if the box is destroyed first.
    QTimer::singleShot(0, box, [this, box] {
        if (whileOpen_)
            whileOpen_();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
}
