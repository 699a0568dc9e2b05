// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/settings_snapshot.h"

#include "core/seconds_counter.h"

namespace kelvaro::persistence {

SettingsSnapshot::SettingsSnapshot(SettingsLocation location, Clock clock)
    : location_(std::move(location)), clock_(std::move(clock))
{
}

void SettingsSnapshot::update(const Settings& settings, std::optional<platform::TickSchedule> running)
{
    const std::lock_guard lock(settingsMutex_);
    settings_ = settings;
    running_ = running;
}

Settings SettingsSnapshot::current() const
{
    Settings settings;
    std::optional<platform::TickSchedule> running;
    {
        // Both fields are copied under one lock, so the seconds and the schedule come from the
        // same update(). The clock is read after the lock is released.
        const std::lock_guard lock(settingsMutex_);
        settings = settings_;
        running = running_;
    }
    if (running) {
        core::SecondsCounter counter(settings.seconds);
        counter.start();
        // The ticks are added to the local copy. settings_ keeps its value, so the next call
        // counts from the same start and adds no tick twice.
        counter.advance(running->dueBy(clock_()), settings.countDown == 1);
        settings.seconds = counter.seconds();
    }
    return settings;
}

void SettingsSnapshot::save()
{
    // Held across the file write, while settingsMutex_ is not, so update() need not wait for the
    // disk.
    const std::lock_guard saving(saveMutex_);
    const Settings settings = current();
    if (written_ == settings)
        return;
    saveSettings(location_, settings);
    written_ = settings;
}

} // namespace kelvaro::persistence
