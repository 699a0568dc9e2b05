// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Keys a screen reader may have kept for itself.
//
// While a screen reader listens, Qt holds every key back and asks the
// accessibility registry whether a listener (Orca) takes it; a key taken is
// dropped, any other is posted to the window again. When no answer comes
// within Qt's 100 ms, which on a busy machine happens to Orca's own
// commands, Qt says "QSpiApplication::keyEventError" and posts every key it
// held, the ones Orca kept among them: Orca's "read the status bar"
// (Insert, keypad Enter) would then press the focused +10 as well. This
// guard drops the keystrokes whose answer never came. A press lost this way
// is plain to hear, as every press is announced; a press taken that the
// user never meant changes the count unheard.
//
// Only keys Qt held and let go unanswered are dropped: a keystroke answered
// "not taken", and every key when no screen reader listens, reach the
// window as before. A keystroke is judged by its press: the release of a
// dropped press (and its repeats) is dropped too, wherever it comes from,
// and the release of a press that was taken is delivered, so no button is
// left held down.

#include <QEvent>
#include <QObject>
#include <QSet>
#include <QtGlobal>

class QKeyEvent;

namespace kelvaro::platform {

// Lives while the QApplication does; one instance at a time, since Qt's
// message handler is told nothing else. It watches Qt's messages (passing
// them on to the handler before it) and the application's key events.
class ScreenReaderKeyGuard : public QObject {
public:
    ScreenReaderKeyGuard();
    ~ScreenReaderKeyGuard() override;
    ScreenReaderKeyGuard(const ScreenReaderKeyGuard&) = delete;
    ScreenReaderKeyGuard& operator=(const ScreenReaderKeyGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    bool dropKey(const QKeyEvent& key);

    static inline ScreenReaderKeyGuard* active_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    // Between the two marks lie the keys Qt let go unanswered: the first is
    // posted as Qt reports the error, before it posts them, and the second
    // as the first arrives, after them.
    const QEvent::Type unansweredBegin_;
    const QEvent::Type unansweredEnd_;
    int amongUnanswered_ = 0;
    // The keys whose press was dropped and whose release has not come yet.
    QSet<quint32> droppedKeys_;
};

} // namespace kelvaro::platform
