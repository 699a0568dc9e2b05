// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The timer used as a person uses it, on a real X display under openbox:
// click start, watch the count, stop it, unfold the window. The display is
// read the way a screen reader reads it, and its colour from a screenshot.

#include "x_session.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

#include <signal.h>

namespace {

// Client coordinates of the controls, as the window is laid out.
const QPoint StartStopButton(20, 25);
const QPoint ExpandButton(60, 25);
const QPoint InsideDisplay(2, 2);
const QColor Yellow(255, 255, 0);

// The controls below the top strip, by the names a screen reader reads.
const QStringList PanelControls = {
    QStringLiteral("Help"),  QStringLiteral("+10"),     QStringLiteral("+1"),      QStringLiteral("-1"),
    QStringLiteral("-10"),   QStringLiteral("0"),       QStringLiteral("Hours"),   QStringLiteral("Minutes"),
    QStringLiteral("Seconds"), QStringLiteral("Set"),   QStringLiteral("Count down"), QStringLiteral("About")};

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
    void eachWayOfPressingGoesThereAndBack_data();
    void eachWayOfPressingGoesThereAndBack();
    void keypadEnterPressesTheFocusedButton();

private:
    // Presses a button the way a test chooses: with its present name
    // ("Start", later "Stop"); false when the press could not be made.
    using Press = std::function<bool(const QString& name)>;
    // Start and Stop pressed that way start the count, running yellow, and
    // stop it again, held where it stood.
    void startsAndStops(const Press& press);
    // Expand and Collapse pressed that way unfold the window and fold it
    // back to where it was.
    void expandsAndCollapses(const Press& press);
    // The panel's controls that a screen reader reads as showing, or not,
    // against `unfolded`; empty when all are as the size shows them.
    QStringList panelControlsAmiss(bool unfolded) const;
    // Whether the display keeps showing `shown` for `ms`, read all along.
    bool holds(const QString& shown, int ms);
    bool mouse(QPoint at)
    {
        kelvaro_->click(window_, at);
        return true;
    }
    bool keys(const QString& keys)
    {
        kelvaro_->pressKeys(window_, keys);
        return true;
    }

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

bool TestWindow::holds(const QString& shown, int ms)
{
    QElapsedTimer since;
    since.start();
    for (;;) {
        const bool lastReading = since.elapsed() >= ms;
        const QString now = kelvaro_->display();
        if (secondsShown(now) >= 0) {
            if (now != shown)
                return false;
            if (lastReading)
                return true;
        } else if (since.elapsed() > ms + 10000) {
            return false; // no longer readable at all
        }
        QTest::qWait(100);
    }
}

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
    QString stoppedAt;
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(stoppedAt = kelvaro_->display()) >= 2, 5000);
    // Long enough for a tick that must not count.
    QVERIFY2(holds(stoppedAt, 1500), qPrintable(stoppedAt + QStringLiteral(" became ") + kelvaro_->display()));
}

void TestWindow::bothSizesKeepTheWindowInPlace()
{
    const QRect compact = kelvaro_->clientGeometry(window_);
    QCOMPARE(compact.height(), 33);
    QVERIFY2(compact.width() >= 81 && compact.width() <= 84, qPrintable(QString::number(compact.width())));

    kelvaro_->click(window_, ExpandButton);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_).size(), QSize(133, 111), 5000);
    QCOMPARE(kelvaro_->clientGeometry(window_).topLeft(), compact.topLeft());
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tCollapse\tchecked")),
                             5000);

    kelvaro_->click(window_, ExpandButton);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_), compact, 5000);
}

void TestWindow::displayIsYellowWhileRunning()
{
    QVERIFY(kelvaro_->screenshot(window_).pixelColor(InsideDisplay) != Yellow);
    kelvaro_->click(window_, StartStopButton);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay), Yellow, 5000);
    kelvaro_->click(window_, StartStopButton);
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay) != Yellow, 5000);
}

