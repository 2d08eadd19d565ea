/*
 * Computes the active leg's navigation and edits the route around it. Free functions cover time en
 * route, glide range, database matching near a position and the nearest-aerodrome list. Navigation
 * keeps points_, segments_ and nav_ together. Only RebuildRouteSegments and ClearRoute bump the
 * route version and notify the listener, so the plain edits (append, insert, delete, invert) need
 * RouteEdited or RebuildRouteSegments afterwards. Tick runs UpdateNavValues before
 * AutomaticSwitching, because the switching reads the distanceToNext that the update has just
 * computed.
 */
#include "navigation/Navigation.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace trelvo {

namespace {
// GlideRange gives no range once latScale reaches this value; the negated comparison also rejects
// NaN.
constexpr double kGlideScaleLimit = 6000.0;
// A distance beyond any real one: AutomaticSwitching treats it as "far from every aerodrome", and
// the nearest list rejects anything not below it, NaN included.
constexpr double kNoDistance = 9.9e100;

// A square of side 2 * half with inclusive edges, not a circle; the differences are taken in long
// long so that two int32 values of opposite extremes cannot overflow.
bool InsideSquare(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2, std::int32_t lon2, std::int32_t half) {
    return std::llabs(static_cast<long long>(lat1) - lat2) <= half &&
           std::llabs(static_cast<long long>(lon1) - lon2) <= half;
}
}  // namespace

std::int32_t EstimatedTimeEnroute(double distanceKm, double groundSpeedKnots) {
    // The negated test returns 0 for zero, negative and NaN speeds alike.
    if (!(groundSpeedKnots > 0.0)) return 0;
    // Kilometres per second first: twelve minutes stay 720 s, not 719.999... cut to 719.
    return TruncateToInt32(distanceKm / (groundSpeedKnots * kKnotsToKmh / 3600.0));
}

std::optional<double> GlideRange(int glidefactor, double latScale, std::int32_t type, std::int32_t elevationFeet,
                                 std::int32_t altitudeMetres) {
    if (glidefactor <= 0 || !(latScale < kGlideScaleLimit)) return std::nullopt;
    if (!IsAerodromeType(type) || !IsKnownRouteElevation(elevationFeet)) return std::nullopt;
    // Height above the aerodrome in km. Example: 1500 m over an aerodrome at 0 ft gives h = 1.5,
    // and glidefactor 10 gives 15 km.
    const double h = (altitudeMetres - elevationFeet * kFeetToMetres) * 0.001;
    if (h < 0.0) return std::nullopt;
    return glidefactor * h;
}

// Every waypoint inside the square overwrites point's identity and moves point onto it, and a
// later hit replaces an earlier one. The result is the first aerodrome in the square, or else the
// last other hit; with no hit, point is unchanged and -1 is returned.
int MatchWaypointNear(RoutePoint& point, const std::vector<Waypoint>& waypoints, std::int32_t threshold) {
    // Copied first, because a match moves point, and the square has to stay centred on the
    // position the caller gave.
    const std::int32_t lat = point.latitude;
    const std::int32_t lon = point.longitude;
    int found = -1;
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const Waypoint& w = waypoints[i];
        if (!InsideSquare(w.latitude, w.longitude, lat, lon, threshold)) continue;
        point.name = w.name;
        point.key = w.locator;
        point.pointType = w.type;
        point.frequency = w.frequency;
        point.callsign = w.callsign;
        point.latitude = w.latitude;
        point.longitude = w.longitude;
        found = static_cast<int>(i);
        if (IsAerodromeType(w.type)) break;  // the first aerodrome wins
    }
    return found;
}

std::vector<NearestAerodrome> FindNearestAerodromes(const std::vector<Waypoint>& waypoints, GeoPos from) {
    std::vector<NearestAerodrome> list;
    // One slot more than the limit, because an insertion into a full list grows it by one before
    // the pop_back below.
    list.reserve(kMaxNearestAerodromes + 1);
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const Waypoint& w = waypoints[i];
        if (!IsAerodromeType(w.type)) continue;
        double bearing = 0.0;
        const double distance = RhumbDistanceCourse(from.latitude, from.longitude, w.latitude, w.longitude, &bearing);
        // Inserted before the first entry that is farther away, so equal distances keep the
        // database order; empty slots count as farther than anything.
        if (list.size() == kMaxNearestAerodromes && !(distance < list.back().distance)) continue;
        // The scan stops at the first entry that is strictly farther, so a new entry goes behind
        // every equal one. Example: over 3, 5, 5 a new 5 gets at = 3.
        size_t at = 0;
        while (at < list.size() && !(list[at].distance > distance)) ++at;
        // Also drops NaN and any distance that is not below kNoDistance.
        if (at >= kMaxNearestAerodromes || !(distance < kNoDistance)) continue;
        NearestAerodrome e{w.name, w.locator, w.type, w.frequency, w.callsign, w.latitude, w.longitude,
                           w.elevation, distance, bearing, i};
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
        // Only a list that was already full reaches 26 here; the farthest entry is dropped.
        if (list.size() > kMaxNearestAerodromes) list.pop_back();
    }
    return list;
}

