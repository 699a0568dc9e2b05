#include "platform/widgets/help_viewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScrollBar>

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
    while ((count = ::read(descriptor, block, sizeof block)) > 0 || (count < 0 && errno == EINTR))
        if (count > 0)
            content.append(block, count);
    if (count < 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    ::close(descriptor);
    return count == 0;
}

} // namespace

HelpViewer::HelpViewer(QWidget* owner) : QTextBrowser(owner)
{
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("HelpViewer"));
    setOpenLinks(false);
    resize(560, 640);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpViewer::follow);
}

HelpViewer* HelpViewer::forOwner(QWidget* owner)
{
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
        setHtml(QString::fromUtf8(content));
        setWindowTitle(documentTitle().isEmpty() ? QStringLiteral("Help") : documentTitle());
    } else {
        setPlainText(QStringLiteral("The help file %1 cannot be opened: %2.").arg(absolute, reason));
        setWindowTitle(QStringLiteral("Help"));
    }
    verticalScrollBar()->setValue(0);
    show();
    raise();
    activateWindow();
}

// The document is self-contained; nothing is loaded from outside it.
QVariant HelpViewer::loadResource(int, const QUrl&) { return {}; }

void HelpViewer::follow(const QUrl& link)
{
    const QString scheme = link.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(link);
    else if (link.isRelative() && link.path().isEmpty() && link.hasFragment())
        scrollToAnchor(link.fragment());
}

} // namespace kelvaro::platform
