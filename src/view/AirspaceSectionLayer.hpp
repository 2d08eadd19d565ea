#pragma once
// The airspace section strip at the top of the moving map: terrain profile and airspace boxes
// along the track ahead, the aircraft's altitude and its side view.
#include "database/AirspaceDatabase.hpp"
#include "database/AirspaceSection.hpp"
#include "platform/Canvas.hpp"

namespace trelvo {

struct SectionLayout {
    int panelWidth = 60;
    int panelHeight = 38;
    bool attitudeShown = false;
    bool twoBars = false;
    int softKeyWidth = 0;
};
// (PanelWidth, 0, mapWidth, 2 x PanelHeight) inside the map, the right edge pulled in so that it
// leaves the right panels (or the soft-key bar) free.
platform::Rect SectionRect(const platform::Rect& mapRect, const SectionLayout& layout);

struct SectionInputs {
    const AirspaceDatabase* db = nullptr;
    GeoPos aircraft;
    double track = 0;
    double altitudeMetres = 0;
    int scaleNm = 50;           // "SectionScaleX"
    bool kilometres = true;     // DistanceUnit 1
    platform::Colour planeColor = 0x8000ff;
    TerrainHeightFn height;
    int dpi = 96;
};

struct SectionResult {
    int topFeet = 0;
    bool noTerrain = true;
    int maxProfileHeight = 0;
    int boxes = 0;
};

// Computes the profile (ComputeTerrainProfile) and draws the section; maxProfileHeight carries
// the highest terrain of the previous profile into the vertical scale.
SectionResult DrawAirspaceSection(platform::Canvas& c, const platform::Rect& rect, const SectionInputs& in,
                                  int previousMaxProfileHeight);

// The fill of a section box by class text.
platform::Colour SectionFill(const Airspace& a);

}  // namespace trelvo
