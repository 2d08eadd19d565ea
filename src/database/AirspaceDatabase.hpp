#pragma once
// The airspace data set: records with their limits and bounding boxes, and one point array
// shared by all outlines. Circles and arcs are already turned into points when they get here.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

// Longest texts in UTF-16 characters, as the fixed fields of the cache hold them (plus NUL).
inline constexpr size_t kAirspaceTypMaxChars = 11;
inline constexpr size_t kAirspaceNameMaxChars = 31;
inline constexpr size_t kAirspaceUnitMaxChars = 3;
inline constexpr size_t kAirspaceCallsignMaxChars = 31;

struct AirspacePoint {
    int32_t longitude = 0;
    int32_t latitude = 0;
    friend bool operator==(const AirspacePoint&, const AirspacePoint&) = default;
};

struct Airspace {
    std::string typ;   // kind or class as in the file: "C", "D", "CTR", "TMZ", "Other", ...
    std::string name;
    int32_t lowerLimit = 0;
    std::string lowerLimitUnit;  // "GND", "AGL", "FL", "MSL" or as written
    int32_t upperLimit = 0;
    std::string upperLimitUnit;
    // Bounding box in milliseconds of arc. An airspace without points keeps the inverted box
    // (minima above maxima) it started with; readers skip it.
    int32_t minLongitude = std::numeric_limits<int32_t>::max();
    int32_t minLatitude = std::numeric_limits<int32_t>::max();
    int32_t maxLongitude = std::numeric_limits<int32_t>::min();
    int32_t maxLatitude = std::numeric_limits<int32_t>::min();
    int32_t firstPoint = 0;
    int32_t pointCount = 0;
    double frequency = 0.0;  // MHz, 0 = none
    std::string callsign;

    bool HasOutline() const { return pointCount > 0 && minLongitude <= maxLongitude && minLatitude <= maxLatitude; }
    void Extend(int32_t longitude, int32_t latitude) {
        if (longitude < minLongitude) minLongitude = longitude;
        if (longitude > maxLongitude) maxLongitude = longitude;
        if (latitude < minLatitude) minLatitude = latitude;
        if (latitude > maxLatitude) maxLatitude = latitude;
    }
    friend bool operator==(const Airspace&, const Airspace&) = default;
};

struct AirspaceDatabase {
    std::vector<Airspace> airspaces;
    std::vector<AirspacePoint> points;

    AirspaceDatabase() { Reserve(); }
    // Both arrays emptied, with the starting room for a typical national data set.
    void Clear() {
        airspaces.clear();
        points.clear();
        Reserve();
    }
    void Reserve() {
        airspaces.reserve(200);
        points.reserve(5000);
    }
    // The outline of one airspace (empty for an airspace without points).
    const AirspacePoint* Outline(const Airspace& a) const { return points.data() + a.firstPoint; }
};

// Cuts UTF-8 text to at most maxChars UTF-16 characters without splitting a character.
std::string LimitUtf16Chars(std::string_view utf8, size_t maxChars);

}  // namespace trelvo
