// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <time.h>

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

// The time this thread has run, which is what a layout costs wherever it
// runs; the time on the clock also counts the other threads of a busy
// machine.
std::chrono::nanoseconds threadTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct TableSize {
    int deepest = 0;
    qint64 cells = 0;
};

// A table inside a cell is a frame of that table's.
void measureTables(const QTextFrame* frame, int depth, TableSize& size)
{
    for (const QTextFrame* child : frame->childFrames()) {
        const auto* table = qobject_cast<const QTextTable*>(child);
        if (table) {
            size.deepest = std::max(size.deepest, depth + 1);
            size.cells += qint64(table->rows()) * table->columns();
        }
        measureTables(child, table ? depth + 1 : depth, size);
    }
}

QString tableRefusal(const QTextDocument& document)
{
    TableSize size;
    measureTables(document.rootFrame(), 0, size);
    if (size.deepest > HelpLayout::DeepestTableNesting)
        return QStringLiteral("its tables are nested more than %1 deep").arg(HelpLayout::DeepestTableNesting);
    if (size.cells > HelpLayout::MostTableCells)
        return QStringLiteral("it has more than %1 table cells").arg(HelpLayout::MostTableCells);
    return {};
}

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
};

namespace {

// Runs on the layout's own thread, which owns all it touches but `shared`.
void layOut(const std::shared_ptr<HelpLayout::Shared>& shared, const QByteArray& html, const QFont& font,
            qreal textWidth)
{
    const auto started = threadTime();
    QString refusal;
    {
        StandInDocument document;
        document.setDefaultFont(font);
        document.setTextWidth(textWidth);
        document.setHtml(QString::fromUtf8(html));
        refusal = tableRefusal(document);
        if (refusal.isEmpty()) {
            document.documentLayout()->documentSize();
            if (threadTime() - started > HelpLayout::LongestLayout)
                refusal = tooSlow();
        }
    }
    const std::lock_guard lock(shared->mutex);
    shared->refusal = refusal;
    shared->ended = true;
    layoutRunning = false;
}

} // namespace

HelpLayout::HelpLayout(const QByteArray& html, const QFont& font, qreal textWidth)
    : shared_(std::make_shared<Shared>()), deadline_(Clock::now() + Deadline)
{
    if (layoutRunning.exchange(true)) {
        shared_->ended = true;
        shared_->refusal = QStringLiteral("the help file asked for before is still being laid out");
        return;
    }
    // The thread holds only copies and the shared outcome, never this. A
    // QThread rather than a bare one, since the layout starts timers; it
    // deletes itself once it has ended, if the program still runs then.
    QThread* thread = QThread::create(layOut, shared_, html, font, textWidth);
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

bool HelpLayout::idle() { return !layoutRunning; }

} // namespace kelvaro::ui
