#include "platform/error_report.h"
#include "platform/errors.h"
#include "platform/form.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*>::size_type buttons = 0;
    bool okButton = false;
};

// Waits for the next modal message box, notes what it shows and dismisses it
// with its OK button, as a person would.
void dismissNextBox(SeenBox& seen)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
                box->button(QMessageBox::Ok) != nullptr};
        box->button(QMessageBox::Ok)->click();
        poll->deleteLater();
    });
    poll->start(10);
}

class Handlers : public QObject {
public:
    int calls = 0;
    void failWithDiskFull()
    {
        ++calls;
        throw kelvaro::platform::Exception(QStringLiteral("Disk full"));
    }
    void failWithSomethingElse()
    {
        ++calls;
        throw 42;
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
        SeenBox seen;
        dismissNextBox(seen);
        button.click();
        QCOMPARE(handlers.calls, click);
        QCOMPARE(seen.caption, QStringLiteral("Kelvaro"));
        QCOMPARE(seen.text, QStringLiteral("Disk full."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, 1);
        QVERIFY(seen.okButton);
    }
}

void TestErrorReport::nonStandardErrorIsReportedToo()
{
    Handlers handlers;
    SeenBox seen;
    dismissNextBox(seen);
    QVERIFY(!kelvaro::platform::RunGuarded([&] { handlers.failWithSomethingElse(); }));
    QCOMPARE(seen.caption, QStringLiteral("Kelvaro"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
}

void TestErrorReport::failedCloseKeepsTheFormOpen()
{
    FailingCloseForm form;
    form.show();
    SeenBox seen;
    dismissNextBox(seen);
    QVERIFY(!form.close());
    QCOMPARE(seen.text, QStringLiteral("File access denied."));
    QVERIFY(form.isVisible());

    form.failClose = false;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestErrorReport)
#include "tst_error_report.moc"
