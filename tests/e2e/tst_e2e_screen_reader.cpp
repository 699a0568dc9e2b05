// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The timer as a blind person hears it: Orca runs on the private desktop
// beside the program, and what it says after each key is checked. Every
// step's words are printed, so the log shows what Orca said.

#include "screen_reader.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// A time as the display shows it, H:MM:SS.
const QString Time = QStringLiteral(R"(\d+:\d\d:\d\d)");

QString transcript(const QStringList& spoken)
{
    return spoken.isEmpty() ? QStringLiteral("(nothing)") : QLatin1Char('"') + spoken.join(QStringLiteral("\"\n\"")) + QLatin1Char('"');
}

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void saysWhatAKeyDid_data();
    void saysWhatAKeyDid();
    void aRunningCountIsNotReadOutEverySecond();
    void keysPressedWhileOrcaIsHeldUp_data();
    void keysPressedWhileOrcaIsHeldUp();
    void aKeyPressedWithOrcasModifierIsOrcasThoughOnlyTheModifierWasAnswered();

private:
    // Starts the program on top of the session's environment, with the
    // logging rule in its qtlogging.ini if one is given; then the keyboard
    // focus goes on "+10" with a click on the display, once Orca has said
    // what it found.
    void startProgram(const QProcessEnvironment& environment = {}, const QString& qtLoggingRule = {});
    void focusPlusTen();

    XSession session_;
    std::unique_ptr<KelvaroProcess> kelvaro_;
    QString window_;
    std::unique_ptr<ScreenReader> reader_;
};

void TestScreenReader::initTestCase()
{
    QString error;
    QVERIFY2(session_.start(error), qPrintable(error));
}

// A fresh program, at 0:00:00 with the focus on "+10", and a fresh Orca
// that has said what it found.
void TestScreenReader::init()
{
    startProgram();
    if (QTest::currentTestFailed())
        return;
    reader_ = std::make_unique<ScreenReader>(session_);
    QString error;
    QVERIFY2(reader_->start(error), qPrintable(error));
    focusPlusTen();
}

void TestScreenReader::startProgram(const QProcessEnvironment& environment, const QString& qtLoggingRule)
{
    kelvaro_ = std::make_unique<KelvaroProcess>(session_);
    if (!qtLoggingRule.isEmpty()) {
        const QString folder = kelvaro_->configFolder() + QStringLiteral("/QtProject");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/qtlogging.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Rules]\n" + qtLoggingRule.toLatin1() + '\n');
    }
    window_ = kelvaro_->startAndFindWindow(environment);
    QVERIFY(!window_.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(kelvaro_->display(), QStringLiteral(" 0:00:00"), 15000);
}

void TestScreenReader::focusPlusTen()
{
    const qsizetype before = reader_->spoken().size();
    kelvaro_->click(window_, QPoint(40, 5));
    reader_->speechUntilQuiet(before);
}

void TestScreenReader::cleanup()
{
    reader_.reset();
    kelvaro_.reset();
}

void TestScreenReader::saysWhatAKeyDid_data()
{
    QTest::addColumn<QString>("first");      // keys pressed beforehand, whatever Orca said to them (a notice)
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("said");   // each must be found in what Orca said to `keys`
    QTest::addColumn<QString>("notSaid");

    QTest::newRow("Alt+S starts") << QString() << "alt+s" << QStringList{QStringLiteral("Started")} << QString();
    QTest::newRow("Alt+S stops") << "alt+s"
                                 << "alt+s" << QStringList{QStringLiteral("Stopped at ") + Time} << QString();
    QTest::newRow("Space presses +10") << QString() << "space" << QStringList{QStringLiteral(R"(\b0:10:00\b)")}
                                       << QString();
    QTest::newRow("Tab to the hidden hours") << QString() << "Tab" << QStringList{QStringLiteral("(?i)out of view")}
                                             << QString();
    QTest::newRow("Alt+E unfolds") << QString() << "alt+e" << QStringList{QStringLiteral("Unfolded")} << QString();
    QTest::newRow("Alt+E folds") << "alt+e"
                                 << "alt+e" << QStringList{QStringLiteral(R"(\bFolded)")} << "Unfolded";
    // Orca's "read the status bar", desktop layout: Orca key and keypad Enter, twice.
    QTest::newRow("status bar while counting")
        << "alt+s"
        << "Insert+KP_Enter Insert+KP_Enter" << QStringList{Time, QStringLiteral("(?i)status ?bar")} << QString();
    // The same in the unfolded panel, where the focus is on a control in view.
    QTest::newRow("status bar unfolded")
        << "alt+e"
        << "Insert+KP_Enter Insert+KP_Enter" << QStringList{QStringLiteral(R"(\b0:00:00\b)"),
                                                           QStringLiteral("(?i)status ?bar")} << QString();
    QTest::newRow("Tab unfolded") << "alt+e"
                                  << "Tab" << QStringList{QStringLiteral("Hours")} << "Out of view";
    QTest::newRow("Space on +10 unfolded")
        << "alt+e"
        << "space" << QStringList{QStringLiteral(R"(\b0:10:00\b)")} << QString();
}

