// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The settings as a save would write them now, kept by the window as they
// change, so that they can be saved from a thread of their own while the
// window's thread is busy or stuck: a save on a termination signal must not
// wait for the event loop. Saves are taken one at a time, each writing the
// latest settings.
//
// A running count goes on while the window's thread is stuck: the snapshot
// keeps a copy of the one-second timer's schedule, and a save counts in
// every tick that schedule has due since, by the rule a tick follows, so the
// count saved is the count of that moment. Stuck from 3.3 s to a signal at
// 7.3 s, a count that showed 3 is saved as 7.
//
// The file is this program's alone while it runs (single_instance.h), so a
// save of the very settings this snapshot wrote last writes nothing: the
// close that follows a session manager's request to save finds its work
// done.

#include "persistence/settings_file.h"
#include "platform/files/file_path.h"
#include "platform/time/tick_schedule.h"

#include <functional>
#include <mutex>
#include <optional>

namespace kelvaro::persistence {

class SettingsSnapshot {
public:
    using Clock = std::function<platform::BootClock::time_point()>;

    // The clock is the one the window's ticks are measured on; tests move
    // their own.
    explicit SettingsSnapshot(SettingsLocation location, Clock clock = &platform::BootClock::now);

    const platform::FilePath& path() const { return location_.file; }

    // All three may be called from any thread. `running` is the timer's
    // schedule while the count runs, empty while it is stopped.
    void update(const Settings& settings, std::optional<platform::TickSchedule> running = {});
    // What a save would write at this moment.
    Settings current() const;
    // Throws IoError when the save fails; what it wrote before stays the
    // last written.
    void save();

private:
    const SettingsLocation location_;
    const Clock clock_;
    mutable std::mutex settingsMutex_;
    Settings settings_;
    std::optional<platform::TickSchedule> running_;
    std::mutex saveMutex_;
    std::optional<Settings> written_; // under saveMutex_
};

} // namespace kelvaro::persistence
