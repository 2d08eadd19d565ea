#pragma once

// Position components (milliseconds of arc) to and from the text notations the program shows
// and stores. Negative values are written as their magnitude with 'S'/'W' or a '-' sign.
// All functions are pure and locale-free. Parsers return 0 for text without the expected shape.

#include <cstdint>
#include <string>
#include <string_view>

namespace trelvo {

// "51.24.10 N", or with thousandths "51.24.10.1230 N" (a literal 0 follows the thousandths).
std::string FormatDms(std::int32_t value, bool isLatitude, bool withThousandths);

// "51°24' N" (whole minutes), or compact "5124N".
std::string FormatDegMin(std::int32_t value, bool isLatitude, bool compact);

// Route and user-waypoint files: "-009.22.29" or "-009.22.29.5000"; a blank replaces '-' for
// positive values.
std::string FormatFileCoordinate(std::int32_t value, bool withThousandths);

// Track files: " 51°24.1687" (sign character, degrees, minutes, ten-thousandths of a minute).
std::string FormatTrackCoordinate(std::int32_t value);

// NMEA: latitude "5124.169,N", longitude "00922.492,W". Never prints 60.000 minutes.
std::string FormatNmeaCoordinate(std::int32_t value, bool isLatitude);

// Reads what FormatDms and FormatFileCoordinate write: "deg.min.sec[.thousandths]", negative
// when the text holds '-', 'S' or 'W'. Fewer than two '.' or more than 180 degrees give 0.
std::int32_t ParseDms(std::string_view text, bool withThousandths);

// NMEA "ddmm.mmmm" / "dddmm.mmmm", or "ddmmN" without a point; negative with 'S' or 'W'.
// Text whose point or hemisphere letter comes before the minutes, or more than 180 degrees,
// gives 0.
std::int32_t ParseNmeaCoordinate(std::string_view text);

}  // namespace trelvo
