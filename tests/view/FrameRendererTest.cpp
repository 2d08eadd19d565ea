#include "view/FrameRenderer.hpp"
#include "view/FrameGeometry.hpp"

#include "platform/RecordingCanvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace trelvo {
namespace {

using platform::RecordingCanvas;

struct Fixture {
    ViewState state;
    platform::Bitmap tile{64, 64, platform::colours::kGreen};
    FrameInputs in;
    FrameRenderer renderer;
    RecordingCanvas frame{{800, 480}};
    RecordingCanvas square{{1200, 1200}};
    int rotations = 0;

    explicit Fixture(int mode, bool headingUp) {
        state.Reset(GeoPos{180000000, 40000000});
        state.mode = mode;
        state.headingUp = headingUp;
        state.aircraftTrack = 90;
        state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
        in.state = &state;
        in.client = {0, 0, 800, 480};
        in.fixValid = in.gpsArriving = in.positionReceived = true;
        in.tiles.push_back(TileBlit{&tile, {0, 0, 64, 64}, {10, 20, 74, 84}});
        in.track = {GeoPos{179990000, 39990000}, GeoPos{179995000, 39995000}};
        in.menuBarWidth = 114;
        in.menuBarHeight = 53;
        auto noop = [](platform::Canvas&) {};
        in.drawOverlays = in.drawRoute = in.drawAirspaces = in.drawTraffic = in.drawPanels = in.drawSoftKeys = noop;
    }
    std::vector<std::string> Render() {
        renderer.Render(in, frame, &square, [this] { ++rotations; });
        return renderer.Layers();
    }
};

using Layers = std::vector<std::string>;

TEST(FrameOrder, NorthUpMovingMap) {
    Fixture f(MovingMap, false);
    EXPECT_EQ(f.Render(), (Layers{"tiles", "overlays", "route", "track", "airspaces", "traffic", "aircraft",
                                  "scalebar", "panels", "softkeys", "menu icon"}));
    EXPECT_EQ(f.rotations, 0);
    EXPECT_TRUE(f.square.Calls().empty());
    // The tile is a plain copy at its destination; the symbol sits at the projected position.
    EXPECT_EQ(f.frame.CallsStartingWith("Blit").at(0), "Blit 10,20,74,84 from 0,0 of 64x64 Copy");
    const platform::Point at = f.state.GeoToPixel(f.state.aircraftPos);
    EXPECT_EQ(f.renderer.AircraftTapBox(), (platform::Rect{at.x - 20, at.y - 20, at.x + 20, at.y + 20}));
    // The menu icon sits in the bottom-left corner while only the menu key is shown, 32 pixels
    // from 130 dpi on, and goes with the full bars.
    EXPECT_EQ(f.frame.CallsStartingWith("TransparentBlit").back().rfind("TransparentBlit 0,464,16,480 ", 0), 0u);
    f.in.dpi = 192;
    f.Render();
    EXPECT_EQ(f.frame.CallsStartingWith("TransparentBlit").back().rfind("TransparentBlit 0,448,32,480 ", 0), 0u);
    f.in.onlyMenuBar = false;
    EXPECT_EQ(f.Render().back(), "softkeys");
}

TEST(FrameOrder, HeadingUpDrawsTheMapIntoTheSquareThenRotates) {
    Fixture f(MovingMap, true);
    f.state.lookAhead = 100;
    EXPECT_EQ(f.Render(), (Layers{"tiles", "overlays", "route", "track", "airspaces", "rotation", "compass",
                                  "traffic", "aircraft", "scalebar", "panels", "softkeys", "menu icon"}));
    EXPECT_EQ(f.rotations, 1);
    EXPECT_EQ(f.square.CallsStartingWith("Blit").size(), 1u);
    EXPECT_TRUE(f.frame.CallsStartingWith("Blit").empty());
    EXPECT_FALSE(f.square.CallsStartingWith("LineTo").empty());  // the track, in the square
    // After the rotation the symbol points up at the centre, lowered by the look-ahead.
    const auto polygons = f.frame.CallsStartingWith("Polygon");
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].rfind("Polygon 403,323 ", 0), 0u) << polygons[0];
    EXPECT_EQ(f.frame.CallsStartingWith("Ellipse").size(), 2u);  // the compass circle, twice
}

