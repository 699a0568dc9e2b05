/*
 * Checks that GetShellFolderPath answers CSIDL_APPDATA with the folder from XDG_CONFIG_HOME, or
 * else with .config under HOME or under the home folder in the user database, and that it refuses
 * another folder number. The process environment is the input and is shared by the whole run:
 * initTestCase reads both variables once, each data row sets or unsets them before its call, and
 * cleanup writes them after each row. The return value tells success, and the folder comes back
 * through the second argument.
 */
#include "persistence/shfolder.h"

#include <QTest>

#include <pwd.h>
#include <unistd.h>

using kelvaro::persistence::CSIDL_APPDATA;
using kelvaro::persistence::GetShellFolderPath;

namespace {
// A null value unsets the variable; an empty one sets it empty.
void setOrUnset(const char* name, const QByteArray& value)
{
    // A null array and an empty one are different rows here, "no HOME" and "empty HOME", and only
    // isNull tells them apart.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}
} // namespace

class TestShFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void applicationDataFolder_data();
    void applicationDataFolder();
    void otherFoldersFail();

private:
    QByteArray savedHome_;
    QByteArray savedConfigHome_;
};

void TestShFolder::initTestCase()
{
    savedHome_ = qgetenv("HOME");
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
}

void TestShFolder::cleanup()
{
    qputenv("HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
}

void TestShFolder::applicationDataFolder_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    // Looked up because the expected folder depends on the account running the test; the last two
    // rows use it.
    const QString userHome = QFile::decodeName(getpwuid(getuid())->pw_dir);
    QTest::newRow("XDG_CONFIG_HOME wins") << QByteArray("/tmp/xdg") << QByteArray("/home/me")
                                          << "/tmp/xdg";
    QTest::newRow("relative XDG_CONFIG_HOME is ignored")
        << QByteArray("xdg") << QByteArray("/home/me") << "/home/me/.config";
    QTest::newRow("empty XDG_CONFIG_HOME is ignored")
        << QByteArray("") << QByteArray("/home/me") << "/home/me/.config";
    QTest::newRow("no XDG_CONFIG_HOME") << QByteArray() << QByteArray("/home/me")
                                        << "/home/me/.config";
    QTest::newRow("empty HOME: user database")
        << QByteArray() << QByteArray("") << userHome + "/.config";
    QTest::newRow("no HOME: user database") << QByteArray() << QByteArray() << userHome + "/.config";
}

void TestShFolder::applicationDataFolder()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    setOrUnset("XDG_CONFIG_HOME", configHome);
    setOrUnset("HOME", home);

    // Starts with text in it, so the comparison below also shows that the call replaces the string
    // and does not append to it.
    QString path = QStringLiteral("left over");
    QVERIFY(GetShellFolderPath(CSIDL_APPDATA, path));
    QCOMPARE(path, expected);
}

void TestShFolder::otherFoldersFail()
{
    QString path = QStringLiteral("left over");
    const int CSIDL_PERSONAL = 5;
    QVERIFY(!GetShellFolderPath(CSIDL_PERSONAL, path));
    // A refused call empties the string, so a caller that overlooks the false result does not go
    // on with the old path.
    QVERIFY(path.isEmpty());
}

QTEST_GUILESS_MAIN(TestShFolder)
#include "tst_shfolder.moc"
