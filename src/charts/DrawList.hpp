#pragma once
// The draw list: which decoded tiles the view paints for the visible area, in what order, and
// the automatic hand-over to approach charts near a destination aerodrome.
#include <cstdint>
#include <functional>
#include <vector>

#include "charts/ChartCatalog.hpp"
#include "foundation/GeoPos.hpp"

namespace trelvo {

struct DrawListEntry {
    int32_t tileIndex = 0;
    int32_t zOrder = 0;
    int32_t resolution = 0;  // the sheet's latMsPerPixel, truncated
    bool operator==(const DrawListEntry&) const = default;
};

// What the view lends the draw list, and what the hand-over may change in it.
struct DrawListView {
    GeoRect visibleArea;  // normalised, ms of arc
    double latScale = 0;  // ms of arc per screen pixel
    double lonScale = 0;
    double overviewLatScale = 0;  // the user's scales, kept while an approach chart is shown
    double overviewLonScale = 0;
    GeoPos aircraft;
    bool movingMap = true;
    // 1.0: the next draw list fixes the scale from the preferred sheet.
    double fitScale = 0;
    // Called after the hand-over changed the scales; it must update visibleArea.
    std::function<void(DrawListView&)> recomputeVisibleArea;
};

// What the draw list reads from and hands back to navigation.
struct DrawListNavigation {
    int32_t activeIndex = -1;
    int32_t nextAerodromeIndex = -1;  // in and out
    int32_t routePointCount = 0;
    // Set when nextAerodromeIndex changed to a point of the route: the caller copies that
    // route point into its nextAerodrome.
    bool nextAerodromeChanged = false;
    // FindNextAerodrome without chart loading; called when no approach chart is shown.
    std::function<void()> findNextAerodrome;
};

// Rebuilds `list`. False when decoding had to be abandoned (the view skips this frame).
bool SetupDrawList(ChartCatalog& catalog, DrawListView& view, DrawListNavigation& navigation,
                   std::vector<DrawListEntry>& list);

// ---- the tile copy contract ---------------------------------------------------------------

struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

struct TileCopy {
    PixelRect source;       // in the tile bitmap
    PixelRect destination;  // on the screen
};

// The rectangles for painting a draw-list entry's tile onto the view of `area`.
TileCopy ComputeTileCopy(const TileRecord& tile, const MapSheet& sheet, const GeoRect& area, double lonScale,
                         double latScale);
// Whether an entry is painted: approach-chart tiles only while one is selected, the others
// only while "ShowMap" is on; never a tile without a bitmap.
bool ShouldPaintTile(const ChartCatalog& catalog, const TileRecord& tile);
// Copies src's source rectangle into dst's destination rectangle: a plain copy when both have
// the same size, nearest-neighbour stretching otherwise; clipped to both images.
void DrawTile(TileImage& dst, const PixelRect& destination, const TileImage& src, const PixelRect& source);

}  // namespace trelvo
