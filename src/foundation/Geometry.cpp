/*
 * Rhumb-line navigation and screen geometry for positions in milliseconds of arc and for integer
 * or floating points. RhumbDistanceCourse and RhumbDestination share MercatorDifference and
 * RhumbStretch: the east-west part of a leg is scaled by the ratio of latitude difference to
 * Mercator difference, or by the cosine of the start latitude when the leg runs along a parallel.
 * All rotation functions go through one helper that adds the rounded offset to the centre, clamped
 * to the 32-bit range. The remaining functions are stateless vector and circle calculations.
 */
#include "foundation/Geometry.hpp"

#include <cmath>
#include <limits>

#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"

namespace trelvo {
namespace {

// Below this latitude difference the ratio of latitude to Mercator difference is 0/0-ish; the
// cosine of the start latitude is its limit.
constexpr double kSameLatitudeRadians = 1e-8;

double MercatorDifference(double phi1, double phi2) {
    return std::log(std::tan(phi2 / 2 + kQuarterPi) / std::tan(phi1 / 2 + kQuarterPi));
}

// Returns the factor that turns a longitude difference into the east-west arc of the rhumb line.
double RhumbStretch(double phi1, double deltaPhi, double deltaPsi) {
    return std::fabs(deltaPhi) < kSameLatitudeRadians ? std::cos(phi1) : deltaPhi / deltaPsi;
}

// centre + offset without signed overflow for points projected far off the screen.
inline std::int32_t OffsetCoordinate(std::int32_t centre, double offset) {
    // Summed in 64 bits: a centre of 2 000 000 000 plus an offset of 500 000 000 clamps to the
    // 32-bit maximum instead of wrapping.
    std::int64_t sum = static_cast<std::int64_t>(centre) + RoundHalfUpTruncate(offset);
    if (sum > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (sum < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(sum);
}

// The rotation of one point for a precomputed sine and cosine.
inline Point Rotate(Point point, Point centre, double s, double c) {
    // dx*c - dy*s and dx*s + dy*c are the standard rotation by the angle whose sine and cosine are
    // s and c.
    double dx = static_cast<double>(point.x) - centre.x;
    double dy = static_cast<double>(point.y) - centre.y;
    return Point{OffsetCoordinate(centre.x, dx * c - dy * s),
                 OffsetCoordinate(centre.y, dx * s + dy * c)};
}

}  // namespace

// For positive m the result is in [0, m): PositiveMod(-1, 2*pi) gives 2*pi - 1.
double PositiveMod(double x, double m) {
    return x - std::floor(x / m) * m;
}

double RhumbDistanceCourse(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2,
                           std::int32_t lon2, double* course) {
    double phi1 = lat1 * kMasToRadians;
    double lambda1 = lon1 * kMasToRadians;
    double phi2 = lat2 * kMasToRadians;
    double lambda2 = lon2 * kMasToRadians;

    // Both directions around the globe are measured in [0, 2*pi); the shorter one is used, and a
    // tie takes the eastward one.
    double westward = PositiveMod(lambda1 - lambda2, kTwoPi);
    double eastward = PositiveMod(lambda2 - lambda1, kTwoPi);
    double deltaPsi = MercatorDifference(phi1, phi2);
    double deltaPhi = phi2 - phi1;
    double q = RhumbStretch(phi1, deltaPhi, deltaPsi);

    double d;
    if (westward < eastward) {
        d = westward;
        // atan2 of a negative west component gives a negative angle: due west on the equator is
        // atan2(-w, 0) = -pi/2, folded to 3*pi/2, that is 270 degrees.
        if (course != nullptr) {
            *course = PositiveMod(std::atan2(-westward, deltaPsi), kTwoPi);
        }
    } else {
        d = eastward;
        if (course != nullptr) {
            *course = PositiveMod(std::atan2(eastward, deltaPsi), kTwoPi);
        }
    }
    if (course != nullptr) {
        *course *= kRadiansToDegrees;
        // A course a hair below 2*pi can land on 360 after the rounded conversion factor;
        // courses are kept below 360.
        if (*course >= 360.0) {
            *course -= 360.0;
        }
    }
    // Along the equator with one degree of longitude, deltaPhi is 0 and q is cos(0) = 1, so the
    // distance is one degree in radians times kEarthRadiusKm.
    return std::sqrt(d * d * q * q + deltaPhi * deltaPhi) * kEarthRadiusKm;
}

double RhumbDistanceCourse(const GeoPos& from, const GeoPos& to, double* course) {
    return RhumbDistanceCourse(from.latitude, from.longitude, to.latitude, to.longitude, course);
}

GeoPos RhumbDestination(std::int32_t lat1, std::int32_t lon1, double courseDegrees,
                        double distanceKm) {
    double phi1 = lat1 * kMasToRadians;
    double lambda1 = lon1 * kMasToRadians;
    double theta = courseDegrees * kDestinationDegreesToRadians;
    double delta = distanceKm * kDestinationKmToRadians;

    double phi2 = phi1 + delta * std::cos(theta);
    double deltaPhi = phi2 - phi1;
    double deltaPsi = MercatorDifference(phi1, phi2);
    double q = RhumbStretch(phi1, deltaPhi, deltaPsi);

    // Brought into (-pi, pi] by folding the negated value.
    double u = -lambda1 - delta * std::sin(theta) / q;
    // With u taken modulo 2*pi into [-pi, pi) and then negated, lambda2 equals lambda1 plus the
    // eastward displacement, in (-pi, pi].
    double lambda2 = -(PositiveMod(u + kPi, kTwoPi) - kPi);

    return GeoPos{TruncateToInt32(phi2 * kRadiansToMas), TruncateToInt32(lambda2 * kRadiansToMas)};
}

GeoPos RhumbDestination(const GeoPos& from, double courseDegrees, double distanceKm) {
    return RhumbDestination(from.latitude, from.longitude, courseDegrees, distanceKm);
}

double CrossTrackDistance(double distanceToPointKm, double courseToPointDegrees,
                          double legCourseDegrees) {
    // The sign follows the sine of the course difference: positive when the course to the point is
    // clockwise of the leg course by less than 180 degrees.
    return std::asin(std::sin(distanceToPointKm / kCrossTrackEarthRadiusKm) *
                     std::sin((courseToPointDegrees - legCourseDegrees) * kDegreesToRadians)) *
           kEarthRadiusNm;
}

Point RotatePoint(Point point, Point centre, double angleDegrees) {
    double angle = angleDegrees * kDegreesToRadians;
    return Rotate(point, centre, std::sin(angle), std::cos(angle));
}

void RotatePoints(Point* points, std::size_t count, Point centre, double angleDegrees) {
    double angle = angleDegrees * kDegreesToRadians;
    double s = std::sin(angle);
    double c = std::cos(angle);
    for (std::size_t i = 0; i < count; ++i) {
        points[i] = Rotate(points[i], centre, s, c);
    }
}

void RotatePoints(std::span<Point> points, Point centre, double angleDegrees) {
    RotatePoints(points.data(), points.size(), centre, angleDegrees);
}

Point RotatePointAboutOrigin(Point point, double angleDegrees) {
    // The angle is negated, so this turns the opposite way to RotatePoint for the same
    // angleDegrees.
    double angle = -angleDegrees * kDegreesToRadians;
    return Rotate(point, Point{0, 0}, std::sin(angle), std::cos(angle));
}

// direction is measured clockwise from +y: (1, -1) gives atan(-1) = -45 degrees plus 180, that is
// 135; the zero vector gives 0.
Polar VectorToPolar(double x, double y) {
    Polar polar;
    polar.length = std::sqrt(x * x + y * y);
    if (y != 0.0) {
        polar.direction = std::atan(x / y) * kRadiansToDegrees;
        if (y < 0.0) {
            polar.direction += 180.0;
        } else if (x < 0.0) {
            polar.direction += 360.0;
        }
    } else if (x > 0.0) {
        polar.direction = 90.0;
    } else if (x < 0.0) {
        polar.direction = 270.0;
    } else {
        polar.direction = 0.0;
    }
    return polar;
}

std::optional<PointF> SegmentCircleEntry(PointF p1, PointF p2, PointF centre, double radius) {
    double fx = p1.x - centre.x;
    double fy = p1.y - centre.y;
    double c = fx * fx + fy * fy - radius * radius;
    // A start inside or on the circle counts as already entered.
    if (c <= 0.0) {
        return p1;
    }
    double dx = p2.x - p1.x;
    double dy = p2.y - p1.y;
    double a = dx * dx + dy * dy;
    // A segment of no length that starts outside never enters (and would divide 0 by 0).
    if (a == 0.0) {
        return std::nullopt;
    }
    // With b the half coefficient, the roots are (-b +- sqrt(b*b - a*c)) / a.
    double b = fx * dx + fy * dy;
    double discriminant = b * b - a * c;
    if (discriminant < 0.0) {
        return std::nullopt;
    }
    // The threshold has always been the single-precision value of 1e-4.
    constexpr double kTangentDiscriminant = static_cast<double>(1e-4f);
    // Example: p1 (0,0), p2 (10,0), centre (5,0), radius 2 give a = 100, b = -50, c = 21 and
    // discriminant 400, so t = (50 - 20) / 100 = 0.3 and the entry is (3,0).
    double t = discriminant < kTangentDiscriminant ? -b / a : (-b - std::sqrt(discriminant)) / a;
    // A root outside [0, 1] lies beyond the ends of the segment, so the segment itself does not
    // reach the circle.
    if (t < 0.0 || t > 1.0) {
        return std::nullopt;
    }
    return PointF{p1.x + t * dx, p1.y + t * dy};
}

}  // namespace trelvo
