// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Keys a screen reader may have kept for itself.
//
// While a screen reader listens, Qt holds every key back and asks the
// accessibility registry whether a listener (Orca) takes it; a key taken is
// dropped, any other is posted to the window again. When no answer comes
// within Qt's 100 ms, which on a busy machine happens to any key, Qt says
// so (qt_messages.h's KeysUnanswered) and posts every key it held, Orca's
// own commands among them: Orca's "read the status bar" (Insert, keypad
// Enter) would then press the focused +10 as well. This guard drops, of the
// keys handed back unanswered, the ones that are Orca's commands, and
// delivers the others once, as they are the user's.
//
// Orca's commands are the keys it binds: its modifier keys themselves
// (Insert and keypad Insert, or Caps Lock and Shift Lock in the laptop
// layout), every key pressed while one of them is held, and the keypad's
// keys, which the desktop layout binds with no modifier. Which layout the
// user chose is Orca's to know, so a keypad key handed back unanswered is
// dropped in either; a press lost this way is plain to hear, as every press
// is announced, while a press taken that the user never meant changes the
// count unheard.
//
// Whether a modifier was held is read from the X server's key events as
// they come, before Qt holds any back, and so holds when Orca took the
// modifier itself in time; elsewhere (Wayland), from the keys that reach
// the program.
//
// A keystroke answered "not taken", and every key when no screen reader
// listens, reach the window as before. A keystroke is judged by its press:
// the release of a dropped press (and its repeats) is dropped too, wherever
// it comes from, and the release of a press that was taken is delivered,
// so no button is left held down.

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QtGlobal>

class QKeyEvent;

namespace kelvaro::platform {

class ProgramEnd;

// Lives while the QApplication does, and no longer than the program's end,
// through which it hears Qt's messages. It watches the application's key
// events.
class ScreenReaderKeyGuard : public QObject, public QAbstractNativeEventFilter {
public:
    explicit ScreenReaderKeyGuard(ProgramEnd& end);
    ~ScreenReaderKeyGuard() override;
    ScreenReaderKeyGuard(const ScreenReaderKeyGuard&) = delete;
    ScreenReaderKeyGuard& operator=(const ScreenReaderKeyGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void readKeyboardMapping();
    bool dropKey(const QKeyEvent& key);
    bool isScreenReaderCommand(const QKeyEvent& key) const;

    ProgramEnd& end_;
    // Between the two marks lie the keys Qt let go unanswered: the first is
    // posted as Qt reports the error, before it posts them, and the second
    // as the first arrives, after them.
    const QEvent::Type unansweredBegin_;
    const QEvent::Type unansweredEnd_;
    int amongUnanswered_ = 0;
    // The keys whose press was dropped and whose release has not come yet.
    QSet<quint32> droppedKeys_;
    // The screen reader's modifier keys held down, as far as the key events
    // that reach the program tell.
    QSet<quint32> modifiersHeld_;
    // On X: the key codes that carry a screen reader's modifier, those held
    // down, and for each other key whether one was held at its last press.
    QSet<quint32> modifierKeyCodes_;
    QSet<quint32> keyCodesHeld_;
    QHash<quint32, bool> pressedWithModifier_;
};

// On X, the key codes the X server maps to one of the key `symbols`
// unshifted (a key's first symbol, the one it gives alone: a Shift_Lock
// that an option puts on a Shift key shifted is no such key); none
// elsewhere.
QSet<quint32> xKeyCodes(const QList<quint32>& symbols);

} // namespace kelvaro::platform
