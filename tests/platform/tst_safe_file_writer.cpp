// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Replacing a file's content: what a failing step leaves, links, hard
// links, modes and what is not a file, the temporary files and their
// clean-up; and overwrites in place against reads, since several instances
// share a hard-linked settings file and none may read another's save half
// done. The files are named QT.dat, as the program's are.

#include "file_fixtures.h"
#include "platform/files/io_error.h"
#include "platform/files/safe_file_writer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kelvaro::platform::FilePath;
using kelvaro::platform::IoError;
using kelvaro::platform::readFileStartBetweenSaves;
using kelvaro::platform::removeAbandonedTemporaries;
using kelvaro::platform::replaceFileContent;
using kelvaro::platform::WriteFault;
using kelvaro::platform::WriteStep;
using kelvaro::tests::contentOf;
using kelvaro::tests::entriesOf;
using kelvaro::tests::ioErrorCode;
using kelvaro::tests::statusOf;
using kelvaro::tests::UmaskGuard;
using kelvaro::tests::write;

namespace {

const QByteArray Example = "754\r\n1257\r\n122\r\n1\r\n";

// The largest file the clean-up takes for a save's: more than any content
// saved here, less than the "too large" leftover's.
constexpr qint64 LargestSave = 4 * 13;

// The writer, given the path as Qt names it.
void save(const QString& path, const QByteArray& content, const WriteFault& fault = {})
{
    replaceFileContent(FilePath(QFile::encodeName(path)), content, fault);
}

constexpr int CannotBecomeAUser = 77;

// Runs `action` in a child process and gives its exit status, -1 when it
// did not exit. Root passes over the permissions a test sets, so as root the
// child first becomes nobody (CannotBecomeAUser when it cannot).
int exitStatusAsAUser(const std::function<int()>& action, uid_t user, gid_t group)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0
                || ::setresuid(user, user, user) != 0))
            ::_exit(CannotBecomeAUser);
        int status = 1;
        try {
            status = action();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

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
    void saveFailuresThatHoldForRoot_data();
    void saveFailuresThatHoldForRoot();
    void everyFailingWriteStepKeepsTheOldFile_data();
    void everyFailingWriteStepKeepsTheOldFile();
    void aLinkIsWrittenThrough();
    void brokenLinksAreErrors_data();
    void brokenLinksAreErrors();
    void theReplacedFileKeepsItsMode_data();
    void theReplacedFileKeepsItsMode();
    void aReadOnlyFileIsNotReplaced();
    void aHardLinkStaysOneFile();
    void everyFailingStepInPlaceKeepsBothNames_data();
    void everyFailingStepInPlaceKeepsBothNames();
    void theNewFileIsHiddenAndMarkedUntilTheRename();
    void whatIsNotAFileIsWrittenIntoNotReplaced_data();
    void whatIsNotAFileIsWrittenIntoNotReplaced();
    void aFifoWithAReaderGetsTheContent();
    void aFileInAFolderThatTakesNoNewFileIsWrittenInPlace();
    void aNewFileTakesTheUmask_data();
    void aNewFileTakesTheUmask();
    void savesLeaveTheUmaskAlone();
    void leftoversOfCutShortSavesAreRemoved_data();
    void leftoversOfCutShortSavesAreRemoved();
    void theUsersOwnFilesSurviveSavesAndStarts_data();
    void theUsersOwnFilesSurviveSavesAndStarts();
    void aKilledSaveLeavesOnlyWhatTheNextStartRemoves_data();
    void aKilledSaveLeavesOnlyWhatTheNextStartRemoves();
    void aCleanUpDuringASaveCostsItNothing_data();
    void aCleanUpDuringASaveCostsItNothing();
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
        // Between saves it lets go of the file for a moment, as a program
        // does, and so does the reader between reads: either, taking the
        // lock again at once, would keep the other waiting on a busy
        // machine until it gave up, and the read or the save would go
        // ahead as after a lock held by someone else.
        std::jthread writer([&](const std::stop_token& stop) {
            for (bool useLonger = true; !stop.stop_requested(); useLonger = !useLonger) {
                try {
                    replaceFileContent(path, useLonger ? longer : shorter);
                    ++saves;
                } catch (const IoError&) {
                    ++failedSaves;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Reads for as long as it takes the writer to save a few hundred
        // times, whether the reads wait for it or not.
        QDeadlineTimer deadline(30000);
        for (int read = 0; (read < 300 || saves < 200) && !deadline.hasExpired(); ++read) {
            const QByteArray content = readFileStartBetweenSaves(path, 1024 * 1024);
            torn += content != longer && content != shorter;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

void TestSafeFileWriter::saveFailuresThatHoldForRoot_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing folder") << "missing/QT.dat" << 2 << "File not found";
    QTest::newRow("QT.dat is a folder") << "folder/QT.dat" << 5 << "File access denied";
    QTest::newRow("path through a regular file") << "plain-file/QT.dat" << 3 << "Invalid filename";
}

void TestSafeFileWriter::saveFailuresThatHoldForRoot()
{
    QFETCH(QString, relativePath);
    QFETCH(int, code);
    QFETCH(QString, text);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("folder/QT.dat")));
    write(root.filePath(QStringLiteral("plain-file")), "not a folder");

    QString shown;
    QCOMPARE(ioErrorCode([&] { save(root.filePath(relativePath), "1\r\n2\r\n3\r\n0\r\n"); }, &shown), code);
    QCOMPARE(shown, text);
    QVERIFY(QDir(root.filePath(QStringLiteral("folder"))).entryList(QDir::Files).isEmpty());
}

void TestSafeFileWriter::everyFailingWriteStepKeepsTheOldFile_data()
{
    QTest::addColumn<WriteStep>("step");
    QTest::newRow("open") << WriteStep::Open;
    QTest::newRow("lock") << WriteStep::Lock;
    QTest::newRow("mode") << WriteStep::Mode;
    QTest::newRow("write") << WriteStep::Write;
    QTest::newRow("sync") << WriteStep::Sync;
    QTest::newRow("rename") << WriteStep::Rename;
}

void TestSafeFileWriter::everyFailingWriteStepKeepsTheOldFile()
{
    QFETCH(WriteStep, step);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QByteArray old = "754\r\n1257\r\n122\r\n1\r\n";
    write(path, old);

    QString shown;
    const auto failAt = [step](WriteStep current) { return current == step ? ENOSPC : 0; };
    QCOMPARE(ioErrorCode([&] { save(path, "9\r\n9\r\n9\r\n0\r\n", failAt); }, &shown), 101);
    QCOMPARE(shown, QStringLiteral("Disk full"));
    QCOMPARE(contentOf(path), old);
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("QT.dat")});
}

// As a dotfile manager links QT.dat into a folder of its own.
void TestSafeFileWriter::aLinkIsWrittenThrough()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dotfiles")));
    const QString target = folder.filePath(QStringLiteral("dotfiles/QT.dat"));
    const QString link = folder.filePath(QStringLiteral("QT.dat"));
    write(target, "1\r\n2\r\n3\r\n0\r\n");
    QVERIFY(QFile::link(QStringLiteral("dotfiles/QT.dat"), link));
    save(link, Example);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(target), QByteArray("754\r\n1257\r\n122\r\n1\r\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("QT.dat")});
    QCOMPARE(QDir(folder.filePath(QStringLiteral("dotfiles"))).entryList(QDir::Files), QStringList{QStringLiteral("QT.dat")});
}

void TestSafeFileWriter::brokenLinksAreErrors_data()
{
    QTest::addColumn<QString>("leadsTo"); // where QT.dat links to
    QTest::addColumn<int>("code");
    QTest::newRow("dangling") << "gone/QT.dat" << 2;
    QTest::newRow("a loop") << "QT.dat" << 3;
}

void TestSafeFileWriter::brokenLinksAreErrors()
{
    QFETCH(QString, leadsTo);
    QFETCH(int, code);
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("QT.dat"));
    QVERIFY(QFile::link(leadsTo, link));
    QCOMPARE(ioErrorCode([&] { save(link, "1\r\n2\r\n3\r\n0\r\n"); }), code);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("QT.dat")});
}

