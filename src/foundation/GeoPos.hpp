#pragma once

#include <cstdint>

#include "foundation/Rounding.hpp"

namespace trelvo {

// Milliseconds of arc: the one unit every stored position uses.
inline constexpr std::int32_t kMasPerDegree = 3600000;
inline constexpr std::int32_t kMasPerMinute = 60000;
inline constexpr std::int32_t kMasPerSecond = 1000;
inline constexpr std::int32_t kMaxLatitudeMas = 90 * kMasPerDegree;    // 324 000 000
inline constexpr std::int32_t kMaxLongitudeMas = 180 * kMasPerDegree;  // 648 000 000

// A geographic position in milliseconds of arc, north and east positive.
struct GeoPos {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;

    friend constexpr bool operator==(const GeoPos&, const GeoPos&) = default;
};

// Degrees (floating point) to milliseconds of arc under the program's rounding rule.
constexpr std::int32_t DegreesToMas(double degrees) {
    return RoundHalfUpTruncate(degrees * kMasPerDegree);
}

constexpr GeoPos GeoPosFromDegrees(double latitudeDegrees, double longitudeDegrees) {
    return GeoPos{DegreesToMas(latitudeDegrees), DegreesToMas(longitudeDegrees)};
}

}  // namespace trelvo
