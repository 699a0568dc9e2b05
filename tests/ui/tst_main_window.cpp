#include "core/seconds_counter.h"
#include "message_box_watcher.h"
#include "platform/picture_button.h"
#include "platform/timer.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>
#include <tuple>

using namespace std::chrono_literals;
using kelvaro::core::TheCounter;
using kelvaro::platform::PictureButton;
using kelvaro::ui::TForm1;

namespace {

const QColor Yellow(255, 255, 0);

QString configFolder() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }
QString settingsFile() { return configFolder() + QStringLiteral("/QT.dat"); }

void writeSettings(const QByteArray& content)
{
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray savedSettings()
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window with a clock the test moves by hand, so no test waits for
// real seconds to pass.
struct Window {
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<TForm1> form;

    Window() : form(std::make_unique<TForm1>([this] { return now; })) {}

    template <typename T>
    T* control(const char* name) const
    {
        auto* found = form->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLabel* display() const { return control<QLabel>("Label1"); }
    PictureButton* startStop() const { return control<PictureButton>("StartStopBtn"); }
    PictureButton* expand() const { return control<PictureButton>("ExpandBtn"); }
    QString shown() const { return display()->text(); }
    QColor background() const { return display()->palette().color(QPalette::Window); }

    void passTime(std::chrono::milliseconds elapsed)
    {
        now += elapsed;
        form->findChild<kelvaro::platform::Timer*>(QStringLiteral("Timer1"))->Fire();
    }
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    void clickPicture(PictureButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void type(const char* field, const QString& text) { control<QLineEdit>(field)->setText(text); }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void startsCompactStoppedWithTheDesignedText();
    void compactShowsExactlyTheTopStrip();
    void expandedShowsEveryControl();
    void startAndStopKeepTheCount();
    void ticksFollowTheClockNotTheWakeUps();
    void countingDownRestsAtZeroStillRunning();
    void adjustmentButtons_data();
    void adjustmentButtons();
    void interlocks();
    void expandFillsTheFields();
    void setTakesTheFieldsAsTyped();
    void setReportsAFieldThatIsNoNumber_data();
    void setReportsAFieldThatIsNoNumber();
    void keyboardReachesTheUnseenControls();
    void accessibleNamesSayWhatAClickDoes();
    void restoresCountPlaceAndCountDown();
    void badSettingsAreReportedAndTheWindowComesUp_data();
    void badSettingsAreReportedAndTheWindowComesUp();
    void closingSavesTheSettings();
    void failedSaveKeepsTheWindowOpenUntilASaveWorks();

private:
    QByteArray configHome_ = qgetenv("XDG_CONFIG_HOME");
};

void TestMainWindow::init()
{
    TheCounter() = {};
    qputenv("XDG_CONFIG_HOME", configHome_);
    QFile::remove(settingsFile());
}

void TestMainWindow::startsCompactStoppedWithTheDesignedText()
{
    TheCounter() = {99, true};
    Window w;
    QCOMPARE(kelvaro::ui::Form1, w.form.get());
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Timer"));
    QCOMPARE(w.form->windowType(), Qt::Tool);
    QVERIFY(w.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w.form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w.form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(TheCounter().Seconds, 0);
    QVERIFY(!TheCounter().Running);
    QVERIFY(!kelvaro::ui::Expanded);
    QCOMPARE(w.shown(), QStringLiteral(" 88:88 "));
    // Designed sizes in pixels, in fonts the machine has.
    for (const auto& [control, pixels, bold] : {std::tuple<QWidget*, int, bool>{w.display(), 17, true},
                                                {w.control<QLineEdit>("hhEdt"), 11, false},
                                                {w.control<QPushButton>("Button1"), 11, false}}) {
        QCOMPARE(control->font().pixelSize(), pixels);
        QCOMPARE(control->font().bold(), bold);
        QCOMPARE(QFontInfo(control->font()).family(), control->font().family());
    }

    w.passTime(999ms);
    QCOMPARE(w.shown(), QStringLiteral(" 88:88 "));
    w.passTime(1ms);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:00"));
    QCOMPARE(w.form->pos(), QPoint(1257, 122));
}

void TestMainWindow::compactShowsExactlyTheTopStrip()
{
    Window w;
    const QRect client = w.form->rect();
    QCOMPARE(w.form->minimumSize(), w.form->maximumSize());
    QCOMPARE(client.height(), 33);
    w.passTime(1s);
    for (QWidget* strip : {static_cast<QWidget*>(w.display()), static_cast<QWidget*>(w.startStop()),
                           static_cast<QWidget*>(w.expand())})
        QVERIFY2(client.contains(strip->geometry()), qPrintable(strip->objectName()));
    for (const char* below : {"p10", "hhEdt", "CountDownChk"})
        QVERIFY(!client.intersects(w.control<QWidget>(below)->geometry()));
}

void TestMainWindow::expandedShowsEveryControl()
{
    Window w;
    w.clickPicture(w.expand());
    QVERIFY(kelvaro::ui::Expanded);
    QCOMPARE(w.form->size(), QSize(133, 111));
    const QList<QWidget*> controls = w.form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), 15);
    for (QWidget* control : controls)
        QVERIFY2(w.form->rect().contains(control->geometry()), qPrintable(control->objectName()));

    w.clickPicture(w.expand());
    QVERIFY(!kelvaro::ui::Expanded);
    QCOMPARE(w.form->height(), 33);
}

void TestMainWindow::startAndStopKeepTheCount()
{
    Window w;
    const QColor face = w.background();
    QVERIFY(face != Yellow);

    w.clickPicture(w.startStop());
    QVERIFY(TheCounter().Running);
    QCOMPARE(w.background(), Yellow);
    QVERIFY(w.startStop()->isChecked());
    QVERIFY(!w.expand()->isEnabled());
    w.passTime(3s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:03"));

    w.clickPicture(w.startStop());
    QVERIFY(!TheCounter().Running);
    QCOMPARE(w.background(), face);
    QVERIFY(!w.startStop()->isChecked());
    QVERIFY(w.expand()->isEnabled());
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
    QCOMPARE(TheCounter().Seconds, 1);
    w.passTime(400ms); // an early wake-up counts nothing
    QCOMPARE(TheCounter().Seconds, 1);
    w.passTime(4100ms); // the process was frozen: every second that passed counts
    QCOMPARE(TheCounter().Seconds, 6);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:06"));
}

void TestMainWindow::countingDownRestsAtZeroStillRunning()
{
    Window w;
    w.control<QCheckBox>("CountDownChk")->setChecked(true);
    TheCounter().Seconds = 2;
    w.clickPicture(w.startStop());
    w.passTime(10s);
    QCOMPARE(w.shown(), QStringLiteral(" 0:00:00"));
    QVERIFY(TheCounter().Running);
    QCOMPARE(w.background(), Yellow);
}

void TestMainWindow::adjustmentButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("shown");
    QTest::newRow("+10") << "p10" << 5 << " 0:10:05";
    QTest::newRow("+1") << "p1" << 5 << " 0:01:05";
    QTest::newRow("-1 at 61") << "m1" << 61 << " 0:00:01";
    QTest::newRow("-1 at 60") << "m1" << 60 << " 0:00:00";
    QTest::newRow("-10 at 601") << "m10" << 601 << " 0:00:01";
    QTest::newRow("-10 at -30") << "m10" << -30 << " 0:00:00";
    QTest::newRow("0") << "ZeroBtn" << 3723 << " 0:00:00";
    QTest::newRow("+10 into 100 hours") << "p10" << 359500 << "100:01:40";
}

void TestMainWindow::adjustmentButtons()
{
    QFETCH(QString, button);
    QFETCH(int, before);
    QFETCH(QString, shown);
    Window w;
    TheCounter().Seconds = before;
    w.click(qPrintable(button));
    QCOMPARE(w.shown(), shown);
    QVERIFY(w.display()->width() >= w.display()->sizeHint().width());
}

void TestMainWindow::interlocks()
{
    Window w;
    w.clickPicture(w.startStop());
    w.clickPicture(w.expand()); // disabled while running
    w.form->Expand();           // and does nothing while running
    QVERIFY(!kelvaro::ui::Expanded);
    QCOMPARE(w.form->height(), 33);
    QCOMPARE(w.expand()->currentPicture(), PictureButton::Picture::Disabled);

    w.clickPicture(w.startStop());
    w.clickPicture(w.expand());
    QVERIFY(kelvaro::ui::Expanded);
    QVERIFY(w.expand()->isChecked());
    QCOMPARE(w.startStop()->currentPicture(), PictureButton::Picture::Disabled);
    w.clickPicture(w.startStop()); // disabled while expanded
    QVERIFY(!TheCounter().Running);

    w.clickPicture(w.expand());
    QVERIFY(!w.expand()->isChecked());
    QVERIFY(w.startStop()->isEnabled());
}

void TestMainWindow::expandFillsTheFields()
{
    Window w;
    TheCounter().Seconds = 3723;
    w.clickPicture(w.expand());
    QCOMPARE(w.control<QLineEdit>("hhEdt")->text(), QStringLiteral("1"));
    QCOMPARE(w.control<QLineEdit>("mmEdt")->text(), QStringLiteral("2"));
    QCOMPARE(w.control<QLineEdit>("ssEdt")->text(), QStringLiteral("3"));
}

void TestMainWindow::setTakesTheFieldsAsTyped()
{
    Window w;
    w.clickPicture(w.expand());
    w.type("hhEdt", QStringLiteral("1"));
    w.type("mmEdt", QStringLiteral("90"));
    w.type("ssEdt", QStringLiteral(" $a"));
    w.click("SetBtn");
    QCOMPARE(w.shown(), QStringLiteral(" 2:30:10"));
    QCOMPARE(w.control<QLineEdit>("mmEdt")->text(), QStringLiteral("90"));
    QCOMPARE(w.control<QLineEdit>("ssEdt")->text(), QStringLiteral(" $a"));
    QVERIFY(kelvaro::ui::Expanded);
    QVERIFY(!TheCounter().Running);
}

void TestMainWindow::setReportsAFieldThatIsNoNumber_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty hours") << "" << "1" << "1" << "'' is not a valid integer value.";
    QTest::newRow("letters in minutes") << "1" << "ab" << "1" << "'ab' is not a valid integer value.";
    QTest::newRow("seconds out of range") << "0" << "0" << "2147483648"
                                          << "'2147483648' is not a valid integer value.";
    QTest::newRow("first bad field wins") << "x" << "y" << "1" << "'x' is not a valid integer value.";
}

void TestMainWindow::setReportsAFieldThatIsNoNumber()
{
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(QString, seconds);
    QFETCH(QString, message);
    Window w;
    TheCounter().Seconds = 77;
    w.clickPicture(w.expand());
    w.type("hhEdt", hours);
    w.type("mmEdt", minutes);
    w.type("ssEdt", seconds);
    MessageBoxWatcher watcher;
    w.click("SetBtn");
    QCOMPARE(watcher.seen().text, message);
    QCOMPARE(watcher.seen().icon, QMessageBox::Critical);
    QCOMPARE(TheCounter().Seconds, 77);
    QCOMPARE(w.control<QLineEdit>("hhEdt")->text(), hours);
    QVERIFY(kelvaro::ui::Expanded);
}

void TestMainWindow::keyboardReachesTheUnseenControls()
{
    Window w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QCOMPARE(QApplication::focusWidget(), w.control<QWidget>("p10"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(TheCounter().Seconds, 600);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(TheCounter().Seconds, 1200);

    // Tab order: +10, hours, Set. While running in the compact size, Set
    // reads the fields' designed text.
    w.clickPicture(w.startStop());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.control<QWidget>("SetBtn"));
    MessageBoxWatcher watcher;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(watcher.seen().text, QStringLiteral("'hhEdt' is not a valid integer value."));
    QCOMPARE(TheCounter().Seconds, 1200);
    QVERIFY(TheCounter().Running);
}

void TestMainWindow::accessibleNamesSayWhatAClickDoes()
{
    Window w;
    QCOMPARE(w.startStop()->accessibleName(), QStringLiteral("Start"));
    QCOMPARE(w.expand()->accessibleName(), QStringLiteral("Expand"));
    w.clickPicture(w.startStop());
    QCOMPARE(w.startStop()->accessibleName(), QStringLiteral("Stop"));
    w.clickPicture(w.startStop());
    w.clickPicture(w.expand());
    QCOMPARE(w.expand()->accessibleName(), QStringLiteral("Collapse"));
}

void TestMainWindow::restoresCountPlaceAndCountDown()
{
    writeSettings("754\r\n300\r\n-40\r\n1\r\n");
    Window w;
    QCOMPARE(TheCounter().Seconds, 754);
    QCOMPARE(w.shown(), QStringLiteral(" 0:12:34"));
    QCOMPARE(w.form->pos(), QPoint(300, -40));
    QVERIFY(w.control<QCheckBox>("CountDownChk")->isChecked());
    QVERIFY(!TheCounter().Running);
}

void TestMainWindow::badSettingsAreReportedAndTheWindowComesUp_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("seconds");
    QTest::newRow("abc on line 1") << QByteArray("abc\r\n300\r\n400\r\n1\r\n") << 0;
    QTest::newRow("abc on line 2 keeps the count") << QByteArray("754\r\nabc\r\n400\r\n1\r\n") << 754;
}

void TestMainWindow::badSettingsAreReportedAndTheWindowComesUp()
{
    QFETCH(QByteArray, content);
    QFETCH(int, seconds);
    writeSettings(content);
    MessageBoxWatcher watcher;
    Window w;
    QCOMPARE(watcher.seen().text, QStringLiteral("Invalid numeric input."));
    QCOMPARE(TheCounter().Seconds, seconds);
    QCOMPARE(w.shown(), QStringLiteral(" 88:88 "));
    QCOMPARE(w.form->pos(), QPoint(1257, 122));
    QVERIFY(!w.control<QCheckBox>("CountDownChk")->isChecked());
    w.passTime(1s);
    QCOMPARE(w.shown(), QString::fromStdString(kelvaro::core::DisplayText(seconds)));
}

void TestMainWindow::closingSavesTheSettings()
{
    Window w;
    w.click("p10");
    w.control<QCheckBox>("CountDownChk")->setChecked(true);
    w.form->move(321, 123);
    w.form->show();
    QVERIFY(w.form->close());
    QCOMPARE(savedSettings(), QByteArray("600\r\n321\r\n123\r\n1\r\n"));
}

void TestMainWindow::failedSaveKeepsTheWindowOpenUntilASaveWorks()
{
    const QString missing = configFolder() + QStringLiteral("/not-yet");
    QDir(missing).removeRecursively();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(missing));
    Window w;
    w.click("p1");
    w.form->show();
    {
        MessageBoxWatcher watcher;
        QVERIFY(!w.form->close());
        QCOMPARE(watcher.seen().text, QStringLiteral("File not found."));
        QVERIFY(w.form->isVisible());
    }
    QVERIFY(QDir().mkpath(missing));
    QVERIFY(w.form->close());
    QFile saved(missing + QStringLiteral("/QT.dat"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("60\r\n"));
    QDir(missing).removeRecursively();
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