void TestSafeFileWriter::theReplacedFileKeepsItsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("private") << 0600;
    QTest::newRow("group may read") << 0640;
    QTest::newRow("anyone may write") << 0666;
}

void TestSafeFileWriter::theReplacedFileKeepsItsMode()
{
    QFETCH(int, mode);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, "0\r\n0\r\n0\r\n0\r\n");
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    save(path, "5\r\n6\r\n7\r\n0\r\n");
    struct stat status{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), mode);
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
}

// Whoever saves, root included: the file's mode says it is not to change.
void TestSafeFileWriter::aReadOnlyFileIsNotReplaced()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QByteArray old = "754\r\n1257\r\n122\r\n1\r\n";
    write(path, old);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    QString shown;
    QCOMPARE(ioErrorCode([&] { save(path, "1\r\n2\r\n3\r\n0\r\n"); }, &shown), 5);
    QCOMPARE(shown, QStringLiteral("File access denied"));
    QCOMPARE(contentOf(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("QT.dat")});
}

// Overwritten in place: a rename would leave the other name on the old file.
void TestSafeFileWriter::aHardLinkStaysOneFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QString other = folder.filePath(QStringLiteral("backup-link"));
    write(path, "1234567\r\n1257\r\n122\r\n1\r\n");
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    save(path, "5\r\n6\r\n7\r\n0\r\n");
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
    QCOMPARE(contentOf(other), contentOf(path));
    struct stat status{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(int(status.st_nlink), 2);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

void TestSafeFileWriter::everyFailingStepInPlaceKeepsBothNames_data()
{
    QTest::addColumn<WriteStep>("step");
    QTest::newRow("open") << WriteStep::Open;
    QTest::newRow("lock") << WriteStep::Lock;
    QTest::newRow("write") << WriteStep::Write;
    QTest::newRow("sync") << WriteStep::Sync;
}

// Both names keep sharing one file, whatever it holds after a failure, and
// the lock is let go: the next save gets through.
void TestSafeFileWriter::everyFailingStepInPlaceKeepsBothNames()
{
    QFETCH(WriteStep, step);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QString other = folder.filePath(QStringLiteral("backup-link"));
    write(path, Example);
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

    const auto failAt = [step](WriteStep current) { return current == step ? ENOSPC : 0; };
    QCOMPARE(ioErrorCode([&] { save(path, "9\r\n9\r\n9\r\n0\r\n", failAt); }), 101);
    QCOMPARE(contentOf(other), contentOf(path));
    QCOMPARE(int(statusOf(path).st_nlink), 2);
    QCOMPARE(entriesOf(folder.path()), (QStringList{"QT.dat", "backup-link"}));
    save(path, "5\r\n6\r\n7\r\n0\r\n");
    QCOMPARE(contentOf(other), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
}

// While it is written the new file is hidden and marked as the program's,
// and it is gone or renamed when the save is done.
void TestSafeFileWriter::theNewFileIsHiddenAndMarkedUntilTheRename()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, Example);
    QStringList whileWriting;
    save(path, "5\r\n6\r\n7\r\n0\r\n", [&](WriteStep step) {
        if (step == WriteStep::Write)
            whileWriting = entriesOf(folder.path());
        return 0;
    });
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
    QCOMPARE(whileWriting.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\.QT\\.dat\\.kelvaro-save-[A-Za-z0-9]{6}$"))
                 .match(whileWriting.first()).hasMatch(),
             qPrintable(whileWriting.join(' ')));
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("QT.dat")});
}

