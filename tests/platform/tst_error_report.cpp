// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_box_watcher.h"
#include "platform/application/error_report.h"
#include "platform/files/errors.h"
#include "platform/files/io_error.h"
#include "platform/widgets/form.h"

#include <QPushButton>
#include <QTest>

#include <new>
#include <stdexcept>

namespace {

// Counts the call before throwing, so the test can tell a handler that ran and failed from one
// that was not reached.
class Handlers : public QObject {
public:
    int calls = 0;
    void failWithDiskFull()
    {
        ++calls;
        throw kelvaro::platform::Error(QStringLiteral("Disk full"));
    }
};

// Throws from prepareToClose while failClose is set, which lets one form go through a refused
// close and then a successful one.
class FailingCloseForm : public kelvaro::platform::Form {
public:
    bool failClose = true;

protected:
    void prepareToClose() override
    {
        if (failClose)
            throw kelvaro::platform::Error(QStringLiteral("File access denied"));
    }
};

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The message boxes are expected to carry this name as their caption.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Kelvaro")); }
    void reportText_data();
    void reportText();
    void clickErrorIsReportedAndLoopGoesOn();
    void nonStandardErrorIsReportedToo();
    void librariesErrorTextsNeverReachTheUser_data();
    void librariesErrorTextsNeverReachTheUser();
    void failedCloseKeepsTheFormOpen();
};

// A full stop is added when the last character sorts after '.', whose code is 46. So '/' (47),
// digits, '?' (63) and letters get one, while '!' (33), '-' (45) and '.' itself do not.
void TestErrorReport::reportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "Disk full" << "Disk full.";
    QTest::newRow("conversion error") << "'' is not a valid integer value"
                                      << "'' is not a valid integer value.";
    QTest::newRow("full stop stays single") << "Saved." << "Saved.";
    QTest::newRow("'!' sorts before '.'") << "Stop!" << "Stop!";
    QTest::newRow("'-' sorts before '.'") << "a-" << "a-";
    QTest::newRow("'/' sorts after '.'") << "a/" << "a/.";
    QTest::newRow("'?' sorts after '.'") << "Really?" << "Really?.";
    QTest::newRow("digit") << "I/O error 28" << "I/O error 28.";
    // There is no last character to compare, so nothing is added.
    QTest::newRow("empty stays empty") << "" << "";
}

void TestErrorReport::reportText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(kelvaro::platform::reportText(message), shown);
}

void TestErrorReport::clickErrorIsReportedAndLoopGoesOn()
{
    QPushButton button;
    Handlers handlers;
    kelvaro::platform::connectGuarded(&button, &QPushButton::clicked, &handlers,
                                      &Handlers::failWithDiskFull);
    button.show();

    // The second round shows that the connection and the program outlast the first exception.
    for (int click = 1; click <= 2; ++click) {
        // Made before the click, because the box comes up while click() is still running, and made
        // anew each round so that the second round cannot pass on what the first box showed.
        MessageBoxWatcher watcher;
        button.click();
        QCOMPARE(handlers.calls, click);
        const SeenBox& seen = watcher.seen();
        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Kelvaro"));
        QCOMPARE(seen.text, QStringLiteral("Disk full."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, 1);
        QVERIFY(seen.okButton);
    }
}

void TestErrorReport::nonStandardErrorIsReportedToo()
{
    MessageBoxWatcher watcher;
    // An int is not a std::exception, so a handler for that type alone would let it through. The
    // false result says that the function threw.
    QVERIFY(!kelvaro::platform::runGuarded([] { throw 42; }));
    QCOMPARE(watcher.seen().caption, QStringLiteral("Kelvaro"));
    QCOMPARE(watcher.seen().icon, QMessageBox::Critical);
}

// The kind picks the exception thrown in the test's switch. The program's own errors keep their
// text and gain the full stop; bad_alloc and length_error get fixed wording in place of what().
void TestErrorReport::librariesErrorTextsNeverReachTheUser_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a file's I/O error") << 0 << "Disk full.";
    QTest::newRow("a conversion") << 1 << "'x' is not a valid integer value.";
    QTest::newRow("out of memory") << 2 << "Out of memory.";
    QTest::newRow("a library's own text") << 3 << "Unexpected error.";
}

void TestErrorReport::librariesErrorTextsNeverReachTheUser()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    MessageBoxWatcher watcher;
    QVERIFY(!kelvaro::platform::runGuarded([kind] {
        switch (kind) {
        case 0: throw kelvaro::platform::IoError(101);
        case 1: throw kelvaro::platform::ConversionError(QStringLiteral("'x' is not a valid integer value"));
        case 2: throw std::bad_alloc();
        default: throw std::length_error("basic_string::_M_create");
        }
    }));
    QCOMPARE(watcher.seen().text, shown);
}

void TestErrorReport::failedCloseKeepsTheFormOpen()
{
    FailingCloseForm form;
    form.show();
    {
        MessageBoxWatcher watcher;
        // The exception from prepareToClose does not leave close(): it is shown in a box, and
        // close() returns false with the form still visible.
        QVERIFY(!form.close());
        QCOMPARE(watcher.seen().text, QStringLiteral("File access denied."));
        QVERIFY(form.isVisible());
    }
    // A refused close leaves nothing behind that blocks the next one: the same form closes once
    // the cause is gone.
    form.failClose = false;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

// Buttons, forms and message boxes are widgets and need the QApplication this macro makes.
QTEST_MAIN(TestErrorReport)
#include "tst_error_report.moc"