std::string NearestAerodromeText(const NearestAerodrome& e, bool withDistance, bool kilometres) {
    // snprintf cuts a text longer than the 160-byte buffer instead of overrunning it.
    char text[160];
    const std::string type(WaypointTypeDisplayName(e.type));
    if (!withDistance) {
        std::snprintf(text, sizeof text, "%s\n%s %7.3f", e.locator.c_str(), type.c_str(), e.frequency);
    } else {
        // The distance is converted to nm unless kilometres is set; the bearing is rounded to
        // whole degrees for the %03d field.
        std::snprintf(text, sizeof text, "%s\n%s %7.3f\nDST: %3.0f %s BRG: %03d\u00B0", e.locator.c_str(), type.c_str(),
                      e.frequency, kilometres ? e.distance : e.distance * kKmToNm, kilometres ? "Km" : "nm",
                      RoundHalfUpTruncate(e.bearing));
    }
    return text;
}

// Only identity, position and elevation are copied; every other RoutePoint field keeps its
// default.
RoutePoint RoutePointFromNearest(const NearestAerodrome& e) {
    RoutePoint p;
    p.name = e.name;
    p.key = e.locator;
    p.pointType = e.type;
    p.frequency = e.frequency;
    p.callsign = e.callsign;
    p.latitude = e.latitude;
    p.longitude = e.longitude;
    p.elevation = e.elevation;
    return p;
}

std::string DirectToGpsSentence(GeoPos destination) {
    return "$PDNSM," + FormatNmeaCoordinate(destination.latitude, true) + "," +
           FormatNmeaCoordinate(destination.longitude, false);
}

// ---------------------------------------------------------------------------------------------
// Route model

void Navigation::Changed() {
    // Incremented before the listener is called, so RouteChanged already sees the new
    // RouteVersion.
    ++routeVersion_;
    if (listener_ != nullptr) listener_->RouteChanged();
}

void Navigation::RebuildRouteSegments() {
    segments_ = trelvo::RebuildRouteSegments(points_, settings.routeSegmentLength);
    Changed();
}

void Navigation::SetRoute(std::vector<RoutePoint> points, GeoPos aircraft) {
    // Keeps the first kMaxRoutePoints points and drops the rest.
    if (points.size() > static_cast<size_t>(kMaxRoutePoints)) points.resize(kMaxRoutePoints);
    points_ = std::move(points);
    // The passed state belongs to the old route and would otherwise suppress or trigger switching
    // on the new one.
    nav_.waypointPassed = false;
    nav_.aerodromeRefreshPending = false;
    RouteEdited(aircraft);
}

void Navigation::ClearRoute() {
    // Segments are cleared directly rather than rebuilt; with activeIndex at kNoActiveLeg,
    // UpdateNavValues and AutomaticSwitching return early.
    points_.clear();
    segments_.clear();
    nav_.activeIndex = kNoActiveLeg;
    nav_.nextAerodromeIndex = kNoActiveLeg;
    nav_.waypointPassed = false;
    nav_.aerodromeRefreshPending = false;
    Changed();
}

void Navigation::AppendRoutePoint(const RoutePoint& point) {
    // A full route ignores the point without any notice. No segments are rebuilt and no Changed is
    // sent here.
    if (points_.size() >= static_cast<size_t>(kMaxRoutePoints)) return;
    points_.push_back(point);
}

void Navigation::InsertRoutePointBefore(std::size_t position, const RoutePoint& point) {
    if (points_.size() >= static_cast<size_t>(kMaxRoutePoints)) return;
    // Positions past the end are clamped, so the insertion becomes an append.
    if (position > points_.size()) position = points_.size();
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(position), point);
}

