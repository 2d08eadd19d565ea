#pragma once
// Magnetic variation from the World Magnetic Model 2005 (degree and order 12) at height 0.
#include <cstdint>

namespace trelvo {

// Variation in degrees, east positive, at a GeoPos (milliseconds of arc) for today's UTC
// date (platform::CurrentClock()).
double ComputeMagneticVariation(std::int32_t latitude, std::int32_t longitude);

// The same for an explicit date.
double MagneticVariationOn(std::int32_t latitude, std::int32_t longitude, int year, int month, int day);

// Day number (Julian day) of a civil date after Fliegel and Van Flandern.
std::int64_t FliegelDayNumber(int year, int month, int day);

}  // namespace trelvo
