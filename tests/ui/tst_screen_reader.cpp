// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader is told, read in the process through Qt's
// accessibility interfaces and the events the window sends.

#include "platform/time/timer.h"
#include "ui/accessibility.h"
#include "ui/main_window.h"
#include "ui/picture_button.h"
#include "ui/spoken_notice.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using kelvaro::ui::MainWindow;
using kelvaro::ui::PictureButton;
using kelvaro::ui::SpokenNotice;

namespace {

// The window with a settings file of its own and a clock moved by hand.
struct Window {
    // Members are destroyed in reverse order, so the window in form goes first, while the folder
    // with its settings file and the clock value it reads still exist.
    QTemporaryDir folder;
    kelvaro::platform::BootClock::time_point now{};
    std::unique_ptr<MainWindow> form;

    // The clock given to the window reads now through this, so a Window must stay where it was
    // built and not be moved or copied.
    explicit Window(const QByteArray& settings)
    {
        const QString file = folder.filePath(QStringLiteral("QT.dat"));
        QFile out(file);
        // A short write counts as a failure too. qFatal ends the run, where a QVERIFY would only
        // leave the constructor and let the test go on with a null form.
        if (!out.open(QIODevice::WriteOnly) || out.write(settings) != settings.size())
            qFatal("cannot write %s", qPrintable(file));
        out.close();
        form = std::make_unique<MainWindow>(kelvaro::platform::FilePath(QFile::encodeName(file)), QString(),
                                            [this] { return now; });
        form->show();
    }
    template <typename T = QWidget>
    T* control(const char* name) const
    {
        // The search covers all descendants and needs both name and type to match, so a misspelt
        // name or a wrong T stops the run and callers need no null check.
        auto* found = form->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    SpokenNotice* notice() const { return form->findChild<SpokenNotice*>(); }
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    // Moves the clock first and then fires the timer by hand, once however long the step:
    // passTime(65s) is one firing that finds the clock 65 seconds on, while five calls of 1s are
    // five firings.
    void passTime(std::chrono::milliseconds elapsed)
    {
        now += elapsed;
        form->findChild<kelvaro::platform::Timer*>()->fire();
    }
};

// Four lines, each ended by CR LF: settingsFor(90, 1) gives 90, 100, 100 and 1. The first is the
// count in seconds, and a 1 in the last makes it count down.
QByteArray settingsFor(int seconds, int countDown = 0)
{
    return QByteArray::number(seconds) + "\r\n100\r\n100\r\n" + QByteArray::number(countDown) + "\r\n";
}

// The controls of the panel, which the compact size does not show.
const char* const PanelControls[] = {"helpButton",  "addTenButton", "addOneButton", "subtractOneButton",
                                     "subtractTenButton", "zeroButton", "hoursEdit", "minutesEdit",
                                     "secondsEdit", "setButton", "countDownBox", "aboutButton"};
const char* const StripControls[] = {"display", "startStopButton", "expandButton"};

// Qt keeps the interface in its own cache and drops it with the widget, so callers must not delete
// it or hold it longer than the window.
QAccessibleInterface* accessibleOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

} // namespace

// Lets a cell of the test table hold a step as a QVariant. The macro specialises a Qt template, so
// it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(std::function<void(Window&)>)

class TestScreenReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachChangeIsSaidOnce_data();
    void eachChangeIsSaidOnce();
    void theDisplayIsTheStatusBar();
    void panelControlsShowOnlyUnfolded();
    void aFieldReadsAndEditsAsText();
};

// Qt Test runs this once before the other tests, so the installation is done before any window
// exists or any interface has been asked for and cached.
void TestScreenReader::initTestCase()
{
    kelvaro::ui::installAccessibility();
}

