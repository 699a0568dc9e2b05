// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using kelvaro::persistence::LoadedSettings;
using kelvaro::persistence::Settings;
using kelvaro::platform::FilePath;
using kelvaro::platform::IoError;
using kelvaro::platform::WriteFault;
using kelvaro::platform::WriteStep;

namespace {

// The tests name their files as Qt does; the file functions take the bytes.
LoadedSettings loadSettings(const QString& path)
{
    return kelvaro::persistence::loadSettings(FilePath(QFile::encodeName(path)));
}

void saveSettings(const QString& path, const Settings& settings, const WriteFault& fault = {})
{
    kelvaro::persistence::saveSettings(FilePath(QFile::encodeName(path)), settings, fault);
}

const QString Fixtures = QStringLiteral(KELVARO_FIXTURES);

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Runs an action that must fail with an I/O error and gives its code.
template <typename Action>
int ioErrorCode(Action&& action, QString* text = nullptr)
{
    try {
        action();
    } catch (const IoError& error) {
        if (text)
            *text = error.message();
        return error.code();
    }
    return 0;
}

// Entries of a folder, hidden ones and links included.
QStringList entriesOf(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

struct stat statusOf(const QString& path)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_ino = 0;
    return status;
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

// Sets the process's umask for as long as it lives.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(saved_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t saved_;
};

const QByteArray Example = "754\r\n1257\r\n122\r\n1\r\n";

// Sets an environment variable for as long as it lives, and puts the old
// value back however the test ends.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const QByteArray& value)
        : name_(name), saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        qputenv(name, value);
    }
    ~EnvironmentGuard()
    {
        if (saved_)
            qputenv(name_, *saved_);
        else
            qunsetenv(name_);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> saved_;
};

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsFixtures_data();
    void readsFixtures();
    void onlyTheStartOfALargeFileIsRead();
    void noFileChangesNothing_data();
    void noFileChangesNothing();
    void dataFileNameIsTrimmed();
    void savesFourCrLfLines();
    void saveThenLoadGivesTheSame();
    void saveFailuresThatHoldForRoot_data();
    void saveFailuresThatHoldForRoot();
    void aFreshAccountsConfigFolderIsMadeByTheFirstSave_data();
    void aFreshAccountsConfigFolderIsMadeByTheFirstSave();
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
    void aFifoWithAReaderGetsTheSettings();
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
    void aFolderNamedInAnotherEncodingLoadsAndSaves();
    void pathsAsLongAsTheSystemTakesSave();
};

void TestSettingsFile::readsFixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("countDown");
    QTest::addColumn<int>("error"); // 0: the file loads
    QTest::newRow("example") << "example.dat" << 754 << 1257 << 122 << 1 << 0;
    QTest::newRow("empty file reads zeros") << "empty.dat" << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("two lines only") << "two-lines.dat" << 754 << 1257 << 0 << 0 << 0;
    QTest::newRow("four numbers on one line") << "one-line.dat" << 754 << 0 << 0 << 0 << 0;
    QTest::newRow("LF alone ends no line") << "lf-only.dat" << 754 << 0 << 0 << 0 << 0;
    QTest::newRow("CR alone ends a line") << "cr-only.dat" << 754 << 1257 << 122 << 1 << 0;
    QTest::newRow("line 4 holding 2") << "count-down-2.dat" << 754 << 1257 << 122 << 2 << 0;
    QTest::newRow("negative values") << "negative.dat" << -65 << -20 << -3 << 0 << 0;
    QTest::newRow("hexadecimal values") << "hexadecimal.dat" << 754 << 1257 << 122 << 1 << 0;
    QTest::newRow("Ctrl-Z ends the file") << "ctrl-z.dat" << 754 << 1257 << 0 << 0 << 0;
    QTest::newRow("only 32 characters are converted") << "long-token.dat" << 0 << 1257 << 122 << 1 << 0;
    QTest::newRow("NUL-filled file reads zeros") << "nul-filled.dat" << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("blank lines and trailing words") << "blank-lines.dat" << 754 << 1257 << 122 << 1 << 0;
    QTest::newRow("abc on line 1") << "letters.dat" << 0 << 0 << 0 << 0 << 106;
    QTest::newRow("value beyond 32 bits") << "out-of-range.dat" << 0 << 0 << 0 << 0 << 106;
    QTest::newRow("bad line 2 keeps the count read")
        << "bad-second-line.dat" << 754 << 0 << 0 << 0 << 106;
}

