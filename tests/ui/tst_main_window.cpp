// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_box_watcher.h"
#include "ui/picture_button.h"
#include "platform/time/timer.h"
#include "ui/display_colours.h"
#include "ui/main_window.h"
#include "ui/panel_fields.h"
#include "ui/spoken_notice.h"

#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <tuple>

#include <sys/stat.h>

using namespace std::chrono_literals;
using kelvaro::ui::PictureButton;
using kelvaro::ui::MainWindow;

namespace {

// Tests the whole MainWindow through its controls, its display and the settings file it writes. A
// Window bundles the form with a temporary folder and a clock: passTime() moves the clock and
// fires the timer, save() or close() writes the file, and saved() reads it back. That file has
// four lines: the count in seconds, the window's left and top, and 0 or 1 for counting down.
// Expected places rest on the test platform's 800 x 800 screen. Where a message box is expected,
// the MessageBoxWatcher is created before the action that opens it.
const QColor Yellow(255, 255, 0);

// The rightmost column in which the display draws its digits, in the
// window's pixels, which a scaled screen divides into more of its own.
int inkRight(QLabel* display)
{
    // grab() draws the label even when the window is not shown. At a pixel ratio of 2 the image is
    // twice as wide, so column 161 of it is column 80 of the window.
    const QImage drawn = display->grab().toImage();
    // Only pixels of exactly this colour count, so the blended edge pixels of smoothed digits are
    // passed over.
    const QColor digits = display->palette().color(QPalette::WindowText);
    for (int x = drawn.width() - 1; x >= 0; --x)
        for (int y = 0; y < drawn.height(); ++y)
            if (drawn.pixelColor(x, y) == digits)
                return int(x / drawn.devicePixelRatio());
    // Nothing was drawn in the digits' colour. The value is below any width, so a caller that
    // needs the text to be there must check that separately.
    return -1;
}

// Every save puts a new file in place (safe_file_writer.h), so a file that
// keeps its inode was not written again; 0 when there is none.
ino_t fileIdentity(const QString& path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QByteArray settingsFor(int seconds, int countDown = 0)
{
    return QByteArray::number(seconds) + "\r\n1257\r\n122\r\n" + QByteArray::number(countDown) + "\r\n";
}

// The window with a settings folder of its own and a clock the test moves
// by hand, so no test waits for real seconds to pass. `settings`, when
// given, is the settings file's content at start; `settingsName` is the
// file's path inside the folder.
struct Window {
    QTemporaryDir folder;
    // Declared after folder because members are initialised in order of declaration and this path
    // is built from the folder.
    QString settingsFile;
    // The form's clock function reads this member through a captured this, so a Window must stay
    // where it was built.
    kelvaro::platform::BootClock::time_point now{};
    // Declared last and so destroyed first, while the clock and the folder it uses still exist.
    std::unique_ptr<MainWindow> form;

    explicit Window(const QByteArray& settings = {}, const char* settingsName = "QT.dat")
        : settingsFile(folder.filePath(QString::fromLatin1(settingsName)))
    {
        // Null means that no file is written at all, as on a first start; an empty but non-null
        // array would create an empty file.
        if (!settings.isNull()) {
            QFile file(settingsFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
                qFatal("cannot write %s", qPrintable(settingsFile));
        }
        form = std::make_unique<MainWindow>(kelvaro::platform::FilePath(QFile::encodeName(settingsFile)), QString(),
                                            [this] { return now; });
    }

    // The fields come once the window is up (panel_fields.h); for a window
    // the test has not shown, they are made here, as unfolding would.
    template <typename T>
    T* control(const char* name) const
    {
        auto* found = form->findChild<T*>(QString::fromLatin1(name));
        if (!found) {
            form->findChild<kelvaro::ui::PanelFields*>()->make();
            found = form->findChild<T*>(QString::fromLatin1(name));
        }
        // A control still absent after the fields were made means a wrong name or type in the
        // test, and going on would dereference null.
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLabel* display() const { return control<QLabel>("display"); }
    PictureButton* startStop() const { return control<PictureButton>("startStopButton"); }
    PictureButton* expand() const { return control<PictureButton>("expandButton"); }
    QString shown() const { return display()->text(); }
    QColor background() const { return display()->palette().color(QPalette::Window); }
    QByteArray saved() const
    {
        QFile file(settingsFile);
        // A file that cannot be opened reads as empty, so a missing file and an empty one look the
        // same to the caller.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void passTime(std::chrono::milliseconds elapsed)
    {
        // The clock has to move before fire(), which makes the timer compare it with the ticks
        // already reported; the other way round the new time would go unnoticed until the next
        // call.
        now += elapsed;
        form->findChild<kelvaro::platform::Timer*>()->fire();
    }
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    // Sends a real press and release, which a disabled button ignores; the interlock tests depend
    // on that.
    void clickPicture(PictureButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void type(const char* field, const QString& text) { control<QLineEdit>(field)->setText(text); }
};

} // namespace

// Lets data rows carry a piece of code to run on the window, as the "change" and "between" columns
// do.
Q_DECLARE_METATYPE(std::function<void(Window&)>)

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsCompactStoppedWithTheDesignedText();
    void compactShowsExactlyTheTopStrip();
    void expandedShowsEveryControl();
    void aLongCountShowsWholeInEitherSize_data();
    void aLongCountShowsWholeInEitherSize();
    void startAndStopKeepTheCount();
    void ticksFollowTheClockNotTheWakeUps();
    void aSuspendIsCountedInOneStep_data();
    void aSuspendIsCountedInOneStep();
    void countingDownRestsAtZeroStillRunning();
    void stoppedTimerSleepsOnceTheCountIsShown();
    void digitsReadOnEveryTheme_data();
    void digitsReadOnEveryTheme();
    void adjustmentButtons_data();
    void adjustmentButtons();
    void interlocks();
    void expandFillsTheFields();
    void setTakesTheFieldsAsTyped();
    void setReportsAFieldThatIsNoNumber_data();
    void setReportsAFieldThatIsNoNumber();
    void keyboardReachesTheUnseenControls();
    void tabVisitsTheControlsInTheDocumentedOrder();
    void theFieldsComeOnceTheWindowIsUp();
    void spaceTicksCountDownWhichTakesEffectAtTheNextSecond();
    void accessibleNamesSayWhatAClickDoes();
    void picturesShowWhatTheDocumentsSay_data();
    void picturesShowWhatTheDocumentsSay();
    void aLeftoverOfACutShortSaveGoesAtStart();
    void restoresCountPlaceAndCountDown();
    void positionsThatWouldHideTheWindowMoveOntoTheScreen_data();
    void positionsThatWouldHideTheWindowMoveOntoTheScreen();
    void unfoldingNearAnEdgeKeepsThePanelWhole_data();
    void unfoldingNearAnEdgeKeepsThePanelWhole();
    void fullScreenAndMaximizedAreUndone_data();
    void fullScreenAndMaximizedAreUndone();
    void badSettingsAreReportedAndTheWindowComesUp_data();
    void badSettingsAreReportedAndTheWindowComesUp();
    void closingSavesTheSettings();
    void aSignalSavesWhatTheWindowShowsNow_data();
    void aSignalSavesWhatTheWindowShowsNow();
    void failedSaveKeepsTheWindowOpenUntilASaveWorks();
    void theCloseAfterTheSessionsSaveWritesOnlyAChange_data();
    void theCloseAfterTheSessionsSaveWritesOnlyAChange();
};

void TestMainWindow::startsCompactStoppedWithTheDesignedText()
{
    Window w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Timer"));
    // The whole type is compared, because a tool window also contains the bits of Qt::Window.
    QCOMPARE(w.form->windowType(), Qt::Window); // listed in task lists, unlike a tool window
    QVERIFY(w.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w.form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w.form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!w.form->isRunning());
    QVERIFY(!w.form->isExpanded());
    QCOMPARE(w.shown(), QStringLiteral(" 88:88 "));
    // Designed sizes in pixels, in fonts the machine has.
    for (const auto& [control, pixels, bold] : {std::tuple<QWidget*, int, bool>{w.display(), 17, true},
                                                {w.control<QLineEdit>("hoursEdit"), 11, false},
                                                {w.control<QPushButton>("helpButton"), 11, false}}) {
        QCOMPARE(control->font().pixelSize(), pixels);
        QCOMPARE(control->font().bold(), bold);
        QCOMPARE(QFontInfo(control->font()).family(), control->font().family());
    }

    // At 999 ms no second is complete and the designed text stays. One millisecond more brings the
    // first tick, which shows the count of 0 although the timer is not running.
    w.passTime(999ms);
    QCOMPARE(w.shown(), QStringLiteral(" 88:88 "));
    w.passTime(1ms);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:00"));
    // The designed 1257,122, moved onto the test platform's 800-pixel screen.
    QCOMPARE(w.form->pos(), QPoint(719, 122));
}

void TestMainWindow::compactShowsExactlyTheTopStrip()
{
    Window w;
    const QRect client = w.form->rect();
    // Equal limits keep the user from resizing the window.
    QCOMPARE(w.form->minimumSize(), w.form->maximumSize());
    QCOMPARE(client.size(), QSize(81, 33));
    // One tick replaces the designed text, so the ink measured below is that of a real count.
    w.passTime(1s);
    for (QWidget* strip : {static_cast<QWidget*>(w.startStop()), static_cast<QWidget*>(w.expand())})
        QVERIFY2(client.contains(strip->geometry()), qPrintable(strip->objectName()));
    // The display's label may be a pixel wider than the strip; what it
    // draws of its text is not.
    QVERIFY(inkRight(w.display()) < client.width());
    // In the compact size these controls lie outside the window's area. Nothing here asks that
    // they be hidden, since the keyboard still has to reach them.
    for (const char* below : {"addTenButton", "hoursEdit", "countDownBox"})
        QVERIFY(!client.intersects(w.control<QWidget>(below)->geometry()));
}

void TestMainWindow::expandedShowsEveryControl()
{
    Window w;
    w.clickPicture(w.expand());
    QVERIFY(w.form->isExpanded());
    QCOMPARE(w.form->size(), QSize(133, 111));
    QList<QWidget*> controls = w.form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The notice for a screen reader has no size and draws nothing.
    controls.removeIf([](const QWidget* control) {
        // isHidden() is true only after an explicit hide, so it can tell the controls apart in
        // this window, which is never shown; isVisible() would be false for all of them.
        return control->isHidden() || qobject_cast<const kelvaro::ui::SpokenNotice*>(control);
    });
    // The display, the two picture buttons and the twelve stops of the tab order.
    QCOMPARE(controls.size(), 15);
    for (QWidget* control : controls)
        QVERIFY2(w.form->rect().contains(control->geometry()), qPrintable(control->objectName()));

    w.clickPicture(w.expand());
    QVERIFY(!w.form->isExpanded());
    QCOMPARE(w.form->height(), 33);
}

// The strip, and the panel where needed, are as wide as the display's text;
// near the screen's right edge the window moves to lie whole on the screen,
// and the place a save writes stays the user's. Help, beside the picture
// buttons, stays out of a wider strip.
void TestMainWindow::aLongCountShowsWholeInEitherSize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // Hours below ten are padded with a blank, minutes and seconds with a zero; from 100 hours on
    // the text simply grows.
    QTest::newRow("eight characters") << 0 << " 0:00:00";
    QTest::newRow("65") << 65 << " 0:01:05";
    QTest::newRow("3599") << 3599 << " 0:59:59";
    QTest::newRow("3600") << 3600 << " 1:00:00";
    QTest::newRow("36000") << 36000 << "10:00:00";
    QTest::newRow("359999") << 359999 << "99:59:59";
    QTest::newRow("100 hours") << 360000 << "100:00:00";
    QTest::newRow("100 hours and 5 seconds") << 360005 << "100:00:05";
    // Division truncates towards zero, so each part keeps its own sign: -3605 is -1 hour, 0
    // minutes and -5 seconds, shown as "-1:00:-05".
    QTest::newRow("-5") << -5 << " 0:00:-05";
    QTest::newRow("-65") << -65 << " 0:-01:-05";
    QTest::newRow("-3605") << -3605 << "-1:00:-05";
    // 596523 hours are 2147482800 seconds, which leaves 847, or 14 minutes and 7 seconds.
    QTest::newRow("largest") << 2147483647 << "596523:14:07";
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not give an int.
    QTest::newRow("smallest, wider than the panel") << (-2147483647 - 1) << "-596523:-14:-08";
}

void TestMainWindow::aLongCountShowsWholeInEitherSize()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    const QRect screen(0, 0, 800, 800);
    // 715 is the furthest right the 85-pixel compact frame fits, so any text that widens the strip
    // forces the window to move left.
    Window w(QStringLiteral("%1\r\n715\r\n100\r\n0\r\n").arg(count).toLatin1());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QCOMPARE(w.shown(), text);
    QWidget* help = w.control<QWidget>("helpButton");
    for (const bool unfolded : {false, true}) {
        if (unfolded)
            w.clickPicture(w.expand());
        QCOMPARE(w.form->isExpanded(), unfolded);
        QVERIFY2(inkRight(w.display()) < w.form->width(), qPrintable(QString::number(w.form->width())));
        // Shown whole is shown at all: no cover clips the display's text away.
        const QRegion drawn = w.display()->mask().isEmpty() ? QRegion(w.display()->rect()) : w.display()->mask();
        QVERIFY2(drawn.contains(QPoint(w.display()->width() / 2, 4)), "the display's text is clipped away");
        // Polled, because moving a shown window can take effect later than the call that widened
        // it.
        QTRY_VERIFY(screen.contains(w.form->frameGeometry()));
        // Tries each point from Help's corner to the window's edges. If Help lies outside the
        // strip altogether, there is no such point and the loop does nothing.
        for (int x = help->x(); x < w.form->width() && !unfolded; ++x)
            for (int y = help->y(); y < w.form->height(); ++y)
                QVERIFY2(w.form->childAt(x, y) != help, qPrintable(QStringLiteral("Help at %1,%2").arg(x).arg(y)));
    }
    w.form->save(MainWindow::SaveReason::End);
    QVERIFY2(w.saved().endsWith("\r\n715\r\n100\r\n0\r\n"), w.saved().constData());
}

void TestMainWindow::startAndStopKeepTheCount()
{
    Window w;
    const QColor face = w.background();
    // If the theme's own colour were yellow, the change of background below would prove nothing.
    QVERIFY(face != Yellow);

    w.clickPicture(w.startStop());
    QVERIFY(w.form->isRunning());
    QCOMPARE(w.background(), Yellow);
    QVERIFY(w.startStop()->isChecked());
    QVERIFY(!w.expand()->isEnabled());
    w.passTime(3s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:03"));

    w.clickPicture(w.startStop());
    QVERIFY(!w.form->isRunning());
    QCOMPARE(w.background(), face);
    QVERIFY(!w.startStop()->isChecked());
    QVERIFY(w.expand()->isEnabled());
    // Time that passes while stopped must not be counted, neither now nor when the count starts
    // again: the one second after the restart gives 4, not 9.
    w.passTime(5s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:03"));

    w.clickPicture(w.startStop());
    w.passTime(1s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:04"));
}

void TestMainWindow::ticksFollowTheClockNotTheWakeUps()
{
    Window w;
    w.clickPicture(w.startStop());
    w.passTime(1500ms); // started half-way into a second: the first tick is due at 1 s
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:01"));
    w.passTime(400ms); // an early wake-up counts nothing
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:01"));
    // The clock now stands at 1500 + 400 + 4100 = 6000 ms after the start. One second was already
    // counted, so five are due at once.
    w.passTime(4100ms); // the process was frozen: every second that passed counts
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:06"));
}

// The seconds a suspend took come in one report and are shown at once; a
// save right after them adds none of them again.
void TestMainWindow::aSuspendIsCountedInOneStep_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("countDown");
    QTest::addColumn<qint64>("suspendedSeconds");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");
    QTest::newRow("ten minutes counting up") << 0 << 0 << qint64(600) << QStringLiteral(" 0:10:00") << 600;
    // A week is 7 x 86400 = 604800 seconds, or 168 hours, so the hours are not wrapped into days.
    QTest::newRow("a week counting up") << 0 << 0 << qint64(7 * 86'400) << QStringLiteral("168:00:00") << 604'800;
    // 300 - 600 would be -300; the count stops at zero and zero is what gets saved.
    QTest::newRow("counting down past zero") << 300 << 1 << qint64(600) << QStringLiteral(" 0:00:00") << 0;
}

void TestMainWindow::aSuspendIsCountedInOneStep()
{
    QFETCH(int, count);
    QFETCH(int, countDown);
    QFETCH(qint64, suspendedSeconds);
    QFETCH(QString, shown);
    QFETCH(int, saved);
    Window w(settingsFor(count, countDown));
    w.clickPicture(w.startStop());
    // Attached after the start, so the list holds only what the suspend itself causes.
    QSignalSpy reported(w.form->findChild<kelvaro::platform::Timer*>(), &kelvaro::platform::Timer::ticked);
    w.passTime(std::chrono::seconds(suspendedSeconds));
    // One signal carrying the number of seconds, not 600 signals of one second each.
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().first().value<std::int64_t>(), std::int64_t(suspendedSeconds));
    QCOMPARE(w.shown(), shown);
    // A save at the end adds seconds the clock has passed but the window has not shown. These have
    // been shown, so the file must hold the same count as the display.
    w.form->save(MainWindow::SaveReason::End);
    QVERIFY2(w.saved().startsWith(QByteArray::number(saved) + "\r\n"), w.saved().constData());
}

void TestMainWindow::countingDownRestsAtZeroStillRunning()
{
    Window w(settingsFor(2, 1));
    QVERIFY(w.control<QCheckBox>("countDownBox")->isChecked());
    w.clickPicture(w.startStop());
    // Eight seconds more than the count has left. It rests at zero, yet the window still counts as
    // running and stays yellow until the user stops it.
    w.passTime(10s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:00"));
    QVERIFY(w.form->isRunning());
    QCOMPARE(w.background(), Yellow);
}

void TestMainWindow::stoppedTimerSleepsOnceTheCountIsShown()
{
    Window w;
    auto* timer = w.form->findChild<kelvaro::platform::Timer*>();
    QVERIFY(!timer->isSleeping()); // the designed text waits for its first tick
    w.passTime(1s);
    // A stopped count has nothing left to update after that first tick, so the timer no longer
    // needs to wake up.
    QVERIFY(timer->isSleeping());

    w.clickPicture(w.startStop());
    QVERIFY(!timer->isSleeping());
    w.passTime(1s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:01"));
    w.clickPicture(w.startStop());
    // Stopping puts the timer to sleep at once, since the display already shows the final count.
    QVERIFY(timer->isSleeping());

    // A long stop is not counted when the count starts again.
    w.passTime(60s);
    w.clickPicture(w.startStop());
    w.passTime(1s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:02"));

    Window restored(settingsFor(754));
    // A restored count is on the display from the start, so no tick is needed to replace the
    // designed text and the timer sleeps right away.
    QVERIFY(restored.form->findChild<kelvaro::platform::Timer*>()->isSleeping());
}

void TestMainWindow::digitsReadOnEveryTheme_data()
{
    QTest::addColumn<QColor>("button");
    QTest::addColumn<bool>("designedGreen"); // the designed green stays while stopped
    QTest::newRow("white") << QColor(255, 255, 255) << true;
    QTest::newRow("light grey") << QColor(0xf0, 0xf0, 0xf0) << true;
    QTest::newRow("Adwaita dark") << QColor(0x35, 0x35, 0x35) << false;
    QTest::newRow("Breeze dark") << QColor(0x31, 0x36, 0x3b) << false;
    QTest::newRow("black") << QColor(0, 0, 0) << false;
    QTest::newRow("mid grey") << QColor(0x80, 0x80, 0x80) << false;
}

void TestMainWindow::digitsReadOnEveryTheme()
{
    QFETCH(QColor, button);
    QFETCH(bool, designedGreen);
    Window w;
    // Changing one palette colour imitates a theme: while stopped, the display takes its
    // background from the button colour, and the digits have to be chosen anew for it.
    QPalette theme = w.form->palette();
    theme.setColor(QPalette::Button, button);
    w.form->setPalette(theme);
    const auto digits = [&] { return w.display()->palette().color(QPalette::WindowText); };
    QCOMPARE(w.background(), button);
    QVERIFY2(kelvaro::ui::contrastRatio(digits(), button) >= 4.5, qPrintable(digits().name()));
    if (designedGreen)
        QCOMPARE(digits(), QColor(0, 128, 0));

    // Running replaces the theme's background by yellow, so the digits must be chosen again, even
    // on themes where another green was in use before.
    w.clickPicture(w.startStop());
    QCOMPARE(w.background(), Yellow);
    QCOMPARE(digits(), QColor(0, 128, 0)); // green on yellow reads on any theme
}

void TestMainWindow::adjustmentButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("shown");
    QTest::newRow("+10") << "addTenButton" << 5 << " 0:10:05";
    QTest::newRow("+1") << "addOneButton" << 5 << " 0:01:05";
    QTest::newRow("-1 at 61") << "subtractOneButton" << 61 << " 0:00:01";
    QTest::newRow("-1 at 60") << "subtractOneButton" << 60 << " 0:00:00";
    QTest::newRow("-10 at 601") << "subtractTenButton" << 601 << " 0:00:01";
    // -30 - 600 = -630 is raised to zero, so subtracting never leaves a negative count, even when
    // it starts from one.
    QTest::newRow("-10 at -30") << "subtractTenButton" << -30 << " 0:00:00";
    QTest::newRow("0") << "zeroButton" << 3723 << " 0:00:00";
    // 359500 + 600 = 360100 seconds, which is 100 hours and 100 seconds; the text gains a
    // character.
    QTest::newRow("+10 into 100 hours") << "addTenButton" << 359500 << "100:01:40";
}

void TestMainWindow::adjustmentButtons()
{
    QFETCH(QString, button);
    QFETCH(int, before);
    QFETCH(QString, shown);
    Window w(settingsFor(before));
    w.click(qPrintable(button));
    QCOMPARE(w.shown(), shown);
    // The label has to grow with its text, or the row that passes 100 hours would lose part of its
    // last digit.
    QVERIFY(w.display()->width() >= w.display()->sizeHint().width());
}

// Running and unfolded exclude each other. Each state is entered in turn, and the other state's
// button is then clicked to show that it does nothing.
void TestMainWindow::interlocks()
{
    Window w;
    w.clickPicture(w.startStop());
    w.clickPicture(w.expand()); // disabled while running
    // A direct call does not pass through the disabled button, so the window has to check for
    // itself.
    w.form->expand();           // and does nothing while running
    QVERIFY(!w.form->isExpanded());
    QCOMPARE(w.form->height(), 33);
    QCOMPARE(w.expand()->currentPicture(), PictureButton::Picture::Disabled);

    w.clickPicture(w.startStop());
    w.clickPicture(w.expand());
    QVERIFY(w.form->isExpanded());
    QVERIFY(w.expand()->isChecked());
    QCOMPARE(w.startStop()->currentPicture(), PictureButton::Picture::Disabled);
    w.clickPicture(w.startStop()); // disabled while expanded
    QVERIFY(!w.form->isRunning());

    w.clickPicture(w.expand());
    QVERIFY(!w.expand()->isChecked());
    QVERIFY(w.startStop()->isEnabled());
}

void TestMainWindow::expandFillsTheFields()
{
    // 3723 = 1 x 3600 + 2 x 60 + 3, which gives each field a different number, so swapped fields
    // would show.
    Window w(settingsFor(3723));
    w.clickPicture(w.expand());
    QCOMPARE(w.control<QLineEdit>("hoursEdit")->text(), QStringLiteral("1"));
    QCOMPARE(w.control<QLineEdit>("minutesEdit")->text(), QStringLiteral("2"));
    QCOMPARE(w.control<QLineEdit>("secondsEdit")->text(), QStringLiteral("3"));
}

void TestMainWindow::setTakesTheFieldsAsTyped()
{
    Window w;
    w.clickPicture(w.expand());
    w.type("hoursEdit", QStringLiteral("1"));
    w.type("minutesEdit", QStringLiteral("90"));
    // A leading blank and a "$" for hexadecimal are both accepted, so this reads as 10.
    w.type("secondsEdit", QStringLiteral(" $a"));
    w.click("setButton");
    // Fields are added up without a limit of 59: 3600 + 90 x 60 + 10 = 9010 seconds, shown as
    // 2:30:10.
    QCOMPARE(w.shown(), QStringLiteral(" 2:30:10"));
    // The typed text stays as it is; 90 minutes are not rewritten as 30 with an hour carried over.
    QCOMPARE(w.control<QLineEdit>("minutesEdit")->text(), QStringLiteral("90"));
    QCOMPARE(w.control<QLineEdit>("secondsEdit")->text(), QStringLiteral(" $a"));
    QVERIFY(w.form->isExpanded());
    QVERIFY(!w.form->isRunning());
}

void TestMainWindow::setReportsAFieldThatIsNoNumber_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty hours") << "" << "1" << "1" << "'' is not a valid integer value.";
    QTest::newRow("letters in minutes") << "1" << "ab" << "1" << "'ab' is not a valid integer value.";
    // One more than the largest 32-bit signed value, 2147483647, so it is refused rather than
    // wrapped to a negative number.
    QTest::newRow("seconds out of range") << "0" << "0" << "2147483648"
                                          << "'2147483648' is not a valid integer value.";
    // Both hours and minutes are bad here. The fields are read from hours to seconds, and the
    // first failure ends the reading.
    QTest::newRow("first bad field wins") << "x" << "y" << "1" << "'x' is not a valid integer value.";
}

void TestMainWindow::setReportsAFieldThatIsNoNumber()
{
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    QFETCH(QString, message);
    Window w(settingsFor(77));
    w.clickPicture(w.expand());
    w.type("hoursEdit", hours);
    w.type("minutesEdit", minutes);
    w.type("secondsEdit", seconds);
    MessageBoxWatcher watcher;
    w.click("setButton");
    QCOMPARE(watcher.seen().text, message);
    QCOMPARE(watcher.seen().icon, QMessageBox::Critical);
    // 77 seconds, the count from before: a failed Set changes neither the count nor the typed
    // text, so the user can correct the field and try again.
    QCOMPARE(w.shown(), QStringLiteral(" 0:01:17"));
    QCOMPARE(w.control<QLineEdit>("hoursEdit")->text(), hours);
    QVERIFY(w.form->isExpanded());
}

void TestMainWindow::keyboardReachesTheUnseenControls()
{
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // The button that has the focus first lies below the compact strip, so the keyboard works from
    // the start without unfolding.
    QCOMPARE(QApplication::focusWidget(), w.control<QWidget>("addTenButton"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(w.shown(), QStringLiteral(" 0:10:00"));
    // Return and the keypad's Enter must press the focused button as Space does, each adding ten
    // minutes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w.shown(), QStringLiteral(" 0:20:00"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(w.shown(), QStringLiteral(" 0:30:00"));

    // Tab order: +10, hours, Set. While running in the compact size, Set
    // reads the fields' designed text.
    w.clickPicture(w.startStop());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.control<QWidget>("setButton"));
    MessageBoxWatcher watcher;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(watcher.seen().text, QStringLiteral("'hhEdt' is not a valid integer value."));
    QCOMPARE(w.shown(), QStringLiteral(" 0:30:00"));
    // An error in Set does not stop the running count.
    QVERIFY(w.form->isRunning());
}

void TestMainWindow::tabVisitsTheControlsInTheDocumentedOrder()
{
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Twelve Tab presses after the first entry give thirteen names. The last is the first one
    // again, which shows that the order closes into a ring and that the picture buttons are not
    // part of it.
    for (int stop = 1; stop < 13; ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"addTenButton", "hoursEdit", "setButton", "minutesEdit", "secondsEdit",
                                   "addOneButton", "subtractTenButton", "subtractOneButton", "countDownBox",
                                   "zeroButton", "aboutButton", "helpButton", "addTenButton"}));
}

// The compact window shows none of the fields, so the window is up before
// they are made. Then they stand among the controls where the form had
// them, between "0" and "Set", and show once unfolded.
void TestMainWindow::theFieldsComeOnceTheWindowIsUp()
{
    Window w;
    // Asked of the form directly, since control() would make the missing fields itself and spoil
    // the check.
    QVERIFY(w.form->findChildren<QLineEdit*>().isEmpty());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // The fields are made in a later turn of the event loop, so their arrival is polled.
    QTRY_COMPARE(w.form->findChildren<QLineEdit*>().size(), 3);

    QStringList order;
    for (const QObject* child : w.form->children())
        order << child->objectName();
    const qsizetype zero = order.indexOf(QStringLiteral("zeroButton"));
    // QObject appends a new child to the end of the list, so fields made late would come after the
    // last control unless they were moved back into place.
    QCOMPARE(order.mid(zero, 5), (QStringList{"zeroButton", "hoursEdit", "minutesEdit", "secondsEdit", "setButton"}));
    w.clickPicture(w.expand());
    for (const char* field : {"hoursEdit", "minutesEdit", "secondsEdit"}) {
        QVERIFY2(w.control<QLineEdit>(field)->isVisible(), field);
        QVERIFY2(w.form->rect().contains(w.control<QLineEdit>(field)->geometry()), field);
    }
}

// A running count turns round at its next tick, not before.
void TestMainWindow::spaceTicksCountDownWhichTakesEffectAtTheNextSecond()
{
    Window w("10\r\n300\r\n40\r\n0\r\n");
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.clickPicture(w.startStop());
    w.passTime(1000ms);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:11"));
    auto* countDown = w.control<QCheckBox>("countDownBox");
    // The box lies outside the compact window, so it is given the focus directly, with the reason
    // a Tab press would have.
    countDown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(countDown, Qt::Key_Space);
    QVERIFY(countDown->isChecked());
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:11"));
    w.passTime(1000ms);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:10"));
    QTest::keyClick(countDown, Qt::Key_Space);
    QVERIFY(!countDown->isChecked());
}

void TestMainWindow::accessibleNamesSayWhatAClickDoes()
{
    Window w;
    // The name tells a screen reader the action a click would take now, not the present state, so
    // it changes each time the state does.
    QCOMPARE(w.startStop()->accessibleName(), QStringLiteral("Start"));
    QCOMPARE(w.expand()->accessibleName(), QStringLiteral("Expand"));
    // The shortcut is spoken as part of the description.
    QVERIFY(w.startStop()->accessibleDescription().endsWith(QLatin1String("(Alt+S)")));
    QVERIFY(w.expand()->accessibleDescription().endsWith(QLatin1String("(Alt+E)")));
    w.clickPicture(w.startStop());
    QCOMPARE(w.startStop()->accessibleName(), QStringLiteral("Stop"));
    w.clickPicture(w.startStop());
    w.clickPicture(w.expand());
    QCOMPARE(w.expand()->accessibleName(), QStringLiteral("Collapse"));
}

void TestMainWindow::picturesShowWhatTheDocumentsSay_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("state"); // what the window does first
    QTest::addColumn<QString>("colour");
    QTest::newRow("a green triangle starts") << "startStopButton" << "stopped" << "green";
    QTest::newRow("a red square stops") << "startStopButton" << "running" << "red";
    QTest::newRow("grey while unfolded") << "startStopButton" << "expanded" << "grey";
    QTest::newRow("a blue triangle unfolds") << "expandButton" << "stopped" << "blue";
    QTest::newRow("a blue triangle folds") << "expandButton" << "expanded" << "blue";
}

// The picture's most colourful pixel says which colour it is drawn in.
void TestMainWindow::picturesShowWhatTheDocumentsSay()
{
    QFETCH(QString, button);
    QFETCH(QString, state);
    QFETCH(QString, colour);
    Window w;
    if (state == QLatin1String("running"))
        w.clickPicture(w.startStop());
    else if (state == QLatin1String("expanded"))
        w.clickPicture(w.expand());
    const QImage picture = w.control<PictureButton>(qPrintable(button))->grab().toImage();
    // Plain grey has no saturation, so any coloured pixel replaces it; a picture without colour
    // leaves it and is reported as grey.
    QColor richest(Qt::gray);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const QColor pixel = picture.pixelColor(x, y); pixel.hsvSaturation() > richest.hsvSaturation())
                richest = pixel;
    const int hue = richest.hsvHue();
    // Saturation is tested first because a colourless pixel has hue -1, which would otherwise pass
    // for red. Red lies at both ends of the hue circle and so needs two bounds. A hue between the
    // bands yields the colour's name, which then appears in the failure message.
    const QString seen = richest.hsvSaturation() < 60 ? QStringLiteral("grey")
                         : hue < 20 || hue > 340    ? QStringLiteral("red")
                         : hue > 80 && hue < 160    ? QStringLiteral("green")
                         : hue > 190 && hue < 260   ? QStringLiteral("blue")
                                                    : richest.name();
    QCOMPARE(seen, colour);
}

void TestMainWindow::aLeftoverOfACutShortSaveGoesAtStart()
{
    QTemporaryDir folder;
    // Lies beside the settings file and carries its name after a dot, followed by a fixed middle
    // part and six more characters.
    QFile leftover(folder.filePath(QStringLiteral(".QT.dat.kelvaro-save-aB3xZ9")));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write("754\r\n1257\r\n122\r\n1\r\n");
    leftover.close();
    const kelvaro::platform::FilePath settings(QFile::encodeName(folder.filePath(QStringLiteral("QT.dat"))));
    // Built directly rather than through Window, because the leftover has to be in the folder
    // before the form is constructed. Constructing it is enough; the window need not be shown.
    const MainWindow window(settings, QString());
    QVERIFY(!leftover.exists());
}

void TestMainWindow::restoresCountPlaceAndCountDown()
{
    // 754 = 12 x 60 + 34. Restoring also leaves the count stopped, whatever it was doing when it
    // was saved.
    Window w("754\r\n300\r\n40\r\n1\r\n");
    QCOMPARE(w.shown(), QStringLiteral(" 0:12:34"));
    QCOMPARE(w.form->pos(), QPoint(300, 40));
    QVERIFY(w.control<QCheckBox>("countDownBox")->isChecked());
    QVERIFY(!w.form->isRunning());
}

// The test platform has one 800 x 800 screen and frames a shown window with
// two pixels all round: the compact frame is 85 x 37.
void TestMainWindow::positionsThatWouldHideTheWindowMoveOntoTheScreen_data()
{
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("whole on the screen stays") << QPoint(300, 40) << QPoint(300, 40);
    QTest::newRow("the corner stays") << QPoint(0, 0) << QPoint(0, 0);
    // 800 - 85 = 715 and 800 - 37 = 763, so here the frame just touches both edges.
    QTest::newRow("touching the far corner stays") << QPoint(715, 763) << QPoint(715, 763);
    // Each direction is limited on its own, which brings a place far beyond both edges to the
    // bottom right corner.
    QTest::newRow("on an unplugged monitor") << QPoint(3000, 2000) << QPoint(715, 763);
    QTest::newRow("a pixel past the right edge") << QPoint(716, 100) << QPoint(715, 100);
    QTest::newRow("title bar above the screen") << QPoint(-3, -30) << QPoint(0, 0);
}

void TestMainWindow::positionsThatWouldHideTheWindowMoveOntoTheScreen()
{
    QFETCH(QPoint, saved);
    QFETCH(QPoint, placed);
    Window w(QStringLiteral("0\r\n%1\r\n%2\r\n0\r\n").arg(saved.x()).arg(saved.y()).toLatin1());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // The expected places are worked out from this frame size, so it is checked first; a different
    // frame would otherwise look like an error in placing.
    QCOMPARE(w.form->frameGeometry().size(), QSize(85, 37));
    QTRY_COMPARE(w.form->pos(), placed);
    QVERIFY(w.form->close());
    // The corrected place is what gets saved: after a start at 3000,2000 the file holds 715,763.
    QVERIFY(w.saved().startsWith(QStringLiteral("0\r\n%1\r\n%2\r\n").arg(placed.x()).arg(placed.y()).toLatin1()));
}

// The unfolded frame is 137 x 115 on the 800 x 800 test screen. It moves
// onto the screen the shortest way; folding puts the strip back where it
// was, unless the user moved the panel meanwhile; the strip's place is
// what a save writes, unfolded or not.
void TestMainWindow::unfoldingNearAnEdgeKeepsThePanelWhole_data()
{
    QTest::addColumn<QPoint>("strip");
    QTest::addColumn<QPoint>("unfolded");
    QTest::addColumn<QPoint>("movedTo"); // null: not moved while unfolded
    QTest::addColumn<QPoint>("folded");
    QTest::newRow("room to unfold") << QPoint(300, 40) << QPoint(300, 40) << QPoint() << QPoint(300, 40);
    // 800 - 137 = 663, so the panel moves 52 pixels to the left while its top stays at 100.
    QTest::newRow("at the right edge") << QPoint(715, 100) << QPoint(663, 100) << QPoint() << QPoint(715, 100);
    // The height is limited as well: 800 - 115 = 685.
    QTest::newRow("in the bottom right corner")
        << QPoint(715, 763) << QPoint(663, 685) << QPoint() << QPoint(715, 763);
    QTest::newRow("moved while unfolded stays") << QPoint(715, 100) << QPoint(663, 100) << QPoint(200, 300)
                                                << QPoint(200, 300);
}

void TestMainWindow::unfoldingNearAnEdgeKeepsThePanelWhole()
{
    QFETCH(QPoint, strip);
    QFETCH(QPoint, unfolded);
    QFETCH(QPoint, movedTo);
    QFETCH(QPoint, folded);
    Window w(QStringLiteral("0\r\n%1\r\n%2\r\n0\r\n").arg(strip.x()).arg(strip.y()).toLatin1());
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTRY_COMPARE(w.form->pos(), strip);

    w.clickPicture(w.expand());
    QVERIFY(w.form->isExpanded());
    QTRY_COMPARE(w.form->pos(), unfolded);
    QVERIFY(QRect(0, 0, 800, 800).contains(w.form->frameGeometry()));
    // A QPoint of 0,0 is null, so no row can use the screen's corner as a place to move to.
    const QPoint savedPlace = movedTo.isNull() ? strip : movedTo;
    if (!movedTo.isNull()) {
        w.form->move(movedTo);
        QTRY_COMPARE(w.form->pos(), movedTo);
    }
    // Saved while unfolded: for the strip at 715 the panel stands at 663, and the file must still
    // say 715. After a move by the user, the new place counts instead.
    w.form->save(MainWindow::SaveReason::End);
    QVERIFY(w.saved().startsWith(QStringLiteral("0\r\n%1\r\n%2\r\n").arg(savedPlace.x()).arg(savedPlace.y()).toLatin1()));

    w.clickPicture(w.expand());
    QVERIFY(!w.form->isExpanded());
    QTRY_COMPARE(w.form->pos(), folded);
}

// Some window managers give any window full screen or maximize from a
// shortcut; the timer keeps its designed size and its place, in either size,
// and never saves the place such a state gave it.
void TestMainWindow::fullScreenAndMaximizedAreUndone_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("unfolded");
    QTest::newRow("full screen, compact") << Qt::WindowFullScreen << false;
    QTest::newRow("full screen, unfolded") << Qt::WindowFullScreen << true;
    QTest::newRow("maximized, compact") << Qt::WindowMaximized << false;
    QTest::newRow("maximized, unfolded") << Qt::WindowMaximized << true;
}

void TestMainWindow::fullScreenAndMaximizedAreUndone()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, unfolded);
    Window w(QByteArray("0\r\n300\r\n40\r\n0\r\n"));
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    if (unfolded)
        w.clickPicture(w.expand());
    // Taken after any unfolding, so it is the size belonging to the state under test.
    const QSize designed = w.form->size();
    // The window must have settled at its place first, or the change of state could mix with the
    // first placing.
    QTRY_COMPARE(w.form->pos(), QPoint(300, 40));

    // Stands in for the window manager's shortcut; the window has to notice the change and undo it
    // itself.
    w.form->setWindowState(state);
    QTRY_COMPARE(w.form->windowState(), Qt::WindowNoState);
    QTRY_COMPARE(w.form->size(), designed);
    QVERIFY(w.form->close());
    QVERIFY2(w.saved().startsWith("0\r\n300\r\n40\r\n"), w.saved().constData());
}

