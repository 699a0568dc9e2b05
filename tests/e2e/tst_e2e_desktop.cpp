// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How the window presents itself to the desktop: the id in WM_CLASS, a
// window that stays on top and shows in the task list with its icon,
// X under a Wayland session that offers it, and the same strip and panel at
// twice the pixel density.

#include "x_session.h"

#include <QFile>
#include <QTest>

class TestDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theDesktopsKeepOffTheDisplayNumbersOfPeople();
    void windowPropertiesForTheTaskList();
    void runsOnXUnderAWaylandSession();
    void sizesScale_data();
    void sizesScale();

private:
    XSession session_;
};

void TestDesktop::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

// :0 and the numbers just above it are a person's desktop or a remote
// login's; two desktops at once each get a number of their own.
void TestDesktop::theDesktopsKeepOffTheDisplayNumbersOfPeople()
{
    XSession second;
    QString error;
    QVERIFY2(second.start(error), qPrintable(error));
    for (const QString& display : {session_.display(), second.display()})
        QVERIFY2(display.mid(1).toInt() >= 1000, qPrintable(display));
    QVERIFY(second.display() != session_.display());
}

void TestDesktop::windowPropertiesForTheTaskList()
{
    KelvaroProcess kelvaro(session_);
    const QString window = kelvaro.startAndFindWindow();
    QVERIFY(!window.isEmpty());
    QCOMPARE(kelvaro.property(window, QStringLiteral("WM_CLASS")),
             QStringLiteral("WM_CLASS(STRING) = \"org.kelvaro.Kelvaro\", \"Kelvaro\""));
    // Its type and stacking are the shell test's; here only what task lists read.
    QVERIFY(!kelvaro.property(window, QStringLiteral("_NET_WM_STATE"))
                 .contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    // The icon follows the window once its first picture is out.
    QTRY_VERIFY_WITH_TIMEOUT(
        kelvaro.property(window, QStringLiteral("_NET_WM_ICON")).contains(QStringLiteral("Icon (16 x 16)")), 5000);
}

void TestDesktop::runsOnXUnderAWaylandSession()
{
    KelvaroProcess kelvaro(session_);
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-kelvaro-test"));
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    const QString window = kelvaro.startAndFindWindow(wayland);
    QVERIFY2(!window.isEmpty(), "no window on the X display");
    QVERIFY(kelvaro.staysOnTop(window));
}

void TestDesktop::sizesScale_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("96 dpi") << 1;
    QTest::newRow("twice the density") << 2;
}

void TestDesktop::sizesScale()
{
    QFETCH(int, scale);
    KelvaroProcess kelvaro(session_);
    // Away from the designed place by the right edge, which at twice the
    // density lies beyond the screen.
    QFile settings(kelvaro.configFolder() + QStringLiteral("/QT.dat"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("0\r\n100\r\n100\r\n0\r\n");
    settings.close();
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    const QString window = kelvaro.startAndFindWindow(scaled);
    QVERIFY(!window.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    const QRect compact = kelvaro.clientGeometry(window);
    QCOMPARE(compact.height(), 33 * scale);
    QVERIFY2(compact.width() >= 81 * scale && compact.width() <= 84 * scale,
             qPrintable(QString::number(compact.width())));

    kelvaro.click(window, QPoint(60, 25) * scale);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.clientGeometry(window).size(), QSize(133, 111) * scale, 5000);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_e2e_desktop.moc"