void TestSafeFileWriter::whatIsNotAFileIsWrittenIntoNotReplaced_data()
{
    // QT.dat links to devices/twin, a node made for the test; a character
    // device is a twin of a memory device, major 1.
    QTest::addColumn<QString>("savedTo");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("code"); // 0: the save gets through
    QTest::addColumn<QString>("text");
    QTest::newRow("null device, linked") << "QT.dat" << int(S_IFCHR) << 3 << 0 << "";
    QTest::newRow("zero device, linked") << "QT.dat" << int(S_IFCHR) << 5 << 0 << "";
    QTest::newRow("full device, linked") << "QT.dat" << int(S_IFCHR) << 7 << 101 << "Disk full";
    QTest::newRow("FIFO nobody reads, linked") << "QT.dat" << int(S_IFIFO) << 0 << 6 << "I/O error 6";
    QTest::newRow("socket, linked") << "QT.dat" << int(S_IFSOCK) << 0 << 6 << "I/O error 6";
    QTest::newRow("null device itself") << "devices/twin" << int(S_IFCHR) << 3 << 0 << "";
    QTest::newRow("FIFO nobody reads itself") << "devices/twin" << int(S_IFIFO) << 0 << 6 << "I/O error 6";
}

void TestSafeFileWriter::whatIsNotAFileIsWrittenIntoNotReplaced()
{
    QFETCH(QString, savedTo);
    QFETCH(int, type);
    QFETCH(int, minor);
    QFETCH(int, code);
    QFETCH(QString, text);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("devices")));
    const QString twin = folder.filePath(QStringLiteral("devices/twin"));
    if (::mknod(QFile::encodeName(twin).constData(), mode_t(type) | 0666, makedev(1, minor)) != 0)
        QSKIP("no device nodes can be made here");
    QVERIFY(QFile::link(QStringLiteral("devices/twin"), folder.filePath(QStringLiteral("QT.dat"))));
    const ino_t node = statusOf(twin).st_ino;

    QString shown;
    QCOMPARE(ioErrorCode([&] { save(folder.filePath(savedTo), Example); }, &shown), code);
    QCOMPARE(shown, text);
    QCOMPARE(int(statusOf(twin).st_mode & S_IFMT), type);
    QCOMPARE(statusOf(twin).st_ino, node);
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("QT.dat"))).isSymLink());
    QCOMPARE(entriesOf(folder.path()), (QStringList{"QT.dat", "devices"}));
    QCOMPARE(entriesOf(folder.filePath(QStringLiteral("devices"))), QStringList{QStringLiteral("twin")});
}