// Each row brings the window to a state with setUp, which may speak unheard, and then makes the
// one change whose words are counted.
void TestScreenReader::eachChangeIsSaidOnce_data()
{
    using Step = std::function<void(Window&)>;
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<Step>("setUp");
    QTest::addColumn<Step>("change");
    QTest::addColumn<QString>("said"); // empty: nothing is said

    const Step nothing = [](Window&) {};
    const Step start = [](Window& w) { w.click("startStopButton"); };
    const Step unfold = [](Window& w) { w.click("expandButton"); };
    QTest::newRow("start") << settingsFor(0) << nothing << start << QStringLiteral("Started");
    QTest::newRow("start counting down")
        << settingsFor(90, 1) << nothing << start << QStringLiteral("Started counting down");
    // The same button starts and stops, so start is the change here as well: setUp has it running,
    // 65 seconds pass, and the second click stops it at 0:01:05.
    QTest::newRow("stop") << settingsFor(0) << Step([](Window& w) {
        w.click("startStopButton");
        w.passTime(65s);
    }) << start << QStringLiteral("Stopped at 0:01:05");
    QTest::newRow("unfold") << settingsFor(0) << nothing << unfold << QStringLiteral("Unfolded");
    QTest::newRow("fold") << settingsFor(0) << unfold << unfold << QStringLiteral("Folded");
    // The button adds minutes: 5 + 600 = 605 seconds, said as 0:10:05. The next row takes 60 from
    // 605, leaving 545, or 0:09:05.
    QTest::newRow("+10") << settingsFor(5) << nothing << Step([](Window& w) { w.click("addTenButton"); })
                         << QStringLiteral("0:10:05");
    QTest::newRow("-1") << settingsFor(605) << nothing << Step([](Window& w) { w.click("subtractOneButton"); })
                        << QStringLiteral("0:09:05");
    // The count does not change here, yet the press must still be answered.
    QTest::newRow("0 on a count of 0") << settingsFor(0) << nothing << Step([](Window& w) { w.click("zeroButton"); })
                                       << QStringLiteral("0:00:00");
    // Filling the fields lies within the counted change, so the single message also shows that the
    // three setText calls add none of their own.
    QTest::newRow("Set") << settingsFor(0) << unfold << Step([](Window& w) {
        w.control<QLineEdit>("hoursEdit")->setText(QStringLiteral("1"));
        w.control<QLineEdit>("minutesEdit")->setText(QStringLiteral("2"));
        w.control<QLineEdit>("secondsEdit")->setText(QStringLiteral("3"));
        w.click("setButton");
    }) << QStringLiteral("1:02:03");
    QTest::newRow("a count down reaching zero") << settingsFor(3, 1) << start
                                                << Step([](Window& w) { w.passTime(3s); })
                                                << QStringLiteral("The count down reached 0:00:00");
    // Zero is reached and announced within setUp; another 5 seconds at rest must not announce it
    // again.
    QTest::newRow("a count down resting at zero") << settingsFor(3, 1) << Step([](Window& w) {
        w.click("startStopButton");
        w.passTime(3s);
    }) << Step([](Window& w) { w.passTime(5s); }) << QString();
    QTest::newRow("ticks") << settingsFor(0) << start << Step([](Window& w) {
        for (int second = 0; second < 5; ++second)
            w.passTime(1s);
    }) << QString();
}

// Said once, whatever has the focus, and shown anew each time so that the
// same words twice are said twice.
void TestScreenReader::eachChangeIsSaidOnce()
{
    QFETCH(QByteArray, settings);
    QFETCH(std::function<void(Window&)>, setUp);
    QFETCH(std::function<void(Window&)>, change);
    QFETCH(QString, said);

    Window window(settings);
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    setUp(window);
    SpokenNotice* notice = window.notice();
    // The spy starts after setUp and before the change, so that words such as the start's own are
    // not counted.
    QSignalSpy spoken(notice, &SpokenNotice::said);
    change(window);

    QCOMPARE(spoken.size(), said.isEmpty() ? 0 : 1);
    // With nothing said, the notice may still hold words from setUp, so its contents are not
    // looked at.
    if (said.isEmpty())
        return;
    QCOMPARE(spoken.first().first().toString(), said);
    QAccessibleInterface* shown = accessibleOf(notice);
    QCOMPARE(shown->role(), QAccessible::Notification);
    QCOMPARE(shown->text(QAccessible::Name), said);
    QVERIFY(!shown->state().invisible);
}

// Read on command ("read status bar") in either size, with the time shown.
void TestScreenReader::theDisplayIsTheStatusBar()
{
    Window window(settingsFor(3723));
    for (bool unfolded : {false, true}) {
        if (unfolded)
            window.click("expandButton");
        QAccessibleInterface* display = accessibleOf(window.control("display"));
        QCOMPARE(display->role(), QAccessible::StatusBar);
        // The name is the shown text as it stands, leading space included: 3723 = 3600 + 2 * 60 +
        // 3.
        QCOMPARE(display->text(QAccessible::Name), QStringLiteral(" 1:02:03"));
        QVERIFY(!display->state().invisible && !display->state().offscreen);
    }
}

