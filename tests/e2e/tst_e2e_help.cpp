// Help as a person asks for it on a real desktop: F1 in the compact window
// opens the help viewer on the document in the working folder.

#include "x_session.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void f1OpensTheShippedDocument();
    void helpIsLookedUpInTheWorkingFolder();

private:
    void pressF1(KelvaroProcess& kelvaro, const QString& window);
    XSession session_;
};

void TestHelp::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

void TestHelp::pressF1(KelvaroProcess&, const QString& window)
{
    session_.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                             window, QStringLiteral("key"), QStringLiteral("F1")});
}

void TestHelp::f1OpensTheShippedDocument()
{
    QTemporaryDir folder;
    QVERIFY(QFile::copy(QStringLiteral(KELVARO_HELP_DOCUMENT), folder.filePath(QStringLiteral("Kelvaro.hlp"))));
    KelvaroProcess kelvaro(session_);
    QVERIFY(kelvaro.start(folder.path()));
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = kelvaro.findWindow()).isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    pressF1(kelvaro, window);
    QTRY_VERIFY_WITH_TIMEOUT(!kelvaro.findWindowNamed(QStringLiteral("Kelvaro Help")).isEmpty(), 10000);
    QCOMPARE(kelvaro.clientGeometry(window).height(), 33); // still compact
}

void TestHelp::helpIsLookedUpInTheWorkingFolder()
{
    QTemporaryDir folder;
    QFile document(folder.filePath(QStringLiteral("Kelvaro.hlp")));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("<html><head><title>Help From Elsewhere</title></head><body>Here</body></html>");
    document.close();
    KelvaroProcess kelvaro(session_);
    QVERIFY(kelvaro.start(folder.path()));
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = kelvaro.findWindow()).isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro.display(), QStringLiteral(" 0:00:00"), 15000);

    pressF1(kelvaro, window);
    QTRY_VERIFY_WITH_TIMEOUT(!kelvaro.findWindowNamed(QStringLiteral("Help From Elsewhere")).isEmpty(), 10000);
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_e2e_help.moc"
