/*
 * Computes the magnetic declination at a position and date from a spherical-harmonic field model.
 * The geodetic position is first converted to geocentric colatitude and radius. The code then
 * builds the associated Legendre functions and their derivatives, and sums the radial, colatitude
 * and longitude field components. Each coefficient is moved linearly by the years since the model
 * epoch. The result is the angle of the horizontal field, east of geodetic north, in degrees.
 * Positions come in units of 1/3600000 degree, and the date can be given explicitly or taken from
 * today's UTC date.
 */
#include "sensors/MagneticVariation.hpp"

#include "platform/Clock.hpp"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {

// Highest degree and order in the sum. p, dp, cosM and sinM are sized by it, so every table entry
// must have m ≤ n ≤ kDegree.
constexpr int kDegree = 12;
// The ellipsoid the variation has always been computed with (not WGS-84), in km.
constexpr double kSemiMajor = 6378.16;
constexpr double kSemiMinor = 6356.774719195306;
// Radius the coefficients refer to. Each degree n is scaled by (kReferenceRadius / r)^(n+2).
constexpr double kReferenceRadius = 6371.2;
constexpr double kPi = 3.14159265358979323846;

// World Magnetic Model 2005 (epoch 2005.0): n, m, g, h (nT), secular change of g and h
// (nT per year). Published by NOAA/NGDC and BGS; U.S. Government data, not subject to
// copyright.
struct Coefficient {
    // n is the degree and m the order, with 0 ≤ m ≤ n.
    int n, m;
    double g, h, gDot, hDot;
};
// The m = 0 rows carry h = 0. The sum multiplies h by sin(0 · longitude) there anyway.
constexpr Coefficient kWmm2005[] = {
    {1, 0, -29556.8, 0.0, 8.0, 0.0},      {1, 1, -1671.7, 5079.8, 10.6, -20.9},
    {2, 0, -2340.6, 0.0, -15.1, 0.0},     {2, 1, 3046.9, -2594.7, -7.8, -23.2},
    {2, 2, 1657.0, -516.7, -0.8, -14.6},  {3, 0, 1335.4, 0.0, 0.4, 0.0},
    {3, 1, -2305.1, -199.9, -2.6, 5.0},   {3, 2, 1246.7, 269.3, -1.2, -7.0},
    {3, 3, 674.0, -524.2, -6.5, -0.6},    {4, 0, 919.8, 0.0, -2.5, 0.0},
    {4, 1, 798.1, 281.5, 2.8, 2.2},       {4, 2, 211.3, -226.0, -7.0, 1.6},
    {4, 3, -379.4, 145.8, 6.2, 5.8},      {4, 4, 100.0, -304.7, -3.8, 0.1},
    {5, 0, -227.4, 0.0, -2.8, 0.0},       {5, 1, 354.6, 42.4, 0.7, 0.0},
    {5, 2, 208.7, 179.8, -3.2, 1.7},      {5, 3, -136.5, -123.0, -1.1, 2.1},
    {5, 4, -168.3, -19.5, 0.1, 4.8},      {5, 5, -14.1, 103.6, -0.8, -1.1},
    {6, 0, 73.2, 0.0, -0.7, 0.0},         {6, 1, 69.7, -20.3, 0.4, -0.6},
    {6, 2, 76.7, 54.7, -0.3, -1.9},       {6, 3, -151.2, 63.6, 2.3, -0.4},
    {6, 4, -14.9, -63.4, -2.1, -0.5},     {6, 5, 14.6, -0.1, -0.6, -0.3},
    {6, 6, -86.3, 50.4, 1.4, 0.7},        {7, 0, 80.1, 0.0, 0.2, 0.0},
    {7, 1, -74.5, -61.5, -0.1, 0.6},      {7, 2, -1.4, -22.4, -0.3, 0.4},
    {7, 3, 38.5, 7.2, 1.1, 0.2},          {7, 4, 12.4, 25.4, 0.6, 0.3},
    {7, 5, 9.5, 11.0, 0.5, -0.8},         {7, 6, 5.7, -26.4, -0.4, -0.2},
    {7, 7, 1.8, -5.1, 0.6, 0.1},          {8, 0, 24.9, 0.0, 0.1, 0.0},
    {8, 1, 7.7, 11.2, 0.3, -0.2},         {8, 2, -11.6, -21.0, -0.4, 0.1},
    {8, 3, -6.9, 9.6, 0.3, 0.3},          {8, 4, -18.2, -19.8, -0.3, 0.4},
    {8, 5, 10.0, 16.1, 0.2, 0.1},         {8, 6, 9.2, 7.7, 0.4, -0.2},
    {8, 7, -11.6, -12.9, -0.7, 0.4},      {8, 8, -5.2, -0.2, 0.4, 0.4},
    {9, 0, 5.6, 0.0, 0.0, 0.0},           {9, 1, 9.9, -20.1, 0.0, 0.0},
    {9, 2, 3.5, 12.9, 0.0, 0.0},          {9, 3, -7.0, 12.6, 0.0, 0.0},
    {9, 4, 5.1, -6.7, 0.0, 0.0},          {9, 5, -10.8, -8.1, 0.0, 0.0},
    {9, 6, -1.3, 8.0, 0.0, 0.0},          {9, 7, 8.8, 2.9, 0.0, 0.0},
    {9, 8, -6.7, -7.9, 0.0, 0.0},         {9, 9, -9.1, 6.0, 0.0, 0.0},
    {10, 0, -2.3, 0.0, 0.0, 0.0},         {10, 1, -6.3, 2.4, 0.0, 0.0},
    {10, 2, 1.6, 0.2, 0.0, 0.0},          {10, 3, -2.6, 4.4, 0.0, 0.0},
    {10, 4, 0.0, 4.8, 0.0, 0.0},          {10, 5, 3.1, -6.5, 0.0, 0.0},
    {10, 6, 0.4, -1.1, 0.0, 0.0},         {10, 7, 2.1, -3.4, 0.0, 0.0},
    {10, 8, 3.9, -0.8, 0.0, 0.0},         {10, 9, -0.1, -2.3, 0.0, 0.0},
    {10, 10, -2.3, -7.9, 0.0, 0.0},       {11, 0, 2.8, 0.0, 0.0, 0.0},
    {11, 1, -1.6, 0.3, 0.0, 0.0},         {11, 2, -1.7, 1.2, 0.0, 0.0},
    {11, 3, 1.7, -0.8, 0.0, 0.0},         {11, 4, -0.1, -2.5, 0.0, 0.0},
    {11, 5, 0.1, 0.9, 0.0, 0.0},          {11, 6, -0.7, -0.6, 0.0, 0.0},
    {11, 7, 0.7, -2.7, 0.0, 0.0},         {11, 8, 1.8, -0.9, 0.0, 0.0},
    {11, 9, 0.0, -1.3, 0.0, 0.0},         {11, 10, 1.1, -2.0, 0.0, 0.0},
    {11, 11, 4.1, -1.2, 0.0, 0.0},        {12, 0, -2.4, 0.0, 0.0, 0.0},
    {12, 1, -0.4, -0.4, 0.0, 0.0},        {12, 2, 0.2, 0.3, 0.0, 0.0},
    {12, 3, 0.8, 2.4, 0.0, 0.0},          {12, 4, -0.3, -2.6, 0.0, 0.0},
    {12, 5, 1.1, 0.6, 0.0, 0.0},          {12, 6, -0.5, 0.3, 0.0, 0.0},
    {12, 7, 0.4, 0.0, 0.0, 0.0},          {12, 8, -0.3, 0.0, 0.0, 0.0},
    {12, 9, -0.3, 0.3, 0.0, 0.0},         {12, 10, -0.1, -0.9, 0.0, 0.0},
    {12, 11, -0.3, -0.4, 0.0, 0.0},       {12, 12, -0.1, 0.8, 0.0, 0.0},
};

