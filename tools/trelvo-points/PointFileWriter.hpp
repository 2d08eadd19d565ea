#pragma once
// The points a conversion produces and the point files ("EDPublic.pts", ...) they are written to.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::points {

struct OutRunway {
    std::string designator;
    int length = 0;  // metres
    int width = 0;
    int tora = 0;
    int lda = 0;
    int magnetic = 0;  // degrees, 1..360
    int strength = 0;
    std::string surface;
};

struct OutFrequency {
    std::string type;
    std::string callsign;
    std::string remarks;
    double value = 0.0;  // MHz, or kHz for NDBs
};

struct OutPoint {
    std::string element;  // "AFL", "NavAid" or "WP"
    std::string locator;
    std::string subtype;
    std::string country;  // ICAO prefix, e.g. "ED"
    std::string name;
    std::int32_t latitude = 0;  // milliseconds of arc
    std::int32_t longitude = 0;
    std::optional<int> elevation;  // feet
    std::vector<OutFrequency> frequencies;
    std::vector<OutRunway> runways;
    bool hasRunwayElement = false;
};

// Points by output file name.
using PointFiles = std::map<std::string, std::vector<OutPoint>>;

// The file text (ISO-8859-1, characters outside it as character references).
std::string FormatPointFile(const std::vector<OutPoint>& points);

// Writes each file below dir (atomic rewrite); prints one line per file to stderr.
bool WritePointFiles(const std::filesystem::path& dir, const PointFiles& files);

}  // namespace trelvo::points
