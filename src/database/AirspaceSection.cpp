/*
 * Builds the vertical section strip in pixels. Pixel column x lies at a rhumb distance along the
 * track, with the left edge 32 pixels behind the aircraft and km per pixel equal to the scale in
 * nm × 1.852 / width. ComputeTerrainProfile samples heights every 2 pixels along that line.
 * ComputeSectionBoxes cuts each airspace by the section line and traces its limits in feet against
 * the top from SectionTopFeet. Above-ground limits are measured from GroundY, so the boxes need a
 * profile computed for the same frame.
 */
#include "database/AirspaceSection.hpp"

#include "foundation/Rounding.hpp"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {

constexpr int32_t kUnknownHeight = -9999;

double KmPerPixel(const SectionFrame& frame, double scaleNm) {
    // A frame without width gives 0 km per pixel, which puts every column at the aircraft.
    return frame.Width() > 0 ? scaleNm * kSectionKmPerNm / frame.Width() : 0.0;
}

// The point `pixels` along the track from the aircraft (negative: behind it).
GeoPos AlongTrack(GeoPos aircraft, double trackDegrees, double km) {
    // A negative distance means behind: track 30 and -5 km become course 210 for 5 km.
    if (km < 0) return RhumbDestination(aircraft, std::fmod(trackDegrees + 180.0, 360.0), -km);
    return RhumbDestination(aircraft, trackDegrees, km);
}

int LimitY(const SectionFrame& frame, const TerrainProfile& profile, int x, int32_t limitFeet, const std::string& unit,
           int topFeet) {
    // Example: height 100 pixels, top 10000 ft, limit 2500 ft give 25 pixels above the base. A top
    // of 0 or less gives 0 pixels.
    const int pixels = topFeet > 0 ? TruncateToInt32(double(limitFeet) * frame.Height() / topFeet) : 0;
    // Units starting with 'A' or 'a', such as AGL, are measured from the ground under the column;
    // all others are measured from the bottom edge.
    const bool aboveGround = !unit.empty() && (unit[0] == 'A' || unit[0] == 'a');
    const int base = aboveGround ? profile.GroundY(frame, x) : frame.bottom;
    // A limit may lie up to one frame height above the top edge but never below the bottom edge.
    return std::clamp(base - pixels, frame.top - frame.Height(), frame.bottom);
}

}  // namespace

int SectionTopFeet(int altitudeFeet, int maxProfileHeightMetres) {
    // Example: altitude 3200 ft gives 500 + 1000 × 6 = 6500. Terrain of 1200 gives (3600 + 2000) /
    // 1000 × 1000 = 5000. The result is max(5000, 6500, 5000) = 6500.
    const int byAltitude = 500 + 1000 * (altitudeFeet / 500);
    const int byTerrain = ((3 * maxProfileHeightMetres + 2000) / 1000) * 1000;
    return std::max({5000, byAltitude, byTerrain});
}

SectionLine ComputeSectionLine(const SectionFrame& frame, GeoPos aircraft, double trackDegrees, double scaleNm) {
    const double kmPerPixel = KmPerPixel(frame, scaleNm);
    const int behind = kSectionStepsBehind * kSectionStepPixels;
    return {AlongTrack(aircraft, trackDegrees, -behind * kmPerPixel),
            AlongTrack(aircraft, trackDegrees, (frame.Width() - behind) * kmPerPixel)};
}

int TerrainProfile::GroundY(const SectionFrame& frame, int x) const {
    if (heights.empty()) return frame.bottom;
    // Columns left of the frame map to the first step and columns past the end map to the last
    // step.
    const int step = std::clamp((x - frame.left) / kSectionStepPixels, 0, static_cast<int>(heights.size()) - 1);
    // polygon[0] is the bottom-left corner; the steps follow.
    return polygon[static_cast<size_t>(step) + 1].y;
}

