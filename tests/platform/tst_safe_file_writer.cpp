// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Overwrites in place against reads: several instances share a hard-linked
// settings file, and none may read another's save half done.

#include "platform/files/io_error.h"
#include "platform/files/safe_file_writer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kelvaro::platform::FilePath;
using kelvaro::platform::IoError;
using kelvaro::platform::readFileStartBetweenSaves;
using kelvaro::platform::replaceFileContent;

namespace {

// QT.dat with a second name beside it, so that saves overwrite it in place;
// an empty path when it cannot be made.
FilePath hardLinkedFile(const QTemporaryDir& folder, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("QT.dat")));
    QFile file(folder.filePath(QStringLiteral("QT.dat")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    file.close();
    const QByteArray other = QFile::encodeName(folder.filePath(QStringLiteral("other-name")));
    return ::link(path.constData(), other.constData()) == 0 ? FilePath(path) : FilePath();
}

} // namespace

class TestSafeFileWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aReadNeverSeesAnOverwriteInPlaceHalfDone();
    void aLockHeldLongerThanASaveDelaysAReadAndFailsASave();
};

// Contents of different lengths, so that a read between a write and its cut
// would show the new one with the old one's tail, and long enough that a
// read in the middle of a write would show part of each.
void TestSafeFileWriter::aReadNeverSeesAnOverwriteInPlaceHalfDone()
{
    QTemporaryDir folder;
    const QByteArray longer(256 * 1024, 'a');
    const QByteArray shorter(1024, 'b');
    const FilePath path = hardLinkedFile(folder, longer);
    QVERIFY(!path.bytes().isEmpty());
    std::atomic<int> saves = 0;
    std::atomic<int> failedSaves = 0;
    int torn = 0;
    {
        // One writer, as one program saves its own file, alternating the
        // two contents; the reads stand for another program reading it.
        std::jthread writer([&](const std::stop_token& stop) {
            for (bool useLonger = true; !stop.stop_requested(); useLonger = !useLonger) {
                try {
                    replaceFileContent(path, useLonger ? longer : shorter);
                    ++saves;
                } catch (const IoError&) {
                    ++failedSaves;
                }
            }
        });
        // Reads for as long as it takes the writer to save a few hundred
        // times, whether the reads wait for it or not.
        QDeadlineTimer deadline(30000);
        for (int read = 0; (read < 300 || saves < 200) && !deadline.hasExpired(); ++read) {
            const QByteArray content = readFileStartBetweenSaves(path, 1024 * 1024);
            torn += content != longer && content != shorter;
        }
    }
    QVERIFY(saves >= 200);
    QCOMPARE(failedSaves.load(), 0);
    QCOMPARE(torn, 0);
}

// Whoever holds the lock that long is not a save: a read goes ahead after
// the wait, and a save fails ("I/O error 11") rather than write under it.
void TestSafeFileWriter::aLockHeldLongerThanASaveDelaysAReadAndFailsASave()
{
    QTemporaryDir folder;
    const QByteArray old = "754\r\n1257\r\n122\r\n1\r\n";
    const FilePath path = hardLinkedFile(folder, old);
    QVERIFY(!path.bytes().isEmpty());
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);

    QElapsedTimer waited;
    waited.start();
    QCOMPARE(readFileStartBetweenSaves(path, 1024), old);
    QVERIFY2(waited.elapsed() >= 400 && waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));

    QString shown;
    try {
        replaceFileContent(path, "1\r\n2\r\n3\r\n0\r\n");
    } catch (const IoError& error) {
        shown = error.message();
    }
    ::close(holder);
    QCOMPARE(shown, QStringLiteral("I/O error 11"));
    QCOMPARE(readFileStartBetweenSaves(path, 1024), old);
}

QTEST_GUILESS_MAIN(TestSafeFileWriter)
#include "tst_safe_file_writer.moc"
