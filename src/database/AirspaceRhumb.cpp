#include "database/AirspaceRhumb.hpp"

#include "foundation/Rounding.hpp"

#include <cmath>

namespace trelvo {

// TODO(foundation): forward to the shared rhumb-line functions once they are in place; the
// formulas and constants here are the program's, step for step.
namespace {

constexpr double kMasToRadians = 4.8481368111111114e-9;
constexpr double kRadiansToMas = 206264806.24642622;
constexpr double kRadiansToDegrees = 57.2957795131;
constexpr double kTwoPi = 6.2831853072;
constexpr double kPi = 3.1415926536;
constexpr double kQuarterPi = 0.7853981634;
constexpr double kEarthRadiusKm = 6366.7070194937;
constexpr double kCourseToRadians = 0.01745329251993791;
constexpr double kKmToRadians = 0.00015706706731410472;

double PositiveMod(double x, double m) { return x - std::floor(x / m) * m; }

struct RhumbLeg {
    double distanceKm;
    double courseDegrees;
};

RhumbLeg Rhumb(const AirspacePoint& a, const AirspacePoint& b) {
    const double phi1 = a.latitude * kMasToRadians;
    const double lambda1 = a.longitude * kMasToRadians;
    const double phi2 = b.latitude * kMasToRadians;
    const double lambda2 = b.longitude * kMasToRadians;
    const double dW = PositiveMod(lambda1 - lambda2, kTwoPi);
    const double dE = PositiveMod(lambda2 - lambda1, kTwoPi);
    const double dPsi = std::log(std::tan(phi2 / 2 + kQuarterPi) / std::tan(phi1 / 2 + kQuarterPi));
    const double dPhi = phi2 - phi1;
    const double q = std::fabs(dPhi) < 1e-8 ? std::cos(phi1) : dPhi / dPsi;
    double course;
    double d;
    if (dW < dE) {
        course = PositiveMod(std::atan2(-dW, dPsi), kTwoPi);
        d = dW;
    } else {
        course = PositiveMod(std::atan2(dE, dPsi), kTwoPi);
        d = dE;
    }
    return {std::sqrt(d * d * q * q + dPhi * dPhi) * kEarthRadiusKm, course * kRadiansToDegrees};
}

}  // namespace

double AirspaceRhumbCourse(const AirspacePoint& from, const AirspacePoint& to) {
    return Rhumb(from, to).courseDegrees;
}

double AirspaceRhumbDistanceKm(const AirspacePoint& from, const AirspacePoint& to) {
    return Rhumb(from, to).distanceKm;
}

AirspacePoint AirspaceRhumbDestination(const AirspacePoint& from, double courseDegrees, double distanceKm) {
    const double phi1 = from.latitude * kMasToRadians;
    const double lambda1 = from.longitude * kMasToRadians;
    const double theta = courseDegrees * kCourseToRadians;
    const double delta = distanceKm * kKmToRadians;
    const double phi2 = phi1 + delta * std::cos(theta);
    const double dPhi = phi2 - phi1;
    const double dPsi = std::log(std::tan(phi2 / 2 + kQuarterPi) / std::tan(phi1 / 2 + kQuarterPi));
    const double q = std::fabs(dPhi) < 1e-8 ? std::cos(phi1) : dPhi / dPsi;
    const double u = -lambda1 - delta * std::sin(theta) / q;
    const double lambda2 = -(PositiveMod(u + kPi, kTwoPi) - kPi);
    return {TruncateToInt32(lambda2 * kRadiansToMas), TruncateToInt32(phi2 * kRadiansToMas)};
}

}  // namespace trelvo
