#pragma once
// The two rhumb-line operations the outline construction needs, on outline points.
#include "database/AirspaceDatabase.hpp"

namespace trelvo {

// Course in degrees true, 0 to below 360, from one point to another.
double AirspaceRhumbCourse(const AirspacePoint& from, const AirspacePoint& to);
// Rhumb-line distance in km.
double AirspaceRhumbDistanceKm(const AirspacePoint& from, const AirspacePoint& to);
// The point at the given course and distance (km).
AirspacePoint AirspaceRhumbDestination(const AirspacePoint& from, double courseDegrees, double distanceKm);

}  // namespace trelvo
