// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The keys Qt's accessibility bridge lets go: it posts each key it held
// once the registry answers that no listener took it, and every key it
// held, after its warning, when no answer came in time. Here the test plays
// the bridge's part towards three push buttons, the first focused. The
// test also runs on X, and under the logging rules a user quiets Qt with
// (see the CMakeLists), which must change nothing but what is shown.

#include "platform/accessibility/screen_reader_keys.h"
#include "platform/process/program_end.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>


using kelvaro::platform::ProgramEnd;
using kelvaro::platform::ScreenReaderKeyGuard;

namespace {

// Counts the bridge's warnings that reach the handler before the end's,
// which is what standard error would show.
struct Shown {
    static int& warnings()
    {
        static int count = 0;
        return count;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (message.startsWith(QLatin1String("QSpiApplication::keyEventError")))
            ++warnings();
    }
};

// On X, the key code that gives `symbol` unshifted; 0 elsewhere.
quint32 xKeyCode(quint32 symbol)
{
    const QSet<quint32> codes = kelvaro::platform::xKeyCodes({symbol});
    return codes.isEmpty() ? 0 : *codes.begin();
}

// The X server's key event, as the program hears it before Qt makes a key
// event of it (and before Qt's bridge holds that back).
void xKey(int type, quint32 code)
{
    xcb_key_press_event_t event{};
    event.response_type = quint8(type);
    event.detail = xcb_keycode_t(code);
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

} // namespace

class TestScreenReaderKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTheScreenReadersKeysAreDroppedWhenNoAnswerCame_data();
    void onlyTheScreenReadersKeysAreDroppedWhenNoAnswerCame();
};

void TestScreenReaderKeys::onlyTheScreenReadersKeysAreDroppedWhenNoAnswerCame_data()
{
    // The steps: "unanswered" is the bridge's warning that no answer came;
    // "space", "space up", "space repeat", "tab", "kp enter", "kp enter up",
    // "kp enter repeat", "kp 8", "insert", "insert up", "caps", "caps up" the
    // bridge posting that key's press (or release) held back; "typed" Space
    // from the window system itself, which no screen reader held; "loop"
    // lets the posted events through. Enter and Space press the focused
    // button; Tab moves the focus on.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("focusMoves");
    const QStringList space{"space", "space up"};
    const QStringList kpEnter{"kp enter", "kp enter up"};
    QTest::newRow("answered, not taken") << space << 1 << 0;
    QTest::newRow("no answer, Space is the user's") << QStringList{"unanswered"} + space << 1 << 0;
    QTest::newRow("no answer, Tab is the user's") << QStringList{"unanswered", "tab", "tab up"} << 0 << 1;
    QTest::newRow("no answer, Space and Tab")
        << QStringList{"unanswered"} + space + QStringList{"tab", "tab up"} << 1 << 1;
    QTest::newRow("no answer, keypad Enter (Orca's where am I)") << QStringList{"unanswered"} + kpEnter << 0 << 0;
    QTest::newRow("no answer, keypad 8 (Orca's review)") << QStringList{"unanswered", "kp 8", "kp 8 up"} << 0 << 0;
    QTest::newRow("no answer, Insert and keypad Enter (Orca's status bar)")
        << QStringList{"unanswered", "insert"} + kpEnter + kpEnter + QStringList{"insert up"} << 0 << 0;
    QTest::newRow("no answer, Insert and Space (Orca's preferences)")
        << QStringList{"unanswered", "insert"} + space + QStringList{"insert up"} << 0 << 0;
    QTest::newRow("no answer, Caps Lock and Tab (laptop layout)")
        << QStringList{"unanswered", "caps", "tab", "tab up", "caps up"} << 0 << 0;
    QTest::newRow("no answer, Space after Insert was let go")
        << QStringList{"unanswered", "insert", "insert up"} + space << 1 << 0;
    QTest::newRow("press taken, release unanswered") << QStringList{"space", "loop", "unanswered", "space up"} << 1 << 0;
    QTest::newRow("Orca's press unanswered, release answered later")
        << QStringList{"unanswered", "kp enter", "loop", "kp enter up"} << 0 << 0;
    QTest::newRow("repeats of Orca's press unanswered")
        << QStringList{"unanswered", "kp enter", "loop", "kp enter repeat", "kp enter repeat", "kp enter up"} << 0
        << 0;
    QTest::newRow("the next keystroke after Orca's unanswered")
        << QStringList{"unanswered"} + kpEnter + QStringList{"loop"} + space << 1 << 0;
    QTest::newRow("typed, with no screen reader") << QStringList{"unanswered", "typed"} << 1 << 0;
    QTest::newRow("another warning") << QStringList{"other warning"} + kpEnter << 1 << 0;
    // "x insert", "x return" and the like: the X server sends that key to
    // the program, which Qt's bridge then holds; listed on X only (the run
    // on an X server of its own), since elsewhere there is no X key to send.
    if (!xKeyCode(0xff63) || !xKeyCode(0xff0d))
        return;
    QTest::newRow("X: Orca took Insert in time, Return unanswered")
        << QStringList{"x insert", "x return", "unanswered", "return", "x return up", "return up", "x insert up"} << 0
        << 0;
    QTest::newRow("X: Return after Insert was let go")
        << QStringList{"x insert", "x insert up", "x return", "unanswered", "return", "x return up", "return up"} << 1
        << 0;
}