void Navigation::InsertRoutePointAfter(std::size_t position, const RoutePoint& point) {
    // Example: with 3 points, position 1 inserts before index 2, and positions 2 or 5 both append.
    InsertRoutePointBefore(position >= points_.size() ? points_.size() : position + 1, point);
}

bool Navigation::DeleteRoutePoint(std::size_t position) {
    // nav_ is not adjusted to the removal; a following RouteEdited selects the leg anew.
    if (position >= points_.size()) return false;
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
}

// Reverses the order only; the leg and segments stay stale until RouteEdited or
// RebuildRouteSegments.
void Navigation::InvertRoute() { std::reverse(points_.begin(), points_.end()); }

bool Navigation::MoveRoutePoint(std::size_t position, const RoutePoint& point) {
    if (position >= points_.size()) return false;
    // Unlike the other edits, this rebuilds the segments at once, so drawing follows a drag.
    points_[position] = point;
    RebuildRouteSegments();
    return true;
}

void Navigation::RouteEdited(GeoPos aircraft) {
    if (points_.size() > 1) {
        // advance false selects the initial leg from the aircraft position.
        SelectActiveLeg(aircraft, false);
    } else {
        // A route of one point or none has no leg; an index left from a longer route would
        // point past its end.
        nav_.activeIndex = kNoActiveLeg;
        nav_.nextAerodromeIndex = kNoActiveLeg;
    }
    RebuildRouteSegments();
}

// ---------------------------------------------------------------------------------------------
// Active leg

void Navigation::Activate(int index) {
    // Precondition: index lies in [0, points_.size()). activePoint is a copy, so later edits to
    // points_ do not reach it until Activate runs again.
    nav_.activeIndex = index;
    nav_.activePoint = points_[static_cast<size_t>(index)];
    nav_.legCourse = 0.0;
    nav_.legDistance = 0.0;
    // The first point has no previous point, so its course and distance stay 0.
    if (index > 0) {
        const RoutePoint& previous = points_[static_cast<size_t>(index - 1)];
        nav_.legDistance = RhumbDistanceCourse(previous.latitude, previous.longitude, nav_.activePoint.latitude,
                                               nav_.activePoint.longitude, &nav_.legCourse);
    }
}

void Navigation::SelectActiveLeg(GeoPos aircraft, bool advance) {
    // Resetting both indices first means an early return leaves no leg. The reset
    // nextAerodromeIndex also keeps FindNextAerodrome from taking its early return.
    nav_.activeIndex = kNoActiveLeg;
    nav_.nextAerodromeIndex = kNoActiveLeg;
    if (points_.size() <= 1) return;
    // advance makes point 1 the active point, i.e. the leg from point 0. Otherwise the first point
    // other than the last that lies within wpThreshold of the aircraft wins, falling back to point
    // 0. Example: the aircraft over point 2 of 5 makes point 2 active.
    int active = advance ? 1 : 0;
    if (!advance) {
        for (size_t i = 0; i + 1 < points_.size(); ++i) {
            if (InsideSquare(points_[i].latitude, points_[i].longitude, aircraft.latitude, aircraft.longitude,
                             settings.wpThreshold)) {
                active = static_cast<int>(i);
                break;
            }
        }
    }
    Activate(active);
    FindNextAerodrome(true);
    if (listener_ != nullptr) listener_->ActivePointChanged(nav_);
}

void Navigation::StepActiveWaypoint(bool forward, bool automatic) {
    const int count = static_cast<int>(points_.size());
    if (count == 0) return;
    const int left = nav_.activeIndex;
    // Example with 4 points: forward from 3 wraps to 1, skipping point 0, which has no leg;
    // backward from 0 goes to 3. With no leg (-1), forward selects 0.
    int index = forward ? left + 1 : left - 1;
    if (forward && index >= count) index = count > 1 ? 1 : 0;  // one point: it stays active
    if (!forward && index < 0) index = count - 1;
    Activate(index);
    // An automatic step away from a point with a non-empty key keeps the current next aerodrome;
    // AutomaticSwitching refreshes it once the aircraft has left that area.
    const bool keepPassedAerodrome =
        automatic && left >= 0 && left < count && !points_[static_cast<size_t>(left)].key.empty();
    if (!keepPassedAerodrome) FindNextAerodrome(true);
    if (listener_ != nullptr) listener_->ActivePointChanged(nav_);
}

