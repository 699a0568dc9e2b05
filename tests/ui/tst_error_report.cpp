// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_box_watcher.h"
#include "platform/files/io_error.h"
#include "ui/error_report.h"

#include <QPushButton>
#include <QTest>

#include <exception>
#include <new>
#include <stdexcept>

namespace {

// Checks what the user sees when guarded code throws. A slot connected through connectGuarded, or
// a callable given to runGuarded, throws; the guard turns the exception into a critical message
// box, and a MessageBoxWatcher created beforehand records that box for the test to inspect. Data
// rows fix the wording, both the full stop that reportText adds and the text shown for each kind
// of exception.
class Handlers : public QObject {
public:
    int calls = 0;
    void failWithDiskFull()
    {
        // Counted before the throw, so that failed calls are counted too.
        ++calls;
        throw kelvaro::platform::Error(QStringLiteral("Disk full"));
    }
};

} // namespace

// A QTest data column needs a type the meta-type system knows; this makes exception_ptr one.
Q_DECLARE_METATYPE(std::exception_ptr)

class TestErrorReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The boxes are expected to carry this name as their caption, so it is set before the first
    // test runs.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Kelvaro")); }
    void reportText_data();
    void reportText();
    void clickErrorIsReportedAndLoopGoesOn();
    void nonStandardErrorIsReportedToo();
    void librariesErrorTextsNeverReachTheUser_data();
    void librariesErrorTextsNeverReachTheUser();
};

void TestErrorReport::reportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "Disk full" << "Disk full.";
    QTest::newRow("conversion error") << "'' is not a valid integer value"
                                      << "'' is not a valid integer value.";
    QTest::newRow("full stop stays single") << "Saved." << "Saved.";
    // These rows fix the rule by character code: '!' (0x21) and '-' (0x2D) lie below '.' (0x2E)
    // and get no full stop, while '/' (0x2F) and '?' (0x3F) lie above it and do.
    QTest::newRow("'!' sorts before '.'") << "Stop!" << "Stop!";
    QTest::newRow("'-' sorts before '.'") << "a-" << "a-";
    QTest::newRow("'/' sorts after '.'") << "a/" << "a/.";
    QTest::newRow("'?' sorts after '.'") << "Really?" << "Really?.";
    QTest::newRow("digit") << "I/O error 28" << "I/O error 28.";
    // There is no last character to look at, and the result must not become a lone full stop.
    QTest::newRow("empty stays empty") << "" << "";
}

void TestErrorReport::reportText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(kelvaro::ui::reportText(message), shown);
}

void TestErrorReport::clickErrorIsReportedAndLoopGoesOn()
{
    QPushButton button;
    Handlers handlers;
    kelvaro::ui::connectGuarded(&button, &QPushButton::clicked, &handlers,
                                      &Handlers::failWithDiskFull);
    button.show();

    // The second round shows that the first exception neither broke the connection nor stopped
    // later clicks. Each round has a watcher of its own, so the first box cannot pass for the
    // second.
    for (int click = 1; click <= 2; ++click) {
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
    // An int does not derive from std::exception, so a handler for that type alone would let it
    // through.
    QVERIFY(!kelvaro::ui::runGuarded([] { throw 42; }));
    QCOMPARE(watcher.seen().caption, QStringLiteral("Kelvaro"));
    QCOMPARE(watcher.seen().icon, QMessageBox::Critical);
}

void TestErrorReport::librariesErrorTextsNeverReachTheUser_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a file's I/O error") << std::make_exception_ptr(kelvaro::platform::IoError(101)) << "Disk full.";
    const QString notANumber = QStringLiteral("'x' is not a valid integer value");
    QTest::newRow("a conversion") << std::make_exception_ptr(kelvaro::platform::ConversionError(notANumber))
                                  << "'x' is not a valid integer value.";
    QTest::newRow("out of memory") << std::make_exception_ptr(std::bad_alloc()) << "Out of memory.";
    // The text inside the exception is the library's internal wording, and a general sentence has
    // to take its place.
    QTest::newRow("a library's own text") << std::make_exception_ptr(std::length_error("basic_string::_M_create"))
                                          << "Unexpected error.";
}

void TestErrorReport::librariesErrorTextsNeverReachTheUser()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, shown);
    MessageBoxWatcher watcher;
    // The stored exception is thrown again inside the guard, so one test body serves all the types
    // in the table; false tells that an error was caught.
    QVERIFY(!kelvaro::ui::runGuarded([error] { std::rethrow_exception(error); }));
    QCOMPARE(watcher.seen().text, shown);
}

QTEST_MAIN(TestErrorReport)
#include "tst_error_report.moc"
