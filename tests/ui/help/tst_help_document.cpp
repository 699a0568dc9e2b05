// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using kelvaro::ui::HelpDocument;
using kelvaro::ui::readHelpDocument;

// Puts one kind of file system entry per row at a path in a fresh temporary folder, reads it with
// readHelpDocument, and compares both the reason for refusal and the bytes given back. The rows
// and the test share the kind strings: a kind that no branch matches creates nothing.
class TestHelpDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsOnlyBoundedRegularFiles_data();
    void readsOnlyBoundedRegularFiles();
};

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
    // No branch of the test matches this kind, so the path stays empty and the reason is the
    // system's text for ENOENT.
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
        // The comparison adds 1 for "larger" and 0 for "largest", so the two rows sit on either
        // side of the limit.
        content = kind == QLatin1String("small") ? QByteArray("<p>Help</p>")
                                                 : QByteArray(HelpDocument::LargestSize + (kind == QLatin1String("larger")), 'x');
        // Leaving this block destroys the QFile, which flushes and closes it before the read
        // below.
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
    // A refused file must give no content, even "larger", for which content was filled above.
    QCOMPARE(document.html, unreadable.isEmpty() ? content : QByteArray());
}

QTEST_GUILESS_MAIN(TestHelpDocument)
#include "tst_help_document.moc"