void TestMainWindow::badSettingsAreReportedAndTheWindowComesUp_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shownAfterATick");
    QTest::newRow("abc on line 1") << QByteArray("abc\r\n300\r\n400\r\n1\r\n") << " 0:00:00";
    QTest::newRow("abc on line 2 keeps the count")
        << QByteArray("754\r\nabc\r\n400\r\n1\r\n") << " 0:12:34";
}

void TestMainWindow::badSettingsAreReportedAndTheWindowComesUp()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, shownAfterATick);
    // Created before the Window, because the settings are read and the box is opened while the
    // form is being constructed.
    MessageBoxWatcher watcher;
    Window w(content);
    QCOMPARE(watcher.seen().text, QStringLiteral("Invalid numeric input."));
    // Even where the count was read, the designed text stays up after the error; the next tick
    // shows 0:00:00 or, in the second row, the 754 seconds read before the bad line.
    QCOMPARE(w.shown(), QStringLiteral(" 88:88 "));
    QCOMPARE(w.form->pos(), QPoint(719, 122)); // designed, kept on the screen
    // Both files have 1 on their last line, so an unticked box shows that the lines after the bad
    // one were not used.
    QVERIFY(!w.control<QCheckBox>("countDownBox")->isChecked());
    w.passTime(1s);
    QCOMPARE(w.shown(), shownAfterATick);
}

