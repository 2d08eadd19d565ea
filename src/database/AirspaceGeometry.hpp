#pragma once
// Circles and arcs of airspace outlines turned into polygon points: steps of 10 degrees around
// the centre on an ellipse whose radii are the given distance due north and due east.
#include "database/AirspaceDatabase.hpp"

#include <cstdint>
#include <vector>

namespace trelvo {

struct AirspaceArc {
    bool isCircle = false;  // a full circle: 0 to 360 degrees, always clockwise
    bool clockwise = true;
    AirspacePoint centre;
    AirspacePoint start;  // arcs only
    AirspacePoint end;    // arcs only
    double radiusKm = 0.0;
};

// Angle step between generated points, degrees.
inline constexpr double kArcStepDegrees = 10.0;

// Start and end angle of the walk (degrees, 0 = north, clockwise positive) after the
// wrap-around rules: a clockwise walk ends above its start, a counter-clockwise one below.
struct ArcAngles {
    double start = 0.0;
    double end = 0.0;
};
ArcAngles ArcWalkAngles(const AirspaceArc& arc);

// The angles at which points are made, in order. For an arc the first entry stands for its
// start point and the last for its end point, which are taken as they are.
std::vector<double> ArcStepAngles(const ArcAngles& angles, bool clockwise, bool isCircle);

// The points of the circle or arc in drawing order. A full circle gives 37 points, the last
// equal to the first; an arc begins with its start point and ends with its end point.
std::vector<AirspacePoint> ArcPoints(const AirspaceArc& arc);

}  // namespace trelvo
