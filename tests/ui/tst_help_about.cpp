#include "core/seconds_counter.h"
#include "message_box_watcher.h"
#include "platform/application.h"
#include "platform/help_viewer.h"
#include "platform/picture_button.h"
#include "ui/main_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using kelvaro::platform::HelpViewer;
using kelvaro::ui::TForm1;

namespace {

const QString Fixture = QStringLiteral(KELVARO_UI_FIXTURES "/Kelvaro.hlp");

// Receives the links the viewer hands to the desktop.
class Desktop : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

class TestHelpAbout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void f1InTheCompactSizeOpensTheContents();
    void helpButtonReusesTheViewerAtItsTop();
    void missingFileIsReportedByTheViewer();
    void helpIsLookedUpInTheWorkingFolderOfTheMoment();
    void linksLeaveOnlyThroughTheDesktop_data();
    void linksLeaveOnlyThroughTheDesktop();
    void aboutNamesTheProgramWhileTheCountGoesOn();

private:
    HelpViewer* viewer() const { return form_->findChild<HelpViewer*>(); }

    QString startFolder_ = QDir::currentPath();
    QTemporaryDir workingFolder_;
    std::unique_ptr<TForm1> form_;
    Desktop desktop_;
};

void TestHelpAbout::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kelvaro"));
    kelvaro::platform::TheApplication().SetHelpFile(QStringLiteral("./Kelvaro.hlp"));
    QVERIFY(QFile::copy(Fixture, workingFolder_.filePath(QStringLiteral("Kelvaro.hlp"))));
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop_, "open");
}

void TestHelpAbout::init()
{
    QVERIFY(QDir::setCurrent(workingFolder_.path()));
    kelvaro::core::TheCounter() = {};
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    desktop_.opened.clear();
}

void TestHelpAbout::cleanup()
{
    form_.reset();
    QDir::setCurrent(startFolder_);
}

void TestHelpAbout::f1InTheCompactSizeOpensTheContents()
{
    QVERIFY(!kelvaro::ui::Expanded);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QVERIFY(viewer());
    QVERIFY(viewer()->isVisible());
    QVERIFY(viewer()->isWindow());
    QCOMPARE(viewer()->windowTitle(), QStringLiteral("Test Help"));
    QVERIFY(viewer()->toPlainText().contains(QStringLiteral("The far section")));
}

void TestHelpAbout::helpButtonReusesTheViewerAtItsTop()
{
    form_->findChild<kelvaro::platform::PictureButton*>(QStringLiteral("ExpandBtn"))->click();
    auto* help = form_->findChild<QPushButton*>(QStringLiteral("Button1"));
    help->click();
    HelpViewer* first = viewer();
    QVERIFY(first);
    first->scrollToAnchor(QStringLiteral("far"));
    QVERIFY(first->verticalScrollBar()->value() > 0);

    help->click();
    QCOMPARE(form_->findChildren<HelpViewer*>().size(), 1);
    QCOMPARE(viewer(), first);
    QCOMPARE(first->verticalScrollBar()->value(), 0);
}

void TestHelpAbout::missingFileIsReportedByTheViewer()
{
    QTemporaryDir empty;
    QVERIFY(QDir::setCurrent(empty.path()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QVERIFY(viewer());
    const QString shown = viewer()->toPlainText();
    QVERIFY2(shown.contains(empty.path() + QStringLiteral("/Kelvaro.hlp")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("No such file or directory")), qPrintable(shown));
}

void TestHelpAbout::helpIsLookedUpInTheWorkingFolderOfTheMoment()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(viewer()->windowTitle(), QStringLiteral("Test Help"));

    QTemporaryDir elsewhere;
    QFile other(elsewhere.filePath(QStringLiteral("Kelvaro.hlp")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("<html><head><title>Elsewhere</title></head><body>Other help</body></html>");
    other.close();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QTest::keyClick(form_.get(), Qt::Key_F1);
    QCOMPARE(viewer()->windowTitle(), QStringLiteral("Elsewhere"));
}

void TestHelpAbout::linksLeaveOnlyThroughTheDesktop_data()
{
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<bool>("toDesktop");
    QTest::newRow("https") << QUrl(QStringLiteral("https://example.org/")) << true;
    QTest::newRow("http") << QUrl(QStringLiteral("http://example.org/")) << true;
    QTest::newRow("mailto") << QUrl(QStringLiteral("mailto:someone@example.org")) << true;
    QTest::newRow("local file") << QUrl(QStringLiteral("file:///etc/passwd")) << false;
    QTest::newRow("other document") << QUrl(QStringLiteral("other.html")) << false;
    QTest::newRow("script") << QUrl(QStringLiteral("javascript:alert(1)")) << false;
}

void TestHelpAbout::linksLeaveOnlyThroughTheDesktop()
{
    QFETCH(QUrl, link);
    QFETCH(bool, toDesktop);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    const QString before = viewer()->toHtml();
    Q_EMIT viewer()->anchorClicked(link);
    QCOMPARE(desktop_.opened, toDesktop ? QList<QUrl>{link} : QList<QUrl>{});
    QCOMPARE(viewer()->toHtml(), before);
}

void TestHelpAbout::aboutNamesTheProgramWhileTheCountGoesOn()
{
    // Running in the compact size, "About" is reached from the keyboard.
    form_->findChild<kelvaro::platform::PictureButton*>(QStringLiteral("StartStopBtn"))->click();
    QVERIFY(kelvaro::core::TheCounter().Running);
    const std::int32_t before = kelvaro::core::TheCounter().Seconds;

    MessageBoxWatcher watcher(2200); // at least two ticks fall due while it is open
    form_->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    const SeenBox& seen = watcher.seen();
    QVERIFY(seen.shown);
    QCOMPARE(seen.caption, QStringLiteral("Information"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.buttons, 1);
    QVERIFY(seen.okButton);
    QCOMPARE(seen.text, QStringLiteral("Kelvaro, Copyright \u00a9 2026 the Kelvaro developers."));
    QVERIFY(kelvaro::core::TheCounter().Seconds >= before + 2);
}

QTEST_MAIN(TestHelpAbout)
#include "tst_help_about.moc"
