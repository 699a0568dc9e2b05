#pragma once

// The settings file QT.dat in the per-user folder: four lines, each a
// decimal integer ended by CR LF: the count in seconds, the window's left
// and top edge in screen pixels, and 1 when "Count down" is checked, else 0.
// After 12 min 34 s counted down at the designed place it holds
// "754\r\n1257\r\n122\r\n1\r\n". It is read once at start and written at close.

#include "core/seconds_counter.h"
#include "platform/safe_file_writer.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kelvaro::persistence {

// What the file holds beside the count.
struct WindowSettings {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t countDown = 0; // only 1 checks "Count down"
};

// The per-user folder, trimmed of characters of code 32 or less at both
// ends, plus "/QT.dat"; "/QT.dat" when there is no such folder.
QString WorkOutDataFileName();

// Reads the file when one exists (a folder does not count). The count goes
// into the counter as soon as it is read, so a file that fails later still
// leaves it there; the rest is handed back only when all four values were
// read. Throws InOutError.
std::optional<WindowSettings> LoadSettings(const QString& fileName, core::SecondsCounter& counter);

// Writes the four lines in place of the old file, which stays whole if the
// save fails. Throws InOutError.
void SaveSettings(const QString& fileName, std::int32_t seconds, const WindowSettings& window,
                  const platform::WriteFault& fault = {});

} // namespace kelvaro::persistence
