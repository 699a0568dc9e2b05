// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/accessibility/screen_reader_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kelvaro::platform {
namespace {

// What Qt's accessibility bridge says, as a warning, when the registry gave
// no answer about the keys it held; it posts them right after.
const QLatin1String UnansweredKeysMessage("QSpiApplication::keyEventError");

} // namespace

ScreenReaderKeyGuard::ScreenReaderKeyGuard()
    : unansweredBegin_(QEvent::Type(QEvent::registerEventType()))
    , unansweredEnd_(QEvent::Type(QEvent::registerEventType()))
{
    active_ = this;
    previous_ = qInstallMessageHandler(&ScreenReaderKeyGuard::onMessage);
    QCoreApplication::instance()->installEventFilter(this);
}

ScreenReaderKeyGuard::~ScreenReaderKeyGuard()
{
    qInstallMessageHandler(previous_);
    active_ = nullptr;
}

void ScreenReaderKeyGuard::onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    ScreenReaderKeyGuard* guard = active_;
    if (guard && guard->previous_)
        guard->previous_(type, context, message);
    else
        qt_message_output(type, context, message);
    if (guard && type == QtWarningMsg && message.contains(UnansweredKeysMessage))
        QCoreApplication::postEvent(guard, new QEvent(guard->unansweredBegin_));
}

bool ScreenReaderKeyGuard::event(QEvent* event)
{
    if (event->type() == unansweredBegin_) {
        ++amongUnanswered_;
        // Qt has posted the unanswered keys by now, behind the first mark.
        QCoreApplication::postEvent(this, new QEvent(unansweredEnd_));
        return true;
    }
    if (event->type() == unansweredEnd_) {
        --amongUnanswered_;
        return true;
    }
    return QObject::event(event);
}

bool ScreenReaderKeyGuard::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    return dropKey(*static_cast<QKeyEvent*>(event));
}

bool ScreenReaderKeyGuard::dropKey(const QKeyEvent& key)
{
    const auto code = quint32(key.key());
    if (key.type() == QEvent::KeyRelease && !key.isAutoRepeat())
        return droppedKeys_.remove(code);
    if (droppedKeys_.contains(code))
        return true;
    // Qt posts the keys it let go, so they come as the program's own
    // events, not the window system's.
    if (amongUnanswered_ == 0 || key.spontaneous() || key.type() != QEvent::KeyPress)
        return false;
    droppedKeys_.insert(code);
    return true;
}

} // namespace kelvaro::platform
