#pragma once

// Navigation geometry: rhumb-line (loxodrome) distance, course and destination, cross-track
// distance, screen-point rotation, vector direction and a segment/circle intersection.
// Pure functions over value types, double precision throughout.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/GeoPos.hpp"

namespace trelvo {

// A point in screen coordinates (pixels, y down).
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(const Point&, const Point&) = default;
};

// A point in a plane with floating-point coordinates.
struct PointF {
    double x = 0.0;
    double y = 0.0;

    friend constexpr bool operator==(const PointF&, const PointF&) = default;
};

// x - floor(x / m) * m: the remainder with the sign of m.
double PositiveMod(double x, double m);

// Rhumb-line distance in km from (lat1, lon1) to (lat2, lon2), positions in milliseconds of
// arc. When course is given it receives the course in degrees true, 0 <= course < 360.
double RhumbDistanceCourse(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2,
                           std::int32_t lon2, double* course = nullptr);
double RhumbDistanceCourse(const GeoPos& from, const GeoPos& to, double* course = nullptr);

// The point reached from (lat1, lon1) along a rhumb line; longitude in (-180, 180].
// Components are truncated toward zero. There is no guard for legs that cross a pole.
GeoPos RhumbDestination(std::int32_t lat1, std::int32_t lon1, double courseDegrees,
                        double distanceKm);
GeoPos RhumbDestination(const GeoPos& from, double courseDegrees, double distanceKm);

// Cross-track distance in nautical miles of a point at distanceToPointKm / courseToPoint from
// the start of a leg with legCourse (degrees). Positive right of the leg.
double CrossTrackDistance(double distanceToPointKm, double courseToPointDegrees,
                          double legCourseDegrees);

// Rotation of a screen point about a centre by angleDegrees; each offset is rounded by the
// program's rule (add 0.5, truncate toward zero).
Point RotatePoint(Point point, Point centre, double angleDegrees);
// The same rotation for an array, in place; sine and cosine are computed once.
void RotatePoints(Point* points, std::size_t count, Point centre, double angleDegrees);
void RotatePoints(std::span<Point> points, Point centre, double angleDegrees);
// Rotation about (0, 0) by -angleDegrees.
Point RotatePointAboutOrigin(Point point, double angleDegrees);

struct Polar {
    double length = 0.0;
    double direction = 0.0;  // degrees, 0 = north (y), clockwise towards east (x)
};
// A vector (x east, y north) as length and direction.
Polar VectorToPolar(double x, double y);

// Where the segment p1 -> p2 first enters the circle: p1 itself when p1 lies inside or on the
// circle, the nearer crossing when it lies on the segment, otherwise none.
std::optional<PointF> SegmentCircleEntry(PointF p1, PointF p2, PointF centre, double radius);

}  // namespace trelvo
