// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/accessibility/screen_reader_keys.h"

#include "platform/process/program_end.h"
#include "platform/process/qt_messages.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kelvaro::platform {
namespace {

// Orca's modifier keys, in its desktop layout (Insert, keypad Insert) and
// its laptop layout (Caps Lock, Shift Lock; Qt names both Key_CapsLock).
bool isScreenReaderModifier(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Insert || key.key() == Qt::Key_CapsLock;
}

} // namespace

ScreenReaderKeyGuard::ScreenReaderKeyGuard(ProgramEnd& end)
    : end_(end)
    , unansweredBegin_(QEvent::Type(QEvent::registerEventType()))
    , unansweredEnd_(QEvent::Type(QEvent::registerEventType()))
{
    // Called on whichever thread Qt speaks; the mark reaches this one.
    end_.watchMessages(this, [this](QtMsgType, const QString& message, bool) {
        if (qt_messages::KeysUnanswered.saidIn(message))
            QCoreApplication::postEvent(this, new QEvent(unansweredBegin_));
        return false;
    });
    QCoreApplication::instance()->installEventFilter(this);
}

ScreenReaderKeyGuard::~ScreenReaderKeyGuard() { end_.unwatchMessages(this); }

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

bool ScreenReaderKeyGuard::isScreenReaderCommand(const QKeyEvent& key) const
{
    return isScreenReaderModifier(key) || !modifiersHeld_.isEmpty() || key.modifiers().testFlag(Qt::KeypadModifier);
}

bool ScreenReaderKeyGuard::dropKey(const QKeyEvent& key)
{
    const auto code = quint32(key.key());
    const bool release = key.type() == QEvent::KeyRelease && !key.isAutoRepeat();
    if (isScreenReaderModifier(key) && key.type() == QEvent::KeyPress)
        modifiersHeld_.insert(code);
    else if (isScreenReaderModifier(key) && release)
        modifiersHeld_.remove(code);
    if (release)
        return droppedKeys_.remove(code);
    if (droppedKeys_.contains(code))
        return true;
    // Qt posts the keys it let go, so they come as the program's own
    // events, not the window system's.
    if (amongUnanswered_ == 0 || key.spontaneous() || key.type() != QEvent::KeyPress)
        return false;
    if (!isScreenReaderCommand(key))
        return false;
    droppedKeys_.insert(code);
    return true;
}

} // namespace kelvaro::platform