// Declination in degrees at geodetic latitude/longitude (radians), height 0, `years` after
// the model epoch.
double Declination(double latitude, double longitude, double years) {
    // Geodetic to geocentric at height 0.
    const double a2 = kSemiMajor * kSemiMajor;
    const double b2 = kSemiMinor * kSemiMinor;
    const double c2 = a2 - b2;
    const double a4 = a2 * a2;
    const double b4 = b2 * b2;
    const double c4 = a4 - b4;
    const double sinLat = std::sin(latitude);
    const double cosLat = std::cos(latitude);
    const double sinLat2 = sinLat * sinLat;
    const double cosLat2 = cosLat * cosLat;
    const double q = std::sqrt(a2 - c2 * sinLat2);
    const double q2 = (a2 / b2) * (a2 / b2);
    // Cosine of the geocentric colatitude. Latitude 0 gives cosTheta 0, which is a colatitude of
    // 90 degrees.
    const double cosTheta = sinLat / std::sqrt(q2 * cosLat2 + sinLat2);
    // The clamp keeps rounding from making 1 − cos² slightly negative before the square root.
    double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
    // At the geographic poles the east component is undefined; step a hair away.
    if (sinTheta < 1e-10) sinTheta = 1e-10;
    // Geocentric radius in km at height 0. At the equator q² = a², so r = sqrt(a⁴/a²) =
    // kSemiMajor.
    const double r = std::sqrt((a4 - c4 * sinLat2) / (q * q));
    const double d = std::sqrt(a2 * cosLat2 + b2 * sinLat2);
    // delta is the angle between the geocentric and geodetic verticals. At the equator sinDelta is
    // 0 and cosDelta is a/a = 1.
    const double cosDelta = d / r;
    const double sinDelta = c2 * cosLat * sinLat / (r * d);

    // Schmidt semi-normalised associated Legendre functions and their theta derivatives.
    double p[kDegree + 1][kDegree + 1] = {};
    double dp[kDegree + 1][kDegree + 1] = {};
    p[0][0] = 1.0;
    for (int n = 1; n <= kDegree; ++n) {
        if (n == 1) {
            p[1][1] = sinTheta;
            dp[1][1] = cosTheta;
        } else {
            // Diagonal recurrence: for n = 2, k = sqrt(3/4) ≈ 0.866, so p[2][2] ≈ 0.866 · sin²θ.
            const double k = std::sqrt((2.0 * n - 1.0) / (2.0 * n));
            p[n][n] = k * sinTheta * p[n - 1][n - 1];
            dp[n][n] = k * (sinTheta * dp[n - 1][n - 1] + cosTheta * p[n - 1][n - 1]);
        }
        for (int m = 0; m < n; ++m) {
            const double prev2 = n >= 2 ? std::sqrt(double((n - 1) * (n - 1) - m * m)) : 0.0;
            const double norm = std::sqrt(double(n * n - m * m));
            // For m = n − 1 there is no p[n−2][m], and the term is taken as 0. For example, n = 1,
            // m = 0 gives p[1][0] = cosθ.
            const double p2 = (n >= 2 && m <= n - 2) ? p[n - 2][m] : 0.0;
            const double dp2 = (n >= 2 && m <= n - 2) ? dp[n - 2][m] : 0.0;
            p[n][m] = ((2.0 * n - 1.0) * cosTheta * p[n - 1][m] - prev2 * p2) / norm;
            // Differentiates the same recurrence in theta, using d(cosθ·p)/dθ = cosθ·dp − sinθ·p.
            dp[n][m] = ((2.0 * n - 1.0) * (cosTheta * dp[n - 1][m] - sinTheta * p[n - 1][m]) - prev2 * dp2) / norm;
        }
    }

    double cosM[kDegree + 1], sinM[kDegree + 1];
    for (int m = 0; m <= kDegree; ++m) {
        cosM[m] = std::cos(m * longitude);
        sinM[m] = std::sin(m * longitude);
    }
    const double ratio = kReferenceRadius / r;
    // Sized kDegree + 3 because the loop reads index n + 2, up to 14.
    double ratioPower[kDegree + 3];
    ratioPower[0] = 1.0;
    for (int i = 1; i < kDegree + 3; ++i) ratioPower[i] = ratioPower[i - 1] * ratio;

    double bRadial = 0.0, bTheta = 0.0, bPhi = 0.0;
    for (const Coefficient& c : kWmm2005) {
        // Linear change from the epoch. Ten years after it, g for n = 1, m = 0 is −29556.8 + 8.0 ·
        // 10 = −29476.8.
        const double g = c.g + c.gDot * years;
        const double h = c.h + c.hDot * years;
        const double scale = ratioPower[c.n + 2];
        const double gh = g * cosM[c.m] + h * sinM[c.m];
        // Accumulates the three components from the potential's gradient. bPhi still lacks its
        // 1/sinθ factor, which is applied once after the loop.
        bRadial += (c.n + 1) * scale * gh * p[c.n][c.m];
        bTheta -= scale * gh * dp[c.n][c.m];
        bPhi += scale * c.m * (g * sinM[c.m] - h * cosM[c.m]) * p[c.n][c.m];
    }
    // The clamp on sinTheta above keeps this division finite at the poles.
    bPhi /= sinTheta;
    // Geocentric north and down, rotated to the geodetic north.
    const double north = -bTheta * cosDelta - bRadial * sinDelta;
    const double east = bPhi;
    // Positive when the field points east of north. atan2 keeps the result within ±180 degrees.
    return std::atan2(east, north) * 180.0 / kPi;
}

}  // namespace

