// The panels and the waypoints in the running view: a panel dragged with the pointer snaps, is
// saved at once and is in its place after a restart; a tap on the next-point panel steps the
// route; "Show Gliderange" switches the rings; the static map labels the points with charts.
#include "app/Application.hpp"
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "support/TestSupport.hpp"
#include "view/MapView.hpp"
#include "view/ViewScript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace trelvo {
namespace {

using platform::InputEvent;
using platform::Point;
using platform::Rect;
using viewtest::DemoCopy;
using viewtest::RunScript;

// Tells whether the view's renderer lists a layer of this name, which lets the tests see what the
// current mode drew without inspecting pixels.
bool Drawn(const CMapView& v, const char* layer) {
    const auto& l = v.Renderer().Layers();
    return std::find(l.begin(), l.end(), layer) != l.end();
}

// The drag is released 5 px beyond where the move left it, so the expected frame is the start
// frame moved by (305, 205) and then snapped. The second run on the same data folder stands for
// the restart.
TEST(PanelRun, DraggedPanelSnapsIsSavedAndComesBack) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    Rect start, expected;
    RunScript(options, {
        {2000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_TRUE(Drawn(v, "panels"));
             EXPECT_TRUE(Drawn(v, "waypoints"));
             // The demo's panels show live values.
             EXPECT_NE(v.PanelsAndPoints().Texts().values[kPanelGroundSpeed], "");
             EXPECT_NE(v.PanelsAndPoints().Texts().values[kPanelNextWaypoint], "----");
             // The frame from before the drag is kept, because the later steps derive the expected
             // snapped place from it.
             start = v.PanelsAndPoints().Panels().Find(kPanelNextWaypoint)->frame;
             const Point grab = start.Centre();
             b.Push(InputEvent::Down(grab));
             // A move with the button held starts the drag, and the step one second later checks
             // it while the button is still down.
             b.Push(InputEvent::Move({grab.x + 300, grab.y + 200}, true));
         }},
        {3000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_TRUE(v.PanelsAndPoints().Panels().Dragging());
             const Point grab = start.Centre();
             b.Push(InputEvent::Up({grab.x + 305, grab.y + 205}));
         }},
        {4000, [&](CMapView& v, auto&) {
             EXPECT_FALSE(v.PanelsAndPoints().Panels().Dragging());
             // Snapping works on the release point within the view bounds. For example, a panel 80
             // px wide must land with its left edge on a multiple of 80, which the next check
             // asserts.
             expected = SnapPanel(start.Offset(305, 205), v.Bounds());
             EXPECT_EQ(v.PanelsAndPoints().Panels().Find(kPanelNextWaypoint)->frame, expected);
             EXPECT_EQ(expected.left % start.Width(), 0);
             // Saved at once, not ten seconds later.
             const std::string file = test::ReadFileBytes(options.dataDirectory / "TrelvoSetup.xml");
             // The setup file must already hold this panel's new entry one second after the
             // release.
             EXPECT_NE(file.find("<Panel id=\"4\">" + FormatPanelEntry(*v.PanelsAndPoints().Panels().Find(kPanelNextWaypoint)) +
                                 "</Panel>"),
                       std::string::npos);
         }},
        {5000, [&](CMapView& v, platform::HeadlessBackend& b) {
             // Pixels of the frame: the panel at its new place (white frame, black fill), and the
             // NDB near Bayreuth with the middle of its symbol.
             const platform::Bitmap& frame = b.LastFrame();
             // These checks use the expected frame from the step before: the corner pixel is the
             // white frame and the one diagonally inside it is the black fill.
             EXPECT_EQ(frame.GetPixel(expected.left, expected.top), platform::colours::kWhite);
             EXPECT_EQ(frame.GetPixel(expected.left + 1, expected.top + 1), platform::colours::kBlack);
             const auto& points = TheDocument()->waypoints->Waypoints();
             const auto baz = std::find_if(points.begin(), points.end(), [](const Waypoint& w) { return w.locator == "BAZ"; });
             ASSERT_NE(baz, points.end());
             // GeoToPixel gives coordinates relative to the map rectangle, so its origin is added
             // to reach frame coordinates.
             const Point at = v.State().GeoToPixel(GeoPos{baz->latitude, baz->longitude});
             const Point screen{at.x + v.State().mapRect.left, at.y + v.State().mapRect.top};
             ASSERT_TRUE(v.State().mapRect.Contains(screen));
             EXPECT_EQ(frame.GetPixel(screen.x, screen.y), platform::Rgb(150, 60, 0));
         }},
    });
    // The panel must come back at the snapped place read from the saved setup, not at its default.
    RunScript(options, {
        {1000, [&](CMapView& v, auto&) {
             EXPECT_EQ(v.PanelsAndPoints().Panels().Find(kPanelNextWaypoint)->frame, expected);
         }},
    });
}

