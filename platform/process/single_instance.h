// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One running program per settings file, with or without a session bus.
// Two programs on one file would come up at the same place and the last to
// close would overwrite the other's count; so a later start on the file
// asks the running program to show its window and ends, while programs on
// different files (another XDG_CONFIG_HOME) run side by side.
//
// The running program holds a Linux abstract Unix socket named after its
// user and the settings file's canonical path, so links to one file meet.
// The kernel frees the name with the process however it ends, leaving
// nothing on disk and no stale lock after a crash, and only one bind() of a
// name succeeds, so two starts at the same instant cannot both win. Anyone
// on the machine may connect to an abstract socket or take a name first, so
// each side checks the other's user through the kernel's peer credentials.
// When the name is held by another user, or anything fails, the program
// runs alone as it did before, rather than not at all.
//
// The name lives in the network namespace: a sandbox with a network of its
// own does not meet the programs outside it.

#include "platform/files/file_descriptor.h"
#include "platform/files/file_path.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kelvaro::platform {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Claims the file, or asks the program that holds it to come forward.
    // Plain system calls that need no QCoreApplication, so that a later
    // start ends before it ever connects to the display. Takes up to a
    // second only when the name is taken and nobody answers on it yet.
    explicit SingleInstance(const FilePath& settingsFile);
    ~SingleInstance() override;

    // False when another program of this user runs on the same file and
    // was asked to show its window: this one has nothing left to do.
    bool isFirst() const { return !forwarded_; }

    // Once the QCoreApplication exists: from here on showRequested() comes
    // for each later start, also for those that came since the claim.
    void listen();

    // The socket's abstract name for the file and this process's user,
    // without its leading zero byte; `ss -xl` shows it after an '@'.
    static QByteArray addressFor(const FilePath& settingsFile);

Q_SIGNALS:
    void showRequested();

private:
    void acceptRequests();
    void stopListening();

    FileDescriptor listening_;
    bool forwarded_ = false;
    // Declared after the descriptor it watches, so that it goes first.
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvaro::platform
