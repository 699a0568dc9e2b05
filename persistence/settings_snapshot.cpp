// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/settings_snapshot.h"

namespace kelvaro::persistence {

void SettingsSnapshot::update(const Settings& settings)
{
    const std::lock_guard lock(settingsMutex_);
    settings_ = settings;
}

void SettingsSnapshot::save()
{
    const std::lock_guard saving(saveMutex_);
    Settings settings;
    {
        const std::lock_guard lock(settingsMutex_);
        settings = settings_;
    }
    saveSettings(path_, settings);
}

} // namespace kelvaro::persistence
