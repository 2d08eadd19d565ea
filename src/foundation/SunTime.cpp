/*
 * Computes sunrise or sunset in UTC for a position and date and formats it as "hh:mm". The date
 * becomes a day of the year, and SunTime then goes in order through mean anomaly, true longitude,
 * right ascension, declination, hour angle and universal time.
 */
#include "foundation/SunTime.hpp"

#include <cmath>
#include <cstdio>

#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"

namespace trelvo {
namespace {

constexpr double kCosOfficialZenith = -0.01454;  // 90 deg 50'

double SinDeg(double degrees) { return std::sin(degrees * kDegreesToRadians); }
double CosDeg(double degrees) { return std::cos(degrees * kDegreesToRadians); }
double TanDeg(double degrees) { return std::tan(degrees * kDegreesToRadians); }

// n3 is 1 when the year is divisible by 4 and 2 otherwise. For 1 March 2001: n1 = 91, n2 = 1, n3 =
// 2, giving 91 - 2 + 1 - 30 = 60.
int DayOfYear(const CalendarDate& date) {
    int n1 = static_cast<int>(std::floor(275.0 * date.month / 9.0));
    int n2 = static_cast<int>(std::floor((date.month + 9) / 12.0));
    int n3 = 1 + static_cast<int>(std::floor(
                     (date.year - 4 * std::floor(date.year / 4.0) + 2) / 3.0));
    return n1 - n2 * n3 + date.day - 30;
}

}  // namespace

std::string SunTime(std::int32_t latitude, std::int32_t longitude, const CalendarDate& date,
                    bool rising) {
    double latitudeDeg = latitude * kMasToDegrees;
    double longitudeHour = longitude * kMasToDegrees / 15.0;

    // The approximate time in days starts from 6 h local for rising and 18 h for setting, shifted
    // by the longitude expressed in hours.
    double t = DayOfYear(date) + ((rising ? 6.0 : 18.0) - longitudeHour) / 24.0;
    double meanAnomaly = 0.9856 * t - 3.289;
    double trueLongitude = meanAnomaly + 1.916 * SinDeg(meanAnomaly) +
                           0.020 * SinDeg(2 * meanAnomaly) + 282.634;
    trueLongitude = std::fmod(std::fmod(trueLongitude, 360.0) + 360.0, 360.0);

    double rightAscension = std::atan(0.91764 * TanDeg(trueLongitude)) * kRadiansToDegrees;
    rightAscension = std::fmod(std::fmod(rightAscension, 360.0) + 360.0, 360.0);
    // Same quadrant as the true longitude.
    double longitudeQuadrant = std::floor(trueLongitude / 90.0) * 90.0;
    double ascensionQuadrant = std::floor(rightAscension / 90.0) * 90.0;
    rightAscension = (rightAscension + longitudeQuadrant - ascensionQuadrant) / 15.0;

    double sinDeclination = 0.39782 * SinDeg(trueLongitude);
    double cosDeclination = std::cos(std::asin(sinDeclination));

    double cosHourAngle = (kCosOfficialZenith - sinDeclination * SinDeg(latitudeDeg)) /
                          (cosDeclination * CosDeg(latitudeDeg));
    // Outside [-1, 1] the sun never crosses the official zenith that day. These cases return
    // before acos would get an out-of-range argument.
    if (cosHourAngle > 1.0) {
        return kNoSunriseText;
    }
    if (cosHourAngle < -1.0) {
        return kNoSunsetText;
    }
    double hourAngle = std::acos(cosHourAngle) * kRadiansToDegrees;
    if (rising) {
        hourAngle = 360.0 - hourAngle;
    }
    hourAngle /= 15.0;

    double localMeanTime = hourAngle + rightAscension - 0.06571 * t - 6.622;
    double universalTime = std::fmod(std::fmod(localMeanTime - longitudeHour, 24.0) + 24.0, 24.0);

    // After the double fmod, universalTime lies in [0, 24), so hours is 0..23. Minutes are capped
    // at 59 in case the fraction times 60 reaches 60.
    int hours = TruncateToInt32(universalTime);
    int minutes = TruncateToInt32((universalTime - hours) * 60.0);
    if (minutes > 59) {
        minutes = 59;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", hours, minutes);
    return buffer;
}

}  // namespace trelvo
