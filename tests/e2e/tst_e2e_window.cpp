// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The timer used as a person uses it, on a real X display under openbox:
// click start, watch the count, stop it, unfold the window. The display is
// read the way a screen reader reads it, and its colour from a screenshot.

#include "x_session.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

#include <signal.h>

namespace {

// Client coordinates of the controls, as the window is laid out.
const QPoint StartStopButton(20, 25);
const QPoint ExpandButton(60, 25);
const QPoint InsideDisplay(2, 2);

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startWaitStopAndRead();
    void bothSizesKeepTheWindowInPlace();
    void displayIsYellowWhileRunning();
    void secondsSpentFrozenAreCounted();
    void everyWayOfPressingAPictureButtonRunsItsHandler_data();
    void everyWayOfPressingAPictureButtonRunsItsHandler();
    void keypadEnterPressesTheFocusedButton();

private:
    XSession session_;
    std::unique_ptr<KelvaroProcess> kelvaro_;
    QString window_;
};

void TestWindow::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

void TestWindow::init()
{
    kelvaro_ = std::make_unique<KelvaroProcess>(session_);
    QVERIFY(kelvaro_->start());
    QTRY_VERIFY_WITH_TIMEOUT(!(window_ = kelvaro_->findWindow()).isEmpty(), 15000);
    // On the accessibility bus, and refreshed by its first tick.
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->display(), QStringLiteral(" 0:00:00"), 15000);
}

void TestWindow::cleanup() { kelvaro_.reset(); }

void TestWindow::startWaitStopAndRead()
{
    QVERIFY(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tStart")));
    kelvaro_->click(window_, StartStopButton);
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tStop\tchecked")),
                             5000);
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro_->display()) >= 2, 5000);

    kelvaro_->click(window_, StartStopButton);
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tStart")),
                             5000);
    const QString stoppedAt = kelvaro_->display();
    QTest::qWait(1500); // long enough for a tick that must not count
    QCOMPARE(kelvaro_->display(), stoppedAt);
}

void TestWindow::bothSizesKeepTheWindowInPlace()
{
    const QRect compact = kelvaro_->clientGeometry(window_);
    QCOMPARE(compact.height(), 33);
    QVERIFY2(compact.width() >= 81 && compact.width() <= 84, qPrintable(QString::number(compact.width())));

    kelvaro_->click(window_, ExpandButton);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_).size(), QSize(133, 111), 5000);
    QCOMPARE(kelvaro_->clientGeometry(window_).topLeft(), compact.topLeft());
    QVERIFY(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tCollapse\tchecked")));

    kelvaro_->click(window_, ExpandButton);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_), compact, 5000);
}

void TestWindow::displayIsYellowWhileRunning()
{
    const QColor yellow(255, 255, 0);
    QVERIFY(kelvaro_->screenshot(window_).pixelColor(InsideDisplay) != yellow);
    kelvaro_->click(window_, StartStopButton);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay), yellow, 5000);
    kelvaro_->click(window_, StartStopButton);
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay) != yellow, 5000);
}

void TestWindow::secondsSpentFrozenAreCounted()
{
    kelvaro_->click(window_, StartStopButton);
    int before = 0;
    QTRY_VERIFY_WITH_TIMEOUT((before = secondsShown(kelvaro_->display())) >= 1, 5000);
    QElapsedTimer sinceBefore;
    sinceBefore.start();

    const auto pid = static_cast<pid_t>(kelvaro_->process().processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QTest::qWait(4000); // the freeze itself is what is measured
    QCOMPARE(::kill(pid, SIGCONT), 0);

    // Read once the program has caught up, and compare with the time passed
    // since the first reading, which may have shown its second for up to a
    // second already: a tick-counting timer would be about 4 s behind.
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro_->display()) >= before + 4, 5000);
    const int shown = secondsShown(kelvaro_->display());
    const double expected = before + sinceBefore.elapsed() / 1000.0;
    QVERIFY2(shown >= expected - 1.5 && shown <= expected + 2,
             qPrintable(QStringLiteral("shows %1 s, expected about %2 s").arg(shown).arg(expected)));
}

// A mouse click, a screen reader's actions and the keyboard shortcut all
// press the button; pressed twice, everything is back where it was.
void TestWindow::everyWayOfPressingAPictureButtonRunsItsHandler_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("way"); // "mouse", "keys:<xdotool keys>" or a screen reader's action
    QTest::addColumn<QString>("pressedName");
    QTest::newRow("start by mouse") << "Start" << "mouse" << "Stop";
    QTest::newRow("start by the reader's Press") << "Start" << "Press" << "Stop";
    QTest::newRow("start by the reader's Toggle") << "Start" << "Toggle" << "Stop";
    QTest::newRow("start by Alt+S") << "Start" << "keys:alt+s" << "Stop";
    QTest::newRow("expand by mouse") << "Expand" << "mouse" << "Collapse";
    QTest::newRow("expand by the reader's Press") << "Expand" << "Press" << "Collapse";
    QTest::newRow("expand by the reader's Toggle") << "Expand" << "Toggle" << "Collapse";
    QTest::newRow("expand by Alt+E") << "Expand" << "keys:alt+e" << "Collapse";
}

void TestWindow::everyWayOfPressingAPictureButtonRunsItsHandler()
{
    QFETCH(QString, button);
    QFETCH(QString, way);
    QFETCH(QString, pressedName);
    const bool startStop = button == QStringLiteral("Start");
    const auto press = [&](const QString& name) {
        if (way == QStringLiteral("mouse"))
            kelvaro_->click(window_, startStop ? StartStopButton : ExpandButton);
        else if (way.startsWith(QStringLiteral("keys:")))
            kelvaro_->pressKeys(window_, way.mid(5));
        else
            return kelvaro_->doAccessibleAction(way, name);
        return true;
    };
    const QColor yellow(255, 255, 0);
    const QRect compact = kelvaro_->clientGeometry(window_);

    QVERIFY(press(button));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\t%1\tchecked").arg(pressedName)),
                             5000);
    if (startStop) {
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay), yellow, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro_->display()) >= 1, 5000);
        QVERIFY(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tExpand")));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_).size(), QSize(133, 111), 5000);
    }

    QVERIFY(press(pressedName));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\t%1").arg(button)), 5000);
    if (startStop) {
        QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay) != yellow, 5000);
        const QString stoppedAt = kelvaro_->display();
        QTest::qWait(1200); // a tick that must not count
        QCOMPARE(kelvaro_->display(), stoppedAt);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_), compact, 5000);
    }
}

// "+10" holds the focus when the window comes up; keypad Enter presses it.
void TestWindow::keypadEnterPressesTheFocusedButton()
{
    kelvaro_->pressKeys(window_, QStringLiteral("KP_Enter"));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->display(), QStringLiteral(" 0:10:00"), 5000);
}

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_e2e_window.moc"