// In the compact size the focus may rest on a panel control that cannot be
// seen: it says so.
void TestScreenReader::panelControlsShowOnlyUnfolded()
{
    Window window(settingsFor(0));
    // The fields come once the window is up.
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    // Checks every control for one size. A failing QVERIFY2 returns from this lambda alone: the
    // failure is recorded and the test goes on with the next call.
    const auto check = [&](bool unfolded) {
        for (const char* name : PanelControls) {
            QAccessibleInterface* control = accessibleOf(window.control(name));
            const QString description = control->text(QAccessible::Description);
            QVERIFY2(control->state().offscreen == !unfolded, name);
            QVERIFY2(description.startsWith(QStringLiteral("Out of view")) == !unfolded, qPrintable(description));
            // Out of view is not disabled: the panel's controls stay enabled and focusable in both
            // sizes.
            QVERIFY2(!control->state().disabled && control->state().focusable, name);
        }
        for (const char* name : StripControls)
            QVERIFY2(!accessibleOf(window.control(name))->state().offscreen, name);
    };
    check(false);
    window.click("expandButton");
    check(true);
    // Folding again must bring back the out-of-view state, not just have it at the start.
    window.click("expandButton");
    check(false);

    // Still the buttons, check box and fields they were: roles, names and actions.
    const auto roleAndName = [&](const char* name) {
        QAccessibleInterface* control = accessibleOf(window.control(name));
        return std::pair{control->role(), control->text(QAccessible::Name)};
    };
    QCOMPARE(roleAndName("addTenButton"), std::pair(QAccessible::Button, QStringLiteral("+10")));
    QCOMPARE(roleAndName("countDownBox"), std::pair(QAccessible::CheckBox, QStringLiteral("Count down")));
    QCOMPARE(roleAndName("hoursEdit"), std::pair(QAccessible::EditableText, QStringLiteral("Hours")));
    // The window is folded at this point, so these actions also show that a control out of view
    // can still be worked through its interface.
    QAccessibleInterface* box = accessibleOf(window.control("countDownBox"));
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(window.control<QCheckBox>("countDownBox")->isChecked());
    QVERIFY(box->state().checkable && box->state().checked);
    accessibleOf(window.control("addTenButton"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The count was 0 and never started, so +10 makes it 600 seconds, and the notice tells the
    // result.
    QCOMPARE(window.notice()->text(), QStringLiteral("0:10:00"));
}

void TestScreenReader::aFieldReadsAndEditsAsText()
{
    Window window(settingsFor(3723));
    window.click("expandButton");
    auto* field = window.control<QLineEdit>("minutesEdit");
    QAccessibleInterface* control = accessibleOf(field);
    QAccessibleTextInterface* text = control->textInterface();
    QAccessibleEditableTextInterface* editable = control->editableTextInterface();
    QVERIFY(text && editable);
    // 3723 seconds unfold to 1, 2 and 3, and the minutes are written without a leading zero, hence
    // one character.
    QCOMPARE(text->characterCount(), 1);
    QCOMPARE(text->text(0, 1), QStringLiteral("2"));
    QCOMPARE(control->text(QAccessible::Value), QStringLiteral("2"));

    editable->insertText(1, QStringLiteral("5"));
    QCOMPARE(field->text(), QStringLiteral("25"));
    // Offsets count characters and the end is exclusive: 0 to 2 covers both digits of 25, and the
    // selection 0 to 1 below covers only the 4 of 40.
    editable->replaceText(0, 2, QStringLiteral("40"));
    QCOMPARE(field->text(), QStringLiteral("40"));
    text->setSelection(0, 0, 1);
    // No valid selection has these values, so a call that left them untouched would fail the
    // comparison.
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(0, 1));
    QVERIFY(text->characterRect(1).left() > text->characterRect(0).left());
    editable->deleteText(0, 2);
    QCOMPARE(field->text(), QString());

    // The field is empty by now, so any character let through by the interface despite the
    // read-only state would show.
    field->setReadOnly(true);
    editable->insertText(0, QStringLiteral("9"));
    QCOMPARE(field->text(), QString());
}

// Creates the QApplication that the widgets need and runs the test's private slots. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestScreenReader)
#include "tst_screen_reader.moc"
