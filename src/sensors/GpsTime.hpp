#pragma once
// GPS time: the system time corrected from the receiver's time text, and the one-time setting
// of the system clock from it.
#include "platform/Clock.hpp"
#include "sensors/NmeaContext.hpp"

#include <optional>
#include <string_view>

namespace trelvo {

struct GpsTimeText {
    int count = 0;  // two-digit numbers read: 0..6
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;  // year 2000 + yy
};

// Reads "hhmmss[ddmmyy]" as up to six two-digit numbers and checks their ranges: the time
// when count >= 3 and the date when count == 6 are only reported if valid (an invalid time
// gives count 0, an invalid date count 3).
GpsTimeText ReadGpsTimeText(std::string_view text);

// The current UTC time: system time, with hour/minute/second (and the date when known) taken
// from the last GPS fix while positions arrive from the receiver. The first complete and
// plausible GPS date and time of the run sets the system clock when SystemTimeFromGPS is on
// and the process may set it.
platform::CivilTime CurrentTime(NmeaContext& context);

}  // namespace trelvo
