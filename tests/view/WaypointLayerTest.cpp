// The waypoint overlay and chart label slots: what is drawn for which points, at which scales,
// with which symbol cell, and their place in the frame.
#include "view/ChartLabelLayer.hpp"
#include "view/FrameRenderer.hpp"
#include "view/WaypointLayer.hpp"

#include "foundation/Geometry.hpp"
#include "platform/RecordingCanvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace trelvo {
namespace {

using platform::RecordingCanvas;

// Builds the shared scene: an 800x480 view at 96 dpi, the aircraft on the map centre, and white
// symbol strips of 19 cells at 16 and 32 pixels. The layer input holds the addresses of this
// object's own members, so a copy of a Fixture would still draw the original's state and points.
struct Fixture {
    ViewState state;
    std::vector<Waypoint> points;
    std::vector<std::uint32_t> visible;
    WaypointGrid grid;
    WaypointSymbols symbols;
    WaypointLayerInput in;

    Fixture() {
        state.Reset(GeoPos{180000000, 40000000});
        state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
        state.ComputeExtent();
        state.aircraftPos = state.mapCentre;
        // A point's symbol cell starts at its type times the cell side: type 9 at 16 pixels is
        // 144..160 and at 32 pixels 288..320, as the tests below expect.
        symbols.Set(platform::Bitmap(16 * 19, 16, platform::colours::kWhite),
                    platform::Bitmap(32 * 19, 32, platform::colours::kWhite));
        in.state = &state;
        in.points = &points;
        in.symbols = &symbols;
        in.wpOvFlags = 1 | 64;  // airports, VORs
        // Add returns a reference into this vector; past 16 points a push_back may reallocate and
        // leave earlier references dangling.
        points.reserve(16);  // the tests keep references to added points
    }
    // Places a point km kilometres from the map centre along a rhumb line of the given course in
    // degrees, and returns the stored copy so a test can edit it.
    Waypoint& Add(const char* locator, std::int32_t type, double km, double course) {
        Waypoint w;
        w.locator = locator;
        w.type = type;
        const GeoPos p = RhumbDestination(state.mapCentre, course, km);
        w.latitude = p.latitude;
        w.longitude = p.longitude;
        points.push_back(w);
        return points.back();
    }
    std::vector<std::string> Draw(RecordingCanvas& c, PositionReport* report = nullptr) {
        // The grid is rebuilt on every call, so points added or edited after an earlier Draw are
        // seen.
        grid.Build(points);
        const GeoRect& e = state.viewExtent;
        // Only indices inside the current view extent reach the layer; after a scale change
        // ComputeExtent must run first, or the query uses the old extent.
        grid.Query(GeoArea{e.left, e.top, e.right, e.bottom}, visible);
        in.visible = visible;
        const PositionReport r = DrawWaypointOverlay(c, in);
        if (report != nullptr) *report = r;
        return c.Calls();
    }
};

// Counts the recorded calls that contain piece anywhere, so a quoted locator matches the DrawText
// call that shows it.
int Count(const std::vector<std::string>& calls, const std::string& piece) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& l) {
        return l.find(piece) != std::string::npos;
    }));
}

// NDBs are not among the selected kinds, so only EDQD and BAY are blitted and labelled; FAR lies
// outside the queried extent and is neither drawn nor chosen as reference.
TEST(WaypointLayer, SymbolsByKindLabelsAndTheReference) {
    Fixture f;
    f.Add("EDQD", kTypeAirport, 5, 0);
    f.Add("BAY", kTypeVor, 8, 90);
    f.Add("BAZ", kTypeNdb, 3, 180);  // not selected, but a reference candidate
    f.Add("FAR", kTypeAirport, 500, 0);  // outside the view
    RecordingCanvas c;
    PositionReport report;
    const auto calls = f.Draw(c, &report);
    const auto blits = c.CallsStartingWith("TransparentBlit");
    // Blits come in the order the points were added: EDQD first, then BAY.
    ASSERT_EQ(blits.size(), 2u);
    // The cell of the point's type, white transparent.
    EXPECT_NE(blits[0].find("from 144,0,160,16"), std::string::npos) << blits[0];  // type 9
    EXPECT_NE(blits[1].find("from 64,0,80,16"), std::string::npos) << blits[1];    // type 4
    EXPECT_NE(blits[0].find("#FFFFFF"), std::string::npos);
    EXPECT_EQ(Count(calls, "DrawText"), 2);
    EXPECT_EQ(Count(calls, "\"EDQD\""), 1);
    EXPECT_EQ(Count(calls, "\"FAR\""), 0);
    // The reference: EDQD within 10 km, marked by the pink disc combined with the map.
    EXPECT_EQ(report.value, "EDQD");
    // EDQD lies 5 km north of the aircraft and the caption says S, so the direction points from
    // the waypoint to the aircraft; EDQD is chosen though BAZ is nearer, so the choice is not
    // simply the nearest point.
    EXPECT_EQ(report.caption, "  5 km  S");
    EXPECT_EQ(Count(calls, "DrawMode And"), 1);
    EXPECT_EQ(Count(calls, "Brush #FF8CFF"), 1);
}

