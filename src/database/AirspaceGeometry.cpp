/*
 * Turns an airspace arc or circle into outline points. ArcWalkAngles takes the rhumb courses from
 * the centre to the arc's ends and adjusts them so the walk moves in its direction. ArcStepAngles
 * lists the angles from the start in 10-degree steps up to the end. ArcPoints places each angle on
 * an ellipse whose radii are the latitude and longitude offsets of the points due north and due
 * east at the radius. For an arc, the first and last point are the given start and end points, so
 * the outline joins its neighbours exactly.
 */
#include "database/AirspaceGeometry.hpp"

#include "database/AirspaceRhumb.hpp"
#include "foundation/Rounding.hpp"

#include <cmath>

namespace trelvo {

namespace {

constexpr double kDegreesToRadians = 0.01745329252;
constexpr double kFullTurn = 360.0;
constexpr double kWrapLimit = 720.0;

// A clockwise walk counts angles upward toward the end, a counter-clockwise walk counts them
// downward.
bool Reached(double angle, double end, bool clockwise) {
    return clockwise ? angle >= end : angle <= end;
}

}  // namespace

ArcAngles ArcWalkAngles(const AirspaceArc& arc) {
    ArcAngles a;
    if (arc.isCircle) {
        a.start = 0.0;
        a.end = kFullTurn;
        return a;
    }
    a.start = AirspaceRhumbCourse(arc.centre, arc.start);
    a.end = AirspaceRhumbCourse(arc.centre, arc.end);
    // Example: a clockwise arc from course 350 to 20 gets end 380 and walks 350, 360, 370, 380. A
    // counter-clockwise arc from 20 to 350 gets start 380 and walks down to 350.
    if (arc.clockwise && a.start > a.end) a.end += kFullTurn;
    if (!arc.clockwise && a.end > a.start) a.start += kFullTurn;
    while (a.start >= kWrapLimit) a.start -= kFullTurn;
    while (a.end >= kWrapLimit) a.end -= kFullTurn;
    return a;
}

std::vector<double> ArcStepAngles(const ArcAngles& angles, bool clockwise, bool isCircle) {
    std::vector<double> out;
    const double step = clockwise ? kArcStepDegrees : -kArcStepDegrees;
    // At most 72 steps separate start and end after the wrap rules; the bound only guards
    // against an angle that never reaches the end (NaN).
    for (int i = 0; i <= 80; ++i) {
        // Full circle: start 0, end 360, 37 entries from 0 to 360. At i = 36 the angle reaches the
        // end and the loop stops.
        double angle = angles.start + step * i;
        const bool reached = Reached(angle, angles.end, clockwise);
        // The first arc entry is pushed even if it already reaches the end, so equal start and end
        // courses give a single entry.
        if (!isCircle && i == 0) {
            out.push_back(angle);
        } else if (!isCircle && reached) {
            // An overshooting step is replaced by the exact end. From 350 to 375 the walk gives
            // 350, 360, 370, then 375 instead of 380.
            out.push_back(angles.end);
            break;
        } else {
            out.push_back(reached ? angles.end : angle);
        }
        if (reached) break;
    }
    return out;
}

std::vector<AirspacePoint> ArcPoints(const AirspaceArc& arc) {
    // Circles are always walked clockwise, whatever their clockwise flag says.
    const bool clockwise = arc.isCircle || arc.clockwise;
    const AirspacePoint north = AirspaceRhumbDestination(arc.centre, 0.0, arc.radiusKm);
    const AirspacePoint east = AirspaceRhumbDestination(arc.centre, 90.0, arc.radiusKm);
    // Both radii are in coordinate units, so the longitude radius differs from the latitude radius
    // by the rhumb-line scaling at the centre.
    const double latitudeRadius = double(north.latitude) - double(arc.centre.latitude);
    const double longitudeRadius = double(east.longitude) - double(arc.centre.longitude);

    const std::vector<double> angles = ArcStepAngles(ArcWalkAngles(arc), clockwise, arc.isCircle);
    std::vector<AirspacePoint> out;
    out.reserve(angles.size());
    for (size_t i = 0; i < angles.size(); ++i) {
        if (!arc.isCircle && i == 0) {
            out.push_back(arc.start);
        } else if (!arc.isCircle && i + 1 == angles.size()) {
            out.push_back(arc.end);
        } else {
            const double radians = angles[i] * kDegreesToRadians;
            // With 0 meaning north and angles growing clockwise, the sine moves the point east and
            // the cosine moves it north.
            out.push_back({TruncateToInt32(arc.centre.longitude + std::sin(radians) * longitudeRadius),
                           TruncateToInt32(arc.centre.latitude + std::cos(radians) * latitudeRadius)});
        }
    }
    return out;
}

}  // namespace trelvo
