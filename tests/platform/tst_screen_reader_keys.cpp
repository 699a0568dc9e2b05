// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The keys Qt's accessibility bridge lets go: it posts each key it held
// once the registry answers that no listener took it, and every key it
// held, after its warning, when no answer came in time. Here the test plays
// the bridge's part towards a focused push button.

#include "platform/accessibility/screen_reader_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using kelvaro::platform::ScreenReaderKeyGuard;

class TestScreenReaderKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aKeystrokeIsTakenUnlessItsAnswerNeverCame_data();
    void aKeystrokeIsTakenUnlessItsAnswerNeverCame();
};

void TestScreenReaderKeys::aKeystrokeIsTakenUnlessItsAnswerNeverCame_data()
{
    // The steps: "unanswered" is the bridge's warning that no answer came;
    // "press" and "release" the bridge posting Space (or keypad Enter) held
    // back; "typed" a keystroke from the window system itself, which no
    // screen reader held; "loop" lets the posted events through.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("clicks");
    QTest::newRow("answered, not taken") << QStringList{"press", "release"} << 1;
    QTest::newRow("no answer") << QStringList{"unanswered", "press", "release"} << 0;
    QTest::newRow("no answer, keypad Enter") << QStringList{"unanswered", "enter"} << 0;
    QTest::newRow("press taken, release unanswered")
        << QStringList{"press", "loop", "unanswered", "release"} << 1;
    QTest::newRow("press unanswered, release answered later")
        << QStringList{"unanswered", "press", "loop", "release"} << 0;
    QTest::newRow("repeats of an unanswered press")
        << QStringList{"unanswered", "press", "loop", "repeat", "repeat", "release"} << 0;
    QTest::newRow("the next keystroke after an unanswered one")
        << QStringList{"unanswered", "press", "release", "loop", "press", "release"} << 1;
    QTest::newRow("typed, with no screen reader") << QStringList{"unanswered", "typed"} << 1;
    QTest::newRow("another warning") << QStringList{"other warning", "press", "release"} << 1;
}

void TestScreenReaderKeys::aKeystrokeIsTakenUnlessItsAnswerNeverCame()
{
    QFETCH(QStringList, steps);
    QFETCH(int, clicks);

    const ScreenReaderKeyGuard guard;
    QPushButton button(QStringLiteral("+10"));
    button.setAutoDefault(true); // as in the panel: Enter presses it
    button.show();
    button.setFocus();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    const auto post = [&button](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {},
                                bool repeat = false) {
        QCoreApplication::postEvent(&button, new QKeyEvent(type, key, modifiers, QString(), repeat));
    };
    for (const QString& step : steps) {
        if (step == QLatin1String("unanswered")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QSpiApplication::keyEventError")));
            qWarning() << "QSpiApplication::keyEventError " << "org.freedesktop.DBus.Error.NoReply";
        } else if (step == QLatin1String("other warning")) {
            QTest::ignoreMessage(QtWarningMsg, "QSpiApplication::notifyKeyboardListenerCallback");
            qWarning("QSpiApplication::notifyKeyboardListenerCallback");
        } else if (step == QLatin1String("press")) {
            post(QEvent::KeyPress, Qt::Key_Space);
        } else if (step == QLatin1String("repeat")) {
            post(QEvent::KeyPress, Qt::Key_Space, {}, true);
        } else if (step == QLatin1String("release")) {
            post(QEvent::KeyRelease, Qt::Key_Space);
        } else if (step == QLatin1String("enter")) {
            post(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
            post(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (step == QLatin1String("typed")) {
            QTest::keyClick(&button, Qt::Key_Space);
        } else if (step == QLatin1String("loop")) {
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    QCOMPARE(clicked.count(), clicks);
    QVERIFY2(!button.isDown(), "the button is left held down");
}

QTEST_MAIN(TestScreenReaderKeys)
#include "tst_screen_reader_keys.moc"
