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
// keeps when the next tick falls due, and a save counts in every tick that
// fell due since, by the rule a tick follows, so the count saved is the
// count of that moment. Stuck from 3.3 s to a signal at 7.3 s, a count that
// showed 3 is saved as 7.

#include "persistence/settings_file.h"
#include "platform/files/file_path.h"
#include "platform/time/tick_schedule.h"

#include <functional>
#include <mutex>
#include <optional>

namespace kelvaro::persistence {

// When the next tick of a running count falls due, and how often ticks come.
struct RunningCount {
    platform::BootClock::time_point nextTick;
    platform::BootClock::duration interval;
};

class SettingsSnapshot {
public:
    using Clock = std::function<platform::BootClock::time_point()>;

    // The clock is the one the window's ticks are measured on; tests move
    // their own.
    explicit SettingsSnapshot(SettingsLocation location, Clock clock = &platform::BootClock::now);

    const platform::FilePath& path() const { return location_.file; }

    // All three may be called from any thread. `running` is empty while the
    // count is stopped.
    void update(const Settings& settings, std::optional<RunningCount> running = {});
    // What a save would write at this moment.
    Settings current() const;
    // Throws IoError when the save fails.
    void save();

private:
    const SettingsLocation location_;
    const Clock clock_;
    mutable std::mutex settingsMutex_;
    Settings settings_;
    std::optional<RunningCount> running_;
    std::mutex saveMutex_;
};

} // namespace kelvaro::persistence