void TestSettingsFile::readsFixtures()
{
    QFETCH(QString, fixture);
    QFETCH(int, seconds);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, countDown);
    QFETCH(int, error);
    const auto loaded = loadSettings(Fixtures + '/' + fixture);
    QCOMPARE(loaded.error ? loaded.error->code() : 0, error);
    if (error) {
        QCOMPARE(loaded.error->message(), QStringLiteral("Invalid numeric input"));
        QVERIFY(!loaded.settings);
        QCOMPARE(loaded.seconds.value_or(0), seconds);
        return;
    }
    QCOMPARE(loaded.seconds, std::optional(seconds));
    QVERIFY(loaded.settings);
    QCOMPARE(loaded.settings->seconds, seconds);
    QCOMPARE(loaded.settings->left, left);
    QCOMPARE(loaded.settings->top, top);
    QCOMPARE(loaded.settings->countDown, countDown);
}

// A file grown large, by accident or on purpose, costs one bounded read:
// four lines at its start load, and values past the bound are not looked for.
void TestSettingsFile::onlyTheStartOfALargeFileIsRead()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, "754\r\n1257\r\n122\r\n1\r\n" + QByteArray(4 * 1024 * 1024, 'x'));
    const auto large = loadSettings(path);
    QVERIFY(large.settings && !large.error);
    QCOMPARE(large.settings->seconds, 754);
    QCOMPARE(large.settings->countDown, 1);

    write(path, QByteArray(kelvaro::persistence::LargestRead, ' ') + "754\r\n");
    const auto blank = loadSettings(path);
    QVERIFY(blank.settings && !blank.error);
    QCOMPARE(blank.settings->seconds, 0);
}

void TestSettingsFile::noFileChangesNothing_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing file") << "QT.dat";
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("missing folder") << "none/QT.dat";
}

void TestSettingsFile::noFileChangesNothing()
{
    QFETCH(QString, relativePath);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    const auto loaded = loadSettings(folder.filePath(relativePath));
    QVERIFY(!loaded.seconds);
    QVERIFY(!loaded.settings);
    QVERIFY(!loaded.error);
}

void TestSettingsFile::dataFileNameIsTrimmed()
{
    const EnvironmentGuard configHome("XDG_CONFIG_HOME", "/tmp/settings \t\n");
    QCOMPARE(kelvaro::persistence::settingsLocation().file.bytes(), QByteArray("/tmp/settings/QT.dat"));
}

void TestSettingsFile::savesFourCrLfLines()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    saveSettings(path, {754, 1257, 122, 1});
    QCOMPARE(contentOf(path), QByteArray("754\r\n1257\r\n122\r\n1\r\n"));
    saveSettings(path, {-65, -20, 3000, 0});
    QCOMPARE(contentOf(path), QByteArray("-65\r\n-20\r\n3000\r\n0\r\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("QT.dat")});
}

void TestSettingsFile::saveThenLoadGivesTheSame()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    saveSettings(path, {2147483647, -2147483647 - 1, 0, 1});
    const auto loaded = loadSettings(path);
    QVERIFY(loaded.settings);
    QCOMPARE(loaded.settings->seconds, 2147483647);
    QCOMPARE(loaded.settings->left, -2147483647 - 1);
    QCOMPARE(loaded.settings->countDown, 1);
}

void TestSettingsFile::saveFailuresThatHoldForRoot_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing folder") << "missing/QT.dat" << 2 << "File not found";
    QTest::newRow("QT.dat is a folder") << "folder/QT.dat" << 5 << "File access denied";
    QTest::newRow("path through a regular file") << "plain-file/QT.dat" << 3 << "Invalid filename";
}

void TestSettingsFile::saveFailuresThatHoldForRoot()
{
    QFETCH(QString, relativePath);
    QFETCH(int, code);
    QFETCH(QString, text);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("folder/QT.dat")));
    write(root.filePath(QStringLiteral("plain-file")), "not a folder");

    QString shown;
    QCOMPARE(ioErrorCode([&] { saveSettings(root.filePath(relativePath), {1, 2, 3, 0}); }, &shown), code);
    QCOMPARE(shown, text);
    QVERIFY(QDir(root.filePath(QStringLiteral("folder"))).entryList(QDir::Files).isEmpty());
}

