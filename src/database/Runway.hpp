#pragma once
// Runways and radio frequencies of one aerodrome, read on demand from the public point file of
// its country ("EDPublic.pts" for a key beginning with "ED" or "ET").
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "database/PointFileXml.hpp"

namespace trelvo {

inline constexpr std::size_t kRunwayDesignatorChars = 5;
inline constexpr std::size_t kRunwaySurfaceChars = 15;

struct Runway {
    std::string designator;  // "locator" of "Runway", at most 5 characters
    std::int32_t length = 0;
    std::int32_t width = 0;
    std::int32_t tora = 0;  // take-off run available
    std::int32_t lda = 0;   // landing distance available
    std::int32_t magnetic = 0;  // magnetic direction of the runway, degrees
    std::int32_t strength = 0;
    std::string surface;  // "runwaysurface", at most 15 characters

    friend bool operator==(const Runway&, const Runway&) = default;
};

struct AerodromeFrequency {
    std::string callsign;
    std::string type;  // "Tower", "Info", "Ground", "Ramp", "Atis", "Volmet" or other
    std::string remarks;
    double frequency = 0.0;  // MHz

    friend bool operator==(const AerodromeFrequency&, const AerodromeFrequency&) = default;
};

// The country file for an aerodrome key: waypointFolder / "XXPublic.pts" with the key's first
// two characters, "ET" read as "ED". Empty when the key cannot name a file (fewer than two
// characters, or characters other than letters and digits, which could leave the folder).
std::filesystem::path RunwayFileName(const std::filesystem::path& waypointFolder, std::string_view key);

struct RunwayParseResult {
    bool found = false;  // the aerodrome's entry was reached
    pointfile::ParseError error;
};

// Collects the runways and frequencies of the "AFL" element whose locator equals the key
// (ignoring case), appending to the lists; stops at the end of that element.
RunwayParseResult ParseRunwayData(std::string_view bytes, std::string_view key, std::vector<Runway>& runways,
                                  std::vector<AerodromeFrequency>& frequencies);

// Empties both lists, then fills them from the aerodrome's country file. Returns false when the
// file cannot be opened ("CMovingMapDoc::XMLLoadRunways: Cannot Load %s" is logged).
bool XMLLoadRunways(const std::filesystem::path& waypointFolder, std::string_view key, std::vector<Runway>& runways,
                    std::vector<AerodromeFrequency>& frequencies);

}  // namespace trelvo
