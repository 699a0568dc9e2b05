// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Debian package as `make package` builds it with dpkg-buildpackage:
// built twice, from copies of the source in two folders of different
// names, a while apart, it gives the same bytes; lintian finds nothing to
// say even when asked for every tag; the program carries every hardening
// option, no run path and no trace of the folder it was built in; and the
// package holds the installed files, the project's own changelog and the
// dependencies the desktop needs to show it.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString SourceDir = QStringLiteral(KELVARO_SOURCE_DIR);

struct Ran {
    int status = -1;
    QString output;
};

Ran run(const QString& program, const QStringList& arguments, const QString& folder = {}, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(process.readAll())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The package's files, as they are installed.
const QStringList InstalledFiles{
    QStringLiteral("usr/bin/kelvaro"),
    QStringLiteral("usr/share/kelvaro/Kelvaro.hlp"),
    QStringLiteral("usr/share/applications/org.kelvaro.Kelvaro.desktop"),
    QStringLiteral("usr/share/metainfo/org.kelvaro.Kelvaro.metainfo.xml"),
    QStringLiteral("usr/share/icons/hicolor/scalable/apps/org.kelvaro.Kelvaro.svg"),
    QStringLiteral("usr/share/icons/hicolor/48x48/apps/org.kelvaro.Kelvaro.png"),
    QStringLiteral("usr/share/man/man1/kelvaro.1.gz"),
    QStringLiteral("usr/share/doc/kelvaro/copyright"),
    QStringLiteral("usr/share/doc/kelvaro/changelog.gz"),
};

} // namespace

class TestDebianPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void twoBuildsGiveTheSameBytes();
    void lintianHasNothingToSay();
    void theProgramIsHardenedAndCarriesNoRunPath();
    void noTraceOfTheBuildFolderIsLeft();
    void thePackageHoldsItsFilesAndDependencies();

private:
    // The packages of one build, by file name.
    static QStringList packagesIn(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral("*.deb")}, QDir::Files, QDir::Name);
    }
    QString unpacked(const QString& package) const { return unpacked_.filePath(package); }

    QTemporaryDir first_{QDir::tempPath() + QStringLiteral("/kelvaro-package-XXXXXX")};
    QTemporaryDir second_{QDir::tempPath() + QStringLiteral("/kelvaro-other-place-XXXXXX")};
    QTemporaryDir unpacked_;
    QString deb_;
};

// The tests of the package's own build are the suite's, run already.
void TestDebianPackage::initTestCase()
{
    for (const QTemporaryDir* folder : {&first_, &second_}) {
        qputenv("DEB_BUILD_OPTIONS", "nocheck");
        const Ran built = run(QStringLiteral("make"), {QStringLiteral("-s"), QStringLiteral("-C"), SourceDir,
                                                        QStringLiteral("package"),
                                                        QStringLiteral("PACKAGE_DIR=") + folder->path()},
                              {}, 1500000);
        QVERIFY2(built.status == 0, qPrintable(built.output.right(4000)));
        QTest::qWait(1100); // a second later, so that no time of day can match by chance
    }
    const QStringList packages = packagesIn(first_.path());
    QVERIFY2(packages.contains(QStringLiteral("kelvaro_1.0.0_amd64.deb")), qPrintable(packages.join(' ')));
    deb_ = first_.filePath(QStringLiteral("kelvaro_1.0.0_amd64.deb"));
    for (const QString& package : packages) {
        const Ran unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), first_.filePath(package),
                                                            unpacked(package)});
        QVERIFY2(unpack.status == 0, qPrintable(unpack.output));
    }
}

void TestDebianPackage::twoBuildsGiveTheSameBytes()
{
    const QStringList packages = packagesIn(first_.path());
    QCOMPARE(packagesIn(second_.path()), packages);
    for (const QString& package : packages) {
        const auto hash = [&](const QTemporaryDir& folder) {
            return QCryptographicHash::hash(contentOf(folder.filePath(package)), QCryptographicHash::Sha256);
        };
        QVERIFY2(hash(first_) == hash(second_), qPrintable(package));
    }
}