void TestMainWindow::closingSavesTheSettings()
{
    Window w;
    w.click("addTenButton");
    w.control<QCheckBox>("countDownBox")->setChecked(true);
    w.form->move(321, 123);
    w.form->show();
    QVERIFY(w.form->close());
    // Ten minutes are 600 seconds; place and count down are taken as they stand when the window
    // closes.
    QCOMPARE(w.saved(), QByteArray("600\r\n321\r\n123\r\n1\r\n"));
}

// A termination signal saves from its own thread what the window last
// showed, without asking the window: every kind of change must reach it.
void TestMainWindow::aSignalSavesWhatTheWindowShowsNow_data()
{
    QTest::addColumn<std::function<void(Window&)>>("change");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("an adjustment") << std::function<void(Window&)>([](Window& w) { w.click("addOneButton"); })
                                   << QByteArray("60\r\n321\r\n123\r\n0\r\n");
    QTest::newRow("count down ticked") << std::function<void(Window&)>([](Window& w) {
        w.control<QCheckBox>("countDownBox")->setChecked(true);
    }) << QByteArray("0\r\n321\r\n123\r\n1\r\n");
    QTest::newRow("a tick while running") << std::function<void(Window&)>([](Window& w) {
        w.clickPicture(w.startStop());
        w.passTime(3s);
    }) << QByteArray("3\r\n321\r\n123\r\n0\r\n");
    QTest::newRow("a move") << std::function<void(Window&)>([](Window& w) { w.form->move(400, 300); })
                            << QByteArray("0\r\n400\r\n300\r\n0\r\n");
    // The window's thread shows 3 and is then held up for 4.3 s.
    QTest::newRow("ticks a stuck window has missed") << std::function<void(Window&)>([](Window& w) {
        w.clickPicture(w.startStop());
        w.passTime(3300ms);
        // Only the clock moves and the timer is not fired, so the display still says 3. The clock
        // stands at 7.3 s since the start, and the save has to work out the 7 whole seconds from
        // it.
        w.now += 4s;
    }) << QByteArray("7\r\n321\r\n123\r\n0\r\n");
}