void TestSafeFileWriter::aFifoWithAReaderGetsTheContent()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const std::unique_ptr<const int, void (*)(const int*)> closing(&reader, [](const int* file) { ::close(*file); });
    save(path, Example);
    char buffer[64];
    const ssize_t count = ::read(reader, buffer, sizeof buffer);
    QCOMPARE(QByteArray(buffer, int(std::max<ssize_t>(count, 0))), Example);
    QVERIFY(S_ISFIFO(statusOf(path).st_mode));
}

// As a hard-linked file is: the folder's mode keeps new files out, the
// file's own lets it be written. A new file there is still refused.
void TestSafeFileWriter::aFileInAFolderThatTakesNoNewFileIsWrittenInPlace()
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    const uid_t user = nobody ? nobody->pw_uid : ::geteuid();
    const gid_t group = nobody ? nobody->pw_gid : ::getegid();
    if (::geteuid() == 0 && !nobody)
        QSKIP("root, and no user nobody to save as");
    QTemporaryDir root;
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString folder = root.filePath(QStringLiteral("read-only"));
    const QString path = folder + QStringLiteral("/QT.dat");
    QVERIFY(QDir().mkdir(folder));
    write(path, Example);
    QCOMPARE(::chown(QFile::encodeName(path).constData(), user, group), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const std::unique_ptr<const QString, void (*)(const QString*)> writable(&folder, [](const QString* name) {
        ::chmod(QFile::encodeName(*name).constData(), 0755);
    });
    const struct stat before = statusOf(path);

    const int saved = exitStatusAsAUser([&] { return ioErrorCode([&] { save(path, "5\r\n6\r\n7\r\n0\r\n"); }); },
                                        user, group);
    if (saved == CannotBecomeAUser)
        QSKIP("root, and cannot save as another user");
    QCOMPARE(saved, 0);
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, user);

    const QString other = folder + QStringLiteral("/other.dat");
    QCOMPARE(exitStatusAsAUser([&] { return ioErrorCode([&] { save(other, "5\r\n6\r\n7\r\n0\r\n"); }); },
                               user, group),
             5);
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("QT.dat")});
}

void TestSafeFileWriter::aNewFileTakesTheUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("usual") << 022;
    QTest::newRow("private") << 077;
    QTest::newRow("group may read") << 027;
    QTest::newRow("none") << 0;
}

void TestSafeFileWriter::aNewFileTakesTheUmask()
{
    QFETCH(int, mask);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    {
        const UmaskGuard guard{mode_t(mask)};
        save(path, "5\r\n6\r\n7\r\n0\r\n");
    }
    QCOMPARE(int(statusOf(path).st_mode & 07777), 0666 & ~mask);
}