TEST(WaypointLayer, LabelsOnlyAtLargeScalesAndBigSymbolsOnDenseScreens) {
    Fixture f;
    f.Add("EDQD", kTypeAirport, 5, 0);
    // An intersection without a locator is labelled by its name, so CROSS shows; the VOR with
    // neither gets a symbol but no text.
    Waypoint& unnamed = f.Add("", kTypeIntersection, 6, 45);
    unnamed.name = "CROSS";
    f.Add("", kTypeVor, 7, 90);  // no locator, no name shown
    // All flag bits set, so all three kinds are blitted.
    f.in.wpOvFlags = 0xffff;
    {
        RecordingCanvas c;
        const auto calls = f.Draw(c);
        // Labels for EDQD and CROSS only.
        EXPECT_EQ(Count(calls, "DrawText"), 2);
        EXPECT_EQ(Count(calls, "\"CROSS\""), 1);
    }
    f.state.latScale = 9000;  // below the overlay's limit, above the labels'
    // Refreshes the extent that Draw queries after the scale change.
    f.state.ComputeExtent();
    {
        RecordingCanvas c;
        const auto calls = f.Draw(c);
        EXPECT_EQ(Count(calls, "DrawText"), 0);
        // At this scale each of the three points keeps its symbol, without labels.
        EXPECT_EQ(Count(calls, "TransparentBlit"), 3);
    }
    // Doubling the dpi switches to the 32-pixel strip: EDQD, type 9, takes cell 288..320.
    f.in.dpi = 192;
    {
        RecordingCanvas c;
        const auto blits = c.CallsStartingWith("TransparentBlit");
        f.Draw(c);
        EXPECT_NE(c.CallsStartingWith("TransparentBlit")[0].find("from 288,0,320,32"), std::string::npos);
    }
}

// With no kind selected nothing is blitted, yet the reference is still picked from the visible
// points; EDQD lies 5 km south, so the aircraft is N of it.
TEST(WaypointLayer, NoSymbolsByDefaultButTheReportStillComes) {
    Fixture f;
    f.in.wpOvFlags = 0;
    f.Add("EDQD", kTypeAirport, 5, 180);
    RecordingCanvas c;
    PositionReport report;
    const auto calls = f.Draw(c, &report);
    EXPECT_EQ(Count(calls, "TransparentBlit"), 0);
    EXPECT_EQ(report.value, "EDQD");
    EXPECT_EQ(report.caption, "  5 km  N");
}

TEST(WaypointLayer, GlideRingAroundAerodromes) {
    Fixture f;
    f.state.latScale = 1000;
    f.state.lonScale = 1600;
    f.state.ComputeExtent();
    Waypoint& ad = f.Add("EDQD", kTypeAirport, 0, 0);
    ad.elevation = 0;
    f.Add("BAY", kTypeVor, 1, 0).elevation = 0;  // no ring around a navaid
    // A glide factor of 10 at 1000 m over an aerodrome at elevation 0 gives (1000 − 0) m × 10 = 10
    // km, the distance used for the defining point below.
    f.in.glidefactor = 10;
    f.in.altitudeMetres = 1000;
    RecordingCanvas c;
    const auto calls = f.Draw(c);
    // Defining point 10 km away on course 45.
    const platform::Point centre = f.state.GeoToPixel(GeoPos{ad.latitude, ad.longitude});
    const platform::Point e = f.state.GeoToPixel(RhumbDestination(GeoPos{ad.latitude, ad.longitude}, 45.0, 10.0));
    char expected[80];
    // The expected box is symmetric about the aerodrome's pixel, reaching the defining point on
    // one side, with one added to that point's x and y.
    std::snprintf(expected, sizeof expected, "Ellipse %d,%d,%d,%d", 2 * centre.x - e.x, 2 * centre.y - e.y, e.x + 1, e.y + 1);
    EXPECT_EQ(Count(calls, expected), 1) << expected;
    EXPECT_EQ(Count(calls, "Ellipse"), 2);  // the ring and the reference disc
    // A negative glide factor turns the ring off, leaving only the reference disc.
    f.in.glidefactor = -10;
    RecordingCanvas off;
    EXPECT_EQ(Count(f.Draw(off), "Ellipse"), 1);
}