void TestScreenReaderKeys::onlyTheScreenReadersKeysAreDroppedWhenNoAnswerCame()
{
    QFETCH(QStringList, steps);
    QFETCH(int, clicks);
    QFETCH(int, focusMoves);
    const quint32 insertCode = xKeyCode(0xff63);
    const quint32 returnCode = xKeyCode(0xff0d);

    // What the user's rules show, as Qt decides before the program's end
    // keeps every warning coming.
    const bool warningsShown = QLoggingCategory::defaultCategory()->isWarningEnabled();
    Shown::warnings() = 0;
    const QtMessageHandler testsHandler = qInstallMessageHandler(&Shown::handler);
    int warnings = 0;
    {
        ProgramEnd end;
        const ScreenReaderKeyGuard guard(end);
        QWidget panel;
        auto* layout = new QVBoxLayout(&panel);
        QList<QPushButton*> buttons;
        for (const char* name : {"+10", "+1", "-1"}) {
            buttons.append(new QPushButton(QString::fromLatin1(name)));
            buttons.last()->setAutoDefault(true); // as in the panel: Enter presses it
            layout->addWidget(buttons.last());
        }
        panel.show();
        buttons.first()->setFocus();
        QSignalSpy clicked(buttons.first(), &QPushButton::clicked);
        struct Key {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
            quint32 code = 0;
        };
        const auto post = [&buttons](QEvent::Type type, const Key& key, bool repeat = false) {
            QCoreApplication::postEvent(buttons.first()->window()->windowHandle(),
                                        new QKeyEvent(type, key.key, key.modifiers, key.code, 0, 0, QString(), repeat));
        };
        const Key keys[] = {{"space", Qt::Key_Space, {}},
                            {"tab", Qt::Key_Tab, {}},
                            {"kp enter", Qt::Key_Enter, Qt::KeypadModifier},
                            {"kp 8", Qt::Key_Up, Qt::KeypadModifier},
                            {"insert", Qt::Key_Insert, {}, insertCode},
                            {"caps", Qt::Key_CapsLock, {}},
                            {"return", Qt::Key_Return, {}, returnCode}};
        for (const QString& step : steps) {
            if (step == QLatin1String("unanswered")) {
                qWarning() << "QSpiApplication::keyEventError " << "org.freedesktop.DBus.Error.NoReply";
                ++warnings;
            } else if (step == QLatin1String("other warning")) {
                qWarning("QSpiApplication::notifyKeyboardListenerCallback");
            } else if (step == QLatin1String("typed")) {
                QTest::keyClick(buttons.first(), Qt::Key_Space);
            } else if (step == QLatin1String("loop")) {
                QCoreApplication::processEvents();
            }
            for (const Key& key : keys) {
                const QString name = QString::fromLatin1(key.name);
                if (step == name)
                    post(QEvent::KeyPress, key);
                else if (step == name + QLatin1String(" repeat"))
                    post(QEvent::KeyPress, key, true);
                else if (step == name + QLatin1String(" up"))
                    post(QEvent::KeyRelease, key);
                else if (step == QLatin1String("x ") + name)
                    xKey(XCB_KEY_PRESS, key.code);
                else if (step == QLatin1String("x ") + name + QLatin1String(" up"))
                    xKey(XCB_KEY_RELEASE, key.code);
            }
        }
        QCoreApplication::processEvents();
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(buttons.indexOf(panel.focusWidget()), focusMoves);
        for (const QPushButton* button : buttons)
            QVERIFY2(!button->isDown(), "a button is left held down");
    }
    qInstallMessageHandler(testsHandler);
    QCOMPARE(Shown::warnings(), warningsShown ? warnings : 0);
}

QTEST_MAIN(TestScreenReaderKeys)
#include "tst_screen_reader_keys.moc"
