#pragma once

// Sunrise and sunset in universal time, by the Almanac for Computers (1990) algorithm with the
// official zenith.

#include <cstdint>
#include <string>

#include "foundation/GeoPos.hpp"

namespace trelvo {

struct CalendarDate {
    int year = 2000;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};

inline constexpr const char* kNoSunriseText = "No Sunrise !";
inline constexpr const char* kNoSunsetText = "No Sunset !";

// "hh:mm" (UTC, minutes truncated) of sunrise (rising) or sunset at the position given in
// milliseconds of arc; "No Sunrise !" when the sun stays below the horizon all day,
// "No Sunset !" when it stays above, whichever was asked for.
std::string SunTime(std::int32_t latitude, std::int32_t longitude, const CalendarDate& date,
                    bool rising);
inline std::string SunTime(const GeoPos& position, const CalendarDate& date, bool rising) {
    return SunTime(position.latitude, position.longitude, date, rising);
}

}  // namespace trelvo
