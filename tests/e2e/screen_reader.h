// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The Orca screen reader running on an XSession, as a blind person's desktop
// runs it: on the same display and session bus (and so on the same
// accessibility bus as the program), with the desktop keyboard layout,
// Insert as its modifier key and speech on. Its settings, and the
// speech-dispatcher it speaks through, live in a temporary home of its own;
// both end with this object. What it speaks is read from its own log, an
// utterance at a time, as it sent it to speech.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class XSession;

class ScreenReader {
public:
    explicit ScreenReader(const XSession& session);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Starts speech-dispatcher and Orca and waits until Orca listens to the
    // desktop and has said what it found there. On failure returns false
    // with the reason in `error`.
    bool start(QString& error);

    // Everything Orca has spoken so far, one utterance an entry.
    QStringList spoken() const { return readLog().utterances; }

    // Presses keys on the display (xdotool's names, chords apart by spaces:
    // "alt+s", "Insert+KP_Enter Insert+KP_Enter") and returns what Orca
    // spoke from the press until it had handled every key and then said
    // nothing for a while. With `awaited`, what it spoke also holds an
    // utterance that starts so (a notice of the program's that the keys
    // bring, which a busy machine may hold back past that while).
    QStringList speechAfterKeys(const QString& keys, const QString& awaited = QString());

    // What Orca speaks over the next `ms` milliseconds.
    QStringList speechOver(int ms);

    // The utterances since the `from`-th once Orca has been quiet a while,
    // with no event of the program's left in its queue.
    QStringList speechUntilQuiet(qsizetype from);

    QString logFile() const { return home_.filePath(QStringLiteral("orca.log")); }

    // Key presses Orca has finished handling, and so answered.
    int keyPressesHandled() const { return readLog().keyPressesHandled; }

    // Holds Orca up (SIGSTOP), as a busy machine does, until letGo(): no
    // answer about a key comes meanwhile.
    void holdUp();
    void letGo();

private:
    struct Log {
        QStringList utterances;
        // Key presses and releases Orca has finished handling.
        int keyPressesHandled = 0;
        int keyReleasesHandled = 0;
        // The program's events Orca has queued, and taken from its queue.
        int eventsQueued = 0;
        int eventsDequeued = 0;
        bool listening = false;
    };
    Log readLog() const;
    bool startSpeechServer(QString& error);
    void writeOrcaSettings() const;
    QProcessEnvironment environment() const;

    const XSession& session_;
    QTemporaryDir home_;
    QProcess speechServer_;
    QProcess orca_;
    bool heldUp_ = false;
};
