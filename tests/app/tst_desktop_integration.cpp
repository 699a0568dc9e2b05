// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The files that make the program at home on a desktop and in a
// distribution: the desktop entry, the AppStream metainfo and the manual
// page pass their checkers, `cmake --install` puts every file in its
// standard place and an uninstall by its manifest takes every one away,
// and nothing is looked for outside the system. The Debian package has a
// test of its own.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the system's own checkers, cmake, make and readelf on the built program and its data files,
// and judges them by exit status and output. The first three tests read the desktop entry from the
// build folder and the metainfo and manual page from the source folder, so a finished build must
// be there first. The install test and the library test's second row each install into a temporary
// prefix of their own, and no test waits for another's result. Most calls go through run(), which
// merges both output streams; the tests that need separate streams or a chosen environment drive
// QProcess themselves.
const QString BuildDir = QStringLiteral(KELVARO_BUILD_DIR);
const QString SourceDir = QStringLiteral(KELVARO_SOURCE_DIR);
const QString Id = QStringLiteral(KELVARO_ID);

// A status of -1 stands for a program that did not start, ran out of time or crashed, so a check
// against 0 fails in those cases too.
struct Ran {
    int status = -1;
    QString output;
};

Ran run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait gives false if the program never started or is still running after two minutes. A
    // crash ends the wait normally, which is why exitStatus() is asked as well. A child still
    // running is killed when process goes out of scope.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(process.readAll())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

QStringList installedFiles()
{
    QStringList files{QStringLiteral("bin/kelvaro"), QStringLiteral("share/kelvaro/Kelvaro.hlp"),
                      QStringLiteral("share/applications/%1.desktop").arg(Id),
                      QStringLiteral("share/metainfo/%1.metainfo.xml").arg(Id),
                      QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(Id),
                      QStringLiteral("share/man/man1/kelvaro.1.gz"), QStringLiteral("share/doc/kelvaro/copyright"),
                      QStringLiteral("share/doc/kelvaro/changelog.gz")};
    // The sizes must be parted by single spaces, since empty parts are kept and would give a path
    // of their own. For 48 the path is share/icons/hicolor/48x48/apps/ and the id with .png: %1 is
    // filled in both places.
    for (const QString& size : QStringLiteral(KELVARO_ICON_SIZES).split(QLatin1Char(' ')))
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size, Id);
    return files;
}

// Gives the first line that starts with the key and an equals sign, whatever group it stands in.
// The sign keeps Name from matching a translated Name[de]. For Icon the value begins after five
// bytes. A file that can't be read and a key that isn't there both give an empty string.
QString desktopValue(const QString& file, const QString& key)
{
    QFile desktop(file);
    if (!desktop.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : desktop.readAll().split('\n'))
        if (line.startsWith(key.toLatin1() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

} // namespace

class TestDesktopIntegration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktopEntryIsValid();
    void metainfoIsValid();
    void manualPageHasNoFaults();
    void installPutsEveryFileInItsPlace();
    void noLibraryIsLookedForOutsideTheSystem_data();
    void noLibraryIsLookedForOutsideTheSystem();
};

void TestDesktopIntegration::desktopEntryIsValid()
{
    const QString entry = BuildDir + QStringLiteral("/%1.desktop").arg(Id);
    const Ran validated = run(QStringLiteral("desktop-file-validate"), {entry});
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    QVERIFY2(validated.status == 0 && validated.output.trimmed().isEmpty(), qPrintable(validated.output));
    QCOMPARE(desktopValue(entry, QStringLiteral("Name")), QStringLiteral("Kelvaro"));
    QCOMPARE(desktopValue(entry, QStringLiteral("Icon")), Id);
    QCOMPARE(desktopValue(entry, QStringLiteral("Categories")), QStringLiteral("Utility;Clock;"));
}

void TestDesktopIntegration::metainfoIsValid()
{
    // With --no-net the result does not hang on whether the addresses in the metainfo can be
    // reached.
    const Ran validated = run(QStringLiteral("appstreamcli"),
                              {QStringLiteral("validate"), QStringLiteral("--no-net"),
                               SourceDir + QStringLiteral("/app/%1.metainfo.xml").arg(Id)});
    QVERIFY2(validated.status == 0, qPrintable(validated.output));
}

void TestDesktopIntegration::manualPageHasNoFaults()
{
    // run() would mix the page with the warnings. Here the streams stay apart, so that anything on
    // standard error fails the test while the headings are sought in the page alone.
    QProcess man;
    man.setProgram(QStringLiteral("man"));
    man.setArguments({QStringLiteral("--warnings"), QStringLiteral("-l"), SourceDir + QStringLiteral("/app/kelvaro.1")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed width keeps line breaks, and the warnings about them, from changing with the
    // terminal.
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    man.setProcessEnvironment(environment);
    man.start();
    QVERIFY(man.waitForFinished(60000));
    const QString page = QString::fromLocal8Bit(man.readAllStandardOutput());
    const QString warnings = QString::fromLocal8Bit(man.readAllStandardError());
    QVERIFY2(man.exitCode() == 0 && warnings.isEmpty(), qPrintable(warnings));
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "SIGNALS", "EXIT STATUS",
                                "ENVIRONMENT"})
        QVERIFY2(page.contains(QLatin1String(heading)), heading);
}

void TestDesktopIntegration::installPutsEveryFileInItsPlace()
{
    QTemporaryDir prefix;
    const Ran installed = run(QStringLiteral("cmake"), {QStringLiteral("--install"), BuildDir,
                                                        QStringLiteral("--prefix"), prefix.path()});
    QVERIFY2(installed.status == 0, qPrintable(installed.output));
    for (const QString& file : installedFiles())
        QVERIFY2(QFile::exists(prefix.filePath(file)), qPrintable(file));

    // The entry starts the installed program where its help document is.
    const QString entry = prefix.filePath(QStringLiteral("share/applications/%1.desktop").arg(Id));
    // Both values are absolute paths under the prefix given to this very install, so an entry that
    // still held another prefix would fail here.
    QCOMPARE(desktopValue(entry, QStringLiteral("Exec")), prefix.filePath(QStringLiteral("bin/kelvaro")));
    QCOMPARE(desktopValue(entry, QStringLiteral("Path")), prefix.filePath(QStringLiteral("share/kelvaro")));
    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("bin/kelvaro"))).isExecutable());

    // make uninstall: every file the manifest names goes, and none is left.
    const Ran uninstalled = run(QStringLiteral("make"), {QStringLiteral("-s"), QStringLiteral("-C"), SourceDir,
                                                         QStringLiteral("uninstall"), QStringLiteral("BUILD_DIR=") + BuildDir});
    QVERIFY2(uninstalled.status == 0, qPrintable(uninstalled.output));
    QStringList left;
    // Hidden brings in dot files and System brings in broken links, which a plain listing of files
    // would miss. Folders are not listed, so empty ones may stay behind.
    QDirIterator files(prefix.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        left << files.next();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TestDesktopIntegration::noLibraryIsLookedForOutsideTheSystem_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("in the build folder") << false;
    QTest::newRow("installed") << true;
}