// Only points inside the view whose chart file is in the folder get a label; BAY has a file but,
// as a navaid, no label, and EDQE's chart is outside the view. The "OLD" entry shows the vector is
// replaced, not appended to.
TEST(ChartLabelLayer, LabelsForPointsWithChartsAndTheirTaps) {
    Fixture f;
    f.Add("EDQD", kTypeAirport, 5, 0);
    f.Add("BAY", kTypeVor, 6, 0);      // navaids have no charts
    f.Add("EDQC", kTypeAirport, 7, 90);  // no chart in the folder
    f.Add("EDQE", kTypeGliderAirfield, 500, 0);  // outside
    f.grid.Build(f.points);
    const GeoRect& e = f.state.viewExtent;
    f.grid.Query(GeoArea{e.left, e.top, e.right, e.bottom}, f.visible);
    ChartFolderListing folder;
    folder.SetNames({"EDQD.fmp", "BAY.fmp", "EDQE.fmp"});
    ChartLabelInput in;
    in.state = &f.state;
    in.points = &f.points;
    in.visible = f.visible;
    in.charts = &folder;
    in.origin = f.state.mapRect.TopLeft();
    std::vector<ChartLabel> labels = {ChartLabel{"OLD", {}, {}}};
    RecordingCanvas c;
    DrawChartLabels(c, in, labels);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].identifier, "EDQD");
    EXPECT_EQ(Count(c.Calls(), "TextColour #00FFFF"), 1);
    EXPECT_EQ(Count(c.Calls(), "\"EDQD\""), 1);
    const platform::Point at = f.state.GeoToPixel(labels[0].position);
    // The label is centred horizontally on its point, and its rectangle is what HitChartLabel
    // tests: the centre hits index 0, one pixel past the right edge hits nothing (-1).
    EXPECT_EQ(labels[0].rect.Centre().x, at.x);
    EXPECT_LT(labels[0].rect.Centre().y, at.y);  // above the point
    EXPECT_EQ(HitChartLabel(labels, labels[0].rect.Centre()), 0);
    EXPECT_EQ(HitChartLabel(labels, {labels[0].rect.right + 1, labels[0].rect.top}), -1);
}

// Every drawer is a no-op, so only which slots run and in what order is tested.
TEST(WaypointLayer, FrameSlotsInTheirOrder) {
    ViewState s;
    s.Reset(GeoPos{180000000, 40000000});
    s.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
    s.ComputeExtent();
    FrameInputs in;
    in.state = &s;
    in.client = {0, 0, 800, 480};
    auto noop = [](platform::Canvas&) {};
    in.drawOverlays = noop;
    in.drawWaypoints = noop;
    in.drawRoute = noop;
    in.drawPanels = noop;
    in.drawChartLabels = noop;
    RecordingCanvas frame;
    FrameRenderer r;
    r.Render(in, frame, nullptr, {});
    // The renderer lists the slots it ran in Layers(); a slot that did not run gives an index
    // equal to the list size, which is how the checks below assert absence.
    auto index = [&](const char* name) {
        const auto& l = r.Layers();
        return std::find(l.begin(), l.end(), name) - l.begin();
    };
    EXPECT_LT(index("overlays"), index("waypoints"));
    EXPECT_LT(index("waypoints"), index("route"));
    EXPECT_LT(index("route"), index("panels"));
    EXPECT_EQ(index("chart labels"), static_cast<long>(r.Layers().size()));  // moving map: none

    s.latScale = 12000;  // the overlay is left out
    r.Render(in, frame, nullptr, {});
    EXPECT_EQ(index("waypoints"), static_cast<long>(r.Layers().size()));

    s.latScale = 2000;
    // Static map mode adds the chart label slot after the waypoints and drops the panels.
    s.mode = StaticMap;
    r.Render(in, frame, nullptr, {});
    EXPECT_LT(index("waypoints"), index("chart labels"));
    EXPECT_EQ(index("panels"), static_cast<long>(r.Layers().size()));  // panels only on the moving map
}

}  // namespace
}  // namespace trelvo
