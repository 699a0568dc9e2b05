// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/files/io_error.h"

#include <QTest>

#include <cerrno>

using kelvaro::platform::IoError;

// Checks how IoError::fromErrno() turns an errno value into a code and a text; Qt Test runs
// ioErrorTexts() once for each row that ioErrorTexts_data() adds, so a new case needs only a new
// row.
class TestIoError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ioErrorTexts_data();
    void ioErrorTexts();
};

void TestIoError::ioErrorTexts_data()
{
    // Each row streams its values in the order of these columns, and the test fetches them by the
    // same names and types.
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("ENOENT") << ENOENT << 2 << "File not found";
    QTest::newRow("ENOTDIR") << ENOTDIR << 3 << "Invalid filename";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << 3 << "Invalid filename";
    QTest::newRow("ELOOP") << ELOOP << 3 << "Invalid filename";
    QTest::newRow("EMFILE") << EMFILE << 4 << "Too many open files";
    QTest::newRow("ENFILE") << ENFILE << 4 << "Too many open files";
    QTest::newRow("EACCES") << EACCES << 5 << "File access denied";
    QTest::newRow("EPERM") << EPERM << 5 << "File access denied";
    QTest::newRow("EROFS") << EROFS << 5 << "File access denied";
    QTest::newRow("EISDIR") << EISDIR << 5 << "File access denied";
    QTest::newRow("ENOSPC") << ENOSPC << 101 << "Disk full";
    QTest::newRow("EDQUOT") << EDQUOT << 101 << "Disk full";
    // The expected code is the errno itself. On Linux EIO is 5, the code EACCES gives too, and
    // EINTR is 4, as for EMFILE, so only the text tells them apart.
    QTest::newRow("EIO keeps its own number") << EIO << EIO << "I/O error 5";
    QTest::newRow("EINTR keeps its own number") << EINTR << EINTR << "I/O error 4";
}

void TestIoError::ioErrorTexts()
{
    QFETCH(int, errorNumber);
    QFETCH(int, code);
    QFETCH(QString, text);
    const IoError error = IoError::fromErrno(errorNumber);
    // A mismatch here ends the row before its text is compared.
    QCOMPARE(error.code(), code);
    QCOMPARE(error.message(), text);
}

QTEST_GUILESS_MAIN(TestIoError)
#include "tst_io_error.moc"
