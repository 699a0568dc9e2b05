#include "core/seconds_counter.h"
#include "ui/main_window.h"

#include <QLabel>
#include <QTest>

using kelvaro::ui::TForm1;

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isAStayOnTopToolWindowCaptionedTimer();
    void showsDesignedTextUntilTheFirstTick();
};

void TestMainWindow::isAStayOnTopToolWindowCaptionedTimer()
{
    TForm1 window;
    QCOMPARE(kelvaro::ui::Form1, &window);
    QCOMPARE(window.windowTitle(), QStringLiteral("Timer"));
    QCOMPARE(window.windowType(), Qt::Tool);
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestMainWindow::showsDesignedTextUntilTheFirstTick()
{
    kelvaro::core::TheCounter().Seconds = 99;
    TForm1 window;
    QCOMPARE(kelvaro::core::TheCounter().Seconds, 0);
    auto* display = window.findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(display);
    QCOMPARE(display->text(), QStringLiteral(" 88:88 "));
    QTRY_COMPARE_WITH_TIMEOUT(display->text(), QStringLiteral(" 0:00:00"), 3000);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