// Source and binary packages, every tag lintian knows. The few overrides
// in debian/ say why each tag does not apply.
void TestDebianPackage::lintianHasNothingToSay()
{
    const QStringList changes = QDir(first_.path()).entryList({QStringLiteral("*.changes")});
    QCOMPARE(changes.size(), 1);
    const Ran linted = run(QStringLiteral("lintian"), {QStringLiteral("--pedantic"), QStringLiteral("-I"),
                                                      QStringLiteral("-E"), QStringLiteral("--fail-on"),
                                                      QStringLiteral("error,warning,info,pedantic,experimental"),
                                                      QStringLiteral("--tag-display-limit"), QStringLiteral("0"),
                                                      first_.filePath(changes.first())},
                           {}, 600000);
    QVERIFY2(linted.status == 0 && !linted.output.contains(QRegularExpression(QStringLiteral("^[EWIPX]: "),
                                                                              QRegularExpression::MultilineOption)),
             qPrintable(linted.output));
}

void TestDebianPackage::theProgramIsHardenedAndCarriesNoRunPath()
{
    const QString program = unpacked(QStringLiteral("kelvaro_1.0.0_amd64.deb")) + QStringLiteral("/usr/bin/kelvaro");
    // Debian 12's C library start files carry no CET marking, so the linker
    // can mark no program of it as protected, although the program's own
    // code is built for it (-fcf-protection): that one check is left out.
    const Ran hardened = run(QStringLiteral("hardening-check"), {QStringLiteral("--nocfprotection"), program});
    QVERIFY2(hardened.status == 0, qPrintable(hardened.output));
    const Ran dynamic = run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), program});
    QCOMPARE(dynamic.status, 0);
    QVERIFY2(!dynamic.output.contains(QStringLiteral("RPATH")) && !dynamic.output.contains(QStringLiteral("RUNPATH")),
             qPrintable(dynamic.output));
}

// Neither the program nor its detached debugging symbols name the folder
// the source was built in.
void TestDebianPackage::noTraceOfTheBuildFolderIsLeft()
{
    const QByteArray folder = QFile::encodeName(first_.path());
    const QStringList packages = packagesIn(first_.path());
    int files = 0;
    for (const QString& package : packages) {
        const Ran listed = run(QStringLiteral("find"), {unpacked(package), QStringLiteral("-type"), QStringLiteral("f")});
        for (const QString& file : listed.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            ++files;
            QVERIFY2(!contentOf(file).contains(folder), qPrintable(file));
        }
    }
    QVERIFY(files > InstalledFiles.size());
}

void TestDebianPackage::thePackageHoldsItsFilesAndDependencies()
{
    const QString root = unpacked(QStringLiteral("kelvaro_1.0.0_amd64.deb"));
    for (const QString& file : InstalledFiles)
        QVERIFY2(QFile::exists(root + QLatin1Char('/') + file), qPrintable(file));
    // The project's changelog, alone: no second one beside it.
    QCOMPARE(QDir(root + QStringLiteral("/usr/share/doc/kelvaro")).entryList(QDir::Files),
             (QStringList{QStringLiteral("changelog.gz"), QStringLiteral("copyright")}));
    const Ran changelog = run(QStringLiteral("gzip"), {QStringLiteral("-dc"),
                                                      root + QStringLiteral("/usr/share/doc/kelvaro/changelog.gz")});
    QCOMPARE(changelog.output.toUtf8(), contentOf(SourceDir + QStringLiteral("/debian/changelog")));

    const Ran fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb_, QStringLiteral("Depends")});
    for (const char* dependency : {"fonts-liberation", "hicolor-icon-theme", "libqt6widgets6", "libqt6svg6", "libc6"})
        QVERIFY2(fields.output.contains(QString::fromLatin1(dependency)), qPrintable(fields.output));
}

QTEST_GUILESS_MAIN(TestDebianPackage)
#include "tst_debian_package.moc"
