// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_viewer.h"

#include "ui/help/help_document.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kelvaro::ui {

// The document is self-contained; nothing is loaded from outside it. Every
// resource it names gets a stand-in: given nothing, Qt would look for the
// name as a local file itself, and opening a FIFO there would hang.
class HelpViewer::Browser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl&) override
    {
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QString();
    }
};

HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window), browser_(new Browser(this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenLinks(false);
    resize(560, 640);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::follow);
}

HelpViewer* HelpViewer::forOwner(QWidget* owner)
{
    if (auto* existing = owner->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HelpViewer(owner);
}

void HelpViewer::showContents(const QString& path)
{
    // The file is opened by the path as given, so a working folder whose
    // name is in another encoding works too; the absolute path is only
    // for the reader.
    const QString shownPath = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const HelpDocument document = readHelpDocument(QFile::encodeName(path));
    const QString refusal = document.unreadable.isEmpty() ? layoutRefusal(document.html) : QString();
    if (!document.unreadable.isEmpty()) {
        showProblem(QStringLiteral("The help file %1 cannot be opened: %2.").arg(shownPath, document.unreadable));
    } else if (!refusal.isEmpty()) {
        showProblem(QStringLiteral("The help file %1 cannot be shown: %2.").arg(shownPath, refusal));
    } else {
        browser_->setHtml(QString::fromUtf8(document.html));
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
    }
    browser_->verticalScrollBar()->setValue(0);
    show();
    raise();
    activateWindow();
}

void HelpViewer::showProblem(const QString& text)
{
    browser_->setPlainText(text);
    setWindowTitle(QStringLiteral("Help"));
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

} // namespace kelvaro::ui
