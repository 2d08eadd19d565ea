/*
 * Normalises the angle between bearing and leg course, then scales that deviation to pixel offsets
 * for the CDI strip and the HSI card.
 */
#include "navigation/CourseDeviation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace trelvo {

double CourseDeviation(double bearing, double legCourse) {
    if (!std::isfinite(bearing) || !std::isfinite(legCourse)) return 0.0;
    double d = std::fmod(bearing - legCourse, 360.0);  // (-360, 360)
    // Example: bearing 5, leg 355 gives fmod(-350, 360) = -350, which is <= -180, so 10 (right).
    if (d <= -180.0) d += 360.0;
    else if (d > 180.0) d -= 360.0;
    return d;
}

int CdiBarOffset(double deviation, int halfWidth) {
    const double pixelsPerDegree = halfWidth / 8.0;
    return static_cast<int>(std::trunc(deviation * pixelsPerDegree));
}

// Integer form of |offset| / halfWidth > 3/4: with halfWidth 40, 30 px is inside and 31 px is
// beyond.
bool CdiBeyondScale(int barOffset, int halfWidth) { return std::abs(barOffset) * 4 > halfWidth * 3; }

int HsiBarOffset(double deviation, int cardRadius) {
    const double d = std::trunc(deviation * (cardRadius / 6.0) * 0.5);
    const int limit = 2 * cardRadius / 3;
    return static_cast<int>(std::clamp(d, static_cast<double>(-limit), static_cast<double>(limit)));
}

}  // namespace trelvo