void Navigation::FindNextAerodrome(bool loadCharts) {
    // Nothing is done when the active point already is the next aerodrome, or when both indices
    // are kNoActiveLeg. Callers that want a new search reset nextAerodromeIndex first.
    if (nav_.nextAerodromeIndex == nav_.activeIndex) return;
    if (nav_.activeIndex >= 0) {
        // The search starts at the active point itself and takes the first key that IsAerodromeKey
        // accepts.
        for (size_t i = static_cast<size_t>(nav_.activeIndex); i < points_.size(); ++i) {
            if (!IsAerodromeKey(points_[i].key)) continue;
            nav_.nextAerodrome = points_[i];
            nav_.nextAerodromeIndex = static_cast<std::int32_t>(i);
            if (loadCharts && listener_ != nullptr) listener_->SelectApproachCharts(nav_.nextAerodrome);
            return;
        }
    }
    // nextAerodrome keeps its old contents; readers must check the index.
    nav_.nextAerodromeIndex = kNoActiveLeg;
}

void Navigation::UpdateNavValues(const NavPosition& at) {
    if (nav_.activeIndex < 0 || static_cast<size_t>(nav_.activeIndex) >= points_.size()) return;
    nav_.distanceToNext = RhumbDistanceCourse(at.latitude, at.longitude, nav_.activePoint.latitude,
                                              nav_.activePoint.longitude, &nav_.bearingToNext);
    nav_.eteNext = EstimatedTimeEnroute(nav_.distanceToNext, at.groundSpeed);
    // Distance to the active point plus the legDistance of every route point from the active index
    // to the end.
    double remaining = nav_.distanceToNext;
    for (size_t i = static_cast<size_t>(nav_.activeIndex); i < points_.size(); ++i) remaining += points_[i].legDistance;
    nav_.distanceToDestination = remaining;
    nav_.eteDestination = EstimatedTimeEnroute(remaining, at.groundSpeed);
    nav_.crossTrackError = 0.0;
    // Cross-track error is computed only with NMEA output on and a previous point; otherwise it
    // stays 0.
    if (settings.nmeaOutputActive && nav_.activeIndex >= 1) {
        const RoutePoint& previous = points_[static_cast<size_t>(nav_.activeIndex - 1)];
        double course = 0.0;
        const double d = RhumbDistanceCourse(previous.latitude, previous.longitude, at.latitude, at.longitude, &course);
        nav_.crossTrackError = CrossTrackDistance(d, course, nav_.legCourse);
    }
}

void Navigation::AutomaticSwitching(const NavPosition& at, bool approachChartShown) {
    if (nav_.activeIndex < 0) return;
    // Within 2 km the route steps forward once. waypointPassed blocks a second step until the
    // aircraft has left the 3 km area around the next aerodrome.
    if (!nav_.waypointPassed && nav_.distanceToNext < kWaypointPassedKm) {
        StepActiveWaypoint(true, true);
        nav_.waypointPassed = true;
    }
    if (nav_.waypointPassed) {
        // With no next aerodrome, kNoDistance counts as outside, so the passed state ends on this
        // same tick.
        const double d = nav_.nextAerodromeIndex >= 0
                             ? RhumbDistanceCourse(at.latitude, at.longitude, nav_.nextAerodrome.latitude,
                                                   nav_.nextAerodrome.longitude)
                             : kNoDistance;
        if (d > kAerodromeAreaKm) {
            nav_.waypointPassed = false;
            nav_.aerodromeRefreshPending = true;
        }
    }
    // The refresh waits while an approach chart is shown; the pending flag carries it over to a
    // later tick.
    if (nav_.aerodromeRefreshPending && !approachChartShown) {
        FindNextAerodrome(true);
        nav_.aerodromeRefreshPending = false;
    }
}

void Navigation::Tick(const NavPosition& position, bool approachChartShown) {
    // This order is required: the switching below compares the distanceToNext computed here.
    UpdateNavValues(position);
    AutomaticSwitching(position, approachChartShown);
}

std::optional<std::int32_t> Navigation::RequiredVerticalSpeed(const NavPosition& at) const {
    if (nav_.activeIndex < 0 || nav_.nextAerodromeIndex < 0) return std::nullopt;
    if (nav_.nextAerodrome.elevation == kRouteElevationUnknown) return std::nullopt;
    const std::int32_t height = TruncateToInt32(at.altitude * kMetresToFeet - nav_.nextAerodrome.elevation);
    // After a pass, the distance is taken straight to the aerodrome; before it, to the active
    // point. Example: 3000 ft above the aerodrome with an ETE of 600 s gives -3000 / 10 = -300
    // ft/min.
    const double distance = nav_.waypointPassed
                                ? RhumbDistanceCourse(at.latitude, at.longitude, nav_.nextAerodrome.latitude,
                                                      nav_.nextAerodrome.longitude)
                                : nav_.distanceToNext;
    const std::int32_t t = EstimatedTimeEnroute(distance, at.groundSpeed);
    const double minutes = t / 60.0;
    // No height difference or no time (ground speed 0) gives nullopt, which also avoids dividing
    // by zero.
    if (height == 0 || minutes == 0.0) return std::nullopt;
    return TruncateToInt32(-height / minutes);
}

