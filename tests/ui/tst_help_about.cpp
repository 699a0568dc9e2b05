// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_box_watcher.h"
#include "ui/accessibility.h"
#include "ui/help/help_viewer.h"
#include "platform/time/timer.h"
#include "ui/picture_button.h"
#include "ui/main_window.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

using kelvaro::ui::HelpViewer;
using kelvaro::ui::MainWindow;
using namespace std::chrono_literals;

namespace {

// Drives help and the About box through a real MainWindow. init() gives each test a fresh window
// and makes a folder holding a copy of the fixture the working folder, because help is named by
// the relative path "./Kelvaro.hlp". F1 or the Help button opens a HelpViewer, which is found as a
// child of the window and read back by title, text and scroll position. Links that go to the
// desktop end in Desktop, and time passes when a test moves now_. cleanup() destroys the window
// before it leaves the test's folder.
const QString Fixture = QStringLiteral(KELVARO_UI_FIXTURES "/Kelvaro.hlp");

// Receives the links the viewer hands to the desktop.
class Desktop : public QObject {
    Q_OBJECT
public:
    // Links in order of arrival; init() empties the list, so a test sees no links of the one
    // before.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to stay a slot of this name, since QDesktopServices calls it by the string "open".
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
    void aClosedViewerGoesAndHelpOpensAnew();
    void missingFileIsReportedByTheViewer();
    void helpIsLookedUpInTheWorkingFolderOfTheMoment();
    void linksLeaveOnlyThroughTheDesktop_data();
    void linksLeaveOnlyThroughTheDesktop();
    void aboutNamesTheProgramWhileTheCountGoesOn();
    void theDocumentLoadsNothingFromOutside();

private:
    // Searched anew on each call and null while there is no viewer, so polling with it never holds
    // a pointer to a viewer that has been deleted.
    HelpViewer* viewer() const { return form_->findChild<HelpViewer*>(); }

    // Taken when the test object is built, before init() changes the folder for the first time.
    QString startFolder_ = QDir::currentPath();
    QTemporaryDir workingFolder_;
    QTemporaryDir settingsFolder_;
    // The window reads this through the function init() passes in, so its count stands still until
    // a test adds to it.
    kelvaro::platform::BootClock::time_point now_{};
    std::unique_ptr<MainWindow> form_;
    Desktop desktop_;
};

void TestHelpAbout::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kelvaro"));
    kelvaro::ui::installAccessibility();
    QVERIFY(QFile::copy(Fixture, workingFolder_.filePath(QStringLiteral("Kelvaro.hlp"))));
    // With these handlers in place a followed link lands in desktop_ instead of starting a browser
    // or mail program on the machine running the tests.
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop_, "open");
}

void TestHelpAbout::init()
{
    QVERIFY(QDir::setCurrent(workingFolder_.path()));
    const kelvaro::platform::FilePath settings(QFile::encodeName(settingsFolder_.filePath(QStringLiteral("QT.dat"))));
    form_ = std::make_unique<MainWindow>(settings, QStringLiteral("./Kelvaro.hlp"), [this] { return now_; });
    form_->show();
    // The tests send keys to QApplication::focusWidget(), which is null until a window of the
    // application is active.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    desktop_.opened.clear();
}

void TestHelpAbout::cleanup()
{
    form_.reset();
    // Some tests end in a temporary folder that was deleted when they returned; this takes the
    // process back to one that exists.
    QDir::setCurrent(startFolder_);
}

void TestHelpAbout::f1InTheCompactSizeOpensTheContents()
{
    QVERIFY(!form_->isExpanded());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QVERIFY(viewer());
    // The viewer exists as soon as the key has been handled, but becoming visible and active may
    // take more turns of the event loop, so both are polled.
    QTRY_VERIFY(viewer()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), viewer());
    // A screen reader is told it is a window of its own.
    QCOMPARE(QAccessible::queryAccessibleInterface(viewer())->role(), QAccessible::Window);
    QCOMPARE(viewer()->windowTitle(), QStringLiteral("Test Help"));
    QVERIFY(viewer()->browser()->toPlainText().contains(QStringLiteral("The far section")));
}

void TestHelpAbout::helpButtonReusesTheViewerAtItsTop()
{
    form_->findChild<kelvaro::ui::PictureButton*>(QStringLiteral("expandButton"))->click();
    auto* help = form_->findChild<QPushButton*>(QStringLiteral("helpButton"));
    help->click();
    HelpViewer* first = viewer();
    QVERIFY(first);
    QTRY_COMPARE(first->windowTitle(), QStringLiteral("Test Help"));
    // Moves away from the top first; the value above 0 also proves that the page is long enough
    // for the return to 0 below to mean something.
    first->browser()->scrollToAnchor(QStringLiteral("far"));
    QVERIFY(first->browser()->verticalScrollBar()->value() > 0);

    help->click();
    // One viewer, and the same one as before: the second click must reuse it rather than open
    // another beside it.
    QCOMPARE(form_->findChildren<HelpViewer*>().size(), 1);
    QCOMPARE(viewer(), first);
    QTRY_COMPARE(first->browser()->verticalScrollBar()->value(), 0);
}

// A closed viewer would stay in a screen reader's list of windows, its text
// still focused; it goes, and help opens anew.
void TestHelpAbout::aClosedViewerGoesAndHelpOpensAnew()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTRY_VERIFY(viewer() && viewer()->isVisible());
    QVERIFY(viewer()->close());
    // The viewer may be deleted only after close() has returned, so its disappearance is waited
    // for.
    QTRY_VERIFY(!viewer());

    // With the viewer gone the main window has to be active again, or there would be no focused
    // widget to receive F1.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTRY_VERIFY(viewer() && viewer()->isVisible());
    QTRY_VERIFY(viewer()->browser()->toPlainText().contains(QStringLiteral("The far section")));
}