// The folders below are relative to a temporary root; XDG_CONFIG_HOME is
// unset where its column is empty. Only the configuration folder itself is
// made, with mode 0700, and only by a save: a load leaves it missing, a
// missing parent fails the save as before, and a folder that is there keeps
// its mode.
void TestSettingsFile::aFreshAccountsConfigFolderIsMadeByTheFirstSave_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("madeBefore");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("folderMode");
    QTest::newRow("XDG_CONFIG_HOME missing") << "config" << "" << 0 << 0700;
    QTest::newRow("HOME without .config") << "" << "" << 0 << 0700;
    QTest::newRow("folder there keeps its mode") << "config" << "config" << 0 << 0755;
    QTest::newRow("parent missing") << "missing/config" << "" << 2 << -1;
}

void TestSettingsFile::aFreshAccountsConfigFolderIsMadeByTheFirstSave()
{
    QFETCH(QString, configHome);
    QFETCH(QString, madeBefore);
    QFETCH(int, code);
    QFETCH(int, folderMode);
    const UmaskGuard umask(022);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("home")));
    if (!madeBefore.isEmpty())
        QCOMPARE(::mkdir(QFile::encodeName(root.filePath(madeBefore)).constData(), 0755), 0);
    const EnvironmentGuard home("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    const EnvironmentGuard xdg("XDG_CONFIG_HOME", QFile::encodeName(configHome.isEmpty() ? QString() : root.filePath(configHome)));
    if (configHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    const QString folder = root.filePath(configHome.isEmpty() ? QStringLiteral("home/.config") : configHome);
    const kelvaro::persistence::SettingsLocation location = kelvaro::persistence::settingsLocation();
    const FilePath& path = location.file;
    QCOMPARE(path.bytes(), QFile::encodeName(folder + QStringLiteral("/QT.dat")));

    QVERIFY(!kelvaro::persistence::loadSettings(path).error);
    QCOMPARE(QFileInfo::exists(folder), !madeBefore.isEmpty());

    QString shown;
    QCOMPARE(ioErrorCode([&] { kelvaro::persistence::saveSettings(location, Settings{754, 1257, 122, 1}); }, &shown), code);
    if (code != 0) {
        QCOMPARE(shown, QStringLiteral("File not found"));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(QFileInfo(folder).path()));
        return;
    }
    QCOMPARE(contentOf(folder + QStringLiteral("/QT.dat")), Example);
    QCOMPARE(int(statusOf(folder).st_mode & 07777), folderMode);
}

void TestSettingsFile::everyFailingWriteStepKeepsTheOldFile_data()
{
    QTest::addColumn<WriteStep>("step");
    QTest::newRow("open") << WriteStep::Open;
    QTest::newRow("lock") << WriteStep::Lock;
    QTest::newRow("mode") << WriteStep::Mode;
    QTest::newRow("write") << WriteStep::Write;
    QTest::newRow("sync") << WriteStep::Sync;
    QTest::newRow("rename") << WriteStep::Rename;
}

void TestSettingsFile::everyFailingWriteStepKeepsTheOldFile()
{
    QFETCH(WriteStep, step);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QByteArray old = "754\r\n1257\r\n122\r\n1\r\n";
    write(path, old);

    QString shown;
    const auto failAt = [step](WriteStep current) { return current == step ? ENOSPC : 0; };
    QCOMPARE(ioErrorCode([&] { saveSettings(path, {9, 9, 9, 0}, failAt); }, &shown), 101);
    QCOMPARE(shown, QStringLiteral("Disk full"));
    QCOMPARE(contentOf(path), old);
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("QT.dat")});
}