// ---------------------------------------------------------------------------------------------
// Database and direct-to

int Navigation::MatchWaypointNear(RoutePoint& point) const {
    // Without a database, point stays unchanged.
    if (waypoints_ == nullptr) return -1;
    return trelvo::MatchWaypointNear(point, *waypoints_, settings.wpThreshold);
}

std::optional<std::string> Navigation::MakeDirectRoute(RoutePoint from, RoutePoint to, bool matchBoth,
                                                       bool gpsDestination) {
    // from and to are copies, so matching only moves these local points.
    MatchWaypointNear(from);
    if (matchBoth) MatchWaypointNear(to);
    // The route is emptied here instead of through ClearRoute, so listeners receive one
    // RouteChanged, from RebuildRouteSegments below.
    points_.clear();
    segments_.clear();
    nav_.activeIndex = kNoActiveLeg;
    nav_.nextAerodromeIndex = kNoActiveLeg;
    points_.push_back(from);
    points_.push_back(to);
    if ((to.pointType == kTypeReporting || to.pointType == kTypeMilitaryReport) && waypoints_ != nullptr) {
        // A key shorter than four characters is taken whole, and an empty key gives an empty
        // locator.
        const std::string aerodrome = to.key.substr(0, 4);
        for (const Waypoint& w : *waypoints_) {
            if (w.locator != aerodrome) continue;
            points_.push_back(RoutePointFromWaypoint(w));
            break;
        }
    }
    // With advance set, the position is ignored and point 1, the to point, becomes active.
    SelectActiveLeg(GeoPos{from.latitude, from.longitude}, true);
    RebuildRouteSegments();
    if (!gpsDestination) return std::nullopt;
    // The sentence uses to's position after any database match.
    return DirectToGpsSentence(GeoPos{to.latitude, to.longitude});
}

void Navigation::ChangeNextWaypoint(const Waypoint& w) {
    RoutePoint& active = nav_.activePoint;
    active.name = w.name;
    active.key = w.locator;
    active.pointType = w.type;
    active.frequency = w.frequency;
    active.callsign = w.callsign;
    active.latitude = w.latitude;
    active.longitude = w.longitude;
    active.elevation = w.elevation;
    const bool inside = nav_.activeIndex >= 0 && static_cast<size_t>(nav_.activeIndex) < points_.size();
    // Without a valid active index, only nav_.activePoint changes, and FindNextAerodrome returns
    // early when both indices are kNoActiveLeg.
    if (inside) {
        points_[static_cast<size_t>(nav_.activeIndex)] = active;
        // The leg now ends at the new point, and the next aerodrome may be that point: both are
        // looked up again instead of keeping the replaced point's values.
        Activate(nav_.activeIndex);
        nav_.nextAerodromeIndex = kNoActiveLeg;
    }
    // false: the next aerodrome is found again, but no approach charts are requested.
    FindNextAerodrome(false);
    RebuildRouteSegments();
    if (listener_ != nullptr) listener_->ActivePointChanged(nav_);
}

std::size_t Navigation::FindNearestAerodromes(GeoPos from) {
    // Without a database, the list becomes empty.
    nearest_ = waypoints_ != nullptr ? trelvo::FindNearestAerodromes(*waypoints_, from) : std::vector<NearestAerodrome>{};
    return nearest_.size();
}

std::size_t Navigation::InsertTappedPosition(GeoPos tapped, bool matchDatabase, GeoPos aircraft) {
    RoutePoint point = RoutePointAtPosition(tapped);
    if (matchDatabase) MatchWaypointNear(point);
    const std::size_t at = TappedInsertIndex(points_, tapped);
    InsertRoutePointBefore(at, point);
    // With matching, the leg is selected anew; without it, only the segments are rebuilt and the
    // active index is kept.
    if (matchDatabase)
        RouteEdited(aircraft);
    else
        RebuildRouteSegments();
    return at;
}

}  // namespace trelvo
