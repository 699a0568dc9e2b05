// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The settings file QT.dat in the per-user folder: four lines, each a
// decimal integer ended by CR LF: the count in seconds, the window's left
// and top edge in Qt's logical pixels (screen pixels divided by the scale
// factor), and 1 when "Count down" is checked, else 0.
// After 12 min 34 s counted down at the designed place it holds
// "754\r\n1257\r\n122\r\n1\r\n". It is read once at start and written at close.
//
// Reading takes one value a line. One value: skip every character of code
// 32 or less; at the end of the file the value is 0, not an error. Then
// take up to 32 characters, ending at the next character of code 32 or
// less, and convert them with the integer conversion; a text that does not
// convert is error 106 "Invalid numeric input". Then skip the rest of the
// line: up to and including the next CR, and an LF straight after it. An LF
// alone ends no line, so in a file of LF-only lines the first value is read
// and the others read as 0. A Ctrl-Z (code 26) is the end of the file, and
// so is anything past the first LargestRead bytes.

#include "platform/files/file_path.h"
#include "platform/files/io_error.h"
#include "platform/files/safe_file_writer.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <utility>

namespace kelvaro::persistence {

struct Settings {
    std::int32_t seconds = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t countDown = 0; // only 1 checks "Count down"

    friend bool operator==(const Settings&, const Settings&) = default;
};

// What a load found. A file that fails part-way still gives the count when
// its first line was read; the rest counts only when all four lines were.
struct LoadedSettings {
    std::optional<std::int32_t> seconds;
    std::optional<Settings> settings;
    std::optional<platform::IoError> error;
};

// Far more than four lines need, blanks and all; what lies beyond is not read.
inline constexpr qsizetype LargestRead = 64 * 1024;

// Where the settings live. Worked out once, at start, from the environment
// and the user database, and handed as a value to whoever saves: a save may
// run on a thread of its own while start-up still changes the environment,
// so it reads neither.
struct SettingsLocation {
    // A file anywhere, with no folder for a save to make: what tests and
    // other callers name.
    SettingsLocation(platform::FilePath path) : file(std::move(path)) {} // NOLINT(google-explicit-constructor)
    SettingsLocation(platform::FilePath path, platform::FilePath folder)
        : file(std::move(path)), configFolder(std::move(folder))
    {
    }

    platform::FilePath file;
    // The per-user configuration folder the file lies in, which a save makes
    // when it is missing; empty when there is none to make.
    platform::FilePath configFolder;
};

// The per-user folder, trimmed of characters of code 32 or less at both
// ends, plus "/QT.dat"; "/QT.dat" when there is no such folder.
SettingsLocation settingsLocation();

// The four values of a settings file's content.
LoadedSettings parseSettings(QByteArrayView content);

// Reads the file when one exists; a folder of that name does not count, and
// without a file nothing is found and nothing fails. A path too long for
// the system to look up fails ("Invalid filename"), as its save would.
// Another instance's save that overwrites the file in place is waited for,
// not read half done.
LoadedSettings loadSettings(const platform::FilePath& path);

// Writes the four lines in place of the old file, which stays whole if the
// save fails. Throws IoError. A save that gets through also removes what
// saves cut short left beside the file (see removeAbandonedSaves).
// A fresh account has no configuration folder yet, so a save to
// settingsLocation() first makes that one folder, private to its user, as
// the base-directory convention asks of a program writing there; nothing
// else is made, neither its parent nor the folder of any other path.
void saveSettings(const SettingsLocation& location, const Settings& settings,
                  const platform::WriteFault& fault = {});

// Removes the temporary files of saves to `path` that were killed before
// they were done: files named ".QT.dat.kelvaro-save-" and six letters or
// digits, no larger than a settings file, that no running save holds.
// Nothing else is touched: a copy the user named "QT.dat.backup" stays.
void removeAbandonedSaves(const platform::FilePath& path);

} // namespace kelvaro::persistence
