// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Each text of Qt's the program acts on is said by the installed Qt: a Qt
// that words one otherwise fails here, not for the user.

#include "platform/process/qt_messages.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTest>

using kelvaro::platform::QtMessage;
namespace qt_messages = kelvaro::platform::qt_messages;

Q_DECLARE_METATYPE(QtMessage)

class TestQtMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachTextIsInTheLibraryThatSaysIt_data();
    void eachTextIsInTheLibraryThatSaysIt();
};

void TestQtMessages::eachTextIsInTheLibraryThatSaysIt_data()
{
    QTest::addColumn<QtMessage>("message");
    for (const QtMessage& message : qt_messages::All)
        QTest::newRow(message.text.data()) << message;
}

void TestQtMessages::eachTextIsInTheLibraryThatSaysIt()
{
    QFETCH(QtMessage, message);
    QFile library(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QLatin1Char('/')
                  + QString::fromLatin1(message.library));
    QVERIFY2(library.open(QIODevice::ReadOnly), qPrintable(library.fileName() + QLatin1String(": ") + library.errorString()));
    const QByteArray text(message.text.data(), message.text.size());
    QVERIFY2(library.readAll().contains(text),
             qPrintable(QStringLiteral("%1 does not say \"%2\"").arg(library.fileName(), message.text)));
}

QTEST_GUILESS_MAIN(TestQtMessages)
#include "tst_qt_messages.moc"