// Frozen for four seconds under a running count, the program shows those
// seconds once it runs again: it counts time, not ticks.
void TestWindow::secondsSpentFrozenAreCounted()
{
    kelvaro_->click(window_, StartStopButton);
    // `before` was shown at some moment between the two clocks' starts.
    QElapsedTimer sinceBeforeAsked;
    QElapsedTimer sinceBeforeRead;
    int before = -1;
    const auto readBefore = [&] {
        sinceBeforeAsked.start();
        before = secondsShown(kelvaro_->display());
        sinceBeforeRead.start();
        return before >= 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readBefore(), 5000);

    const auto pid = static_cast<pid_t>(kelvaro_->process().processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QTest::qWait(4000); // the freeze itself is what is measured
    QCOMPARE(::kill(pid, SIGCONT), 0);

    // At least the whole seconds since the first reading, less one for a
    // tick that is late on a busy machine: a timer that counted ticks would
    // stay about four seconds behind this however long it is waited for.
    int shown = -1;
    qint64 atLeast = 0;
    const auto caughtUp = [&] {
        atLeast = before + sinceBeforeRead.elapsed() / 1000 - 1;
        shown = secondsShown(kelvaro_->display());
        return shown >= atLeast;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(caughtUp(),
                              qPrintable(QStringLiteral("shows %1 s, expected at least %2 s").arg(shown).arg(atLeast)),
                              5000);
    // And no more than the program can have counted by the time it was read.
    const double atMost = before + 1 + sinceBeforeAsked.elapsed() / 1000.0;
    QVERIFY2(shown <= atMost, qPrintable(QStringLiteral("shows %1 s, at most %2 s passed").arg(shown).arg(atMost)));
}

// A mouse click, a screen reader's actions and the keyboard shortcut all
// press the picture buttons; pressed twice, everything is back where it was.
void TestWindow::startsAndStops(const Press& press)
{
    QVERIFY(press(QStringLiteral("Start")));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tStop\tchecked")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay), Yellow, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro_->display()) >= 1, 5000);
    QVERIFY(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tExpand")));

    QVERIFY(press(QStringLiteral("Stop")));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tStart")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->screenshot(window_).pixelColor(InsideDisplay) != Yellow, 5000);
    QString stoppedAt;
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(stoppedAt = kelvaro_->display()) >= 1, 5000);
    QVERIFY2(holds(stoppedAt, 1200), qPrintable(stoppedAt + QStringLiteral(" became ") + kelvaro_->display()));
}

QStringList TestWindow::panelControlsAmiss(bool unfolded) const
{
    QStringList amiss;
    for (const QString& name : PanelControls) {
        const QStringList states = kelvaro_->accessibleStates(name);
        if (states.isEmpty() || states.contains(QStringLiteral("showing")) != unfolded)
            amiss.append(name + QStringLiteral(": ") + states.join(QLatin1Char(' ')));
    }
    return amiss;
}

// The compact window shows only the strip: the panel's controls, enabled
// and in the Tab order all the same, tell a screen reader they are not
// showing, and are showing once unfolded.
void TestWindow::expandsAndCollapses(const Press& press)
{
    const QRect compact = kelvaro_->clientGeometry(window_);
    QCOMPARE(panelControlsAmiss(false), QStringList());
    QVERIFY(kelvaro_->accessibleStates(QStringLiteral("+10")).contains(QStringLiteral("focusable")));
    QVERIFY(press(QStringLiteral("Expand")));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tCollapse\tchecked")),
                             5000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_).size(), QSize(133, 111), 5000);
    QCOMPARE(panelControlsAmiss(true), QStringList());

    QVERIFY(press(QStringLiteral("Collapse")));
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleTree().contains(QStringLiteral("push button\tExpand")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->clientGeometry(window_), compact, 5000);
    QCOMPARE(panelControlsAmiss(false), QStringList());
    QVERIFY(kelvaro_->accessibleStates(QStringLiteral("Expand")).contains(QStringLiteral("showing")));
}

void TestWindow::eachWayOfPressingGoesThereAndBack_data()
{
    QTest::addColumn<bool>("unfolds"); // Expand and Collapse, else Start and Stop
    QTest::addColumn<QString>("way"); // "mouse", "keys", or the screen reader's action
    QTest::addColumn<QString>("shortcut");
    for (const bool unfolds : {false, true}) {
        const char* pair = unfolds ? "expand and collapse" : "start and stop";
        QTest::addRow("%s by mouse", pair) << unfolds << "mouse" << "";
        QTest::addRow("%s by the reader's Press", pair) << unfolds << "Press" << "";
        QTest::addRow("%s by the reader's Toggle", pair) << unfolds << "Toggle" << "";
        QTest::addRow("%s by %s", pair, unfolds ? "Alt+E" : "Alt+S") << unfolds << "keys" << (unfolds ? "alt+e" : "alt+s");
    }
}

void TestWindow::eachWayOfPressingGoesThereAndBack()
{
    QFETCH(bool, unfolds);
    QFETCH(QString, way);
    QFETCH(QString, shortcut);
    const Press press = [&](const QString& name) {
        if (way == QStringLiteral("mouse"))
            return mouse(unfolds ? ExpandButton : StartStopButton);
        if (way == QStringLiteral("keys"))
            return keys(shortcut);
        return kelvaro_->doAccessibleAction(way, name);
    };
    if (unfolds)
        expandsAndCollapses(press);
    else
        startsAndStops(press);
}

// "+10" holds the focus when the window comes up; keypad Enter presses it.
void TestWindow::keypadEnterPressesTheFocusedButton()
{
    kelvaro_->pressKeys(window_, QStringLiteral("KP_Enter"));
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->display(), QStringLiteral(" 0:10:00"), 5000);
}

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_e2e_window.moc"