// As a dotfile manager links QT.dat into a folder of its own.
void TestSettingsFile::aLinkIsWrittenThrough()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dotfiles")));
    const QString target = folder.filePath(QStringLiteral("dotfiles/QT.dat"));
    const QString link = folder.filePath(QStringLiteral("QT.dat"));
    write(target, "1\r\n2\r\n3\r\n0\r\n");
    QVERIFY(QFile::link(QStringLiteral("dotfiles/QT.dat"), link));
    saveSettings(link, {754, 1257, 122, 1});
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(target), QByteArray("754\r\n1257\r\n122\r\n1\r\n"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("QT.dat")});
    QCOMPARE(QDir(folder.filePath(QStringLiteral("dotfiles"))).entryList(QDir::Files), QStringList{QStringLiteral("QT.dat")});
}

void TestSettingsFile::brokenLinksAreErrors_data()
{
    QTest::addColumn<QString>("leadsTo"); // where QT.dat links to
    QTest::addColumn<int>("code");
    QTest::newRow("dangling") << "gone/QT.dat" << 2;
    QTest::newRow("a loop") << "QT.dat" << 3;
}

void TestSettingsFile::brokenLinksAreErrors()
{
    QFETCH(QString, leadsTo);
    QFETCH(int, code);
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("QT.dat"));
    QVERIFY(QFile::link(leadsTo, link));
    QCOMPARE(ioErrorCode([&] { saveSettings(link, {1, 2, 3, 0}); }), code);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("QT.dat")});
}

void TestSettingsFile::theReplacedFileKeepsItsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("private") << 0600;
    QTest::newRow("group may read") << 0640;
    QTest::newRow("anyone may write") << 0666;
}

void TestSettingsFile::theReplacedFileKeepsItsMode()
{
    QFETCH(int, mode);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, "0\r\n0\r\n0\r\n0\r\n");
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    saveSettings(path, {5, 6, 7, 0});
    struct stat status{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), mode);
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
}

// Whoever saves, root included: the file's mode says it is not to change.
void TestSettingsFile::aReadOnlyFileIsNotReplaced()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QByteArray old = "754\r\n1257\r\n122\r\n1\r\n";
    write(path, old);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    QString shown;
    QCOMPARE(ioErrorCode([&] { saveSettings(path, {1, 2, 3, 0}); }, &shown), 5);
    QCOMPARE(shown, QStringLiteral("File access denied"));
    QCOMPARE(contentOf(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("QT.dat")});
}

// Overwritten in place: a rename would leave the other name on the old file.
void TestSettingsFile::aHardLinkStaysOneFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QString other = folder.filePath(QStringLiteral("backup-link"));
    write(path, "1234567\r\n1257\r\n122\r\n1\r\n");
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    saveSettings(path, {5, 6, 7, 0});
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
    QCOMPARE(contentOf(other), contentOf(path));
    struct stat status{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(int(status.st_nlink), 2);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

void TestSettingsFile::everyFailingStepInPlaceKeepsBothNames_data()
{
    QTest::addColumn<WriteStep>("step");
    QTest::newRow("open") << WriteStep::Open;
    QTest::newRow("lock") << WriteStep::Lock;
    QTest::newRow("write") << WriteStep::Write;
    QTest::newRow("sync") << WriteStep::Sync;
}

// Both names keep sharing one file, whatever it holds after a failure, and
// the lock is let go: the next save gets through.
void TestSettingsFile::everyFailingStepInPlaceKeepsBothNames()
{
    QFETCH(WriteStep, step);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    const QString other = folder.filePath(QStringLiteral("backup-link"));
    write(path, Example);
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

    const auto failAt = [step](WriteStep current) { return current == step ? ENOSPC : 0; };
    QCOMPARE(ioErrorCode([&] { saveSettings(path, {9, 9, 9, 0}, failAt); }), 101);
    QCOMPARE(contentOf(other), contentOf(path));
    QCOMPARE(int(statusOf(path).st_nlink), 2);
    QCOMPARE(entriesOf(folder.path()), (QStringList{"QT.dat", "backup-link"}));
    saveSettings(path, {5, 6, 7, 0});
    QCOMPARE(contentOf(other), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
}

// While it is written the new file is hidden and marked as the program's,
// and it is gone or renamed when the save is done.
void TestSettingsFile::theNewFileIsHiddenAndMarkedUntilTheRename()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, Example);
    QStringList whileWriting;
    saveSettings(path, {5, 6, 7, 0}, [&](WriteStep step) {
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

void TestSettingsFile::whatIsNotAFileIsWrittenIntoNotReplaced_data()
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

void TestSettingsFile::whatIsNotAFileIsWrittenIntoNotReplaced()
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
    QCOMPARE(ioErrorCode([&] { saveSettings(folder.filePath(savedTo), {754, 1257, 122, 1}); }, &shown), code);
    QCOMPARE(shown, text);
    QCOMPARE(int(statusOf(twin).st_mode & S_IFMT), type);
    QCOMPARE(statusOf(twin).st_ino, node);
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("QT.dat"))).isSymLink());
    QCOMPARE(entriesOf(folder.path()), (QStringList{"QT.dat", "devices"}));
    QCOMPARE(entriesOf(folder.filePath(QStringLiteral("devices"))), QStringList{QStringLiteral("twin")});
}

