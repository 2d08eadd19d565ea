#pragma once
// Reading of the ".pts" point files into the waypoint and country arrays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/PointFileXml.hpp"
#include "database/Waypoint.hpp"

namespace trelvo {

// Merges points into the arrays: a point with the same name, locator and type as one already
// held overwrites it, any other is appended. Lookups go through hash indexes, so loading n points
// costs O(n), not O(n^2).
class WaypointMerger {
public:
    // Indexes what the arrays hold now. The arrays must not be changed except through this
    // object while it is in use.
    WaypointMerger(std::vector<Waypoint>& waypoints, std::vector<CountryEntry>& countries);

    // Index of the country whose code equals the first three characters of the attribute
    // (case-sensitive); a new entry is appended when there is none.
    std::int32_t CountryIndex(std::string_view attribute);
    void Merge(Waypoint&& point);

    std::vector<Waypoint>& Waypoints() { return waypoints_; }

private:
    static std::uint64_t KeyHash(const Waypoint& point);
    // Index of the held record equal to point in name, locator and type; npos when none.
    std::size_t Find(const Waypoint& point, std::uint64_t hash) const;
    std::vector<Waypoint>& waypoints_;
    std::vector<CountryEntry>& countries_;
    // Hash of the merge key -> array index; records are compared on a hit, so collisions are
    // harmless, and no key strings are stored.
    std::unordered_multimap<std::uint64_t, std::size_t> pointIndex_;
    std::unordered_map<std::string, std::int32_t> countryIndex_;
};

// Whether a "frequency" element of a point replaces the frequency stored so far.
bool FrequencyReplaces(const Waypoint& stored, double frequency, std::string_view type, std::string_view callsign);
// Applies a "frequency" element to the point under the rules above, including the "Info" type
// and the built callsign ("NAME INFO") of aerodromes. Returns whether it was taken.
bool ApplyFrequency(Waypoint& point, double frequency, std::string_view type, std::string_view callsign);

struct PointFileResult {
    std::size_t points = 0;  // point elements completed (merged)
    pointfile::ParseError error;
};

// Parses the bytes of one point file and merges its points; points completed before a parser
// error are kept. userPoints marks every point read as a user point ("User.pts").
PointFileResult ParsePointFile(std::string_view bytes, bool userPoints, WaypointMerger& merger);

}  // namespace trelvo