void TestMainWindow::aSignalSavesWhatTheWindowShowsNow()
{
    QFETCH(std::function<void(Window&)>, change);
    QFETCH(QByteArray, saved);
    Window w;
    // The common starting place, set before the change, so that in each row only the changed value
    // differs from a count of 0 at 321,123.
    w.form->move(321, 123);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    change(w);
    // Called from the test's own thread, without a signal being sent.
    w.form->save(MainWindow::SaveReason::End);
    QCOMPARE(w.saved(), saved);
}

void TestMainWindow::failedSaveKeepsTheWindowOpenUntilASaveWorks()
{
    // The folder "not-yet" does not exist, so there is nowhere to write the settings file until
    // the test creates it.
    Window w({}, "not-yet/QT.dat");
    w.click("addOneButton");
    w.form->show();
    {
        MessageBoxWatcher watcher;
        // The refused close keeps the count of 60 alive, and the second close below can still save
        // it.
        QVERIFY(!w.form->close());
        QCOMPARE(watcher.seen().text, QStringLiteral("File not found."));
        QVERIFY(w.form->isVisible());
    }
    QVERIFY(QDir(w.folder.path()).mkdir(QStringLiteral("not-yet")));
    QVERIFY(w.form->close());
    QVERIFY(w.saved().startsWith("60\r\n"));
}

