#pragma once
// The records of the waypoint database: points, the countries they belong to and the point files
// they came from. Texts are UTF-8 in memory; their limits are counted in UTF-16 units because the
// cache stores them in fixed UTF-16 fields ("Waypoints.db").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelvo {

// Elevation of a point whose "Coord" element carries no "alt" attribute.
inline constexpr std::int32_t kWaypointElevationUnknown = -9999;
constexpr bool IsKnownWaypointElevation(std::int32_t feet) { return feet != kWaypointElevationUnknown; }

// Field capacities in UTF-16 units, the terminating NUL not counted.
inline constexpr std::size_t kWaypointNameChars = 31;
inline constexpr std::size_t kWaypointLocatorChars = 9;
inline constexpr std::size_t kWaypointFrequencyTypeChars = 9;
inline constexpr std::size_t kWaypointCallsignChars = 31;
inline constexpr std::size_t kCountryCodeChars = 3;
inline constexpr std::size_t kCountryNameChars = 19;
inline constexpr std::size_t kPtsFileNameChars = 31;

// Frequencies below this are VHF values in MHz; NDB frequencies are stored in kHz above it.
inline constexpr double kVhfFrequencyLimit = 150.0;

struct Waypoint {
    std::string name;
    std::string locator;
    std::int32_t type = 0;  // index into the point type table
    std::int32_t elevation = 0;  // feet; kWaypointElevationUnknown when not given
    double frequency = 0.0;  // as written in the point file (MHz for VHF); 0 = none
    std::string frequencyType;  // "Tower", "Info", "Aproach" or empty
    std::int32_t latitude = 0;  // milliseconds of arc
    std::int32_t longitude = 0;
    bool userPoint = false;
    std::int32_t country = 0;  // index into the country array
    std::string callsign;
    bool hasRunways = false;

    friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

struct CountryEntry {
    std::string code;  // at most 3 characters
    std::string countryName;

    friend bool operator==(const CountryEntry&, const CountryEntry&) = default;
};

struct PtsFileEntry {
    // The full name (without folder). The cache keeps only its first 31 characters; the full
    // name is restored from the folder listing when the entry is matched again.
    std::string fileName;
    std::int64_t lastWriteTime = 0;  // file time: 100 ns units since 1601-01-01 UTC
    bool load = true;

    friend bool operator==(const PtsFileEntry&, const PtsFileEntry&) = default;
};

// Point types. The values are stored in the cache and in routes; never renumber them.
enum WaypointType : std::int32_t {
    kTypeUserpoint = 0,
    kTypeBeginDescend = 1,
    kTypeEndClimb = 2,
    kTypePublicAirfield = 3,
    kTypeVor = 4,
    kTypeNdb = 5,
    kTypeReporting = 6,
    kTypeMilitaryReport = 7,
    kTypeIntersection = 8,
    kTypeAirport = 9,
    kTypeUltralightAirfield = 10,
    kTypeMilitaryAirfield = 11,
    kTypeHelicopterAirfield = 12,
    kTypeGliderAirfield = 13,
    kTypeVorDme = 14,
    kTypeLocalizer = 15,
    kTypeOtherAirfield = 16,
    kTypeMiscPoint = 17,
};
inline constexpr int kWaypointTypeCount = 18;

constexpr bool IsValidWaypointType(std::int32_t type) { return type >= 0 && type < kWaypointTypeCount; }

// The "subtype" attribute value of a type (point files), e.g. "Public Airfield"; "" when out of range.
std::string_view WaypointTypeName(std::int32_t type);
// The name shown to the pilot, e.g. "Airfield"; "" when out of range.
std::string_view WaypointTypeDisplayName(std::int32_t type);
// Exact lookup in the subtype table; -1 when the text is not a subtype.
std::int32_t WaypointTypeFromName(std::string_view subtype);

// The country name of a code from the fixed prefix table; the code itself when unknown.
std::string CountryNameForCode(std::string_view code);

}  // namespace trelvo
