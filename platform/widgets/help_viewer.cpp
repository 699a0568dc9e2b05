/*
 * Shows a help file in a window that forOwner() creates once per owner and then finds again.
 * showContents() reads the whole file and fills the browser with its HTML, or with a plain-text
 * message when reading fails. Clicked links come to follow(), which hands web and mail addresses
 * to the desktop, scrolls to anchors inside the document and ignores the rest.
 */
#include "platform/widgets/help_viewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

// The whole file, or the system's reason why it could not be read.
bool readWholeFile(const QString& path, QByteArray& content, QString& reason)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    char block[65536];
    ssize_t count;
    // A read interrupted by a signal is tried again. The loop ends with 0 at the end of the file
    // or -1 on an error, when content may already hold the part read before it.
    while ((count = ::read(descriptor, block, sizeof block)) > 0 || (count < 0 && errno == EINTR))
        if (count > 0)
            content.append(block, count);
    if (count < 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    ::close(descriptor);
    return count == 0;
}

} // namespace

// The document is self-contained; nothing is loaded from outside it.
class HelpViewer::Browser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

HelpViewer::HelpViewer(QWidget* owner) : Form(owner, Qt::Window), browser_(new Browser(this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // Left on, the browser would load a clicked link itself in place of the document;
    // anchorClicked is emitted either way.
    browser_->setOpenLinks(false);
    resize(560, 640);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::follow);
}

HelpViewer* HelpViewer::forOwner(QWidget* owner)
{
    // The owner must not be null. Viewers are its direct children, so they are deleted with it,
    // and one that belongs to a nested widget is not picked up.
    if (auto* existing = owner->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HelpViewer(owner);
}

void HelpViewer::showContents(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QByteArray content;
    QString reason;
    if (readWholeFile(absolute, content, reason)) {
        browser_->setHtml(QString::fromUtf8(content));
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
    } else {
        browser_->setPlainText(QStringLiteral("The help file %1 cannot be opened: %2.").arg(absolute, reason));
        setWindowTitle(QStringLiteral("Help"));
    }
    // A reused viewer may have been scrolled down, and each call starts at the top.
    browser_->verticalScrollBar()->setValue(0);
    show();
    raise();
    activateWindow();
}

void HelpViewer::follow(const QUrl& link)
{
    const QString scheme = link.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(link);
    else if (link.isRelative() && link.path().isEmpty() && link.hasFragment())
        browser_->scrollToAnchor(link.fragment());
}

} // namespace kelvaro::platform