// A run path, or an empty entry in one, would have the loader look for
// libraries in folders the user did not install to, the working folder
// among them: started in a folder holding a library of a name it needs, the
// program never so much as tries it.
void TestDesktopIntegration::noLibraryIsLookedForOutsideTheSystem()
{
    QFETCH(bool, installed);
    QTemporaryDir prefix;
    QString program = BuildDir + QStringLiteral("/kelvaro");
    if (installed) {
        const Ran done = run(QStringLiteral("cmake"), {QStringLiteral("--install"), BuildDir, QStringLiteral("--prefix"),
                                                       prefix.path()});
        QVERIFY2(done.status == 0, qPrintable(done.output));
        program = prefix.filePath(QStringLiteral("bin/kelvaro"));
    }
    // The two tags are sought separately because the text RUNPATH does not contain RPATH.
    const Ran dynamic = run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), program});
    QCOMPARE(dynamic.status, 0);
    QVERIFY2(!dynamic.output.contains(QStringLiteral("RPATH")) && !dynamic.output.contains(QStringLiteral("RUNPATH")),
             qPrintable(dynamic.output));

    QTemporaryDir workingFolder;
    // Opening for writing creates the file, and the temporary QFile closes it at once. Empty files
    // will do: the loader reports a path before it looks at what is in it.
    for (const char* planted : {"libgcc_s.so.1", "libQt6Core.so.6"})
        QVERIFY(QFile(workingFolder.filePath(QString::fromLatin1(planted))).open(QIODevice::WriteOnly));
    QProcess kelvaro;
    // This environment starts out empty instead of copying the system's, so no LD_LIBRARY_PATH or
    // display setting of the caller's gets in. LD_DEBUG=libs has the loader print each path it
    // tries.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    kelvaro.setProcessEnvironment(environment); // no display: it ends at once
    kelvaro.setWorkingDirectory(workingFolder.path());
    kelvaro.setProcessChannelMode(QProcess::MergedChannels);
    kelvaro.start(program, {});
    QVERIFY(kelvaro.waitForFinished(60000));
    const QString loading = QString::fromLocal8Bit(kelvaro.readAll());
    // Without this, a run that printed no trace would pass, as the loop below would find no line
    // to check.
    QVERIFY2(loading.contains(QStringLiteral("trying file=/")), qPrintable(loading));
    // A line with trying file=/usr/lib/libQt6Core.so.6 passes, while trying file=libQt6Core.so.6
    // is relative to the working folder and fails. The exit status is not looked at, since the
    // program is expected to stop for want of a display.
    for (const QString& line : loading.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("trying file=")))
            QVERIFY2(line.contains(QStringLiteral("trying file=/")) && !line.contains(workingFolder.path()),
                     qPrintable(line));
}

QTEST_GUILESS_MAIN(TestDesktopIntegration)
#include "tst_desktop_integration.moc"
