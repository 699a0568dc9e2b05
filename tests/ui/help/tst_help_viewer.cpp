// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The help viewer keeps the window's thread free whatever the document in
// the working folder holds, and says why it shows nothing.

#include "hostile_help.h"
#include "ui/help/help_layout.h"
#include "ui/help/help_viewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <time.h>
#include <unistd.h>

using kelvaro::ui::HelpLayout;
using kelvaro::ui::HelpViewer;

namespace {

// The CPU time this thread has run: what the program spends on it, which
// other work on a busy machine does not stretch as it stretches the clock.
std::chrono::nanoseconds threadTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The most CPU time the window's thread spent between running its timers,
// with one due every 10 ms: a layout held on that thread counts in full,
// the time the system gave to other work not at all.
class Heartbeat : public QObject {
public:
    Heartbeat()
    {
        ticks_.setInterval(10);
        QObject::connect(&ticks_, &QTimer::timeout, this, [this] {
            const auto now = threadTime();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        ticks_.start();
    }
    qint64 longestGap() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(longest_, threadTime() - last_)).count();
    }

private:
    QTimer ticks_;
    std::chrono::nanoseconds last_ = threadTime();
    std::chrono::nanoseconds longest_{0};
};

// Far above the tenth of a second the viewer allows itself, for a machine
// whose other work slows this thread's own (a shared core, its caches).
constexpr qint64 LongestGap = 300;

} // namespace

class TestHelpViewer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theShippedDocumentIsShownAtEveryWidth();
    void aLaterRequestReplacesOneStillLaidOut();
    void aRemovedWorkingFolderIsNamedAsSuch();
    // Last: its last document is still being parsed when the test ends.
    void theWindowsThreadStaysFree_data();
    void theWindowsThreadStaysFree();

private:
    void write(const QByteArray& html);
    void showAndWait(HelpViewer& viewer);

    QTemporaryDir folder_;
    QString path_;
    QWidget owner_;
    const QByteArray startFolder_ = QFile::encodeName(QDir::currentPath());
};

// A trial given up runs on; a case must not find the one before still
// running.
void TestHelpViewer::init()
{
    path_ = folder_.filePath(QStringLiteral("Kelvaro.hlp"));
    QTRY_VERIFY_WITH_TIMEOUT(HelpLayout::idle(), 60000);
}

void TestHelpViewer::cleanup() { QCOMPARE(::chdir(startFolder_.constData()), 0); }

void TestHelpViewer::write(const QByteArray& html)
{
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(html), html.size());
}

void TestHelpViewer::showAndWait(HelpViewer& viewer)
{
    viewer.showContents(path_);
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isVisible(), 10000);
}

void TestHelpViewer::theWindowsThreadStaysFree_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("refusal");
    for (const auto& document : hostile_help::ordinary() + hostile_help::hostile())
        QTest::newRow(document.name) << document.html << document.refusal;
}

void TestHelpViewer::theWindowsThreadStaysFree()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, refusal);
    write(html);
    HelpViewer viewer(&owner_);
    Heartbeat heartbeat;
    showAndWait(viewer);
    QTest::qWait(100); // what the window's thread does once it is shown
    const QString shown = viewer.browser()->toPlainText();
    // On a busy machine a document whose parse alone is slow may reach the
    // deadline before its tables are counted; refused it is all the same.
    const QString tooLong = QStringLiteral("The help file %1 cannot be shown: it takes too long to lay out.").arg(path_);
    if (refusal.isEmpty())
        QVERIFY2(!shown.contains(QStringLiteral("cannot be shown")), qPrintable(shown.left(200)));
    else if (shown != tooLong)
        QCOMPARE(shown, QStringLiteral("The help file %1 cannot be shown: %2.").arg(path_, refusal));
    // A user may change the window's width, which lays the document out
    // again.
    viewer.resize(300, 400);
    QTest::qWait(50);
    viewer.resize(900, 700);
    QTest::qWait(50);
    QVERIFY2(heartbeat.longestGap() < LongestGap, qPrintable(QString::number(heartbeat.longestGap())));
}

void TestHelpViewer::theShippedDocumentIsShownAtEveryWidth()
{
    QFile shipped(QStringLiteral(KELVARO_HELP_DOCUMENT));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    write(shipped.readAll());
    HelpViewer viewer(&owner_);
    showAndWait(viewer);
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Kelvaro Help"));
    const QString text = viewer.browser()->toPlainText();
    for (int width : {200, 560, 1400}) {
        viewer.resize(width, 640);
        QTest::qWait(20);
        QCOMPARE(viewer.browser()->toPlainText(), text);
    }
}

void TestHelpViewer::aLaterRequestReplacesOneStillLaidOut()
{
    // The first is given up at once, and the second finds its parse, which
    // takes a fifth of a second here, still running.
    write(hostile_help::spannedRows(20));
    HelpViewer viewer(&owner_);
    viewer.showContents(path_);
    write("<html><head><title>Later</title></head><body>Later</body></html>");
    showAndWait(viewer);
    QCOMPARE(viewer.browser()->toPlainText(),
             QStringLiteral("The help file %1 cannot be shown: the help file asked for before is still being laid out.")
                 .arg(path_));
    QVERIFY(!HelpLayout::idle());

    QTRY_VERIFY_WITH_TIMEOUT(HelpLayout::idle(), 60000);
    viewer.showContents(path_);
    QTRY_COMPARE(viewer.windowTitle(), QStringLiteral("Later"));
}

void TestHelpViewer::aRemovedWorkingFolderIsNamedAsSuch()
{
    const QString gone = folder_.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkdir(gone));
    QCOMPARE(::chdir(QFile::encodeName(gone).constData()), 0);
    QVERIFY(QDir().rmdir(gone));
    HelpViewer viewer(&owner_);
    viewer.showContents(QStringLiteral("./Kelvaro.hlp"));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isVisible(), 10000);
    QCOMPARE(viewer.browser()->toPlainText(),
             QStringLiteral("The help file ./Kelvaro.hlp cannot be opened: it was looked for in the working "
                            "folder, which no longer exists."));
}

// As the program does, the test's end does not wait for a trial given up.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    TestHelpViewer test;
    const int status = QTest::qExec(&test, argc, argv);
    if (!HelpLayout::idle()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

#include "tst_help_viewer.moc"
