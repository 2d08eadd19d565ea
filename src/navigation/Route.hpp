#pragma once
// The route: the ordered points the pilot intends to fly, the leg values derived from them and
// the drawing polyline (segment list) that cuts long legs into pieces. Plain values and
// functions; the document owns the one route.
#include "database/Waypoint.hpp"
#include "foundation/GeoPos.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvo {

inline constexpr std::int32_t kRouteElevationUnknown = kWaypointElevationUnknown;  // -9999
// Files and databases also mark an unknown elevation with -1.
inline constexpr std::int32_t kRouteElevationMissing = -1;
inline constexpr int kMaxRoutePoints = 999;
// RouteSegmentLength, km: the range of the settings table. Outside it the segment walk would
// never end (a zero step) or draw nothing useful.
inline constexpr int kMinRouteSegmentLength = 10;
inline constexpr int kMaxRouteSegmentLength = 1000;
inline constexpr int kDefaultRouteSegmentLength = 25;

struct RoutePoint {
    std::string name;
    std::int32_t pointType = 0;  // waypoint type (Waypoint::type)
    std::string key;             // location indicator; 4 letters for an aerodrome
    std::int32_t cruiseAltitude = 0;
    bool landing = false;
    std::int32_t tas = 0;
    double variation = 0.0;
    std::int32_t windDirection = 0;
    std::int32_t windSpeed = 0;
    double frequency = 0.0;  // MHz, 0 = none
    std::string callsign;
    std::int32_t symbol = 0;
    std::int32_t latitude = 0;   // milliseconds of arc
    std::int32_t longitude = 0;
    double legDistance = 0.0;  // km to the next point (derived)
    double legCourse = 0.0;    // degrees true to the next point (derived)
    std::int32_t elevation = kRouteElevationUnknown;  // feet

    GeoPos Position() const { return GeoPos{latitude, longitude}; }
    friend bool operator==(const RoutePoint&, const RoutePoint&) = default;
};

struct RouteSegmentPoint {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    bool isRoutePoint = false;
    std::int32_t routeIndex = 0;

    friend bool operator==(const RouteSegmentPoint&, const RouteSegmentPoint&) = default;
};

// Aerodrome types (public, airport, ultralight, military, glider, other).
bool IsAerodromeType(std::int32_t type);
// A key of exactly four characters names an aerodrome.
bool IsAerodromeKey(const std::string& key);
// Elevations -9999 and -1 both mean "not known".
constexpr bool IsKnownRouteElevation(std::int32_t feet) {
    return feet != kRouteElevationUnknown && feet != kRouteElevationMissing;
}

// name = name, key = locator, type, frequency, callsign, position and elevation; the rest 0.
RoutePoint RoutePointFromWaypoint(const Waypoint& waypoint);
// A point named by its position ("4807N1131E"), no key, type 0, elevation unknown.
RoutePoint RoutePointAtPosition(GeoPos position);
// The compact position name used for points made from a position.
std::string PositionName(GeoPos position);

// The segment length actually used for a configured value.
int ClampRouteSegmentLength(int kilometres);

// Recomputes every leg (distance and course into its first point; the last point's leg is 0)
// and the drawing polyline: the route points, with intermediate points on legs longer than
// segmentLengthKm.
std::vector<RouteSegmentPoint> RebuildRouteSegments(std::vector<RoutePoint>& points, int segmentLengthKm);
// The number of intermediate points the segment list puts on a leg of this length.
int IntermediatePointCount(double legKm, int segmentLengthKm);

// Where a tapped map position goes into the route: the index it is inserted before (the
// point count means "append"). Legs must be current (RebuildRouteSegments).
std::size_t TappedInsertIndex(const std::vector<RoutePoint>& points, GeoPos tapped);

}  // namespace trelvo
