#include "message_box_watcher.h"
#include "platform/error_report.h"
#include "platform/errors.h"
#include "platform/form.h"

#include <QPushButton>
#include <QTest>

namespace {

class Handlers : public QObject {
public:
    int calls = 0;
    void failWithDiskFull()
    {
        ++calls;
        throw kelvaro::platform::Exception(QStringLiteral("Disk full"));
    }
};

class FailingCloseForm : public kelvaro::platform::Form {
public:
    bool failClose = true;

protected:
    void FormClose() override
    {
        if (failClose)
            throw kelvaro::platform::Exception(QStringLiteral("File access denied"));
    }
};

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Kelvaro")); }
    void clickErrorIsReportedAndLoopGoesOn();
    void nonStandardErrorIsReportedToo();
    void failedCloseKeepsTheFormOpen();
};

void TestErrorReport::clickErrorIsReportedAndLoopGoesOn()
{
    QPushButton button;
    Handlers handlers;
    kelvaro::platform::ConnectGuarded(&button, &QPushButton::clicked, &handlers,
                                      &Handlers::failWithDiskFull);
    button.show();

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
    QVERIFY(!kelvaro::platform::RunGuarded([] { throw 42; }));
    QCOMPARE(watcher.seen().caption, QStringLiteral("Kelvaro"));
    QCOMPARE(watcher.seen().icon, QMessageBox::Critical);
}

void TestErrorReport::failedCloseKeepsTheFormOpen()
{
    FailingCloseForm form;
    form.show();
    {
        MessageBoxWatcher watcher;
        QVERIFY(!form.close());
        QCOMPARE(watcher.seen().text, QStringLiteral("File access denied."));
        QVERIFY(form.isVisible());
    }
    form.failClose = false;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestErrorReport)
#include "tst_error_report.moc"