// Integer arithmetic with truncating division gives a day count. Only differences are used, and
// within one month they grow by exactly one per day.
std::int64_t FliegelDayNumber(int year, int month, int day) {
    const std::int64_t y = year, m = month, d = day;
    return d - 32075 + 1461 * (y + 4800 + (m - 14) / 12) / 4 + 367 * (m - 2 - (m - 14) / 12 * 12) / 12 -
           3 * ((y + 4900 + (m - 14) / 12) / 100) / 4;
}

double MagneticVariationOn(std::int32_t latitude, std::int32_t longitude, int year, int month, int day) {
    // Positions are in units of 1/3600000 degree, so 180000000 is 50 degrees.
    const double toRadians = 1.0 / 3600000.0 * kPi / 180.0;
    // Days since the epoch's first day, in 365.25-day years. One day after the epoch gives about
    // 0.0027.
    const double years = static_cast<double>(FliegelDayNumber(year, month, day) - FliegelDayNumber(2005, 1, 1)) / 365.25;
    return Declination(latitude * toRadians, longitude * toRadians, years);
}

double ComputeMagneticVariation(std::int32_t latitude, std::int32_t longitude) {
    // The secular terms make the result depend on the date, so the current UTC date from the
    // program's clock is used.
    const platform::CivilTime today = platform::CurrentClock().UtcNow();
    return MagneticVariationOn(latitude, longitude, today.year, today.month, today.day);
}

}  // namespace trelvo
