// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/config_folder.h"

#include <QTest>

#include <pwd.h>
#include <unistd.h>

using kelvaro::persistence::userConfigFolder;

namespace {
// A null value unsets the variable; an empty one sets it empty.
void setOrUnset(const char* name, const QByteArray& value)
{
    // Tests isNull rather than isEmpty, because QByteArray("") is empty but not null; with isEmpty
    // the rows for an empty variable would run as rows for a missing one.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}
} // namespace

class TestConfigFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void followsTheBaseDirectoryConvention_data();
    void followsTheBaseDirectoryConvention();

private:
    QByteArray savedHome_;
    QByteArray savedConfigHome_;
};

// Qt Test runs this once before the first row, so the values kept are those the program started
// with, read before setOrUnset changes them.
void TestConfigFolder::initTestCase()
{
    savedHome_ = qgetenv("HOME");
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
}

void TestConfigFolder::cleanup()
{
    qputenv("HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
}

void TestConfigFolder::followsTheBaseDirectoryConvention_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    // The last two rows expect the home folder from the user database, so it is looked up here
    // instead of written out, and they hold under whichever account runs the test. That account
    // needs an entry in the database.
    const QString userHome = QFile::decodeName(getpwuid(getuid())->pw_dir);
    QTest::newRow("XDG_CONFIG_HOME wins") << QByteArray("/tmp/xdg") << QByteArray("/home/me")
                                          << "/tmp/xdg";
    // "xdg" has no leading slash, so it is passed over just as a missing value is, and the folder
    // comes from HOME.
    QTest::newRow("relative XDG_CONFIG_HOME is ignored")
        << QByteArray("xdg") << QByteArray("/home/me") << "/home/me/.config";
    QTest::newRow("empty XDG_CONFIG_HOME is ignored")
        << QByteArray("") << QByteArray("/home/me") << "/home/me/.config";
    QTest::newRow("no XDG_CONFIG_HOME") << QByteArray() << QByteArray("/home/me")
                                        << "/home/me/.config";
    // The comparison is exact, so this row and the next catch a doubled slash: "/home/me/" must
    // not give "/home/me//.config", nor "/" give "//.config".
    QTest::newRow("HOME ending in a slash") << QByteArray() << QByteArray("/home/me/") << "/home/me/.config";
    QTest::newRow("HOME the root folder") << QByteArray() << QByteArray("/") << "/.config";
    QTest::newRow("empty HOME: user database")
        << QByteArray() << QByteArray("") << userHome + "/.config";
    QTest::newRow("no HOME: user database") << QByteArray() << QByteArray() << userHome + "/.config";
}

void TestConfigFolder::followsTheBaseDirectoryConvention()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    // userConfigFolder takes no arguments; these two variables are its input and have to be in
    // place before the call.
    setOrUnset("XDG_CONFIG_HOME", configHome);
    setOrUnset("HOME", home);
    QCOMPARE(userConfigFolder(), expected);
}

QTEST_GUILESS_MAIN(TestConfigFolder)
#include "tst_config_folder.moc"
