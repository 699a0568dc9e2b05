// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file: what a load reads from each kind of file, the four
// lines a save writes, where the file lies and the folder a first save
// makes, and that a save cleans up after saves cut short. How the file is
// replaced is the writer's, tested with it (tst_safe_file_writer).

#include "file_fixtures.h"
#include "persistence/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>
#include <optional>
#include <sys/stat.h>

using kelvaro::persistence::LoadedSettings;
using kelvaro::persistence::Settings;
using kelvaro::platform::FilePath;
using kelvaro::tests::contentOf;
using kelvaro::tests::entriesOf;
using kelvaro::tests::ioErrorCode;
using kelvaro::tests::statusOf;
using kelvaro::tests::UmaskGuard;
using kelvaro::tests::write;

namespace {

// The tests name their files as Qt does; the file functions take the bytes.
LoadedSettings loadSettings(const QString& path)
{
    return kelvaro::persistence::loadSettings(FilePath(QFile::encodeName(path)));
}

void saveSettings(const QString& path, const Settings& settings)
{
    kelvaro::persistence::saveSettings(FilePath(QFile::encodeName(path)), settings);
}

const QString Fixtures = QStringLiteral(KELVARO_FIXTURES);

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
    void aSaveRemovesWhatSavesCutShortLeft_data();
    void aSaveRemovesWhatSavesCutShortLeft();
    void aFreshAccountsConfigFolderIsMadeByTheFirstSave_data();
    void aFreshAccountsConfigFolderIsMadeByTheFirstSave();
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

void TestSettingsFile::aSaveRemovesWhatSavesCutShortLeft_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a whole save's file")
        << ".QT.dat.kelvaro-save-aB3xZ9" << QByteArray("754\r\n1257\r\n122\r\n1\r\n") << true;
    QTest::newRow("too large for a save") << ".QT.dat.kelvaro-save-big000" << QByteArray(200, '1') << false;
}

// Which leftovers count is the writer's clean-up's to say; a save asks for
// it when it is done, with a settings file's largest size.
void TestSettingsFile::aSaveRemovesWhatSavesCutShortLeft()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    write(folder.filePath(name), content);
    saveSettings(folder.filePath(QStringLiteral("QT.dat")), {5, 6, 7, 0});
    QCOMPARE(entriesOf(folder.path()), removed ? QStringList{QStringLiteral("QT.dat")}
                                               : (QStringList{name, QStringLiteral("QT.dat")}));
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
