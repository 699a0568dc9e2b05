// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/settings_snapshot.h"

#include "core/seconds_counter.h"

namespace kelvaro::persistence {
namespace {

// How many ticks, one every `interval` from `next` on, fell due by `now`.
std::int64_t ticksDue(const RunningCount& running, platform::BootClock::time_point now)
{
    if (now < running.nextTick || running.interval <= platform::BootClock::duration::zero())
        return 0;
    return (now - running.nextTick) / running.interval + 1;
}

} // namespace

SettingsSnapshot::SettingsSnapshot(SettingsLocation location, Clock clock)
    : location_(std::move(location)), clock_(std::move(clock))
{
}

void SettingsSnapshot::update(const Settings& settings, std::optional<RunningCount> running)
{
    const std::lock_guard lock(settingsMutex_);
    settings_ = settings;
    running_ = running;
}

Settings SettingsSnapshot::current() const
{
    Settings settings;
    std::optional<RunningCount> running;
    {
        const std::lock_guard lock(settingsMutex_);
        settings = settings_;
        running = running_;
    }
    if (running) {
        core::SecondsCounter counter(settings.seconds);
        counter.start();
        counter.advance(ticksDue(*running, clock_()), settings.countDown == 1);
        settings.seconds = counter.seconds();
    }
    return settings;
}

void SettingsSnapshot::save()
{
    const std::lock_guard saving(saveMutex_);
    saveSettings(location_, current());
}

} // namespace kelvaro::persistence
