// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the help viewer as its help file, the way a
// neighbour who can write to the working folder would: read, parsed and
// weighed on a thread of its own, then laid out and shown, or refused with a
// reason. Besides any crash or sanitizer report, it fails when the window's
// thread is held up, when the viewer takes longer than its deadline to show
// something, or when a parse it gave up runs on without end.

#include "ui/help/help_layout.h"
#include "ui/help/help_viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using kelvaro::ui::HelpLayout;
using kelvaro::ui::HelpViewer;

// Generous for a build with sanitizers, which runs several times slower.
constexpr qint64 LongestStall = 2000;
constexpr qint64 LongestUntilShown = 10000;
constexpr qint64 LongestTrial = 60000;

struct Harness {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("Kelvaro.hlp"));
    HelpViewer viewer{nullptr};
    bool shown = false;
};

Harness* harness = nullptr;

[[noreturn]] void fail(const char* what, qint64 ms)
{
    std::fprintf(stderr, "fuzz_help_document: %s (%lld ms)\n", what, static_cast<long long>(ms));
    std::abort();
}

// Runs the window's thread until `done`, failing if one turn of it takes
// longer than LongestStall or all of them longer than `longest`.
template <typename Done> void runUntil(Done done, qint64 longest, const char* what)
{
    QElapsedTimer total;
    total.start();
    while (!done()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (turn.elapsed() > LongestStall)
            fail("the window's thread was held up", turn.elapsed());
        if (total.elapsed() > longest)
            fail(what, total.elapsed());
    }
}

} // namespace

// Fontconfig keeps what each layout thread's font matching made, reachable
// from nothing of ours, to the process's end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: torn down among Qt's own statics at exit, it would
    // outlive some of them.
    new QApplication(*argc, *argv);
    harness = new Harness;
    QObject::connect(&harness->viewer, &HelpViewer::contentsShown, [] { harness->shown = true; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(harness->path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("the help file cannot be written", 0);
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    harness->shown = false;
    harness->viewer.showContents(harness->path);
    runUntil([] { return harness->shown; }, LongestUntilShown, "the viewer showed nothing in time");
    // Each input is tried out afresh, not refused for the one before.
    runUntil([] { return HelpLayout::idle(); }, LongestTrial, "a parse given up ran on");
    return 0;
}
