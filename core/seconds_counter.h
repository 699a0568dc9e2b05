// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The seconds counter: one signed 32-bit count of whole seconds, whether it
// runs, the rule by which one-second ticks change it, the fixed adjustments
// behind the window's buttons, and the text it is shown in.
//
// It knows nothing of windows, clocks or files: the window applies an
// operation and then shows the result. A count never wraps: one that would
// pass the largest value (596523:14:07) rests there, as a count down rests
// at 0, and one that would pass the smallest rests at that (+10 at
// 2147483100 gives 2147483647; "Set" to -596524 hours gives -2147483648).

#include <cstdint>
#include <string>

namespace kelvaro::core {

struct Fields {
    std::string hours;
    std::string minutes;
    std::string seconds;
};

class SecondsCounter {
public:
    // Stopped, at the given count.
    explicit SecondsCounter(std::int32_t seconds = 0) : seconds_(seconds) {}

    std::int32_t seconds() const { return seconds_; }
    bool isRunning() const { return running_; }

    void start() { running_ = true; }
    void stop() { running_ = false; }

    // Counts in `ticks` seconds of the one-second timer at once, with the
    // result as many single ticks would give, so a day of suspend costs no
    // more than one tick does. Stopped, or for no ticks, nothing changes.
    // Counting up rests at the largest count and stays running. Counting
    // down rests at 0 and stays running; a negative count is left alone then.
    void advance(std::int64_t ticks, bool countDown);

    void addTenMinutes();
    void addOneMinute();
    // The clamps test "less than or equal": at 60, "-1" gives 0; at 61, 1.
    void subtractOneMinute();
    void subtractTenMinutes();
    void zero();

    // No range check: minutes and seconds may exceed 59 or be negative.
    // 0 h, 90 min, 0 s gives 5400. The whole sum is taken before it rests
    // at an end of the range, so fields that cancel out are not cut short.
    void setFromFields(std::int32_t hours, std::int32_t minutes, std::int32_t seconds);

private:
    std::int32_t seconds_;
    bool running_ = false;
};

// "%2d:%2.2d:%2.2d" of hours, minutes and seconds, with division and
// remainder truncating toward zero: 65 gives " 0:01:05", -65 gives
// " 0:-01:-05", 360000 gives "100:00:00".
std::string displayText(std::int32_t seconds);

// The same three numbers as displayText, unpadded: 65 gives "0", "1", "5".
Fields splitIntoFields(std::int32_t seconds);

} // namespace kelvaro::core
