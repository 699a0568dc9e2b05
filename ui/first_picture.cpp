// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/first_picture.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kelvaro::ui {
namespace {

// Watches the window for its first paint, posts the call and goes.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, QObject& context, std::function<void()> then)
        : QObject(&window), context_(&context), then_(std::move(then))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        watched->removeEventFilter(this);
        // The window paints its children into the same picture after its
        // own background, and sends it once all are painted.
        if (context_)
            QMetaObject::invokeMethod(context_, std::move(then_), Qt::QueuedConnection);
        deleteLater();
        return false;
    }

private:
    QPointer<QObject> context_;
    std::function<void()> then_;
};

} // namespace

void afterFirstPicture(QWidget& window, QObject& context, std::function<void()> then)
{
    new FirstPaintWatch(window, context, std::move(then));
}

} // namespace kelvaro::ui
