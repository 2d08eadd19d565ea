/*
 * Adapts outline points to the GeoPos rhumb-line functions, swapping the field order:
 * AirspacePoint is built longitude first, GeoPos latitude first. The course comes from
 * RhumbDistanceCourse's output argument, and the distance from its return value.
 */
#include "database/AirspaceRhumb.hpp"

#include "foundation/Geometry.hpp"

namespace trelvo {

namespace {
GeoPos ToGeo(const AirspacePoint& p) { return GeoPos{p.latitude, p.longitude}; }
}  // namespace

double AirspaceRhumbCourse(const AirspacePoint& from, const AirspacePoint& to) {
    double course = 0.0;
    RhumbDistanceCourse(ToGeo(from), ToGeo(to), &course);
    return course;
}

double AirspaceRhumbDistanceKm(const AirspacePoint& from, const AirspacePoint& to) {
    return RhumbDistanceCourse(ToGeo(from), ToGeo(to));
}

AirspacePoint AirspaceRhumbDestination(const AirspacePoint& from, double courseDegrees, double distanceKm) {
    const GeoPos p = RhumbDestination(ToGeo(from), courseDegrees, distanceKm);
    return {p.longitude, p.latitude};
}

}  // namespace trelvo