void TestScreenReader::saysWhatAKeyDid()
{
    QFETCH(QString, first);
    QFETCH(QString, keys);
    QFETCH(QStringList, said);
    QFETCH(QString, notSaid);

    if (!first.isEmpty())
        qInfo("before, %s: %s", qPrintable(first),
              qPrintable(transcript(reader_->speechAfterKeys(first, QStringLiteral("notification")))));
    const QStringList spoken = reader_->speechAfterKeys(keys);
    const QString words = transcript(spoken);
    qInfo("%s: %s", qPrintable(keys), qPrintable(words));
    const QString all = spoken.join(QLatin1Char('\n'));
    for (const QString& pattern : said)
        QVERIFY2(QRegularExpression(pattern).match(all).hasMatch(),
                 qPrintable(QStringLiteral("no \"%1\" in what Orca said to %2:\n%3").arg(pattern, keys, words)));
    if (!notSaid.isEmpty())
        QVERIFY2(!all.contains(notSaid),
                 qPrintable(QStringLiteral("\"%1\" in what Orca said to %2:\n%3").arg(notSaid, keys, words)));
}

// A count that runs changes the display every second; a screen reader that
// read each change out would drown everything else.
void TestScreenReader::aRunningCountIsNotReadOutEverySecond()
{
    qInfo("alt+s: %s", qPrintable(transcript(reader_->speechAfterKeys(QStringLiteral("alt+s")))));
    QTRY_VERIFY_WITH_TIMEOUT(secondsShown(kelvaro_->display()) >= 1, 10000);
    const QStringList spoken = reader_->speechOver(5000);
    qInfo("5 s of counting: %s", qPrintable(transcript(spoken)));
    QVERIFY2(!QRegularExpression(Time).match(spoken.join(QLatin1Char('\n'))).hasMatch(),
             qPrintable(QStringLiteral("Orca read out the running count:\n") + transcript(spoken)));
    QVERIFY(secondsShown(kelvaro_->display()) >= 5);
}

void TestScreenReader::keysPressedWhileOrcaIsHeldUp_data()
{
    // Rules a user quiets Qt with: in the environment, or with `inFile` in
    // qtlogging.ini; the keys end with the user's Space and Tab.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<QString>("keys");
    const QString statusBar = QStringLiteral("Insert+KP_Enter Insert+KP_Enter space Tab");
    QTest::newRow("Space and Tab") << QString() << false << "space Tab";
    QTest::newRow("Orca's status bar, Space and Tab") << QString() << false << statusBar;
    QTest::newRow("the same, QT_LOGGING_RULES=*.warning=false") << "*.warning=false" << false << statusBar;
    QTest::newRow("the same, QT_LOGGING_RULES=qt.*=false") << "qt.*=false" << false << statusBar;
    QTest::newRow("the same, default.warning=false in qtlogging.ini") << "default.warning=false" << true << statusBar;
}

// On a busy machine Orca may answer no key in time: then Qt hands every
// key back to the program. Orca's own commands are not taken, the user's
// Space and Tab are, each once, whatever rules quiet Qt's warnings.
void TestScreenReader::keysPressedWhileOrcaIsHeldUp()
{
    QFETCH(QString, rule);
    QFETCH(bool, inFile);
    QFETCH(QString, keys);
    if (!rule.isEmpty()) {
        kelvaro_.reset();
        QProcessEnvironment environment;
        if (!inFile)
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), rule);
        startProgram(environment, inFile ? rule : QString());
        if (QTest::currentTestFailed())
            return;
        focusPlusTen();
    }
    reader_->holdUp();
    session_.run(QStringLiteral("xdotool"),
                 QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")}
                     + keys.split(QLatin1Char(' ')));
    // Tab comes last: once the focus is on the hours, every key before it
    // has been taken or dropped.
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleStates(QStringLiteral("Hours")).contains(QStringLiteral("focused")),
                             20000);
    const QString shown = kelvaro_->display();
    reader_->letGo();
    QCOMPARE(shown, QStringLiteral(" 0:10:00"));
    QVERIFY(!kelvaro_->accessibleStates(QStringLiteral("Minutes")).contains(QStringLiteral("focused")));
}

// Orca took its modifier in time, then answered nothing more: a key pressed
// while the modifier was held is still Orca's, and the next one after it is
// the user's.
void TestScreenReader::aKeyPressedWithOrcasModifierIsOrcasThoughOnlyTheModifierWasAnswered()
{
    const int handled = reader_->keyPressesHandled();
    session_.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Insert")});
    QTRY_VERIFY_WITH_TIMEOUT(reader_->keyPressesHandled() > handled, 30000);
    // Orca's answer goes out once it has handled the key; let it reach the
    // program. (Should it come too late all the same, the modifier is
    // handed back and dropped, and the row still holds.)
    QTest::qWait(500);
    reader_->holdUp();
    // Return presses the focused +10 when it is the user's.
    session_.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    session_.run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Insert")});
    session_.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")});
    QTRY_VERIFY_WITH_TIMEOUT(kelvaro_->accessibleStates(QStringLiteral("Hours")).contains(QStringLiteral("focused")),
                             20000);
    const QString shown = kelvaro_->display();
    reader_->letGo();
    QCOMPARE(shown, QStringLiteral(" 0:00:00"));
}

QTEST_GUILESS_MAIN(TestScreenReader)
#include "tst_e2e_screen_reader.moc"
