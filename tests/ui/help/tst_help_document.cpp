// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using kelvaro::ui::HelpDocument;
using kelvaro::ui::layoutRefusal;
using kelvaro::ui::readHelpDocument;

namespace {

QByteArray nested(int depth, const QByteArray& open, const QByteArray& close)
{
    return "<html><body>" + open.repeated(depth) + "x" + close.repeated(depth) + "</body></html>";
}

QByteArray tables(int depth) { return nested(depth, "<table><tr><td>", "</td></tr></table>"); }

QByteArray cells(int count) { return "<table><tr>" + QByteArray("<td>x</td>").repeated(count) + "</tr></table>"; }

} // namespace

class TestHelpDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusesWhatTheLayoutCannotTakeInTime_data();
    void refusesWhatTheLayoutCannotTakeInTime();
    void readsOnlyBoundedRegularFiles_data();
    void readsOnlyBoundedRegularFiles();
};

void TestHelpDocument::refusesWhatTheLayoutCannotTakeInTime_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("refusal"); // empty: laid out

    QFile shipped(QStringLiteral(KELVARO_HELP_DOCUMENT));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QTest::newRow("the shipped document") << shipped.readAll() << "";
    QTest::newRow("tables 4 deep") << tables(4) << "";
    QTest::newRow("tables 5 deep") << tables(5) << "its tables are nested more than 4 deep";
    QTest::newRow("tables 30 deep") << tables(30) << "its tables are nested more than 4 deep";
    QTest::newRow("tables one after another") << tables(4).repeated(50) << "";
    QTest::newRow("5000 cells") << cells(5000) << "";
    QTest::newRow("5001 cells") << cells(5001) << "it has more than 5000 table cells";
    QTest::newRow("lists 100 deep") << nested(100, "<ul><li>", "</li></ul>") << "";
    QTest::newRow("lists 101 deep") << nested(101, "<ul><li>", "</li></ul>")
                                    << "its elements are nested more than 100 deep";
    QTest::newRow("5000 unclosed bold tags") << nested(5000, "<b>", "") << "its elements are nested more than 100 deep";
    QTest::newRow("paragraphs and items left open") << QByteArray("<ul>") + QByteArray("<li><p>x").repeated(5000) << "";
    QTest::newRow("empty elements") << QByteArray("x<br><img src=a><hr/><span/>").repeated(500) << "";
    QTest::newRow("tags inside a comment, a style sheet or quotes")
        << "<style>" + QByteArray("<table>").repeated(10) + "</style><!-- " + tables(10)
               + " --><a title='<table><table><table><table><table>'>x</a>"
        << "";
    QTest::newRow("stray brackets") << QByteArray("a < b > c </ <> <!doctype html> <? x ?> <").repeated(100) << "";
}

void TestHelpDocument::refusesWhatTheLayoutCannotTakeInTime()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, refusal);
    QCOMPARE(layoutRefusal(html), refusal);
}

void TestHelpDocument::readsOnlyBoundedRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("unreadable"); // empty: read
    QTest::newRow("a small document") << "small" << "";
    QTest::newRow("the largest allowed") << "largest" << "";
    QTest::newRow("one byte more") << "larger" << "it is larger than 256 KiB";
    QTest::newRow("a FIFO, which would block the open") << "fifo" << "it is not a regular file";
    QTest::newRow("a link to /dev/zero") << "zero" << "it is not a regular file";
    QTest::newRow("a folder") << "folder" << "it is not a regular file";
    QTest::newRow("missing") << "missing" << "No such file or directory";
}

void TestHelpDocument::readsOnlyBoundedRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, unreadable);
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("Kelvaro.hlp")));
    QByteArray content;
    if (kind == QLatin1String("small") || kind == QLatin1String("largest") || kind == QLatin1String("larger")) {
        content = kind == QLatin1String("small") ? QByteArray("<p>Help</p>")
                                                 : QByteArray(HelpDocument::LargestSize + (kind == QLatin1String("larger")), 'x');
        QFile file(QFile::decodeName(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QFile::decodeName(path)));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Kelvaro.hlp")));
    }
    const HelpDocument document = readHelpDocument(path);
    QCOMPARE(document.unreadable, unreadable);
    QCOMPARE(document.html, unreadable.isEmpty() ? content : QByteArray());
}

QTEST_GUILESS_MAIN(TestHelpDocument)
#include "tst_help_document.moc"