void TestSettingsFile::aFifoWithAReaderGetsTheSettings()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const std::unique_ptr<const int, void (*)(const int*)> closing(&reader, [](const int* file) { ::close(*file); });
    saveSettings(path, {754, 1257, 122, 1});
    char buffer[64];
    const ssize_t count = ::read(reader, buffer, sizeof buffer);
    QCOMPARE(QByteArray(buffer, int(std::max<ssize_t>(count, 0))), Example);
    QVERIFY(S_ISFIFO(statusOf(path).st_mode));
}

// As a hard-linked file is: the folder's mode keeps new files out, the
// file's own lets it be written. A new file there is still refused.
void TestSettingsFile::aFileInAFolderThatTakesNoNewFileIsWrittenInPlace()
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

    const int saved = exitStatusAsAUser([&] { return ioErrorCode([&] { saveSettings(path, {5, 6, 7, 0}); }); },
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
    QCOMPARE(exitStatusAsAUser([&] { return ioErrorCode([&] { saveSettings(other, {5, 6, 7, 0}); }); },
                               user, group),
             5);
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("QT.dat")});
}

void TestSettingsFile::aNewFileTakesTheUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("usual") << 022;
    QTest::newRow("private") << 077;
    QTest::newRow("group may read") << 027;
    QTest::newRow("none") << 0;
}

void TestSettingsFile::aNewFileTakesTheUmask()
{
    QFETCH(int, mask);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    {
        const UmaskGuard guard{mode_t(mask)};
        saveSettings(path, {5, 6, 7, 0});
    }
    QCOMPARE(int(statusOf(path).st_mode & 07777), 0666 & ~mask);
}

// A file another thread makes meanwhile, as the signal thread may, gets the
// process's mask: a save leaves the mask to the system and never sets it,
// not even for a moment.
void TestSettingsFile::savesLeaveTheUmaskAlone()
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
        for (int save = 0; save < 1000; ++save) {
            QFile::remove(path);
            saveSettings(path, {save, 0, 0, 0});
        }
    }
    QVERIFY(made > 0);
    QCOMPARE(wrongModes.load(), 0);
}

void TestSettingsFile::leftoversOfCutShortSavesAreRemoved_data()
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
void TestSettingsFile::leftoversOfCutShortSavesAreRemoved()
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

    saveSettings(path, {5, 6, 7, 0});
    ::close(held);
    QCOMPARE(QFileInfo::exists(folder.filePath(name)), !removed);
    QStringList kept = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    kept.removeOne(name);
    kept.sort();
    QCOMPARE(kept, (QStringList{".QT.dat.kelvaro-save-Folder", ".QT.dat.kelvaro-save-Linked",
                                ".QT.dat.kelvaro-save-Locked", "QT.dat", "QT.dat.bak"}));
}

void TestSettingsFile::theUsersOwnFilesSurviveSavesAndStarts_data()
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
void TestSettingsFile::theUsersOwnFilesSurviveSavesAndStarts()
{
    QFETCH(QString, savedTo);
    QFETCH(QString, usersFile);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("notes")));
    write(folder.filePath(QStringLiteral("notes/pin")), "1\r\n2\r\n3\r\n0\r\n");
    QVERIFY(QFile::link(QStringLiteral("notes/pin"), folder.filePath(QStringLiteral("pin-link"))));
    write(folder.filePath(usersFile), Example);

    const FilePath saved(QFile::encodeName(folder.filePath(savedTo)));
    kelvaro::persistence::removeAbandonedSaves(saved);
    kelvaro::persistence::saveSettings(saved, {5, 6, 7, 0});
    QCOMPARE(contentOf(folder.filePath(usersFile)), Example);
}

