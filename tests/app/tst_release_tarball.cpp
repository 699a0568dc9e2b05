// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The release tarball as `make dist` makes it: two runs, a while apart,
// give the same bytes; it holds the files git has and their list, in byte
// order under kelvaro-VERSION/, each dated the last commit, owned by root,
// executable where git says so; and unpacked where there is no git, the
// licence check counts the listed files, not the build folders' ones.

#include "command_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Packs the source tree twice with make dist and then takes the results apart with git, tar and
// the licence check. initTestCase() fills both folders before any test runs; the second tarball
// serves the byte comparison alone, and the other tests read the first. What git reports about the
// checkout is the measure for names, modes and dates. The licence test unpacks a fresh copy for
// each row, so its changes reach neither the tarball nor the source tree.
const QString SourceDir = QStringLiteral(KELVARO_SOURCE_DIR);
const QString Name = QStringLiteral("kelvaro-" KELVARO_VERSION);

using kelvaro::tests::Ran;
using kelvaro::tests::run;

// A file that can't be opened gives the same empty result as an empty file, so callers have to
// check the size where that matters.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList linesOf(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestReleaseTarball : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void twoRunsGiveTheSameBytes();
    void itHoldsTheFilesGitHasAndTheirList();
    void withoutGitTheLicenceCheckCountsTheListedFiles_data();
    void withoutGitTheLicenceCheckCountsTheListedFiles();

private:
    QString tarball(const QTemporaryDir& folder) const { return folder.filePath(Name + QStringLiteral(".tar.gz")); }

    // The tarballs live as long as the test object, and the folders are removed with it.
    QTemporaryDir first_;
    QTemporaryDir second_;
};

void TestReleaseTarball::initTestCase()
{
    // In a linked worktree .git is a file and not a folder, and exists() accepts both. Skipping
    // here skips every test of the class.
    if (!QFileInfo::exists(SourceDir + QStringLiteral("/.git")))
        QSKIP("make dist packs the files of a git checkout; this tree has no .git (an unpacked tarball is one)");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value set by the caller could date the files itself, and the dates are meant to come from
    // the last commit.
    environment.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    for (const QTemporaryDir* folder : {&first_, &second_}) {
        const Ran made = run(QStringLiteral("make"), {QStringLiteral("-s"), QStringLiteral("-C"), SourceDir,
                                                      QStringLiteral("dist"), QStringLiteral("DIST_DIR=") + folder->path()},
                             environment);
        QVERIFY2(made.status == 0, qPrintable(made.output));
        QVERIFY2(QFileInfo::exists(tarball(*folder)), qPrintable(made.output));
        QTest::qWait(1100); // a second later, so that no time of day can match by chance
    }
}

void TestReleaseTarball::twoRunsGiveTheSameBytes()
{
    // Two unreadable tarballs would compare as equal; the size check below rules that out, and
    // also makes sure that the header bytes read after it are there.
    const QByteArray bytes = contentOf(tarball(first_));
    QVERIFY(bytes == contentOf(tarball(second_)));
    // gzip kept no file name and no time of its own.
    QVERIFY(bytes.size() > 10);
    // Byte 3 of a gzip header holds the flags, where 0x08 says that a file name follows. Bytes 4
    // to 7 hold the time, and zero means none was kept.
    QCOMPARE(bytes.at(3) & 0x08, 0);
    QCOMPARE(bytes.mid(4, 4), QByteArray(4, '\0'));
}

