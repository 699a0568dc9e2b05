// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_viewer.h"

#include "ui/help/help_document.h"
#include "ui/help/help_layout.h"

#include <QDesktopServices>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kelvaro::ui {

// The document is self-contained; nothing is loaded from outside it (see
// help_layout.h). The laid-out documents have stand-ins of their own; this
// covers the browser's first document too.
class HelpViewer::Browser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl&) override { return helpResourceStandIn(type); }
};

HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window), browser_(new Browser(this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    // A closed viewer goes, so that a screen reader does not keep finding it
    // and its focused text; the next request for help makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    browser_->setOpenLinks(false);
    resize(560, 640);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpViewer::follow);
    layoutWatch_.setInterval(10);
    connect(&layoutWatch_, &QTimer::timeout, this, &HelpViewer::takeLayout);
}

HelpViewer* HelpViewer::forOwner(QWidget* owner)
{
    if (auto* existing = owner->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HelpViewer(owner);
}

HelpViewer::~HelpViewer() = default;

void HelpViewer::showContents(const QString& path)
{
    // The file is opened by the path as given, so a working folder whose
    // name is in another encoding works too; the absolute path is only
    // for the reader.
    shownPath_ = readerPath(path);
    layout_.reset();
    const HelpDocument document = readHelpDocument(QFile::encodeName(path));
    if (!document.unreadable.isEmpty()) {
        layoutWatch_.stop();
        showProblem(QStringLiteral("The help file %1 cannot be opened: %2.").arg(shownPath_, document.unreadable));
        present();
        return;
    }
    layout_ = std::make_unique<HelpLayout>(document.html, browser_->font());
    layoutWatch_.start();
    takeLayout();
}

void HelpViewer::takeLayout()
{
    const std::optional<QString> refusal = layout_ ? layout_->poll() : std::nullopt;
    if (!refusal)
        return;
    layoutWatch_.stop();
    if (refusal->isEmpty()) {
        // The browser's first document belongs to its insides, which let
        // it go themselves.
        const QPointer<QTextDocument> before = browser_->document();
        std::unique_ptr<QTextDocument> document = layout_->takeDocument();
        document->setParent(browser_);
        browser_->setDocument(document.release());
        if (before && before->parent() == browser_)
            delete before;
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
    } else {
        showProblem(QStringLiteral("The help file %1 cannot be shown: %2.").arg(shownPath_, *refusal));
    }
    layout_.reset();
    present();
}

void HelpViewer::present()
{
    browser_->verticalScrollBar()->setValue(0);
    show();
    raise();
    activateWindow();
    Q_EMIT contentsShown();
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