void TestHelpAbout::missingFileIsReportedByTheViewer()
{
    QTemporaryDir empty;
    // The window was built with a relative help path, so changing the folder afterwards is enough
    // to make the file missing.
    QVERIFY(QDir::setCurrent(empty.path()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QVERIFY(viewer());
    const QString shown = viewer()->browser()->toPlainText();
    // The path shown is the absolute one, so the user learns which folder was searched and not
    // merely "./Kelvaro.hlp".
    QVERIFY2(shown.contains(empty.path() + QStringLiteral("/Kelvaro.hlp")), qPrintable(shown));
    // The reason is the system's, in the user's language.
    QVERIFY2(shown.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(shown));
}

void TestHelpAbout::helpIsLookedUpInTheWorkingFolderOfTheMoment()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTRY_COMPARE(viewer()->windowTitle(), QStringLiteral("Test Help"));

    QTemporaryDir elsewhere;
    QFile other(elsewhere.filePath(QStringLiteral("Kelvaro.hlp")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("<html><head><title>Elsewhere</title></head><body>Other help</body></html>");
    other.close();
    // The viewer stays open with the old page. The next F1 must resolve the relative path against
    // this folder and load the new file into view.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    // F1 is the main window's key, and the viewer has the focus now.
    QTRY_COMPARE(QApplication::activeWindow(), viewer());
    form_->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), form_.get());
    QTest::keyClick(form_.get(), Qt::Key_F1);
    QTRY_COMPARE(viewer()->windowTitle(), QStringLiteral("Elsewhere"));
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
    QTRY_COMPARE(viewer()->windowTitle(), QStringLiteral("Test Help"));
    const QString before = viewer()->browser()->toHtml();
    // Emitting the signal stands in for a click, so the fixture needs no link of each kind.
    Q_EMIT viewer()->browser()->anchorClicked(link);
    QCOMPARE(desktop_.opened, toDesktop ? QList<QUrl>{link} : QList<QUrl>{});
    // Whatever the link, the page stays as it was: a relative link such as "other.html" must not
    // be loaded in its place.
    QCOMPARE(viewer()->browser()->toHtml(), before);
}

void TestHelpAbout::aboutNamesTheProgramWhileTheCountGoesOn()
{
    // "About" is pressed while the count runs in the compact size, where
    // the button cannot be seen; two seconds pass while the box is open.
    form_->findChild<kelvaro::ui::PictureButton*>(QStringLiteral("startStopButton"))->click();
    QVERIFY(form_->isRunning());
    auto* display = form_->findChild<QLabel*>(QStringLiteral("display"));
    auto* timer = form_->findChild<kelvaro::platform::Timer*>();
    QString shownWhileOpen;
    // The watcher runs this while the box is open. The clock moves first and fire() then makes the
    // timer read it, so the display shows two seconds without any real waiting.
    MessageBoxWatcher watcher([&] {
        now_ += 2s;
        timer->fire();
        shownWhileOpen = display->text();
    });
    // click() works on a button that is out of view; once it returns, the watcher has recorded the
    // box and the callback has stored the display's text.
    form_->findChild<QPushButton*>(QStringLiteral("aboutButton"))->click();
    const SeenBox& seen = watcher.seen();
    QVERIFY(seen.shown);
    QCOMPARE(seen.caption, QStringLiteral("Information"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.buttons, 1);
    QVERIFY(seen.okButton);
    QCOMPARE(seen.text, QStringLiteral("Kelvaro, Copyright \u00a9 2026 the Kelvaro developers."));
    QCOMPARE(shownWhileOpen, QStringLiteral(" 0:00:02"));
}

// Images and style sheets the document names, local or not, get blank
// stand-ins, both where the document is tried out and where it is shown;
// opening the FIFO among them would hang the one or the other.
void TestHelpAbout::theDocumentLoadsNothingFromOutside()
{
    QTemporaryDir folder;
    QVERIFY(QDir::setCurrent(folder.path()));
    QCOMPARE(::mkfifo("pipe", 0600), 0);
    QImage real(8, 8, QImage::Format_RGB32);
    real.fill(Qt::red);
    QVERIFY(real.save(QStringLiteral("real.png")));
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    QFile document(QStringLiteral("Kelvaro.hlp"));
    QVERIFY(document.open(QIODevice::WriteOnly));
    // The FIFO is named as a style sheet, by relative path, by absolute path and by file URL, so
    // that each way of writing a local name is covered; the last image is an ordinary file.
    document.write(QStringLiteral("<html><head><title>Local</title><link rel=stylesheet href=\"pipe\"></head><body>"
                                  "<img src=\"pipe\"><img src=\"%1\"><img src=\"file://%1\"><img src=\"real.png\">"
                                  "</body></html>").arg(pipe).toUtf8());
    document.close();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTRY_COMPARE(viewer()->windowTitle(), QStringLiteral("Local"));
    QVERIFY(QTest::qWaitForWindowExposed(viewer()));
    QTextDocument* shown = viewer()->browser()->document();
    for (const QString& name : {QStringLiteral("real.png"), QStringLiteral("pipe"), pipe}) {
        const QImage image = shown->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        QCOMPARE(image.size(), QSize(1, 1));
    }
}

QTEST_MAIN(TestHelpAbout)
#include "tst_help_about.moc"
