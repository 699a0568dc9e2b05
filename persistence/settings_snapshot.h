// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The settings as a save would write them now, kept by the window as they
// change, so that they can be saved from a thread of their own while the
// window's thread is busy or stuck: a save on a termination signal must not
// wait for the event loop. Saves are taken one at a time, each writing the
// latest settings.

#include "persistence/settings_file.h"
#include "platform/files/file_path.h"

#include <mutex>

namespace kelvaro::persistence {

class SettingsSnapshot {
public:
    explicit SettingsSnapshot(platform::FilePath path) : path_(std::move(path)) {}

    const platform::FilePath& path() const { return path_; }

    // Both may be called from any thread.
    void update(const Settings& settings);
    // Throws IoError when the save fails.
    void save();

private:
    const platform::FilePath path_;
    std::mutex settingsMutex_;
    Settings settings_;
    std::mutex saveMutex_;
};

} // namespace kelvaro::persistence
