// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_layout.h"

#include "ui/help/help_work.h"

#include <QImage>
#include <QThread>

#include <atomic>
#include <mutex>

namespace kelvaro::ui {
namespace {

using Clock = std::chrono::steady_clock;

// Counted apart from any object, so that a thread left to run on after
// its viewer, or the whole program, is gone still has it to count down.
std::atomic<bool> layoutRunning{false};

class StandInDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl&) override { return helpResourceStandIn(type); }
};

QString tooSlow() { return QStringLiteral("it takes too long to lay out"); }

} // namespace

QVariant helpResourceStandIn(int type)
{
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QString();
}

struct HelpLayout::Shared {
    std::mutex mutex;
    bool ended = false;
    bool givenUp = false;
    QString refusal;
    // Belongs to the window's thread once it is here; whichever thread lets
    // go of this last, the document goes on its own thread.
    std::unique_ptr<QTextDocument> document;

    ~Shared()
    {
        if (document)
            document.release()->deleteLater();
    }
};

namespace {

// Runs on the trial's own thread, which owns all it touches but `shared`.
void tryOut(const std::shared_ptr<HelpLayout::Shared>& shared, const QByteArray& html, const QFont& font,
            QThread* windowThread)
{
    auto document = std::make_unique<StandInDocument>();
    document->setDefaultFont(font);
    document->setHtml(QString::fromUtf8(html));
    const QString refusal = HelpWork::refusal(*document);
    // Declared after the document, so that a document not handed over goes
    // once the lock is let go.
    const std::lock_guard lock(shared->mutex);
    if (refusal.isEmpty() && !shared->givenUp) {
        document->moveToThread(windowThread);
        shared->document = std::move(document);
    }
    shared->refusal = refusal;
    shared->ended = true;
    layoutRunning = false;
}

} // namespace

HelpLayout::HelpLayout(const QByteArray& html, const QFont& font)
    : shared_(std::make_shared<Shared>()), deadline_(Clock::now() + Deadline)
{
    if (layoutRunning.exchange(true)) {
        shared_->ended = true;
        shared_->refusal = QStringLiteral("the help file asked for before is still being laid out");
        return;
    }
    // The thread holds only copies and the shared outcome, never this. It
    // deletes itself once it has ended, if the program still runs then.
    QThread* thread = QThread::create(tryOut, shared_, html, font, QThread::currentThread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

HelpLayout::~HelpLayout()
{
    const std::lock_guard lock(shared_->mutex);
    giveUp();
}

void HelpLayout::giveUp() { shared_->givenUp = true; }

std::optional<QString> HelpLayout::poll()
{
    const std::lock_guard lock(shared_->mutex);
    if (shared_->givenUp)
        return {};
    if (shared_->ended) {
        shared_->givenUp = true;
        return shared_->refusal;
    }
    if (Clock::now() < deadline_)
        return {};
    giveUp();
    return tooSlow();
}

std::unique_ptr<QTextDocument> HelpLayout::takeDocument()
{
    const std::lock_guard lock(shared_->mutex);
    return std::move(shared_->document);
}

bool HelpLayout::idle() { return !layoutRunning; }

} // namespace kelvaro::ui
