// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/command_line.h"

#include <QTest>

#include <map>
#include <string>

using kelvaro::platform::QtArguments;

namespace {
using Variables = std::map<std::string, QByteArray>;

// The returned function holds its own copy of the map, so it stays usable after the braced lists
// passed in below are gone. A name not in the map gives a null array, as qgetenv does for an unset
// variable.
kelvaro::platform::Environment environmentOf(const Variables& variables)
{
    return [variables](const char* name) {
        const auto found = variables.find(name);
        return found == variables.end() ? QByteArray() : found->second;
    };
}
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void platformChoice_data();
    void platformChoice();
    void aPlatformOnTheCommandLineIsADisplayToo_data();
    void aPlatformOnTheCommandLineIsADisplayToo();
};

void TestCommandLine::platformChoice_data()
{
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("displayAvailable");
    QTest::addColumn<QStringList>("arguments");
    // What Qt is handed when no platform is forced: the program's name, then -name with the
    // application's id.
    const QStringList named{"kelvaro", "-name", "org.kelvaro.Kelvaro"};
    // The forced platform goes in right after the program's name, ahead of -name.
    const QStringList onXcb{"kelvaro", "-platform", "xcb", "-name", "org.kelvaro.Kelvaro"};
    QTest::newRow("X only") << QByteArray() << QByteArray() << QByteArray(":0") << true << named;
    // X is forced only when both displays are there and QT_QPA_PLATFORM is not set; each of the
    // next two rows changes one of these conditions and gets the plain list.
    QTest::newRow("Wayland with XWayland goes to X")
        << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << true << onXcb;
    QTest::newRow("Wayland only stays") << QByteArray() << QByteArray("wayland-0") << QByteArray() << true
                                        << named;
    QTest::newRow("the user's choice stands")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << true << named;
    // The argument list is built the same way with no display; only displayAvailable tells the
    // difference.
    QTest::newRow("no display at all") << QByteArray() << QByteArray() << QByteArray() << false << named;
}

void TestCommandLine::platformChoice()
{
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, display);
    QFETCH(bool, displayAvailable);
    QFETCH(QStringList, arguments);
    // A variable that is null in its row is still a key in the map, but looking it up gives the
    // same null array as a missing key.
    const auto environment = environmentOf(
        {{"QT_QPA_PLATFORM", qpaPlatform}, {"WAYLAND_DISPLAY", waylandDisplay}, {"DISPLAY", display}});
    QCOMPARE(kelvaro::platform::displayAvailable(environment), displayAvailable);

    // A writable array, since argv holds char* and a string literal cannot be used as one.
    char program[] = "kelvaro";
    char* argv[] = {program, nullptr};
    QtArguments qt(1, argv, "org.kelvaro.Kelvaro", environment);
    QStringList seen;
    for (int i = 0; i < qt.argc(); ++i)
        seen << QString::fromLatin1(qt.argv()[i]);
    QCOMPARE(seen, arguments);
    // The list must end in a null pointer just past argc, as main's own argv does, even after
    // arguments were added.
    QCOMPARE(qt.argv()[qt.argc()], nullptr);
}

// Without any display variable, what Qt will try comes from the command
// line, as Qt reads it; the message names only what was tried.
void TestCommandLine::aPlatformOnTheCommandLineIsADisplayToo_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QString>("tried"); // empty: no display to try
    QTest::newRow("-platform") << QByteArrayList{"-platform", "offscreen"} << QByteArray() << "-platform offscreen";
    // Both spellings are described with a single dash.
    QTest::newRow("--platform") << QByteArrayList{"--platform", "offscreen"} << QByteArray() << "-platform offscreen";
    QTest::newRow("the last one given") << QByteArrayList{"-platform", "xcb", "-platform", "minimal"} << QByteArray()
                                        << "-platform minimal";
    // With no value after it the option names no platform, so there is nothing to try and no
    // display.
    QTest::newRow("a value missing") << QByteArrayList{"-platform"} << QByteArray() << "";
    QTest::newRow("nothing at all") << QByteArrayList{} << QByteArray() << "";
    // The name is not checked against the platforms Qt has; being set is enough to count as
    // something to try.
    QTest::newRow("a platform in the environment") << QByteArrayList{} << QByteArray("bogus")
                                                   << "QT_QPA_PLATFORM=bogus";
    // Both sources are listed, the environment's first, with a comma between them.
    QTest::newRow("both") << QByteArrayList{"-platform", "offscreen"} << QByteArray("xcb")
                          << "QT_QPA_PLATFORM=xcb, -platform offscreen";
}

void TestCommandLine::aPlatformOnTheCommandLineIsADisplayToo()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QString, tried);
    // Takes the place of argv[0], so "-platform offscreen" is passed as three arguments.
    arguments.prepend("kelvaro");
    std::vector<char*> argv;
    // The pointers lead into the arrays' own buffers, so the list has to stay alive and unchanged
    // until platformOnCommandLine has returned. The loop variable is a non-const reference because
    // data() must give writable memory of the list's element, not of a copy.
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    // The closing null is not counted: the call below passes the size of arguments, not of argv.
    argv.push_back(nullptr);
    const QByteArray chosen = kelvaro::platform::platformOnCommandLine(int(arguments.size()), argv.data());
    const auto environment = environmentOf({{"QT_QPA_PLATFORM", qpaPlatform}});
    QCOMPARE(kelvaro::platform::displayDescription(environment, chosen), tried);
    // The two functions have to agree: a display is available exactly when the description is not
    // empty.
    QCOMPARE(kelvaro::platform::displayAvailable(environment, chosen), !tried.isEmpty());
}

// No window is opened, so the test runs without a display and without QGuiApplication.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
