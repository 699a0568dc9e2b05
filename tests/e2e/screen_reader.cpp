// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "screen_reader.h"

#include "x_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include <csignal>

namespace {

// Orca takes a few seconds to load on a quiet machine, several times that
// on a busy one.
constexpr int StartTimeoutMs = 60000;
constexpr int KeysHandledTimeoutMs = 30000;
// How long Orca says nothing before what it had to say counts as said: the
// program's answer to a key comes as events Orca handles after the key
// itself, within milliseconds on a quiet machine.
constexpr int QuietMs = 2500;
constexpr int PollMs = 100;

// How Orca's log goes on with a message of more than one line.
const QString ContinuedLine(18, QLatin1Char(' '));
// "SPEECH OUTPUT: 'text'", then a voice name and the voice's settings
// ("{...}"), which are not part of what is said.
const QRegularExpression Utterance(QStringLiteral(R"(SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?\{[^{}]*\}\s*$)"),
                                   QRegularExpression::DotMatchesEverythingOption);

bool writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

int keysIn(const QString& keys)
{
    int count = 0;
    for (const QString& chord : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        count += int(chord.count(QLatin1Char('+'))) + 1;
    return count;
}

} // namespace

ScreenReader::ScreenReader(const XSession& session) : session_(session) {}

ScreenReader::~ScreenReader()
{
    // Orca first, so that it does not miss its speech server as it ends;
    // a stopped process would not take its end.
    letGo();
    endProcess(orca_, 10000);
    endProcess(speechServer_);
}

QProcessEnvironment ScreenReader::environment() const
{
    const QString home = home_.path();
    QProcessEnvironment environment = session_.environmentFor(home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    // Orca's messages as the checks expect them, whatever the caller's language.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("SPEECHD_ADDRESS"),
                       QStringLiteral("unix_socket:") + home + QStringLiteral("/run/speechd.sock"));
    // Never a speech-dispatcher of Orca's own, which would outlive the test.
    environment.insert(QStringLiteral("SPEECHD_CMD"), QStringLiteral("/bin/false"));
    return environment;
}

// A speech-dispatcher in the foreground on a socket of this home, whose
// synthesizer says nothing: a command that only notes each message, and
// libao's null driver for the sound it never makes.
bool ScreenReader::startSpeechServer(QString& error)
{
    const QString home = home_.path();
    const QString config = home + QStringLiteral("/.config/speech-dispatcher");
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner);
    QDir().mkpath(home + QStringLiteral("/speechd-log"));
    const QByteArray conf = "CommunicationMethod \"unix_socket\"\n"
                            "SocketPath \"" + QFile::encodeName(home) + "/run/speechd.sock\"\n"
                            "Timeout 0\n"
                            "DisableAutoSpawn\n"
                            "LogLevel 3\n"
                            "LogDir \"" + QFile::encodeName(home) + "/speechd-log\"\n"
                            "AudioOutputMethod \"libao\"\n"
                            "AddModule \"silent\" \"sd_generic\" \"silent.conf\"\n"
                            "DefaultModule silent\n";
    const QByteArray module = "GenericExecuteSynth \"true\"\n"
                              "AddVoice \"en\" \"MALE1\" \"en\"\n";
    if (!writeFile(config + QStringLiteral("/speechd.conf"), conf)
        || !writeFile(config + QStringLiteral("/modules/silent.conf"), module)
        || !writeFile(home + QStringLiteral("/.libao"), "default_driver=null\n")) {
        error = QStringLiteral("could not write speech-dispatcher's settings");
        return false;
    }
    speechServer_.setProcessEnvironment(environment());
    speechServer_.setProcessChannelMode(QProcess::MergedChannels);
    speechServer_.setStandardOutputFile(home + QStringLiteral("/speechd.out"));
    speechServer_.start(QStringLiteral("speech-dispatcher"),
                        {QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0"),
                         QStringLiteral("--config-dir"), config});
    const QString socket = home + QStringLiteral("/run/speechd.sock");
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!QFileInfo::exists(socket) && speechServer_.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(PollMs);
    if (!QFileInfo::exists(socket)) {
        QFile log(home + QStringLiteral("/speechd-log/speech-dispatcher.log"));
        log.open(QIODevice::ReadOnly);
        error = QStringLiteral("speech-dispatcher did not start: ") + QString::fromLocal8Bit(log.readAll().right(2000));
        return false;
    }
    return true;
}

// As Orca's own preferences dialog saves them: speech on, the desktop
// layout with Insert (and the keypad's) as the Orca key. Present, they also
// mean this is not Orca's first start.
void ScreenReader::writeOrcaSettings() const
{
    writeFile(home_.filePath(QStringLiteral(".local/share/orca/user-settings.conf")), R"({
    "general": {
        "keyboardLayout": 1,
        "orcaModifierKeys": ["Insert", "KP_Insert"],
        "enableSpeech": true,
        "speechServerFactory": "speechdispatcherfactory",
        "enableSound": false,
        "startingProfile": ["Default", "default"],
        "activeProfile": ["Default", "default"]
    },
    "profiles": {"default": {"profile": ["Default", "default"]}},
    "pronunciations": {},
    "keybindings": {}
}
)");
}