TerrainProfile ComputeTerrainProfile(const SectionFrame& frame, GeoPos aircraft, double trackDegrees, double scaleNm,
                                     double topMetres, const TerrainHeightFn& height) {
    TerrainProfile p;
    if (frame.Width() <= 0 || frame.Height() <= 0) return p;
    const double kmPerPixel = KmPerPixel(frame, scaleNm);
    p.polygon.push_back({frame.left, frame.bottom});
    for (int x = frame.left; x <= frame.right; x += kSectionStepPixels) {
        // The left edge gets offset -32 pixels, so the aircraft's own position falls 32 pixels
        // into the strip.
        const int offset = x - frame.left - kSectionStepsBehind * kSectionStepPixels;
        const GeoPos at = AlongTrack(aircraft, trackDegrees, offset * kmPerPixel);
        // Without a height function every step is unknown, and the profile stays on the bottom
        // edge with noTerrain left true.
        const int32_t h = height ? height(at.latitude, at.longitude) : kUnknownHeight;
        p.heights.push_back(h);
        int y = frame.bottom;
        if (h != kUnknownHeight) {
            p.noTerrain = false;
            p.maxHeight = std::max(p.maxHeight, h);
            // Known heights scale against topMetres and are clamped into the frame. A topMetres of
            // 0 or less keeps them on the bottom edge.
            if (topMetres > 0) y = frame.bottom - TruncateToInt32(double(frame.Height()) * h / topMetres);
            y = std::clamp(y, frame.top, frame.bottom);
        }
        p.polygon.push_back({x, y});
    }
    p.polygon.push_back({frame.right, frame.bottom});
    return p;
}

std::vector<SectionBox> ComputeSectionBoxes(const AirspaceDatabase& db, const SectionFrame& frame,
                                            const SectionLine& line, const TerrainProfile& profile, int topFeet) {
    std::vector<SectionBox> boxes;
    const PathPoint from{line.start.longitude, line.start.latitude};
    const PathPoint to{line.end.longitude, line.end.latitude};
    // The section line's rectangle in coordinate units, used to skip airspaces whose bounds cannot
    // meet it.
    const int32_t minX = std::min(from.x, to.x), maxX = std::max(from.x, to.x);
    const int32_t minY = std::min(from.y, to.y), maxY = std::max(from.y, to.y);
    for (size_t i = 0; i < db.airspaces.size(); ++i) {
        const Airspace& a = db.airspaces[i];
        if (!a.HasOutline() || SameClass(a.typ, "FIS") || SameClass(a.typ, "E")) continue;
        if (a.maxLongitude < minX || a.minLongitude > maxX || a.maxLatitude < minY || a.minLatitude > maxY) continue;
        std::vector<double> cuts;
        // A line that starts inside the airspace opens a box at the left edge.
        if (InsideOutline(db, a, from)) cuts.push_back(0.0);
        for (const PathCrossing& c : PathCrossings(db, a, from, to))
            if (cuts.empty() || c.t > cuts.back()) cuts.push_back(c.t);
        // An odd count leaves the last box open to the right edge.
        if (cuts.size() % 2 != 0) cuts.push_back(1.0);
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            SectionBox box;
            box.index = static_cast<int>(i);
            box.x0 = frame.left + TruncateToInt32(cuts[k] * frame.Width());
            box.x1 = frame.left + TruncateToInt32(cuts[k + 1] * frame.Width());
            // After truncation to whole pixels, a box with no width is left out.
            if (box.x1 <= box.x0) continue;
            std::vector<int> xs;
            // Columns every 2 pixels plus x1 itself. The upper limit is traced left to right and
            // the lower limit right to left, which closes the polygon.
            for (int x = box.x0; x < box.x1; x += kSectionStepPixels) xs.push_back(x);
            xs.push_back(box.x1);
            for (int x : xs) box.polygon.push_back({x, LimitY(frame, profile, x, a.upperLimit, a.upperLimitUnit, topFeet)});
            for (auto it = xs.rbegin(); it != xs.rend(); ++it)
                box.polygon.push_back({*it, LimitY(frame, profile, *it, a.lowerLimit, a.lowerLimitUnit, topFeet)});
            boxes.push_back(std::move(box));
        }
    }
    return boxes;
}

}  // namespace trelvo
