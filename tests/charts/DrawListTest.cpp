// The draw list: layer and sheet choice, paint order, bad tiles, the memory budget and the
// approach-chart hand-over.
#include <gtest/gtest.h>

#include <set>

#include "ChartTestSupport.hpp"
#include "charts/ByteIo.hpp"
#include "charts/DrawList.hpp"
#include "platform/Clock.hpp"
#include "platform/MemoryStatus.hpp"

namespace trelvo::test {
namespace {

constexpr int32_t kTop = 50 * 3600000;
constexpr int32_t kLeft = 10 * 3600000;

TileImage Pattern(int w, int h, int seed) {
    TileImage image(w, h, platform::colours::kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.Row(y)[x] = PixelWord(uint8_t(x + seed), uint8_t(y * 3), uint8_t(seed * 40));
    return image;
}

// A QMP sheet of w x h pixels at 1 arc second per pixel, 64-pixel tiles.
std::string SheetQmp(int w, int h, int layers, int seed, int32_t zOrder = 20, double minScale = 0, double maxScale = 0) {
    QmpImportOptions o;
    o.mapName = "sheet " + std::to_string(seed);
    o.topLatitudeSec = kTop / 1000.0;
    o.leftLongitudeSec = kLeft / 1000.0;
    o.longSecPerPixel = o.latSecPerPixel = 1.0;
    o.tileSize = 64;
    o.layers = layers;
    o.zOrder = zOrder;
    o.scaleInfo = maxScale > 0;
    o.minScale = minScale;
    o.maxScale = maxScale;
    return *BuildQmp(Pattern(w, h, seed), o);
}

class DrawListTest : public ::testing::Test {
protected:
    DrawListTest() {
        previousMonitor_ = platform::SetMemoryMonitor(&memory_);
        memory_.Set(1ull << 30, 1ull << 29);  // the machine has plenty; only the budget counts
        previousClock_ = platform::SetClock(&clock_);
        settings_.mapDirectory = dir_.path();
    }
    ~DrawListTest() override {
        platform::SetMemoryMonitor(previousMonitor_);
        platform::SetClock(previousClock_);
    }

    int AddQmp(ChartCatalog& c, const std::string& name, const std::string& bytes) {
        PutFile(dir_ / name, bytes);
        const int index = c.ReadQMPMap(name, -1, true);
        EXPECT_GE(index, 0);
        EXPECT_EQ(index, c.ReadQMPMap(name, index));
        return index;
    }

    DrawListView ViewOf(const GeoRect& area, double scale) {
        DrawListView v;
        v.visibleArea = area;
        v.latScale = v.lonScale = scale;
        v.overviewLatScale = v.overviewLonScale = scale;
        v.aircraft = GeoPos{area.top + int32_t(area.Height() / 2), area.left + int32_t(area.Width() / 2)};
        return v;
    }

    bool Setup(ChartCatalog& c, DrawListView& view, std::vector<DrawListEntry>& list) {
        DrawListNavigation nav;
        clock_.Advance(1000);
        return SetupDrawList(c, view, nav, list);
    }

    TempDir dir_;
    ChartSettings settings_;
    platform::FakeMemoryMonitor memory_;
    platform::MemoryMonitor* previousMonitor_ = nullptr;
    platform::ManualClock clock_{1700000000000};
    platform::Clock* previousClock_ = nullptr;
};

const GeoRect kWholeSheet{kLeft, kTop - 256000, kLeft + 256000, kTop};

TEST_F(DrawListTest, TheCoarsestLayerStillAsFineAsTheScreenIsUsed) {
    ChartCatalog c(settings_);
    AddQmp(c, "pyramid.qmp", SheetQmp(256, 256, 3, 1));  // factors 1, 2, 4
    struct Case {
        double scale;  // ms of arc per screen pixel; the sheet has 1000 per chart pixel
        int32_t factor;
        size_t tiles;
    } cases[] = {{500, 1, 16}, {1000, 1, 16}, {3000, 2, 4}, {4000, 4, 1}, {100000, 4, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.scale);
        DrawListView view = ViewOf(kWholeSheet, k.scale);
        std::vector<DrawListEntry> list;
        ASSERT_TRUE(Setup(c, view, list));
        ASSERT_EQ(k.tiles, list.size());
        for (const auto& e : list) {
            EXPECT_EQ(k.factor, c.tiles[size_t(e.tileIndex)].factor);
            ASSERT_TRUE(c.tiles[size_t(e.tileIndex)].bitmap);
        }
    }
    // Only the tiles meeting the visible area, with their visible part.
    const GeoRect corner{kLeft + 10000, kTop - 20000, kLeft + 70000, kTop - 5000};
    DrawListView view = ViewOf(corner, 1000);
    std::vector<DrawListEntry> list;
    ASSERT_TRUE(Setup(c, view, list));
    ASSERT_EQ(2u, list.size());
    for (const auto& e : list) {
        GeoRect expected;
        ASSERT_TRUE(Intersect(c.tiles[size_t(e.tileIndex)].bounds, corner, &expected));
        EXPECT_EQ(expected, c.tiles[size_t(e.tileIndex)].visible);
    }
}

TEST_F(DrawListTest, OverlappingSheetsPaintBackToFrontAndTheScaleRangeHolds) {
    ChartCatalog c(settings_);
    const int front = AddQmp(c, "front.qmp", SheetQmp(128, 128, 1, 1, 10, 0.1, 50));
    const int back = AddQmp(c, "back.qmp", SheetQmp(128, 128, 1, 2, 20, 0.1, 50));
    DrawListView view = ViewOf(kWholeSheet, 1000);
    std::vector<DrawListEntry> list;
    ASSERT_TRUE(Setup(c, view, list));
    ASSERT_EQ(8u, list.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(back, c.tiles[size_t(list[i].tileIndex)].mapIndex);
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(front, c.tiles[size_t(list[i].tileIndex)].mapIndex);
    EXPECT_EQ(front, c.CurrentMapIndex);
    EXPECT_TRUE(c.drawListReady);

    // 60 000 ms per screen pixel lies outside 0.1 .. 50 arc seconds: nothing is drawn.
    view = ViewOf(kWholeSheet, 60000);
    ASSERT_TRUE(Setup(c, view, list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(-1, c.CurrentMapIndex);
}

TEST_F(DrawListTest, ACorruptTileCostsOneFrameAndOneLogLine) {
    ChartCatalog c(settings_);
    std::string qmp = SheetQmp(128, 64, 1, 3);
    // Damage the second tile's image: its entry is the second of the first layer.
    const auto* entry = reinterpret_cast<const uint8_t*>(qmp.data()) + kQmpLayersStart + kQmpLayerHeaderSize + kQmpTileEntrySize;
    const int32_t position = GetI32(entry + 12);
    const int32_t size = GetI32(entry + 16);
    std::fill(qmp.begin() + position - 1 + 2, qmp.begin() + position - 1 + size, 'Z');
    AddQmp(c, "broken.qmp", qmp);
    LogCapture log;
    DrawListView view = ViewOf(kWholeSheet, 1000);
    std::vector<DrawListEntry> list;
    EXPECT_FALSE(Setup(c, view, list));  // abandoned once, as when memory runs out
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(c.drawListReady);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Setup(c, view, list));
        EXPECT_EQ(1u, list.size());  // the good tile only
    }
    EXPECT_EQ(1u, log.Count("cannot be decoded, skipped from now on"));
    EXPECT_EQ(1u, log.Count("SetupDrawList: FreeMemory(All)"));
    EXPECT_EQ(1u, c.badTileCount);
}

TEST_F(DrawListTest, IdleTilesAreFreedDownToSixtyPercentAndOnlyTheListMayExceedTheBudget) {
    ChartCatalog c(settings_);
    AddQmp(c, "wide.qmp", SheetQmp(64 * 16, 64, 1, 4));  // one row of 16 tiles
    const uint64_t tileBytes = 64 * 64 * 4;
    c.tiles.SetBudget(10 * tileBytes);
    auto columns = [](int first, int count) {
        return GeoRect{kLeft + first * 64000 + 1, kTop - 64000, kLeft + (first + count) * 64000 - 1, kTop};
    };
    auto check = [&](const std::vector<DrawListEntry>& list) {
        std::set<int32_t> listed;
        for (const auto& e : list) {
            listed.insert(e.tileIndex);
            EXPECT_TRUE(c.tiles[size_t(e.tileIndex)].bitmap) << "a tile of the list lost its bitmap";
        }
        uint64_t idle = 0;
        for (size_t i = 0; i < c.tiles.Size(); ++i)
            if (c.tiles[i].bitmap && !listed.count(int32_t(i))) idle += tileBytes;
        // Either no release was due, or idle tiles went until the load fell below 60 %.
        const bool released = c.tiles.UsedBytes() * 100 < 60 * c.tiles.Budget() || idle == 0;
        EXPECT_TRUE(c.tiles.LoadPercent() <= 80 || released) << c.tiles.LoadPercent();
        return idle;
    };
    std::vector<DrawListEntry> list;
    DrawListView view = ViewOf(columns(0, 4), 1000);
    ASSERT_TRUE(Setup(c, view, list));
    check(list);
    view = ViewOf(columns(4, 4), 1000);
    ASSERT_TRUE(Setup(c, view, list));
    check(list);
    EXPECT_EQ(80, c.tiles.LoadPercent());  // at the threshold, nothing released yet
    view = ViewOf(columns(8, 4), 1000);
    ASSERT_TRUE(Setup(c, view, list));
    check(list);
    EXPECT_LT(c.tiles.LoadPercent(), 60);
    // The oldest tiles went first: those of the first view.
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(c.tiles[i].bitmap);
    EXPECT_TRUE(c.tiles[7].bitmap);

    // A view larger than the budget keeps its whole list; everything else goes.
    view = ViewOf(columns(0, 14), 1000);
    ASSERT_TRUE(Setup(c, view, list));
    EXPECT_EQ(14u, list.size());
    EXPECT_EQ(0u, check(list));
    EXPECT_GT(c.tiles.UsedBytes(), c.tiles.Budget());

    // Low system memory releases idle tiles as well.
    view = ViewOf(columns(14, 2), 1000);
    memory_.Set(1ull << 30, 1000000);
    ASSERT_TRUE(Setup(c, view, list));
    EXPECT_LT(c.tiles.LoadPercent(), 60);
}

TEST_F(DrawListTest, ApproachChartsTakeOverNearTheDestinationAndHandBack) {
    // Two approach charts of EDQD: a coarse one and a fine one inside it.
    const TileImage plate = Pattern(40, 30, 5);
    PutFile(dir_ / "AIP" / "EDQD.fmp",
            WriteFmp(ApproachHeader("coarse", 50 * 3600, 11.5 * 3600, 40, 30, 60, kFmpKindJpeg), *EncodeJpeg(plate, 85)));
    PutFile(dir_ / "AIP" / "EDQD1.fmp",
            WriteFmp(ApproachHeader("fine", 50 * 3600 - 600, 11.5 * 3600 + 600, 40, 30, 15, kFmpKindBmp), *EncodeBmp(plate)));
    ChartCatalog c(settings_);
    AddQmp(c, "base.qmp", SheetQmp(64, 64, 1, 6));
    c.BuildRouteChartList({"EDDF", "EDQD"});
    ASSERT_EQ(2u, c.routeCharts.size());

    DrawListView view = ViewOf(GeoRect{41000000, 178000000, 43000000, 180000000}, 20000);
    std::vector<GeoRect> recomputed;
    view.recomputeVisibleArea = [&](DrawListView& v) { recomputed.push_back(v.visibleArea); };
    // Inside the fine chart (which lies inside the coarse one).
    view.aircraft = GeoPos{180000000 - 600000 - 100000, 41400000 + 600000 + 100000};
    DrawListNavigation nav;
    nav.routePointCount = 2;
    int findCalls = 0;
    nav.findNextAerodrome = [&] { ++findCalls; };
    std::vector<DrawListEntry> list;
    ASSERT_TRUE(SetupDrawList(c, view, nav, list));
    ASSERT_EQ(2u, c.approachCharts.size());
    EXPECT_EQ(1, nav.nextAerodromeIndex);
    EXPECT_TRUE(nav.nextAerodromeChanged);
    EXPECT_EQ(1, c.ApproachChartMark);
    EXPECT_EQ(1, c.ApproachHandOver);
    EXPECT_EQ("fine", c.sheets[size_t(c.LastAutoChart)].mapName);
    EXPECT_EQ(15000.0, view.latScale);  // the fine chart's own resolution ("ZoomOptMode" 1)
    EXPECT_TRUE(c.approachDisplay);
    EXPECT_EQ(0, findCalls);
    EXPECT_EQ(1u, recomputed.size());
    bool fineTileListed = false;
    for (const auto& e : list)
        if (c.sheets[size_t(c.tiles[size_t(e.tileIndex)].mapIndex)].mapName == "fine") fineTileListed = true;
    EXPECT_TRUE(fineTileListed);
    for (const auto& e : list) EXPECT_TRUE(ShouldPaintTile(c, c.tiles[size_t(e.tileIndex)]));

    // Far away: the hand-over ends and the overview scales come back.
    view.aircraft = GeoPos{100000000, 100000000};
    ASSERT_TRUE(SetupDrawList(c, view, nav, list));
    EXPECT_EQ(kNoApproachChart, c.ApproachHandOver);
    EXPECT_EQ(kNoApproachChart, c.ApproachChartMark);
    EXPECT_EQ(20000.0, view.latScale);
    EXPECT_FALSE(c.approachDisplay);
    EXPECT_EQ(1, findCalls);
    for (const auto& t : c.tiles.Records())  // approach tiles rest while none is selected
        if (t.bitmap && c.sheets[size_t(t.mapIndex)].aipChart) EXPECT_FALSE(ShouldPaintTile(c, t));

    // Approaching the coarse chart from the north, not yet over it: chart 0 is shown at half
    // the overview scales, once (state 10), and stays so on the next call.
    view.aircraft = GeoPos{180000000 + 300000, 42000000};
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(SetupDrawList(c, view, nav, list));
        EXPECT_EQ(0, c.ApproachChartMark);
        EXPECT_EQ(10, c.ApproachHandOver);
        EXPECT_EQ(10000.0, view.latScale);
    }
    // The chart chosen last by itself is not handed over again on approach.
    c.ApproachHandOver = c.ApproachChartMark = kNoApproachChart;
    view.latScale = view.lonScale = 20000;
    c.LastAutoChart = c.approachCharts[0];
    ASSERT_TRUE(SetupDrawList(c, view, nav, list));
    EXPECT_EQ(kNoApproachChart, c.ApproachChartMark);
    EXPECT_EQ(20000.0, view.latScale);
}

TEST_F(DrawListTest, TheFirstSheetFoundFitsTheScaleAtTheOptimalZoomOnly) {
    ChartCatalog c(settings_);
    const int sheet = AddQmp(c, "sheet.qmp", SheetQmp(128, 128, 1, 1));
    struct Case {
        double fit;           // the view's zoom factor
        int currentBefore;    // CurrentMapIndex from the previous list
        double scaleAfter;
    } cases[] = {{1.0, -1, 1000}, {0.5, -1, 3000}, {1.0, sheet, 3000}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.fit);
        c.CurrentMapIndex = k.currentBefore;
        DrawListView view = ViewOf(kWholeSheet, 3000);
        view.fitScale = k.fit;
        std::vector<DrawListEntry> list;
        ASSERT_TRUE(Setup(c, view, list));
        EXPECT_EQ(k.scaleAfter, view.latScale);
        EXPECT_EQ(k.scaleAfter, view.lonScale);
    }
    // Overview mode doubles the native scale.
    ChartSettings overview = settings_;
    overview.zoomOptMode = 0;
    ChartCatalog o(overview);
    AddQmp(o, "sheet.qmp", SheetQmp(128, 128, 1, 1));
    DrawListView view = ViewOf(kWholeSheet, 3000);
    view.fitScale = 1.0;
    std::vector<DrawListEntry> list;
    ASSERT_TRUE(Setup(o, view, list));
    EXPECT_EQ(2000.0, view.latScale);
    // Without "ShowMap" no chart tile is painted.
    overview.showMap = false;
    ChartCatalog hidden(overview);
    AddQmp(hidden, "sheet.qmp", SheetQmp(128, 128, 1, 1));
    ASSERT_TRUE(Setup(hidden, view, list));
    ASSERT_FALSE(list.empty());
    EXPECT_FALSE(ShouldPaintTile(hidden, hidden.tiles[size_t(list[0].tileIndex)]));
}

TEST(TileCopy, RectanglesFollowTheCopyContract) {
    MapSheet sheet;
    sheet.longMsPerPixel = 10;
    sheet.latMsPerPixel = 10;
    TileRecord tile;
    tile.factor = 2;  // 20 ms per tile-bitmap pixel
    tile.bounds = GeoRect{1000, 5000, 3000, 7000};
    tile.visible = GeoRect{2000, 5000, 3000, 6000};  // east half, south half
    const GeoRect area{1500, 4000, 3500, 6000};
    TileCopy copy = ComputeTileCopy(tile, sheet, area, 10, 20);
    EXPECT_EQ((PixelRect{50, 50, 100, 100}), copy.source);
    EXPECT_EQ((PixelRect{50, 0, 150, 50}), copy.destination);
    sheet.originX = 7;
    sheet.originY = 3;
    copy = ComputeTileCopy(tile, sheet, area, 10, 20);
    EXPECT_EQ((PixelRect{57, 53, 107, 103}), copy.source);

    // Same size: a plain copy; different size: stretched; clipped to both bitmaps.
    TileImage src = Pattern(4, 4, 1);
    TileImage dst(8, 8, platform::colours::kBlack);
    DrawTile(dst, PixelRect{0, 0, 4, 4}, src, PixelRect{0, 0, 4, 4});
    EXPECT_EQ(src.Row(3)[2], dst.Row(3)[2]);
    DrawTile(dst, PixelRect{0, 0, 8, 8}, src, PixelRect{0, 0, 4, 4});
    EXPECT_EQ(src.Row(1)[3], dst.Row(3)[7]);
    DrawTile(dst, PixelRect{-5, -5, 20, 20}, src, PixelRect{-2, -2, 9, 9});  // no out-of-range access
}

}  // namespace
}  // namespace trelvo::test
