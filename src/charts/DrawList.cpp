/*
 * Builds the per-frame list of decoded tiles that the view paints, and works out the pixel
 * rectangles for copying each tile. SetupDrawList first runs ApproachHandOver, which may select an
 * approach chart and change the view's scales. It then walks every active sheet overlapping the
 * visible area and takes tiles from the coarsest usable layer, decoding bitmaps that are missing.
 * The hand-over state (ApproachHandOver, ApproachChartMark, LastAutoChart), CurrentMapIndex and
 * drawListReady live on the catalog and carry over between frames. ComputeTileCopy and DrawTile
 * then paint the tiles whose `visible` rectangle this pass filled in.
 */
#include "charts/DrawList.hpp"

#include <algorithm>

#include "charts/TileDecoder.hpp"
#include "foundation/DebugLog.hpp"
#include "foundation/Rounding.hpp"
#include "platform/Clock.hpp"

namespace trelvo {

namespace {

// Works in 64 bits because a rectangle grown around a sheet near the limits can pass beyond the
// int32 range.
bool ContainsWide(int64_t left, int64_t top, int64_t right, int64_t bottom, const GeoPos& p) {
    return p.longitude >= left && p.longitude < right && p.latitude >= top && p.latitude < bottom;
}

// The route chart's bounds grown on every side by their own width and height.
bool NearChart(const GeoRect& r, const GeoPos& p) {
    // A chart 100 wide yields a test area running from left-100 to right+100, three times its
    // width.
    const int64_t w = r.Width(), h = r.Height();
    return ContainsWide(int64_t(r.left) - w, int64_t(r.top) - h, int64_t(r.right) + w, int64_t(r.bottom) + h, p);
}

void ZoomOptimum(const ChartCatalog& catalog, const MapSheet& sheet, DrawListView& view) {
    // Mode 0 shows the chart at half its native resolution (twice the ms per screen pixel); any
    // other mode shows one chart pixel per screen pixel.
    const double factor = catalog.Settings().zoomOptMode == 0 ? 2.0 : 1.0;
    view.latScale = sheet.latMsPerPixel * factor;
    view.lonScale = sheet.longMsPerPixel * factor;
    if (view.recomputeVisibleArea) view.recomputeVisibleArea(view);
}

void SetScales(DrawListView& view, double lat, double lon) {
    view.latScale = lat;
    view.lonScale = lon;
    if (view.recomputeVisibleArea) view.recomputeVisibleArea(view);
}

void ApproachHandOver(ChartCatalog& c, DrawListView& view, DrawListNavigation& nav) {
    // Records whether a chart was selected before this frame; only then can an ended hand-over
    // reset the scales below.
    const bool handOverOnEntry = c.ApproachHandOver >= 0;
    bool outcome = false;
    if (view.movingMap) {
        bool loaded = false;
        // With a known next aerodrome, charts are loaded only for the route chart of the active
        // point, and only while the aircraft is near it.
        if (nav.nextAerodromeIndex >= 0) {
            const auto it = std::find_if(c.routeCharts.begin(), c.routeCharts.end(),
                                         [&](const RouteChart& rc) { return rc.routePointIndex == nav.activeIndex; });
            if (it != c.routeCharts.end() && NearChart(it->bounds, view.aircraft)) {
                const std::string locator = it->locator;
                loaded = c.LoadApproachCharts(locator);
            }
        }
        // As a fallback, when no chart is loaded and none is selected, the first route chart near
        // the aircraft is used. It is copied, so its fields are read from the copy after
        // LoadApproachCharts has run.
        if (!loaded && c.ApproachHandOver == kNoApproachChart) {
            for (const auto& rc : c.routeCharts) {
                if (!NearChart(rc.bounds, view.aircraft)) continue;
                const RouteChart chosen = rc;
                c.LoadApproachCharts(chosen.locator);
                nav.nextAerodromeIndex = chosen.routePointIndex;
                // Only a real route point index raises the flag for the caller to copy.
                if (chosen.routePointIndex >= 0 && chosen.routePointIndex < nav.routePointCount)
                    nav.nextAerodromeChanged = true;
                break;
            }
        }
        // Walks from the last approach chart to the first, so a later chart wins where charts
        // overlap. The scales change only when the selected index changes, so staying on the same
        // chart keeps the current zoom.
        for (int32_t i = int32_t(c.approachCharts.size()) - 1; i >= 0; --i) {
            const MapSheet& chart = c.sheets[size_t(c.approachCharts[size_t(i)])];
            if (chart.bounds.Contains(view.aircraft.longitude, view.aircraft.latitude)) {
                if (i != c.ApproachHandOver) {
                    c.ApproachChartMark = c.ApproachHandOver = i;
                    c.LastAutoChart = c.approachCharts[size_t(i)];
                    ZoomOptimum(c, chart, view);
                }
                outcome = true;
                break;
            }
            // Reached only when no chart contains the aircraft. The first chart is then tested
            // against the visible area, or in some states against a box around the aircraft. For a
            // visible width of 400000, halfW is 100000 and that box is 200000 wide.
            if (i == 0) {
                GeoRect test = view.visibleArea;
                if (c.ApproachHandOver < kHandOverNearFirstChart) {
                    const int64_t halfW = view.visibleArea.Width() / 4, halfH = view.visibleArea.Height() / 4;
                    test = GeoRect{int32_t(view.aircraft.longitude - halfW), int32_t(view.aircraft.latitude - halfH),
                                   int32_t(view.aircraft.longitude + halfW), int32_t(view.aircraft.latitude + halfH)};
                }
                // Skipped when the first chart is the one last selected automatically, so leaving
                // that chart does not trigger its approach view again. The overview scales are
                // halved only on entering this state.
                if (Intersects(test, chart.bounds) && c.approachCharts[0] != c.LastAutoChart) {
                    if (c.ApproachHandOver != kHandOverNearFirstChart) {
                        c.ApproachChartMark = 0;
                        c.ApproachHandOver = kHandOverNearFirstChart;
                        SetScales(view, view.overviewLatScale / 2.0, view.overviewLonScale / 2.0);
                    }
                    outcome = true;
                }
            }
        }
    }
    // A chart was selected on entry but none now: the hand-over has ended, so the user's overview
    // scales come back.
    if (view.movingMap && handOverOnEntry && !outcome) {
        c.ApproachHandOver = c.ApproachChartMark = kNoApproachChart;
        SetScales(view, view.overviewLatScale, view.overviewLonScale);
    }
    // Decided on the state the hand-over ends with, so that a hand-over that just ended shows
    // no approach display and looks for the next aerodrome in the same frame.
    if (c.ApproachChartMark == kNoApproachChart) {
        if (nav.findNextAerodrome) nav.findNextAerodrome();
    } else {
        c.approachDisplay = true;
    }
}

// The release callback lets a reader free every cached bitmap when it runs short of memory. XMP
// and MAP sheets, and any other code, go to the plain DIB reader.
DecodeResult DecodeTile(ChartCatalog& c, const TileRecord& tile) {
    const auto path = c.TileImagePath(tile);
    const ReleaseMemoryFn release = [&c] { c.tiles.FreeMemory(true); };
    switch (c.sheets[size_t(tile.mapIndex)].format) {
        case kFormatQmpBmp:
        case kFormatFmpAipBmp:
        case kFormatFpkBmp: return ReadQMPDib(tile, path, release);
        case kFormatQmpJpeg:
        case kFormatFmpAipJpeg:
        case kFormatFpkJpeg: return ReadQMPJPEG(tile, path, release);
        default: return ReadDIBFile(path, release);
    }
}

}  // namespace

bool SetupDrawList(ChartCatalog& c, DrawListView& view, DrawListNavigation& nav, std::vector<DrawListEntry>& list) {
    list.clear();
    TileCache& cache = c.tiles;
    // Idle tiles of the previous list go first when memory is short.
    if (cache.UnderPressure()) cache.FreeMemory(false);
    // Every tile leaves the draw list at once; the ones painted again are marked below.
    cache.NewGeneration();
    c.approachDisplay = false;
    // Read before the hand-over and before CurrentMapIndex is reset, so it reflects the previous
    // frame having no preferred sheet.
    const bool fitScale = c.CurrentMapIndex == -1 && view.fitScale == 1.0;

    ApproachHandOver(c, view, nav);

    c.CurrentMapIndex = -1;
    int32_t bestZOrder = kNoZOrder;
    // Whole seconds of UTC time, used as the lastUsed stamp.
    const int32_t now = int32_t(platform::CurrentClock().UtcMilliseconds() / 1000);
    const GeoRect& area = view.visibleArea;

    for (size_t j = 0; j < c.sheets.size(); ++j) {
        const MapSheet& sheet = c.sheets[j];
        if (!sheet.active || !Intersects(sheet.bounds, area)) continue;
        // Non-AIP sheets ignore their scale range when the scale-info setting is off. AIP sheets
        // always need a matching range and must also be in the approach list.
        const bool scaleOk = (view.latScale >= sheet.minScale && view.latScale <= sheet.maxScale) ||
                             (!c.Settings().useScaleInfo && !sheet.aipChart);
        if (!scaleOk) continue;
        if (sheet.aipChart && !c.InApproachList(int(j))) continue;
        const int32_t resolution = int32_t(sheet.latMsPerPixel);
        // The clamp keeps the shift inside int32. With layers 3, the search tries factors 8, 4, 2
        // and 1 in turn.
        int32_t factor = 1 << std::clamp(sheet.layers, 0, 30);
        for (;;) {
            bool found = false;
            // A layer coarser than the screen is not used (factor 1 always is).
            if (factor == 1 || factor * sheet.longMsPerPixel <= view.lonScale) {
                bool failed = false;
                cache.ForEachCandidate(int32_t(j), factor, area, [&](size_t t) {
                    // After one failure, the remaining candidates of this sheet are ignored.
                    if (failed) return;
                    TileRecord& tile = cache[t];
                    GeoRect visible;
                    if (tile.bad || !Intersect(tile.bounds, area, &visible)) return;
                    list.push_back(DrawListEntry{int32_t(t), tile.zOrder, resolution});
                    tile.visible = visible;
                    // The strict < means that among equal zOrders the first tile found keeps the
                    // preferred sheet. AIP sheets never become CurrentMapIndex.
                    if (tile.zOrder < bestZOrder && !sheet.aipChart) {
                        bestZOrder = tile.zOrder;
                        c.CurrentMapIndex = tile.mapIndex;
                    }
                    // Only tiles with no bitmap and a non-zero dataOffset are decoded here.
                    if (!tile.bitmap && tile.dataOffset != 0) {
                        DecodeResult decoded = DecodeTile(c, tile);
                        if (!decoded.ok()) {
                            failed = true;
                            // Out-of-memory is not remembered, so the tile is tried again on a
                            // later frame after memory has been freed.
                            if (decoded.status != DecodeStatus::OutOfMemory) {
                                // A broken file stays broken: remembered, so it costs one frame
                                // and one log line, not every frame of the flight.
                                cache[t].bad = true;
                                ++c.badTileCount;
                                DebugLog::Log().Format("SetupDrawList: tile %s (offset %d) cannot be decoded, skipped from now on",
                                                       cache[t].path.c_str(), int(cache[t].dataOffset));
                            }
                            return;
                        }
                        cache.AttachBitmap(t, std::move(decoded.image));
                    }
                    cache[t].lastUsed = now;
                    cache.MarkInUse(t);
                    found = true;
                });
                // A failed decode discards the whole frame: all cached bitmaps are freed, the list
                // is emptied and drawListReady is cleared.
                if (failed) {
                    const uint64_t available = cache.FreeMemory(true);
                    DebugLog::Log().Format("SetupDrawList: FreeMemory(All) Free:%d, Map:%s", int(std::min<uint64_t>(available, INT32_MAX)),
                                           c.sheets[j].mapName.c_str());
                    list.clear();
                    c.drawListReady = false;
                    return false;
                }
            }
            // Finer layers are tried only when this factor produced no tile; factor 1 is the last
            // one tried.
            if (found || factor < 2) break;
            factor /= 2;
        }
    }

    // Higher zOrder comes first, then coarser sheets (larger ms per pixel). The stable sort keeps
    // sheet and candidate order among ties.
    std::stable_sort(list.begin(), list.end(), [](const DrawListEntry& a, const DrawListEntry& b) {
        if (a.zOrder != b.zOrder) return a.zOrder > b.zOrder;
        return a.resolution > b.resolution;
    });
    c.drawListReady = true;
    // Now that the list is known, tiles outside it are idle and may go.
    if (cache.UnderPressure()) cache.FreeMemory(false);

    // Unlike ZoomOptimum, this sets the scales without calling recomputeVisibleArea.
    if (fitScale && c.CurrentMapIndex != -1) {
        const MapSheet& s = c.sheets[size_t(c.CurrentMapIndex)];
        const double factor = c.Settings().zoomOptMode == 0 ? 2.0 : 1.0;
        view.latScale = s.latMsPerPixel * factor;
        view.lonScale = s.longMsPerPixel * factor;
    }
    return true;
}

TileCopy ComputeTileCopy(const TileRecord& tile, const MapSheet& sheet, const GeoRect& area, double lonScale,
                         double latScale) {
    // The size in ms of one pixel of this tile's layer.
    const double rx = tile.factor * sheet.longMsPerPixel;
    const double ry = tile.factor * sheet.latMsPerPixel;
    const GeoRect& v = tile.visible;
    // North is the larger latitude: `bottom` of a normalised rectangle.
    TileCopy copy;
    PixelRect& s = copy.source;
    // Offsets are measured from the tile's west and north edges, north being bounds.bottom. With
    // bounds.left 1000, rx 10, visible left 1500 and a visible width of 2000, the source spans
    // pixels 50 to 250.
    s.left = DivideRound(int64_t(v.left) - tile.bounds.left, rx);
    s.right = s.left + DivideRound(int64_t(v.right) - v.left, rx);
    s.top = DivideRound(int64_t(tile.bounds.bottom) - v.bottom, ry);
    s.bottom = s.top + DivideRound(int64_t(v.bottom) - v.top, ry);
    if (s.left > s.right) std::swap(s.left, s.right);
    if (s.top > s.bottom) std::swap(s.top, s.bottom);
    // The origin places the sheet inside a larger decoded image; the sum is done in double so that
    // it can be truncated into int32.
    auto shifted = [](int32_t v, int32_t by) { return TruncateToInt32(double(v) + double(by)); };
    s.left = shifted(s.left, sheet.originX);
    s.right = shifted(s.right, sheet.originX);
    s.top = shifted(s.top, sheet.originY);
    s.bottom = shifted(s.bottom, sheet.originY);
    PixelRect& d = copy.destination;
    // The same conversion against the area's west and north edges, using the screen scales.
    d.left = DivideRound(int64_t(v.left) - area.left, lonScale);
    d.right = d.left + DivideRound(int64_t(v.right) - v.left, lonScale);
    d.top = DivideRound(int64_t(area.bottom) - v.bottom, latScale);
    d.bottom = d.top + DivideRound(int64_t(v.bottom) - v.top, latScale);
    if (d.left > d.right) std::swap(d.left, d.right);
    if (d.top > d.bottom) std::swap(d.top, d.bottom);
    return copy;
}

bool ShouldPaintTile(const ChartCatalog& c, const TileRecord& tile) {
    if (!tile.bitmap || tile.mapIndex < 0 || size_t(tile.mapIndex) >= c.sheets.size()) return false;
    // AIP tiles depend on a selected approach chart and ignore the ShowMap setting.
    if (c.sheets[size_t(tile.mapIndex)].aipChart) return c.ApproachChartMark >= 0;
    return c.Settings().showMap;
}

void DrawTile(TileImage& dst, const PixelRect& d, const TileImage& src, const PixelRect& s) {
    if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) return;
    const bool same = d.Width() == s.Width() && d.Height() == s.Height();
    for (int32_t y = std::max(0, d.top); y < std::min(dst.Height(), d.bottom); ++y) {
        const int64_t sy = same ? int64_t(s.top) + (y - d.top)
                                : int64_t(s.top) + (int64_t(y - d.top) * s.Height()) / d.Height();
        // Rows and columns outside the source are skipped, leaving those destination pixels
        // unchanged.
        if (sy < 0 || sy >= src.Height()) continue;
        uint32_t* out = dst.Row(y);
        const uint32_t* in = src.Row(int(sy));
        for (int32_t x = std::max(0, d.left); x < std::min(dst.Width(), d.right); ++x) {
            const int64_t sx = same ? int64_t(s.left) + (x - d.left)
                                    : int64_t(s.left) + (int64_t(x - d.left) * s.Width()) / d.Width();
            if (sx < 0 || sx >= src.Width()) continue;
            out[x] = in[sx];
        }
    }
}

}  // namespace trelvo
