/*
 * Geometry helpers for chart sheets, all in milliseconds of arc. Normalised and Intersect keep
 * rectangles with top <= bottom. ComputeSheetBounds turns a sheet's corner, size and resolution
 * into such a rectangle. PlausibleGeometry screens raw header values before they are ever stored
 * in int32 fields.
 */
#include "charts/ChartTypes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Rounding.hpp"

namespace trelvo {

GeoRect Normalised(GeoRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Each edge takes the inner of the two edges, so a result that is empty or inverted means no
// overlap; `out` is then left untouched.
bool Intersect(const GeoRect& a, const GeoRect& b, GeoRect* out) {
    GeoRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) return false;
    if (out) *out = r;
    return true;
}

// The stored corner is the north-west one, so bottom is found by subtracting. A sheet with top
// 180000000 and a scaled height of 100000 gets bottom 179900000; Normalised then swaps the two,
// giving top 179900000 and bottom 180000000.
void ComputeSheetBounds(MapSheet& sheet) {
    GeoRect r;
    r.left = sheet.topLongitude;
    r.top = sheet.topLatitude;
    r.right = r.left + ScaleRound(sheet.pixWidth, sheet.longMsPerPixel);
    r.bottom = r.top - ScaleRound(sheet.pixHeight, sheet.latMsPerPixel);
    sheet.bounds = Normalised(r);
}

bool PlausibleGeometry(double topLatMs, double leftLonMs, double width, double height,
                       double longMsPerPixel, double latMsPerPixel) {
    // The limit is 1296000000 ms, which stays below INT32_MAX, so coordinates that pass this check
    // fit the int32 fields.
    constexpr double kLimit = kPlausibleLimitMs;
    const double values[] = {topLatMs, leftLonMs, width, height, longMsPerPixel, latMsPerPixel};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    if (width < 1 || height < 1 || longMsPerPixel <= 0 || latMsPerPixel <= 0) return false;
    if (std::fabs(topLatMs) > kLimit || std::fabs(leftLonMs) > kLimit) return false;
    // The far corner is checked as well, so a plausible corner with a huge width or resolution is
    // still rejected.
    const double right = leftLonMs + width * longMsPerPixel;
    const double bottom = topLatMs - height * latMsPerPixel;
    return std::fabs(right) <= kLimit && std::fabs(bottom) <= kLimit;
}

}  // namespace trelvo
