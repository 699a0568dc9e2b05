// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/accessibility/screen_reader_keys.h"

#include "platform/process/program_end.h"
#include "platform/process/qt_messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <cstdlib>
#include <iterator>
#include <memory>

namespace kelvaro::platform {
namespace {

// Orca's modifier keys, in its desktop layout (Insert, keypad Insert) and
// its laptop layout (Caps Lock, Shift Lock; Qt names both Key_CapsLock).
bool isScreenReaderModifier(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Insert || key.key() == Qt::Key_CapsLock;
}

// The X key symbols of those keys: Insert, KP_Insert, Caps_Lock, Shift_Lock.
constexpr quint32 ModifierKeySymbols[] = {0xff63, 0xff9e, 0xffe5, 0xffe6};

// Null when there is no application object or Qt runs on a platform other than X11, so callers use
// it as the test for X.
xcb_connection_t* xConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

ScreenReaderKeyGuard::ScreenReaderKeyGuard(ProgramEnd& end)
    : end_(end)
    , unansweredBegin_(QEvent::Type(QEvent::registerEventType()))
    , unansweredEnd_(QEvent::Type(QEvent::registerEventType()))
{
    // Called on whichever thread Qt speaks; the mark reaches this one.
    end_.watchMessages(this, [this](QtMsgType, const QString& message, bool) {
        // Posting is all that happens on the speaking thread: postEvent is thread-safe, and
        // amongUnanswered_ changes only in event(), on this object's own thread.
        if (qt_messages::KeysUnanswered.saidIn(message))
            QCoreApplication::postEvent(this, new QEvent(unansweredBegin_));
        return false;
    });
    QCoreApplication::instance()->installEventFilter(this);
    if (xConnection()) {
        readKeyboardMapping();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

ScreenReaderKeyGuard::~ScreenReaderKeyGuard()
{
    // Does nothing if the filter was not installed, as off X. The ordinary event filter goes with
    // the QObject.
    QCoreApplication::instance()->removeNativeEventFilter(this);
    end_.unwatchMessages(this);
}

void ScreenReaderKeyGuard::readKeyboardMapping()
{
    modifierKeyCodes_ = xKeyCodes({std::begin(ModifierKeySymbols), std::end(ModifierKeySymbols)});
}

// Fetches the whole mapping in one request and waits for the reply. The reply is a flat table with
// perKey symbols for each key: with min_keycode 8 and 7 symbols a key, the key at index 2 starts
// at mapped[14] and has code 10.
QSet<quint32> xKeyCodes(const QList<quint32>& symbols)
{
    xcb_connection_t* connection = xConnection();
    if (!connection)
        return {};
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends are inclusive: codes 8 to 255 make 248 keys.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // xcb allocates the reply with malloc and leaves it to the caller, hence the std::free
    // deleter. The symbols read below lie inside the reply, so it must outlive the loop.
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count),
                                       nullptr),
        &std::free);
    if (!mapping)
        return {};
    const xcb_keysym_t* mapped = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    QSet<quint32> codes;
    for (int key = 0; perKey > 0 && key < count; ++key) {
        if (symbols.contains(mapped[key * perKey]))
            codes.insert(quint32(setup->min_keycode + key));
    }
    return codes;
}

bool ScreenReaderKeyGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event another client sent; without the mask such an event would match
    // no type below.
    const int type = event->response_type & 0x7f;
    // A remapped keyboard can move the modifiers to other key codes, so the set is read anew.
    if (type == XCB_MAPPING_NOTIFY) {
        readKeyboardMapping();
    } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // Press and release events share one layout, so a single cast serves both.
        const auto code = quint32(reinterpret_cast<const xcb_key_press_event_t*>(event)->detail);
        if (modifierKeyCodes_.contains(code)) {
            if (type == XCB_KEY_PRESS)
                keyCodesHeld_.insert(code);
            else
                keyCodesHeld_.remove(code);
        } else if (type == XCB_KEY_PRESS) {
            // Kept per key because Qt may hand the key back after the modifier has gone up. Insert
            // down, Enter down, Insert up leaves true for Enter, and isScreenReaderCommand() still
            // sees it as a command.
            pressedWithModifier_.insert(code, !keyCodesHeld_.isEmpty());
        }
    }
    // The filter just watches; false lets Qt process the event as usual.
    return false;
}

bool ScreenReaderKeyGuard::event(QEvent* event)
{
    if (event->type() == unansweredBegin_) {
        // A count rather than a flag, since a second message may arrive before the first end mark:
        // begin, begin, end, end gives 1, 2, 1, 0, and the span lasts until the last end.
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
    // On X the native scan code is the X key code, the key nativeEventFilter() stored under. A key
    // with no entry, as off X, counts as pressed without a modifier, and the other three tests
    // decide.
    return isScreenReaderModifier(key) || !modifiersHeld_.isEmpty() || key.modifiers().testFlag(Qt::KeypadModifier)
           || pressedWithModifier_.value(key.nativeScanCode(), false);
}

bool ScreenReaderKeyGuard::dropKey(const QKeyEvent& key)
{
    const auto code = quint32(key.key());
    // A held key can repeat as release and press pairs. Those releases are not the real one and
    // must not clear the held or dropped state.
    const bool release = key.type() == QEvent::KeyRelease && !key.isAutoRepeat();
    // Done before any return below, so a modifier counts as held whether its own press is dropped
    // or delivered.
    if (isScreenReaderModifier(key) && key.type() == QEvent::KeyPress)
        modifiersHeld_.insert(code);
    else if (isScreenReaderModifier(key) && release)
        modifiersHeld_.remove(code);
    // remove() is true just when the press was dropped, so one call both forgets the key and
    // decides its release.
    if (release)
        return droppedKeys_.remove(code);
    // Repeats of a dropped press end here, even when they come after the end mark.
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