void TestReleaseTarball::itHoldsTheFilesGitHasAndTheirList()
{
    // git's files with the mode it records, in byte order of their names.
    const Ran staged = run(QStringLiteral("git"), {QStringLiteral("-C"), SourceDir, QStringLiteral("ls-files"),
                                                   QStringLiteral("--stage")});
    QCOMPARE(staged.status, 0);
    QMap<QByteArray, bool> executable;
    // A line reads mode, hash, stage, then a tab and the path, so the path is what follows the
    // tab. QByteArray keys make the map sort by bytes, which gives the expected order without a
    // separate sort.
    for (const QString& line : linesOf(staged.output))
        executable.insert(line.section(QLatin1Char('\t'), 1).toUtf8(), line.startsWith(QStringLiteral("100755")));
    QStringList files;
    for (const QByteArray& file : executable.keys())
        files << QString::fromUtf8(file);
    QVERIFY(files.contains(QStringLiteral("CMakeLists.txt")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // tar prints times in the local zone, while the expected time below is made in UTC.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const Ran listed = run(QStringLiteral("tar"), {QStringLiteral("-tzvf"), tarball(first_), QStringLiteral("--full-time"),
                                                   QStringLiteral("--numeric-owner")},
                           environment);
    QCOMPARE(listed.status, 0);
    const Ran committed = run(QStringLiteral("git"), {QStringLiteral("-C"), SourceDir, QStringLiteral("log"),
                                                      QStringLiteral("-1"), QStringLiteral("--format=%ct")});
    // The commit time arrives as seconds since 1970; 86400 would become 1970-01-02 00:00:00, the
    // form tar prints with --full-time.
    const QString time = QDateTime::fromSecsSinceEpoch(committed.output.trimmed().toLongLong(), Qt::UTC)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // mode, owner/group, size, date, time, name
    QStringList names;
    for (const QString& line : linesOf(listed.output)) {
        // Splitting at spaces works as long as no packed name holds one; such a name would give
        // more than six fields and fail here.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(fields.size() == 6, qPrintable(line));
        const QString name = fields.at(5).mid(Name.size() + 1);
        QVERIFY2(fields.at(5).startsWith(Name + QLatin1Char('/')), qPrintable(line));
        // A name git does not know counts as not executable, which is what .source-files should
        // be. A folder entry fails here too, as its mode starts with d.
        QVERIFY2(fields.at(0) == (executable.value(name.toUtf8()) ? QStringLiteral("-rwxr-xr-x")
                                                                  : QStringLiteral("-rw-r--r--")),
                 qPrintable(line));
        QVERIFY2(fields.at(1) == QStringLiteral("0/0"), qPrintable(line));
        QVERIFY2(fields.at(3) + QLatin1Char(' ') + fields.at(4) == time, qPrintable(line + QStringLiteral(" ≠ ") + time));
        names << name;
    }
    // The list comes first whatever its place in byte order would be, and the rest must match
    // git's files in order, with none missing or added.
    QCOMPARE(names, QStringList{QStringLiteral(".source-files")} + files);

    const Ran list = run(QStringLiteral("tar"), {QStringLiteral("-xzOf"), tarball(first_),
                                                 Name + QStringLiteral("/.source-files")});
    QCOMPARE(list.status, 0);
    // The list names git's files but not itself.
    QCOMPARE(linesOf(list.output), files);
}

void TestReleaseTarball::withoutGitTheLicenceCheckCountsTheListedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("passes");
    // The stray file has no licence either, yet the check has to pass, because the file is not on
    // the list. The second row spoils a file that is on it.
    QTest::newRow("a build folder's file") << QStringLiteral("build/stray.cpp") << QByteArray("int main() {}\n") << true;
    QTest::newRow("a listed file without its licence")
        << QStringLiteral("core/seconds_counter.h") << QByteArray("#pragma once\n") << false;
}

void TestReleaseTarball::withoutGitTheLicenceCheckCountsTheListedFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, passes);

    QTemporaryDir unpacked;
    const Ran unpack = run(QStringLiteral("tar"), {QStringLiteral("-xzf"), tarball(first_), QStringLiteral("-C"),
                                                   unpacked.path()});
    QVERIFY2(unpack.status == 0, qPrintable(unpack.output));
    const QString tree = unpacked.filePath(Name);
    // The build folder is not in the tarball and has to be made; for core, which is there already,
    // mkpath() simply succeeds.
    QVERIFY(QDir(tree).mkpath(QFileInfo(file).path()));
    QFile changed(tree + QLatin1Char('/') + file);
    QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write(content);
    changed.close();

    // Every tool of this system but git.
    QTemporaryDir tools;
    // PATH will hold this folder of links alone, so leaving out the names that start with git
    // hides git from the script without touching the system.
    for (const QFileInfo& tool : QDir(QStringLiteral("/usr/bin")).entryInfoList(QDir::Files | QDir::System))
        if (!tool.fileName().startsWith(QStringLiteral("git")))
            QVERIFY(QFile::link(tool.absoluteFilePath(), tools.filePath(tool.fileName())));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), tools.path());

    const Ran checked = run(QStringLiteral("/bin/sh"), {QStringLiteral("scripts/licence-check"), tree}, environment,
                            tree);
    // Any status other than 0 counts as a failure. The output must then name the changed file, so
    // that a check failing for some other reason is not taken for the right result.
    QVERIFY2((checked.status == 0) == passes, qPrintable(checked.output));
    QVERIFY2(!checked.output.contains(QStringLiteral("stray.cpp")), qPrintable(checked.output));
    if (!passes)
        QVERIFY2(checked.output.contains(file), qPrintable(checked.output));
}

QTEST_GUILESS_MAIN(TestReleaseTarball)
#include "tst_release_tarball.moc"
