#pragma once
// The vertical section along the track: the terrain profile under the line ahead and the
// airspace boxes it passes through, in the pixels of the section strip. Pure code: terrain
// heights come through a function, so the profile is testable without elevation files.
#include "database/AirspaceCheck.hpp"
#include "database/AirspaceDatabase.hpp"
#include "foundation/GeoPos.hpp"
#include "foundation/Geometry.hpp"

#include <functional>
#include <string>
#include <vector>

namespace trelvo {

inline constexpr int kSectionStepPixels = 2;
inline constexpr int kSectionStepsBehind = 16;  // the aircraft stands 32 pixels from the left edge
inline constexpr double kSectionKmPerNm = 1.852;

// The strip in pixels (right and bottom exclusive, as the drawing rectangle).
struct SectionFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Altitude at the top edge (feet): at least 5000, 500 above the aircraft's altitude rounded
// down to 500, and room over three times the highest terrain of the previous profile.
int SectionTopFeet(int altitudeFeet, int maxProfileHeightMetres);

// Terrain height (metres, -9999 unknown) at a position (latitude, longitude in ms of arc).
using TerrainHeightFn = std::function<int32_t(int32_t latitude, int32_t longitude)>;

struct SectionLine {
    GeoPos start;  // 32 pixels behind the aircraft
    GeoPos end;    // at the right edge
};
SectionLine ComputeSectionLine(const SectionFrame& frame, GeoPos aircraft, double trackDegrees, double scaleNm);

struct TerrainProfile {
    std::vector<Point> polygon;   // from (left, bottom) over the steps to (right, bottom)
    std::vector<int32_t> heights;  // metres per step, -9999 unknown
    int32_t maxHeight = 0;        // highest known height, metres
    bool noTerrain = true;        // no step had a height
    // Profile y at a pixel column (the ground, or the bottom where unknown).
    int GroundY(const SectionFrame& frame, int x) const;
};
TerrainProfile ComputeTerrainProfile(const SectionFrame& frame, GeoPos aircraft, double trackDegrees, double scaleNm,
                                     double topMetres, const TerrainHeightFn& height);

struct SectionBox {
    int index = -1;  // database index
    int x0 = 0;
    int x1 = 0;
    std::vector<Point> polygon;  // upper edge left to right, lower edge back
};
// Every airspace (not "FIS", not "E") whose box meets the section line's rectangle, cut by
// the line: pairs of crossings along the line give boxes between the limits. A line that
// starts inside an airspace opens its first box at the left edge; a box left open runs to
// the right edge.
std::vector<SectionBox> ComputeSectionBoxes(const AirspaceDatabase& db, const SectionFrame& frame,
                                            const SectionLine& line, const TerrainProfile& profile, int topFeet);

}  // namespace trelvo