// A file another thread makes meanwhile, as the signal thread may, gets the
// process's mask: a save leaves the mask to the system and never sets it,
// not even for a moment.
void TestSafeFileWriter::savesLeaveTheUmaskAlone()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QByteArray probe = QFile::encodeName(folder.filePath(QStringLiteral("probe")));
    const UmaskGuard guard(077);
    std::atomic<int> wrongModes = 0;
    std::atomic<int> made = 0;
    {
        const std::jthread other([&](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                const int file = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                struct stat status{};
                if (file >= 0 && ::fstat(file, &status) == 0 && (status.st_mode & 0777) != 0600)
                    ++wrongModes;
                made += file >= 0;
                ::close(file);
                ::unlink(probe.constData());
            }
        });
        for (int count = 0; count < 1000; ++count) {
            QFile::remove(path);
            save(path, QByteArray::number(count) + "\r\n0\r\n0\r\n0\r\n");
        }
    }
    QVERIFY(made > 0);
    QCOMPARE(wrongModes.load(), 0);
}

void TestSafeFileWriter::leftoversOfCutShortSavesAreRemoved_data()
{
    // What lies beside QT.dat when a save runs, and whether it goes.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a whole save's file")
        << ".QT.dat.kelvaro-save-aB3xZ9" << QByteArray("754\r\n1257\r\n122\r\n1\r\n") << true;
    QTest::newRow("a save cut short mid-line") << ".QT.dat.kelvaro-save-Q0q1W2" << QByteArray("754\r\n12") << true;
    QTest::newRow("seven characters after the mark")
        << ".QT.dat.kelvaro-save-aB3xZ9x" << QByteArray("754\r\n") << false;
    QTest::newRow("five characters after the mark") << ".QT.dat.kelvaro-save-aB3xZ" << QByteArray("754\r\n") << false;
    QTest::newRow("the name counts, not what it holds")
        << ".QT.dat.kelvaro-save-notes1" << QByteArray("buy milk\n") << true;
    QTest::newRow("too large for a save") << ".QT.dat.kelvaro-save-big000" << QByteArray(200, '1') << false;
    QTest::newRow("another file's name") << ".XX.dat.kelvaro-save-aB3xZ9" << QByteArray("754\r\n") << false;
    QTest::newRow("not hidden") << "QT.dat.kelvaro-save-aB3xZ9" << QByteArray("754\r\n") << false;
    QTest::newRow("an empty one, as a save killed before writing leaves")
        << ".QT.dat.kelvaro-save-new000" << QByteArray() << true;
}

// A file a running save holds, a link and a folder of that name stay too.
void TestSafeFileWriter::leftoversOfCutShortSavesAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QString locked = folder.filePath(QStringLiteral(".QT.dat.kelvaro-save-Locked"));
    write(folder.filePath(name), content);
    write(locked, "1\r\n");
    const int held = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    write(folder.filePath(QStringLiteral("QT.dat.bak")), "754\r\n");
    QVERIFY(QFile::link(QStringLiteral("QT.dat.bak"), folder.filePath(QStringLiteral(".QT.dat.kelvaro-save-Linked"))));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral(".QT.dat.kelvaro-save-Folder")));

    save(path, "5\r\n6\r\n7\r\n0\r\n");
    removeAbandonedTemporaries(FilePath(QFile::encodeName(path)), LargestSave);
    ::close(held);
    QCOMPARE(QFileInfo::exists(folder.filePath(name)), !removed);
    QStringList kept = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    kept.removeOne(name);
    kept.sort();
    QCOMPARE(kept, (QStringList{".QT.dat.kelvaro-save-Folder", ".QT.dat.kelvaro-save-Linked",
                                ".QT.dat.kelvaro-save-Locked", "QT.dat", "QT.dat.bak"}));
}

void TestSafeFileWriter::theUsersOwnFilesSurviveSavesAndStarts_data()
{
    // Saved to QT.dat, or to pin-link, which links to notes/pin.
    QTest::addColumn<QString>("savedTo");
    QTest::addColumn<QString>("usersFile");
    for (const char* suffix : {"backup", "BACKUP", "saved1", "copy01", "2024ab", "old001", "aB3xZ9"})
        QTest::addRow("QT.dat.%s", suffix) << "QT.dat" << QStringLiteral("QT.dat.") + QLatin1String(suffix);
    QTest::newRow("a backup beside a link's target") << "pin-link" << "notes/pin.backup";
    QTest::newRow("a ledger beside a link's target") << "pin-link" << "notes/pin.ledger";
    QTest::newRow("a hidden copy") << "QT.dat" << ".QT.dat.backup";
}