// At the session's end the session manager asks for a save and then
// closes the window: the close writes again only what changed since.
void TestMainWindow::theCloseAfterTheSessionsSaveWritesOnlyAChange_data()
{
    QTest::addColumn<QByteArray>("settingsName");
    QTest::addColumn<bool>("running");
    QTest::addColumn<std::function<void(Window&)>>("between");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QByteArray>("saved");
    const auto nothing = std::function<void(Window&)>([](Window&) {});
    // One write by the session's save and none by the close, as the four values are the same.
    QTest::newRow("stopped, nothing changed") << QByteArray("QT.dat") << false << nothing << 1
                                              << QByteArray("600\r\n321\r\n123\r\n0\r\n");
    QTest::newRow("running, no tick in between") << QByteArray("QT.dat") << true << nothing << 1
                                                 << QByteArray("600\r\n321\r\n123\r\n0\r\n");
    // The tick turns 600 into 601, so the close has to write a second time.
    QTest::newRow("running, a tick in between")
        << QByteArray("QT.dat") << true << std::function<void(Window&)>([](Window& w) { w.passTime(1s); }) << 2
        << QByteArray("601\r\n321\r\n123\r\n0\r\n");
    QTest::newRow("moved in between")
        << QByteArray("QT.dat") << false << std::function<void(Window&)>([](Window& w) { w.form->move(400, 300); })
        << 2 << QByteArray("600\r\n400\r\n300\r\n0\r\n");
    // The first save writes nothing because its folder is missing. The folder is made in between,
    // and the close must then write although no value has changed.
    QTest::newRow("the session's save failed")
        << QByteArray("not-yet/QT.dat") << false << std::function<void(Window&)>([](Window& w) {
               // QVERIFY returns from the lambda only, but the failure is still recorded for the
               // test.
               QVERIFY(QDir(w.folder.path()).mkdir(QStringLiteral("not-yet")));
           })
        << 1 << QByteArray("600\r\n321\r\n123\r\n0\r\n");
}

