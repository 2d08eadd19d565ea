#pragma once

// The Swiss national grid (CH1903), by the approximate formulas of the Swiss federal survey.
// Good to about a metre inside Switzerland; positions in milliseconds of arc, grid in metres.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/GeoPos.hpp"

namespace trelvo {

struct SwissGridText {
    std::string east;   // "699'999 E" ('W' when negative)
    std::string north;  // "199'999 N" ('S' when negative)
};

struct SwissGridMetres {
    std::int64_t east = 0;
    std::int64_t north = 0;
};

// Grid metres, each truncated toward zero.
SwissGridMetres GeoToSwissGridMetres(std::int32_t latitude, std::int32_t longitude);

// The display texts "%d'%03d %c" (kilometres, metres, letter).
SwissGridText GeoToSwissGrid(std::int32_t latitude, std::int32_t longitude);
inline SwissGridText GeoToSwissGrid(const GeoPos& position) {
    return GeoToSwissGrid(position.latitude, position.longitude);
}

// Reads a grid value: digits with optional apostrophes between thousands ("699'999 E" or
// "699999"), negative with a leading '-' or an 'S'/'W' letter. Text without digits gives 0.
std::int64_t ParseSwissGridValue(std::string_view text);

// Grid metres to a position, rounded to milliseconds of arc.
GeoPos SwissGridMetresToGeo(std::int64_t north, std::int64_t east);

// The inverse of GeoToSwissGrid: reads the texts it writes.
GeoPos SwissGridToGeo(std::string_view northText, std::string_view eastText);

}  // namespace trelvo
