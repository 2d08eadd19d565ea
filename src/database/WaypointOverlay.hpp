#pragma once
// What the waypoint overlay of the map needs from the waypoint array, as pure code: which point
// types a WpOvFlags mask shows, a grid index that finds the points inside a visible area without
// walking the whole database, and the position report (distance and direction of the aircraft
// from a reference point) that the "POSITION" panel shows.
#include "database/Waypoint.hpp"
#include "foundation/GeoPos.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {

// Whether WpOvFlags selects a point type (types 1, 2 and 17 never).
bool WaypointTypeShown(int wpOvFlags, std::int32_t type);

// The visible area: west <= longitude < east, south <= latitude < north.
struct GeoArea {
    std::int32_t west = 0;
    std::int32_t south = 0;
    std::int32_t east = 0;
    std::int32_t north = 0;
    bool Contains(std::int32_t latitude, std::int32_t longitude) const {
        return longitude >= west && longitude < east && latitude >= south && latitude < north;
    }
};

// Points bucketed in cells of a fixed size, each cell's points in array order. A query walks
// only the cells the area touches, so its cost follows the points in view.
class WaypointGrid {
public:
    static constexpr std::int32_t kCellMas = 720000;  // 0.2 degrees

    void Build(const std::vector<Waypoint>& points);
    // Whether the index was built from this array as it is now (same storage and size).
    bool BuiltFrom(const std::vector<Waypoint>& points) const {
        return source_ == points.data() && size_ == points.size() && built_;
    }
    void Clear();
    // Indices of the points inside the area, in array order.
    void Query(const GeoArea& area, std::vector<std::uint32_t>& out) const;

private:
    static std::int64_t Cell(std::int32_t value);
    static std::uint64_t Key(std::int64_t row, std::int64_t column);
    struct Entry {
        std::uint64_t key;
        std::uint32_t index;
        std::int32_t latitude;
        std::int32_t longitude;
        bool operator<(const Entry& o) const { return key != o.key ? key < o.key : index < o.index; }
    };
    std::vector<Entry> entries_;  // sorted by cell, then array order
    const Waypoint* source_ = nullptr;
    std::size_t size_ = 0;
    bool built_ = false;
};

// The direction of the aircraft as seen from the reference, for a course from the aircraft to
// the reference: " S", "SW", " W", "NW", " N", "NE", " E", "SE".
const char* PositionDirection(double courseDegrees);

struct PositionReport {
    bool found = false;
    std::uint32_t index = 0;  // the reference point
    double distanceKm = 0;
    double course = 0;        // from the aircraft to the reference
    std::string caption = "POS:";
    std::string value = "---";
};

// The reference among the visible points: the nearest one with a four-character locator when it
// is within 10 km, else the nearest among those with the shortest locator (3 to 5 characters);
// every point type takes part.
PositionReport FindPositionReport(const std::vector<Waypoint>& points, std::span<const std::uint32_t> visible,
                                  GeoPos aircraft, bool kilometres);

// Locator length in characters (UTF-8 sequences counted once).
std::size_t LocatorLength(const std::string& locator);

}  // namespace trelvo
