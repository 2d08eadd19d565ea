/*
 * Builds route points from waypoints or bare positions, derives each leg's rhumb-line distance and
 * course, and lays out the drawing polyline with stepped intermediate points on long legs.
 * RebuildRouteSegments is the only function here that writes legDistance and legCourse.
 * TappedInsertIndex reads them, so the legs must be rebuilt after any change to the points before
 * a tap is placed. IntermediatePointCount walks the same steps as the rebuild, so both agree on
 * how many points a leg gets.
 */
#include "navigation/Route.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/Units.hpp"

#include <algorithm>
#include <cmath>

namespace trelvo {

bool IsAerodromeType(std::int32_t type) {
    switch (type) {
        case kTypePublicAirfield:
        case kTypeAirport:
        case kTypeUltralightAirfield:
        case kTypeMilitaryAirfield:
        case kTypeGliderAirfield:
        case kTypeOtherAirfield: return true;
        default: return false;
    }
}

// Only the length is checked, not the characters.
bool IsAerodromeKey(const std::string& key) { return key.size() == 4; }

RoutePoint RoutePointFromWaypoint(const Waypoint& w) {
    RoutePoint p;
    p.name = w.name;
    p.key = w.locator;
    p.pointType = w.type;
    p.frequency = w.frequency;
    p.callsign = w.callsign;
    p.latitude = w.latitude;
    p.longitude = w.longitude;
    p.elevation = w.elevation;
    return p;
}

std::string PositionName(GeoPos position) {
    return FormatDegMin(position.latitude, true, true) + FormatDegMin(position.longitude, false, true);
}

RoutePoint RoutePointAtPosition(GeoPos position) {
    RoutePoint p;
    p.name = PositionName(position);
    p.latitude = position.latitude;
    p.longitude = position.longitude;
    // Points made from a position have no terrain value, which kRouteElevationUnknown marks.
    p.elevation = kRouteElevationUnknown;
    return p;
}

int ClampRouteSegmentLength(int kilometres) {
    // Values below 10 km or above 1000 km move to the nearest end, so a zero or negative setting
    // still gives a 10 km step.
    return std::clamp(kilometres, kMinRouteSegmentLength, kMaxRouteSegmentLength);
}

namespace {
// The step between intermediate points: the segment length, or a tenth of a leg longer than
// ten segments.
double SegmentStep(double legKm, double segment) { return legKm > 10.0 * segment ? legKm / 10.0 : segment; }
}  // namespace

int IntermediatePointCount(double legKm, int segmentLengthKm) {
    const double segment = ClampRouteSegmentLength(segmentLengthKm);
    // A leg no longer than the segment gets no intermediate points. The negated test also gives 0
    // for a NaN length.
    if (!(legKm > segment)) return 0;
    const double step = SegmentStep(legKm, segment);
    int count = 0;
    // A 60 km leg with a 25 km segment gets points at 25 and 50, a count of 2. A 300 km leg is
    // over ten segments, so the step is 30 and the points fall at 25, 55 and so on up to 295, a
    // count of 10.
    for (double run = segment; run < legKm; run += step) ++count;
    return count;
}

std::vector<RouteSegmentPoint> RebuildRouteSegments(std::vector<RoutePoint>& points, int segmentLengthKm) {
    const double segment = ClampRouteSegmentLength(segmentLengthKm);
    std::vector<RouteSegmentPoint> list;
    // Twice the point count is only a reserve; long legs may add more.
    list.reserve(points.size() * 2);
    for (size_t i = 0; i < points.size(); ++i) {
        RoutePoint& p = points[i];
        // Intermediate points carry the index of their leg's first point, so every entry maps back
        // to a route index.
        list.push_back({p.latitude, p.longitude, true, static_cast<std::int32_t>(i)});
        if (i + 1 == points.size()) {
            // No leg leaves the last point; a stale value would count towards the destination
            // after an invert or a delete.
            p.legDistance = 0.0;
            p.legCourse = 0.0;
            break;
        }
        const RoutePoint& next = points[i + 1];
        double course = 0.0;
        const double distance = RhumbDistanceCourse(p.latitude, p.longitude, next.latitude, next.longitude, &course);
        p.legDistance = distance;
        p.legCourse = course;
        if (!(distance > segment)) continue;
        const double step = SegmentStep(distance, segment);
        for (double run = segment; run < distance; run += step) {
            // Points are placed along the leg's constant course, measured from its first point.
            const GeoPos at = RhumbDestination(p.latitude, p.longitude, course, run);
            list.push_back({at.latitude, at.longitude, false, static_cast<std::int32_t>(i)});
        }
    }
    return list;
}

std::size_t TappedInsertIndex(const std::vector<RoutePoint>& points, GeoPos tapped) {
    const size_t count = points.size();
    // An empty route takes the point as its first.
    if (count == 0) return 0;
    constexpr double kNone = 1e99;
    double smallestDistance = kNone;
    double smallestCross = kNone;
    // nearest == count stands for "none" (append).
    size_t nearest = count - 1;
    size_t insertBefore = 0;
    bool legFound = false;
    double rememberedCourse = 0.0;
    double rememberedLegCourse = 0.0;
    for (size_t i = 1; i < count; ++i) {
        const RoutePoint& from = points[i - 1];
        double course = 0.0;
        const double d =
            RhumbDistanceCourse(from.latitude, from.longitude, tapped.latitude, tapped.longitude, &course);
        if (d < smallestDistance) {
            smallestDistance = d;
            nearest = i;
            rememberedCourse = course;
            rememberedLegCourse = from.legCourse;
        }
        // Splits the leg start's distance to the tap into cross-track and along-track parts
        // relative to the leg course. Example: a 50 km leg at 090 with a tap 10.05 km away at
        // 095.7 gives a cross distance of about 1.0 and an along distance of about 10.0.
        const double a = (course - from.legCourse) * kDegreesToRadians;
        const double cross = std::sin(a) * d;
        const double along = std::cos(a) * d;
        // A leg qualifies only when the tap projects between its two ends.
        if (std::fabs(cross) < smallestCross && along >= 0.0 && along < from.legDistance) {
            smallestCross = std::fabs(cross);
            insertBefore = i;
            legFound = true;
        }
    }
    const RoutePoint& last = points[count - 1];
    const double toLast = RhumbDistanceCourse(last.latitude, last.longitude, tapped.latitude, tapped.longitude);
    // Appending needs the last point to be nearer than every leg start and nearer than every
    // qualifying leg's side distance.
    if (toLast < smallestDistance && toLast < smallestCross) {
        smallestDistance = toLast;
        nearest = count;
    }
    // In the example, the start distance 10.05 exceeds the cross distance 1.0, so the leg wins and
    // the tap goes before index 1.
    if (!(smallestDistance < smallestCross)) {
        // The leg found wins.
        if (nearest == count) return count;
        return legFound ? insertBefore : nearest;
    }
    if (nearest == count) return count;
    // When a leg start is nearer than any leg, its side decides. A course to the tap 0 to 180
    // degrees clockwise of that leg's course moves the insert one index back.
    const double g = PositiveMod(rememberedCourse - rememberedLegCourse, 360.0);
    if (g < 180.0 && nearest > 0) --nearest;
    // With fewer than three points, the leg choice insertBefore is returned instead.
    return count >= 3 ? nearest : insertBefore;
}

}  // namespace trelvo