TEST(FrameOrder, CourseUpDrawsTheAircraftBeforeTheRotation) {
    Fixture f(MovingMap, true);
    f.state.legCourse = 80.0;
    const Layers layers = f.Render();
    const auto aircraft = std::find(layers.begin(), layers.end(), "aircraft");
    const auto rotation = std::find(layers.begin(), layers.end(), "rotation");
    EXPECT_LT(aircraft, rotation);
    EXPECT_EQ(f.square.CallsStartingWith("Polygon").size(), 1u);
    // The symbol was drawn into the square; its tap box is where the rotation put it (the
    // aircraft is at the map's centre here), not at its place in the square.
    const platform::Point centre = f.renderer.AircraftTapBox().Centre();
    EXPECT_LE(std::abs(centre.x - 400) + std::abs(centre.y - 240), 2) << centre.x << "," << centre.y;
}

TEST(FrameOrder, StaticMapDrawsTrafficOnce) {
    Fixture f(StaticMap, false);
    const Layers layers = f.Render();
    EXPECT_EQ(layers, (Layers{"tiles", "overlays", "route", "track", "airspaces", "traffic", "aircraft", "scalebar",
                              "softkeys", "menu icon"}));
    EXPECT_EQ(std::count(layers.begin(), layers.end(), "traffic"), 1);
    // Chart labels go under the traffic and the aircraft, and only without an approach chart.
    f.in.drawChartLabels = [](platform::Canvas&) {};
    EXPECT_EQ(f.Render(), (Layers{"tiles", "overlays", "route", "track", "airspaces", "chart labels", "traffic",
                                  "aircraft", "scalebar", "softkeys", "menu icon"}));
    f.in.approachChartShown = true;
    const Layers withApproachChart = f.Render();
    EXPECT_EQ(std::count(withApproachChart.begin(), withApproachChart.end(), "chart labels"), 0);
    // A static map being dragged is drawn without its overlays.
    f.state.mapChanged = true;
    EXPECT_EQ(f.Render(), (Layers{"tiles", "route", "softkeys", "menu icon"}));
}

TEST(FrameOrder, GpsWarningBlinksEveryOtherFrame) {
    Fixture f(MovingMap, false);
    f.in.positionReceived = false;
    auto hasGps = [](const Layers& l) { return std::find(l.begin(), l.end(), "gps") != l.end(); };
    EXPECT_FALSE(hasGps(f.Render()));
    EXPECT_TRUE(hasGps(f.Render()));
    EXPECT_FALSE(hasGps(f.Render()));
    EXPECT_EQ(f.frame.CallsStartingWith("DrawText 0,0,800,480 0x25 \"?GPS?\"").size(), 1u);
    // With GpsWarning off an invalid fix alone does not warn; missing data does.
    f.in.positionReceived = true;
    f.in.fixValid = false;
    EXPECT_FALSE(hasGps(f.Render()));
    EXPECT_FALSE(hasGps(f.Render()));
    f.in.settings.gpsWarning = true;
    f.Render();
    EXPECT_TRUE(hasGps(f.Render()) || hasGps(f.Render()));
}

TEST(FrameElements, BannerBackgroundFollowsTheTextColour) {
    EXPECT_EQ(BannerBackground(platform::colours::kWhite), platform::colours::kBlack);
    EXPECT_EQ(BannerBackground(platform::colours::kBlack), platform::colours::kWhite);
    Fixture f(MovingMap, false);
    f.in.settings.infoColor1 = 0;  // white text stays readable
    f.in.banners = {"Switch Fuel Tank !"};
    f.Render();
    const auto fills = f.frame.CallsStartingWith("FillRect 114,446,800,480");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], "FillRect 114,446,800,480 #000000 Copy");
}

TEST(FrameElements, HaircrossDrawsNoPolygonAndTheScaleBarIsLifted) {
    Fixture f(MovingMap, false);
    f.in.settings.planeSize = kPlaneHaircross;
    f.Render();
    EXPECT_TRUE(f.frame.CallsStartingWith("Polygon").empty());
    // The bar's black box: x 10 - 1, top = 480 - (10 + 8) - 53 (one bar shown) - 1.
    const auto boxes = f.frame.CallsStartingWith("FillRect 9,408,");
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
}  // namespace trelvo
