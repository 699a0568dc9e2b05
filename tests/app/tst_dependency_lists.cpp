// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a newcomer's first commands install: `sh run` and `make run` ask for
// the program's own packages alone and build the program alone, and the
// installer says in one line how much comes in before it installs, or,
// without root, which command to run; and the package's lists hold what
// dpkg-buildpackage asks for. apt, dpkg and the rest are stand-ins here,
// but for that last check's dpkg-query and dpkg-checkbuilddeps, so
// nothing is installed and no list is fetched.

#include "command_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString SourceDir = QStringLiteral(KELVARO_SOURCE_DIR);

using kelvaro::tests::Ran;
using kelvaro::tests::run;

// The lists by name, as `make print-packages` gives them.
QMap<QString, QStringList> packageLists()
{
    QMap<QString, QStringList> lists;
    const Ran printed = run(QStringLiteral("make"), {QStringLiteral("-s"), QStringLiteral("-C"), SourceDir,
                                                     QStringLiteral("print-packages")});
    for (const QString& line : printed.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lists[line.section(QLatin1Char(':'), 0, 0)] =
            line.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return lists;
}

void writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// Stand-ins for the system's tools, first on PATH; each notes its call
// in calls.log. `uid` is what id -u says.
QProcessEnvironment standIns(const QString& folder, int uid)
{
    const QByteArray log = QFile::encodeName(folder) + "/calls.log";
    writeScript(folder + QStringLiteral("/id"), "echo " + QByteArray::number(uid) + "\n");
    writeScript(folder + QStringLiteral("/sudo"), "exit 1\n");
    // Nothing is installed.
    writeScript(folder + QStringLiteral("/dpkg-query"), "exit 1\n");
    // Every package asked for comes in with one library of its own. The
    // value of an -o is no package.
    const QByteArray eachPackage = "option=; for word; do [ -n \"$option\" ] && { option=; continue; }; "
                                   "case $word in -o) option=1 ;; -*|install|show) ;; *) ";
    writeScript(folder + QStringLiteral("/apt-get"),
                "echo \"apt-get $*\" >> " + log + "\n"
                "case \" $* \" in *' -s '*) ;; *) exit 0 ;; esac\n" + eachPackage
                    + "echo \"Inst $word (1 Debian [amd64])\"; echo \"Inst lib$word (1 Debian [amd64])\" ;; "
                      "esac; done\n");
    writeScript(folder + QStringLiteral("/apt-cache"),
                eachPackage + "printf 'Package: %s\\nSize: 1500000\\nInstalled-Size: 2000\\n\\n' \"$word\" ;; "
                              "esac; done\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), folder + QStringLiteral(":/usr/bin:/bin"));
    return environment;
}

QString callsIn(const QString& folder)
{
    QFile file(folder + QStringLiteral("/calls.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace

class TestDependencyLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theListsDoNotOverlap();
    void thePackageListsHoldEveryBuildDependency();
    void makeRunAsksForTheProgramsPackagesAndBuildsTheProgramAlone();
    void theShellEntryPointInstallsTheSameListAndHandsOverToMake();
    void theInstallerSaysWhatComesInBeforeItInstalls();
    void withoutRootTheInstallerNamesTheCommand();
};

// Each list holds what the program's list lacks, and no list repeats a package.
void TestDependencyLists::theListsDoNotOverlap()
{
    const auto lists = packageLists();
    QVERIFY2(lists.value(QStringLiteral("run")).contains(QStringLiteral("make")), qPrintable(lists.keys().join(' ')));
    for (const QString& name : lists.keys()) {
        const QStringList packages = lists.value(name);
        QCOMPARE(QSet<QString>(packages.begin(), packages.end()).size(), packages.size());
        if (name == QStringLiteral("run"))
            continue;
        for (const QString& package : packages)
            QVERIFY2(!lists.value(QStringLiteral("run")).contains(package), qPrintable(name + ": " + package));
    }
}

// dpkg-buildpackage's own check, asked about a system that holds the run
// and package lists alone: their entries from this system's dpkg status,
// versions and the virtual packages they provide (debhelper-compat) with
// them. No build profile is assumed, since the package's tests are built
// unless DEB_BUILD_OPTIONS says nocheck.
void TestDependencyLists::thePackageListsHoldEveryBuildDependency()
{
    const auto lists = packageLists();
    QTemporaryDir admin;
    QByteArray status;
    for (const QString& package : lists.value(QStringLiteral("run")) + lists.value(QStringLiteral("package"))) {
        const Ran entry = run(QStringLiteral("dpkg-query"), {QStringLiteral("-s"), package});
        QVERIFY2(entry.status == 0, qPrintable(package + QStringLiteral(" is not installed: ") + entry.output));
        status += entry.output.toUtf8() + '\n';
    }
    QFile file(admin.filePath(QStringLiteral("status")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(status);
    file.close();
    const Ran check = run(QStringLiteral("dpkg-checkbuilddeps"), {QStringLiteral("--admindir=") + admin.path()}, {},
                          SourceDir);
    QVERIFY2(check.status == 0, qPrintable(check.output));
}

void TestDependencyLists::makeRunAsksForTheProgramsPackagesAndBuildsTheProgramAlone()
{
    QTemporaryDir build;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    const Ran dry = run(QStringLiteral("make"), {QStringLiteral("-n"), QStringLiteral("-C"), SourceDir,
                                                 QStringLiteral("run"), QStringLiteral("BUILD_DIR=") + build.path()},
                        environment);
    QVERIFY2(dry.status == 0, qPrintable(dry.output));
    const QString installs = QStringLiteral("scripts/install-deps ")
                             + packageLists().value(QStringLiteral("run")).join(QLatin1Char(' ')) + QLatin1Char('\n');
    QVERIFY2(dry.output.contains(installs), qPrintable(dry.output));
    QCOMPARE(dry.output.count(QStringLiteral("scripts/install-deps")), 1);
    QVERIFY2(dry.output.contains(QStringLiteral("cmake --build %1 -j").arg(build.path())), qPrintable(dry.output));
    for (const QString& line : dry.output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("cmake --build")))
            QVERIFY2(line.endsWith(QStringLiteral("--target kelvaro")), qPrintable(line));
}

void TestDependencyLists::theShellEntryPointInstallsTheSameListAndHandsOverToMake()
{
    QTemporaryDir tree;
    QVERIFY(QFile::copy(SourceDir + QStringLiteral("/run"), tree.filePath(QStringLiteral("run"))));
    QVERIFY(QFile::copy(SourceDir + QStringLiteral("/Makefile"), tree.filePath(QStringLiteral("Makefile"))));
    QVERIFY(QDir(tree.path()).mkdir(QStringLiteral("scripts")));
    const QByteArray log = QFile::encodeName(tree.path()) + "/calls.log";
    writeScript(tree.filePath(QStringLiteral("scripts/install-deps")), "echo \"install-deps $*\" >> " + log + "\n");
    QTemporaryDir tools;
    writeScript(tools.filePath(QStringLiteral("make")), "echo \"make $*\" >> " + log + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), tools.path() + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));

    const Ran ran = run(QStringLiteral("/bin/sh"), {QStringLiteral("run")}, environment, tree.path());
    QVERIFY2(ran.status == 0, qPrintable(ran.output));
    QCOMPARE(callsIn(tree.path()), QStringLiteral("install-deps %1\nmake run\n")
                                       .arg(packageLists().value(QStringLiteral("run")).join(QLatin1Char(' '))));
}

void TestDependencyLists::theInstallerSaysWhatComesInBeforeItInstalls()
{
    QTemporaryDir tools;
    const Ran ran = run(SourceDir + QStringLiteral("/scripts/install-deps"),
                        {QStringLiteral("cmake"), QStringLiteral("g++")}, standIns(tools.path(), 0));
    QVERIFY2(ran.status == 0, qPrintable(ran.output));
    QCOMPARE(ran.output, QStringLiteral("Installing cmake g++: 4 packages (6 MB to download, 8 MB on disk)\n"));
    const QStringList calls = callsIn(tools.path()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(calls.last(), QStringLiteral("apt-get install -y -q --no-install-recommends cmake g++"));
}

void TestDependencyLists::withoutRootTheInstallerNamesTheCommand()
{
    QTemporaryDir tools;
    const Ran ran = run(SourceDir + QStringLiteral("/scripts/install-deps"),
                        {QStringLiteral("cmake"), QStringLiteral("g++")}, standIns(tools.path(), 1000));
    QCOMPARE(ran.status, 1);
    QVERIFY2(ran.output.contains(QStringLiteral("4 packages (6 MB to download, 8 MB on disk)")), qPrintable(ran.output));
    QVERIFY2(ran.output.contains(
                 QStringLiteral("\n  apt-get update && apt-get install --no-install-recommends cmake g++\n")),
             qPrintable(ran.output));
    // The figures come from lists fetched just before, into a folder of the
    // user's that is gone afterwards.
    const QString calls = callsIn(tools.path());
    QVERIFY(!calls.contains(QStringLiteral("apt-get install -y")));
    const QRegularExpression fresh(QStringLiteral("^apt-get -o Dir::State::Lists=(\\S+) .*update\n"
                                                  "apt-get -o Dir::State::Lists=\\1 .* -s .*install"));
    const QRegularExpressionMatch match = fresh.match(calls);
    QVERIFY2(match.hasMatch(), qPrintable(calls));
    QVERIFY2(!QFileInfo::exists(match.captured(1)), qPrintable(match.captured(1)));
}

QTEST_GUILESS_MAIN(TestDependencyLists)
#include "tst_dependency_lists.moc"
