// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/first_picture.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Counts the paints of the window it watches, and what they were when the
// call came.
class Paints : public QObject {
public:
    explicit Paints(QWidget& window) { window.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TestFirstPicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsOnceAfterTheFirstPaint();
    void aContextGoneBeforeDropsTheCall();
};

// Not on the event loop's first turn, which comes before the window is
// exposed, but once it has painted; and once only.
void TestFirstPicture::runsOnceAfterTheFirstPaint()
{
    QWidget window;
    window.resize(60, 40);
    Paints paints(window);
    QList<int> paintsWhenCalled;
    kelvaro::ui::afterFirstPicture(window, window, [&] { paintsWhenCalled << paints.count; });
    window.show();
    QCoreApplication::sendPostedEvents();
    QVERIFY(paintsWhenCalled.isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(paintsWhenCalled.size(), 1);
    QVERIFY(paintsWhenCalled.first() >= 1);

    window.repaint();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(paintsWhenCalled.size(), 1);
}

void TestFirstPicture::aContextGoneBeforeDropsTheCall()
{
    QWidget window;
    window.resize(60, 40);
    bool called = false;
    auto context = std::make_unique<QObject>();
    kelvaro::ui::afterFirstPicture(window, *context, [&] { called = true; });
    context.reset();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.repaint();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!called);
}

QTEST_MAIN(TestFirstPicture)
#include "tst_first_picture.moc"