void TestMainWindow::theCloseAfterTheSessionsSaveWritesOnlyAChange()
{
    QFETCH(QByteArray, settingsName);
    QFETCH(bool, running);
    QFETCH(std::function<void(Window&)>, between);
    QFETCH(int, writes);
    QFETCH(QByteArray, saved);
    Window w({}, settingsName.constData());
    w.click("addTenButton");
    w.form->move(321, 123);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    if (running)
        w.clickPicture(w.startStop());
    const bool sessionSaved = w.form->save(MainWindow::SaveReason::SessionEnd);
    // The file has content exactly when the save reports success, so its answer can be relied on
    // in the count below.
    QCOMPARE(sessionSaved, w.saved().size() > 0);
    // Taken before the change in between, so that a write made by the close shows as a new inode;
    // 0 when the session's save failed.
    const ino_t afterTheSession = fileIdentity(w.settingsFile);
    between(w);
    QVERIFY(w.form->close());
    // Adds the session's write and the close's: 1 + 1 for a window moved in between, 1 + 0 when
    // nothing changed, and 0 + 1 when the first save failed and a file appears where there was
    // none.
    QCOMPARE(int(sessionSaved) + int(fileIdentity(w.settingsFile) != afterTheSession), writes);
    QCOMPARE(w.saved(), saved);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