TEST(PanelRun, TapOnTheNextPointPanelStepsTheRouteAndGlideRangeToggles) {
    test::TempDir dir;
    ProgramOptions options;
    // The negative glide factor starts with the rings off. Each "Show Gliderange" command flips
    // its sign (-10 to 10 and back to -10), and the later steps check this.
    options.dataDirectory = DemoCopy(dir, {{"PanelMove", "0"}, {"Glidefactor", "-10"}});
    options.demo = true;
    int before = -1;
    RunScript(options, {
        {2000, [&](CMapView& v, platform::HeadlessBackend& b) {
             before = TheDocument()->navigation.State().activeIndex;
             ASSERT_GE(before, 0);
             // With panel moving off in the setup, the tap is taken as a tap and not a drag. It
             // advances the route's active index by exactly one.
             b.PushTap(v.PanelsAndPoints().Panels().Find(kPanelNextWaypoint)->frame.Centre());
         }},
        {3000, [&](CMapView& v, auto&) {
             EXPECT_EQ(TheDocument()->navigation.State().activeIndex, before + 1);
             EXPECT_FALSE(v.PanelsAndPoints().Panels().Dragging());
             v.PostMessage(ui::kCommandMessage, command::kShowGlideRange);
         }},
        {4000, [&](CMapView& v, auto&) {
             EXPECT_EQ(trelvo::Setup().glidefactor, 10);
             // Once the factor is positive, the command shows as checked in the view's current
             // menu context.
             EXPECT_TRUE(CommandChecked(2839, v.CurrentMenuContext()));
             v.PostMessage(ui::kCommandMessage, command::kShowGlideRange);
         }},
        {5000, [&](CMapView&, auto&) { EXPECT_EQ(trelvo::Setup().glidefactor, -10); }},
    });
}

TEST(PanelRun, StaticMapLabelsPointsWithCharts) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    // A file named after the aerodrome under Maps/AIP is enough to give it a chart label. Its
    // contents cannot be read as a chart, so opening it fails.
    std::filesystem::create_directories(options.dataDirectory / "Maps" / "AIP");
    std::ofstream(options.dataDirectory / "Maps" / "AIP" / "EDQD.fmp") << "not a chart";
    RunScript(options, {
        {2000, [&](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, command::kStaticMap); }},
        {3000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_TRUE(Drawn(v, "chart labels"));
             // The static map draws the chart labels in place of the panels.
             EXPECT_FALSE(Drawn(v, "panels"));
             const auto& labels = v.PanelsAndPoints().ChartLabels();
             ASSERT_EQ(labels.size(), 1u);
             EXPECT_EQ(labels[0].identifier, "EDQD");
             // A chart that cannot be read: the tap is tried and the map stays as it was.
             b.PushTap(labels[0].rect.Centre());
         }},
        {4000, [&](CMapView& v, auto&) {
             // After the failed load, both the approach chart mark and the selected label stay at
             // -1. Only the log shows that the tap reached the label.
             EXPECT_EQ(v.Catalog().ApproachChartMark, -1);
             EXPECT_EQ(v.State().selectedChartLabel, -1);
             const std::string log = test::ReadFileBytes(options.dataDirectory / "trelvo_log.txt");
             EXPECT_NE(log.find("chart label EDQD"), std::string::npos);
         }},
    });
}

}  // namespace
}  // namespace trelvo
