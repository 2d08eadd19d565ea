#pragma once
// IGC flight logs turned into track files and NMEA logs, so any recorded flight can be
// replayed through the simulation or through the real GPS parser.
#include "app/TrackFile.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

struct IgcFix {
    int64_t utcMs = 0;  // date from the header plus the fix time; later days across midnight
    GeoPos pos;
    int32_t altitude = 0;  // metres: GNSS altitude, else the pressure altitude
};

// The B records of an IGC file, in order. Records that cannot be read are skipped.
std::vector<IgcFix> ParseIgc(std::string_view bytes);

// Keeps the first fix and then every fix at least `seconds` after the last kept one.
std::vector<IgcFix> Resample(const std::vector<IgcFix>& fixes, double seconds);

// Track points with speed and course from the previous kept fix.
std::vector<TrackPoint> ToTrackPoints(const std::vector<IgcFix>& fixes);

// A whole track file, version 2 or 3 (8-bit bytes).
std::string WriteTrackFile(const std::vector<IgcFix>& fixes, int version);

// An NMEA log: for every fix one RMC and one GGA sentence with checksums, CR LF ended.
std::string WriteNmeaLog(const std::vector<IgcFix>& fixes);

}  // namespace trelvo
