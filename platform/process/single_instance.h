// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One running program per settings file, with or without a session bus.
// Two programs on one file would come up at the same place and the last to
// close would overwrite the other's count; so a later start on the file
// asks the running program to show its window, waits for its word that it
// did, and ends, while programs on different files (another
// XDG_CONFIG_HOME) run side by side.
//
// The name lives in a folder no other user can enter: the user's runtime
// folder (XDG_RUNTIME_DIR) when it is the user's own, mode 0700, else a
// folder of that kind the program makes for itself in /tmp. There the
// running program holds a lock, which the kernel drops with the process
// however it ends, and listens on a Unix socket beside it. Only the holder
// of the lock removes a socket a killed program left and binds a new one,
// so two starts at the same instant cannot both win and nothing stale
// stays in the way. Both files are named after the settings file's
// resolved path, so every spelling of one file meets. Each side checks the
// other's user through the kernel's peer credentials all the same. When no
// such folder can be had, or anything fails, the program runs alone as it
// did before, rather than not at all.

#include "platform/files/file_descriptor.h"
#include "platform/files/file_path.h"

#include <QByteArray>
#include <QObject>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace kelvaro::platform {

// What the launcher gave a later start to show that the user asked for the
// window, handed on to the running program: the X startup notification id
// (DESKTOP_STARTUP_ID) and the Wayland activation token
// (XDG_ACTIVATION_TOKEN); empty when the start came without one, as from a
// terminal.
struct LaunchTokens {
    QByteArray startupId;
    QByteArray activationToken;
};

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        // This start holds the name, or runs alone for want of one.
        First,
        // The running program said it has shown its window.
        Shown,
        // A program holds the name but gave no word within AnswerTimeout:
        // stopped, or stuck.
        NoAnswer,
    };

    // How long a later start waits for the running program's word, from its
    // own start: long enough for a first start to bring its window up on a
    // machine with every core busy.
    static constexpr int AnswerTimeoutSeconds = 10;

    // Claims the file, or asks the program that holds it to come forward
    // with `tokens`, in `folder` (privateFolder()). Plain system calls that
    // need no QCoreApplication, so that a later start ends before it ever
    // connects to the display.
    SingleInstance(const FilePath& settingsFile, const QByteArray& folder, const LaunchTokens& tokens = {});
    ~SingleInstance() override;

    Outcome outcome() const { return outcome_; }
    bool isFirst() const { return outcome_ == Outcome::First; }
    // The running program's process, as the kernel gave it on the
    // connection; 0 when none was made.
    pid_t firstProcess() const { return firstProcess_; }

    // Once the QCoreApplication exists: from here on showRequested() comes
    // for each later start, also for those that came since the claim. The
    // later start hears that the window was shown once the slots return.
    void listen();

    // Where the names live: `runtimeFolder` when it is a folder of this
    // user's alone (mode 0700, not a link), else the folder "kelvaro-UID"
    // in `fallbackParent`, made so when missing; empty when neither is.
    static QByteArray privateFolder(const QByteArray& runtimeFolder, const QByteArray& fallbackParent);

    // The path of the socket for the file in that folder; `ss -xl` shows it.
    static QByteArray addressFor(const FilePath& settingsFile, const QByteArray& folder);

Q_SIGNALS:
    void showRequested(const kelvaro::platform::LaunchTokens& tokens);

private:
    void claimOrForward(const QByteArray& name, const LaunchTokens& tokens);
    void takeOver(const QByteArray& socketPath);
    void acceptRequests();
    void stopListening();

    Outcome outcome_ = Outcome::First;
    pid_t firstProcess_ = 0;
    QByteArray socketPath_;
    // Released last, so that the socket is gone before another start can
    // take the name.
    FileDescriptor lock_;
    FileDescriptor listening_;
    // Declared after the descriptor it watches, so that it goes first.
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvaro::platform