// Copies of the user's, named as people name copies and holding settings:
// neither the clean-up at start nor a save takes them.
void TestSafeFileWriter::theUsersOwnFilesSurviveSavesAndStarts()
{
    QFETCH(QString, savedTo);
    QFETCH(QString, usersFile);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("notes")));
    write(folder.filePath(QStringLiteral("notes/pin")), "1\r\n2\r\n3\r\n0\r\n");
    QVERIFY(QFile::link(QStringLiteral("notes/pin"), folder.filePath(QStringLiteral("pin-link"))));
    write(folder.filePath(usersFile), Example);

    const FilePath saved(QFile::encodeName(folder.filePath(savedTo)));
    removeAbandonedTemporaries(saved, LargestSave);
    replaceFileContent(saved, "5\r\n6\r\n7\r\n0\r\n");
    removeAbandonedTemporaries(saved, LargestSave);
    QCOMPARE(contentOf(folder.filePath(usersFile)), Example);
}

void TestSafeFileWriter::aKilledSaveLeavesOnlyWhatTheNextStartRemoves_data()
{
    QTest::addColumn<WriteStep>("killedAt");
    QTest::addColumn<int>("leftBehind"); // entries beside QT.dat until the start
    QTest::newRow("before making its file") << WriteStep::Open << 0;
    QTest::newRow("between making its file and locking it") << WriteStep::Lock << 1;
    QTest::newRow("while writing") << WriteStep::Write << 1;
    QTest::newRow("between the sync and the rename") << WriteStep::Rename << 1;
}

void TestSafeFileWriter::aKilledSaveLeavesOnlyWhatTheNextStartRemoves()
{
    QFETCH(WriteStep, killedAt);
    QFETCH(int, leftBehind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, Example);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            save(path, "9\r\n9\r\n9\r\n0\r\n", [killedAt](WriteStep step) {
                if (step == killedAt)
                    ::raise(SIGKILL);
                return 0;
            });
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(contentOf(path), Example);
    const QStringList left = entriesOf(folder.path());
    QCOMPARE(left.size(), 1 + leftBehind);
    const QRegularExpression marked(QStringLiteral("^\\.QT\\.dat\\.kelvaro-save-[A-Za-z0-9]{6}$"));
    for (const QString& entry : left)
        QVERIFY2(entry == QStringLiteral("QT.dat") || marked.match(entry).hasMatch(), qPrintable(entry));

    removeAbandonedTemporaries(FilePath(QFile::encodeName(path)), LargestSave);
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("QT.dat")});
}

void TestSafeFileWriter::aCleanUpDuringASaveCostsItNothing_data()
{
    QTest::addColumn<WriteStep>("cleanedAt");
    QTest::addColumn<int>("filesMade"); // by the save
    QTest::newRow("between making the new file and locking it") << WriteStep::Lock << 2;
    QTest::newRow("while the new file is written") << WriteStep::Write << 1;
    QTest::newRow("before the rename") << WriteStep::Rename << 1;
}

// As another instance's start or save may clean up while this one saves:
// the lock keeps a running save's file, and one taken in the moment before
// its lock is made again.
void TestSafeFileWriter::aCleanUpDuringASaveCostsItNothing()
{
    QFETCH(WriteStep, cleanedAt);
    QFETCH(int, filesMade);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, Example);
    int opens = 0;
    bool cleaned = false;
    QStringList beforeCleaning;
    const auto cleaningAt = [&](WriteStep step) {
        opens += step == WriteStep::Open;
        if (step == cleanedAt && !cleaned) {
            cleaned = true;
            beforeCleaning = entriesOf(folder.path());
            removeAbandonedTemporaries(FilePath(QFile::encodeName(path)), LargestSave);
        }
        return 0;
    };
    QCOMPARE(ioErrorCode([&] { save(path, "5\r\n6\r\n7\r\n0\r\n", cleaningAt); }), 0);
    QCOMPARE(beforeCleaning.size(), 2);
    QCOMPARE(opens, filesMade);
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("QT.dat")});
}

QTEST_GUILESS_MAIN(TestSafeFileWriter)
#include "tst_safe_file_writer.moc"