void TestSettingsFile::aKilledSaveLeavesOnlyWhatTheNextStartRemoves_data()
{
    QTest::addColumn<WriteStep>("killedAt");
    QTest::addColumn<int>("leftBehind"); // entries beside QT.dat until the start
    QTest::newRow("before making its file") << WriteStep::Open << 0;
    QTest::newRow("between making its file and locking it") << WriteStep::Lock << 1;
    QTest::newRow("while writing") << WriteStep::Write << 1;
    QTest::newRow("between the sync and the rename") << WriteStep::Rename << 1;
}

void TestSettingsFile::aKilledSaveLeavesOnlyWhatTheNextStartRemoves()
{
    QFETCH(WriteStep, killedAt);
    QFETCH(int, leftBehind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QT.dat"));
    write(path, Example);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            saveSettings(path, {9, 9, 9, 0}, [killedAt](WriteStep step) {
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

    kelvaro::persistence::removeAbandonedSaves(FilePath(QFile::encodeName(path)));
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("QT.dat")});
}

void TestSettingsFile::aCleanUpDuringASaveCostsItNothing_data()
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
void TestSettingsFile::aCleanUpDuringASaveCostsItNothing()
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
            kelvaro::persistence::removeAbandonedSaves(FilePath(QFile::encodeName(path)));
        }
        return 0;
    };
    QCOMPARE(ioErrorCode([&] { saveSettings(path, {5, 6, 7, 0}, cleaningAt); }), 0);
    QCOMPARE(beforeCleaning.size(), 2);
    QCOMPARE(opens, filesMade);
    QCOMPARE(contentOf(path), QByteArray("5\r\n6\r\n7\r\n0\r\n"));
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("QT.dat")});
}

// Under any locale: the bytes of the folder's name go from the environment
// to the system unchanged.
void TestSettingsFile::aFolderNamedInAnotherEncodingLoadsAndSaves()
{
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path()) + "/caf\xe9-\xff";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    // QTemporaryDir cannot name what is inside; this takes it away.
    const std::unique_ptr<const char, void (*)(const char*)> removal(folder.constData(), [](const char* name) {
        ::unlink((QByteArray(name) + "/QT.dat").constData());
        ::rmdir(name);
    });
    const EnvironmentGuard configHome("XDG_CONFIG_HOME", folder);
    const kelvaro::persistence::SettingsLocation location = kelvaro::persistence::settingsLocation();
    const FilePath& path = location.file;
    QCOMPARE(path.bytes(), folder + "/QT.dat");
    kelvaro::persistence::saveSettings(location, {754, 1257, 122, 1});
    const auto loaded = kelvaro::persistence::loadSettings(path);
    QVERIFY(loaded.settings);
    QCOMPARE(loaded.settings->seconds, 754);
}

// A folder a few characters short of the longest path the system takes:
// the file's path fits, the temporary file's would not, yet the save gets
// through. One character more and the file cannot be looked up at all,
// which the load reports.
void TestSettingsFile::pathsAsLongAsTheSystemTakesSave()
{
    QTemporaryDir root;
    QByteArray folder = QFile::encodeName(root.path());
    const qsizetype wanted = PATH_MAX - 1 - qsizetype(sizeof "/QT.dat" - 1);
    while (folder.size() < wanted) {
        folder += '/' + QByteArray(std::min<qsizetype>(200, wanted - folder.size() - 1), 'd');
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    }
    const FilePath path(folder + "/QT.dat");
    QCOMPARE(path.bytes().size(), PATH_MAX - 1);
    kelvaro::persistence::saveSettings(path, {754, 1257, 122, 1});
    const auto loaded = kelvaro::persistence::loadSettings(path);
    QVERIFY(loaded.settings);
    QCOMPARE(loaded.settings->seconds, 754);

    const auto tooLong = kelvaro::persistence::loadSettings(FilePath(folder + "/QT.dat2"));
    QVERIFY(tooLong.error);
    QCOMPARE(tooLong.error->message(), QStringLiteral("Invalid filename"));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
