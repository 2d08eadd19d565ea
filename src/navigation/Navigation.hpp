#pragma once
// The navigation of the active leg: which route point is flown to, distances, bearings, times,
// cross-track error, the next aerodrome ahead, automatic switching at passed points, direct-to
// routes and the nearest aerodromes. `Navigation` owns the route, its segment list and the
// NavState; it runs on the user-interface thread and knows no window: what the program must do
// when the active point changes (runway list, approach charts, radio output) goes through
// NavigationListener.
#include "database/Waypoint.hpp"
#include "navigation/NavState.hpp"
#include "navigation/Route.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

struct NavSettings {
    std::int32_t wpThreshold = 60000;  // WpThreshold, ms of arc: "near" a point
    int routeSegmentLength = kDefaultRouteSegmentLength;  // RouteSegmentLength, km
    int glidefactor = -10;              // Glidefactor: glide ratio, shown while positive
    bool nmeaOutputActive = false;      // NMEAOutActive: cross-track error is computed
};

class NavigationListener {
public:
    virtual ~NavigationListener() = default;
    // A point became active (selection, step, direct-to, change): runway list, frequency
    // texts, radio output.
    virtual void ActivePointChanged(const NavState&) {}
    // The next aerodrome changed and its approach charts are wanted.
    virtual void SelectApproachCharts(const RoutePoint&) {}
    // The route or its segment list changed (drawing, approach chart list).
    virtual void RouteChanged() {}
};

// Where the aircraft is, as the navigation needs it.
struct NavPosition {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    double groundSpeed = 0.0;  // knots
    std::int32_t altitude = 0;  // metres
};

struct NearestAerodrome {
    std::string name;
    std::string locator;
    std::int32_t type = 0;
    double frequency = 0.0;
    std::string callsign;
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::int32_t elevation = kRouteElevationUnknown;
    double distance = 0.0;  // km
    double bearing = 0.0;   // degrees true
    std::size_t waypointIndex = 0;
};
inline constexpr std::size_t kMaxNearestAerodromes = 25;

// Seconds for a distance at a ground speed: 0 at no speed; saturates instead of overflowing.
std::int32_t EstimatedTimeEnroute(double distanceKm, double groundSpeedKnots);
// Glide range (km) of an aerodrome: only while glidefactor is above 0 and latScale below 6000,
// for aerodrome types of known elevation with the aircraft at or above them.
std::optional<double> GlideRange(int glidefactor, double latScale, std::int32_t type, std::int32_t elevationFeet,
                                 std::int32_t altitudeMetres);
// The database search of MatchWaypointNear over an array (see Navigation::MatchWaypointNear).
int MatchWaypointNear(RoutePoint& point, const std::vector<Waypoint>& waypoints, std::int32_t threshold);
// The nearest (at most kMaxNearestAerodromes) aerodromes by distance; ties keep database order.
std::vector<NearestAerodrome> FindNearestAerodromes(const std::vector<Waypoint>& waypoints, GeoPos from);
// The key text of an entry of the nearest list: "%s\n%s %7.3f" (identifier, type name,
// frequency), with "\nDST: %3.0f %s BRG: %03d°" added when withDistance (keys high enough).
std::string NearestAerodromeText(const NearestAerodrome& e, bool withDistance, bool kilometres);
// The route point a nearest-list entry becomes for a direct-to.
RoutePoint RoutePointFromNearest(const NearestAerodrome& e);
// "$PDNSM,<lat>,<lon>" (no checksum) for a direct-to destination.
std::string DirectToGpsSentence(GeoPos destination);

class Navigation {
public:
    Navigation() = default;

    // Wiring.
    void SetListener(NavigationListener* listener) { listener_ = listener; }
    void SetWaypoints(const std::vector<Waypoint>* waypoints) { waypoints_ = waypoints; }
    NavSettings settings;

    const std::vector<RoutePoint>& Points() const { return points_; }
    const std::vector<RouteSegmentPoint>& Segments() const { return segments_; }
    const NavState& State() const { return nav_; }
    NavState& MutableState() { return nav_; }
    // Counts every change of the route (edits, loads, drags): drawing caches follow it.
    std::uint64_t RouteVersion() const { return routeVersion_; }

    // ---- Route model ----------------------------------------------------------------------
    // Replaces the route (a loaded file); waypointPassed is cleared, the leg selected anew.
    void SetRoute(std::vector<RoutePoint> points, GeoPos aircraft);
    void ClearRoute();
    void AppendRoutePoint(const RoutePoint& point);
    // Inserts after `position`; a position past the end appends.
    void InsertRoutePointAfter(std::size_t position, const RoutePoint& point);
    void InsertRoutePointBefore(std::size_t position, const RoutePoint& point);
    bool DeleteRoutePoint(std::size_t position);
    void InvertRoute();
    // Moves one point (a drag on the map); the leg values follow.
    bool MoveRoutePoint(std::size_t position, const RoutePoint& point);
    void RebuildRouteSegments();
    // After a change: the active leg (initial mode, more than one point) and the segments.
    void RouteEdited(GeoPos aircraft);

    // ---- Active leg -----------------------------------------------------------------------
    void SelectActiveLeg(GeoPos aircraft, bool advance);
    void StepActiveWaypoint(bool forward, bool automatic);
    void FindNextAerodrome(bool loadCharts);
    void UpdateNavValues(const NavPosition& position);
    // Automatic switching after UpdateNavValues; approachChartShown: ApproachChartMark is not -1.
    void AutomaticSwitching(const NavPosition& position, bool approachChartShown);
    // UpdateNavValues followed by the automatic switching: one view tick.
    void Tick(const NavPosition& position, bool approachChartShown);
    // "VSN": feet per minute, or nullopt ("----").
    std::optional<std::int32_t> RequiredVerticalSpeed(const NavPosition& position) const;

    // ---- Points from positions and the database --------------------------------------------
    int MatchWaypointNear(RoutePoint& point) const;
    // A route point at the present position (direct-to's from point).
    static RoutePoint RoutePointFromPosition(GeoPos position) { return RoutePointAtPosition(position); }

    // ---- Direct-to ------------------------------------------------------------------------
    // Replaces the route by from -> to (and the aerodrome of a reporting point); the to point
    // becomes active. Returns the "$PDNSM" text to send to the GPS when gpsDestination is set.
    std::optional<std::string> MakeDirectRoute(RoutePoint from, RoutePoint to, bool matchBoth, bool gpsDestination);
    void ChangeNextWaypoint(const Waypoint& waypoint);
    // Fills the nearest-aerodrome list from the present position; returns its length.
    std::size_t FindNearestAerodromes(GeoPos from);
    const std::vector<NearestAerodrome>& NearestAerodromes() const { return nearest_; }

    // Where a tapped position is inserted, and the point it becomes (matched to the database
    // while no approach chart is shown). Returns the index of the new point.
    std::size_t InsertTappedPosition(GeoPos tapped, bool matchDatabase, GeoPos aircraft);

private:
    void Activate(int index);
    void Changed();

    std::vector<RoutePoint> points_;
    std::vector<RouteSegmentPoint> segments_;
    NavState nav_;
    std::vector<NearestAerodrome> nearest_;
    const std::vector<Waypoint>* waypoints_ = nullptr;
    NavigationListener* listener_ = nullptr;
    std::uint64_t routeVersion_ = 0;
};

}  // namespace trelvo