bool ScreenReader::start(QString& error)
{
    if (!startSpeechServer(error))
        return false;
    writeOrcaSettings();
    orca_.setProcessEnvironment(environment());
    orca_.setProcessChannelMode(QProcess::MergedChannels);
    orca_.setStandardOutputFile(home_.filePath(QStringLiteral("orca.out")));
    orca_.setWorkingDirectory(home_.path());
    orca_.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(KELVARO_E2E_DIR "/orca_launcher.py"), logFile(),
                 home_.filePath(QStringLiteral(".local/share/orca"))});
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!readLog().listening && orca_.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(PollMs);
    if (!readLog().listening) {
        QFile output(home_.filePath(QStringLiteral("orca.out")));
        output.open(QIODevice::ReadOnly);
        error = QStringLiteral("Orca did not start: ") + QString::fromLocal8Bit(output.readAll().right(2000));
        return false;
    }
    speechUntilQuiet(0);
    return true;
}

ScreenReader::Log ScreenReader::readLog() const
{
    QFile file(logFile());
    Log log;
    if (!file.open(QIODevice::ReadOnly))
        return log;
    // A line still being written is read the next time.
    QByteArray written = file.readAll();
    written.truncate(written.lastIndexOf('\n') + 1);
    const QStringList lines = QString::fromUtf8(written).split(QLatin1Char('\n'));
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString& line = lines.at(at);
        if (line.startsWith(QStringLiteral("^^^^^ PROCESS ATSPI_KEY_RELEASED_EVENT"))) {
            ++log.keyReleasesHandled;
        } else if (line.startsWith(QStringLiteral("^^^^^ PROCESS ATSPI_KEY_PRESSED_EVENT"))) {
            ++log.keyPressesHandled;
        } else if (line.contains(QStringLiteral("EVENT MANAGER: Queueing "))) {
            ++log.eventsQueued;
        } else if (line.contains(QStringLiteral("EVENT MANAGER: Dequeued "))) {
            ++log.eventsDequeued;
        } else if (line.contains(QStringLiteral("ORCA: Starting ATSPI registry."))) {
            log.listening = true;
        } else if (line.contains(QStringLiteral("SPEECH OUTPUT: '"))) {
            // Orca indents the further lines of what it says.
            QString record = line;
            for (qsizetype next = at + 1; !Utterance.match(record).hasMatch() && next < lines.size()
                                          && lines.at(next).startsWith(ContinuedLine);
                 ++next)
                record += QLatin1Char('\n') + lines.at(next).mid(ContinuedLine.size());
            if (const auto said = Utterance.match(record); said.hasMatch())
                log.utterances.append(said.captured(1));
        }
    }
    return log;
}

QStringList ScreenReader::speechUntilQuiet(qsizetype from)
{
    qsizetype heard = -1;
    QDeadlineTimer quiet(QuietMs);
    for (;;) {
        const Log log = readLog();
        const qsizetype now = log.utterances.size();
        // Orca has not spoken what it has still to handle, however long
        // the machine keeps it from that.
        if (now != heard || log.eventsDequeued < log.eventsQueued) {
            heard = now;
            quiet.setRemainingTime(QuietMs);
        } else if (quiet.hasExpired()) {
            break;
        }
        QTest::qWait(PollMs);
    }
    return readLog().utterances.mid(from);
}

QStringList ScreenReader::speechAfterKeys(const QString& keys, const QString& awaited)
{
    const Log before = readLog();
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
    arguments += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    session_.run(QStringLiteral("xdotool"), arguments);
    const int handled = before.keyReleasesHandled + keysIn(keys);
    const QDeadlineTimer deadline(KeysHandledTimeoutMs);
    while (readLog().keyReleasesHandled < handled && !deadline.hasExpired())
        QTest::qWait(PollMs);
    if (readLog().keyReleasesHandled < handled)
        qWarning("Orca did not handle every key of \"%s\" within %d s", qPrintable(keys), KeysHandledTimeoutMs / 1000);
    const auto saidAwaited = [&] {
        const QStringList said = readLog().utterances.mid(before.utterances.size());
        return std::any_of(said.begin(), said.end(), [&](const QString& utterance) {
            return utterance.startsWith(awaited);
        });
    };
    if (!awaited.isEmpty()) {
        while (!saidAwaited() && !deadline.hasExpired())
            QTest::qWait(PollMs);
        if (!saidAwaited())
            qWarning("Orca said no \"%s\" to \"%s\" within %d s", qPrintable(awaited), qPrintable(keys),
                     KeysHandledTimeoutMs / 1000);
    }
    return speechUntilQuiet(before.utterances.size());
}

QStringList ScreenReader::speechOver(int ms)
{
    const qsizetype from = readLog().utterances.size();
    QTest::qWait(ms);
    return readLog().utterances.mid(from);
}

void ScreenReader::holdUp()
{
    if (orca_.state() == QProcess::Running && ::kill(static_cast<pid_t>(orca_.processId()), SIGSTOP) == 0)
        heldUp_ = true;
}

void ScreenReader::letGo()
{
    if (heldUp_ && ::kill(static_cast<pid_t>(orca_.processId()), SIGCONT) == 0)
        heldUp_ = false;
}
