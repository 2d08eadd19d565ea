// The route slot of the frame and the hit tests of the on-screen route editing.
#include "view/RouteLayer.hpp"
#include "view/FrameGeometry.hpp"
#include "view/FrameRenderer.hpp"

#include "foundation/Geometry.hpp"
#include "platform/RecordingCanvas.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace trelvo {
namespace {

using platform::RecordingCanvas;

// Holds a view centred on the middle route point, three points on one latitude at longitude
// offsets of -3000000, 0 and +3000000, their segment list, and a layer input that points into
// these members. Copying a Fixture would leave in pointing at the old members.
struct Fixture {
    ViewState state;
    std::vector<RoutePoint> points;
    std::vector<RouteSegmentPoint> segments;
    RecordingCanvas canvas{{800, 480}};
    RouteLayerInput in;

    Fixture() {
        state.Reset(GeoPos{180000000, 40000000});
        state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
        state.ComputeExtent();
        // Three points across the view, 60 km apart: two intermediate points on each leg.
        for (int i = 0; i < 3; ++i) {
            RoutePoint p;
            p.latitude = 180000000;
            p.longitude = 40000000 + (i - 1) * 3 * 1000000;
            points.push_back(p);
        }
        // With step 25 the two legs yield seven segment points: the three route points plus two
        // between each pair.
        segments = RebuildRouteSegments(points, 25);
        in.state = &state;
        in.points = &points;
        in.segments = &segments;
        in.activeIndex = 1;
        in.colour1 = platform::Rgb(255, 0, 0);
        in.colour2 = platform::Rgb(0, 0, 0);
        in.lineWidth = 5;
        in.selDist = 10;
        // The whole route inside the clip.
        in.clip = platform::Rect{-20000, -20000, 20000, 20000};
        // The origin shifts geo-to-pixel results into canvas coordinates, by the map rectangle's
        // top-left corner.
        in.origin = state.mapRect.TopLeft();
    }
};

// Seven segment points make six pieces, each with an arrow drawn as a Polygon, and one circle per
// route point. The active point 1 gets a circle 40 px across, centred on its pixel. Pens recorded
// at index 0 and index 2 carry the first and the second colour.
TEST(RouteLayer, SegmentListAlternatesPensWithArrowsAndCircles) {
    Fixture f;
    ASSERT_EQ(f.segments.size(), 7u);
    const RouteLayerStats s = DrawRouteLayer(f.in, f.canvas);
    EXPECT_EQ(s.pieces, 6);
    EXPECT_EQ(s.arrows, 6);
    EXPECT_EQ(s.circles, 3);
    // The active point's circle has twice the radius.
    EXPECT_EQ(s.activeCircle.Width(), 40);
    const platform::Point b = RoutePointPixel(f.state, f.points[1], f.in.origin);
    EXPECT_EQ(s.activeCircle, (platform::Rect{b.x - 20, b.y - 20, b.x + 20, b.y + 20}));
    const auto pens = f.canvas.CallsStartingWith("Pen ");
    EXPECT_EQ(pens.at(0), "Pen #FF0000 w=5 Solid");
    EXPECT_EQ(pens.at(2), "Pen #000000 w=5 Solid") << "the second piece with the second colour";
    EXPECT_EQ(f.canvas.CallsStartingWith("Polygon").size(), 6u);
}

// While editing, the layer draws straight from the point list, one piece per leg and no arrows.
// With mapChanged it also uses the point list, but it adds an arrow per leg.
TEST(RouteLayer, EditingAndMovingDrawThePointListWithoutArrows) {
    Fixture f;
    f.in.editing = true;
    RouteLayerStats s = DrawRouteLayer(f.in, f.canvas);
    EXPECT_EQ(s.pieces, 2);
    EXPECT_EQ(s.arrows, 0);
    f.in.editing = false;
    f.in.mapChanged = true;
    s = DrawRouteLayer(f.in, f.canvas);
    EXPECT_EQ(s.pieces, 2);
    EXPECT_EQ(s.arrows, 2);
}

// With active index 2 both legs lead up to the active point, so no solid pieces are drawn and one
// circle remains. The previous leg comes out as a 1 px dashed line in the first colour.
TEST(RouteLayer, RubberBandSkipsPassedLegsAndCircles) {
    Fixture f;
    f.in.showRubberband = true;
    f.in.activeIndex = 2;
    f.in.aircraft = GeoPos{180100000, 40500000};
    f.canvas.ClearCalls();
    const RouteLayerStats s = DrawRouteLayer(f.in, f.canvas);
    EXPECT_EQ(s.pieces, 0) << "both legs lead up to the active point";
    EXPECT_EQ(s.circles, 1);
    EXPECT_EQ(f.canvas.CallsStartingWith("Pen #FF0000 w=1 Dash").size(), 1u) << "the previous leg dashed";
}

// The origin far off and a 10 px clip put every piece and circle outside, so nothing is counted.
TEST(RouteLayer, PiecesOutsideTheClipAreSkipped) {
    Fixture f;
    f.in.clip = platform::Rect{0, 0, 10, 10};
    f.in.origin = {-5000, -5000};
    const RouteLayerStats s = DrawRouteLayer(f.in, f.canvas);
    EXPECT_EQ(s.pieces, 0);
    EXPECT_EQ(s.circles, 0);
}

TEST(RouteLayer, HitTests) {
    Fixture f;
    // Without an origin argument the pixel is in map coordinates, the frame HitRoutePoint takes.
    const platform::Point b = RoutePointPixel(f.state, f.points[1]);
    // With selDist 10, an offset of 20 px on both axes still hits point 1, but 21 px on one axis
    // misses.
    EXPECT_EQ(HitRoutePoint(f.state, f.points, {b.x + 20, b.y - 20}, 10), 1);
    EXPECT_EQ(HitRoutePoint(f.state, f.points, {b.x + 21, b.y}, 10), -1);
    const platform::Point a = RoutePointPixel(f.state, f.points[0]);
    // The route runs along one latitude, so the midpoint moved 15 px off it still hits the leg
    // from point 0 to point 1, reported as 1; at 25 px it misses.
    const platform::Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2 + 15};
    EXPECT_EQ(HitRouteLeg(f.state, f.points, mid, 10), 1);
    EXPECT_EQ(HitRouteLeg(f.state, f.points, {mid.x, mid.y + 10}, 10), -1);
}

// In heading-up mode with track 90, the pointer's angle is the bearing minus the track, measured
// from straight up. Bearing 90 puts the tip at the top of the arc, 270 at the bottom and 180 to
// the right; without a bearing no pointer is drawn.
TEST(CompassArc, BearingPointerTurnsAgainstTheTrack) {
    ViewState state;
    state.Reset(GeoPos{180000000, 40000000});
    state.mode = MovingMap;
    state.headingUp = true;
    state.aircraftTrack = 90;
    state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
    FrameInputs in;
    in.state = &state;
    in.dpi = 96;
    FrameRenderer r;
    RecordingCanvas c{{800, 480}};
    r.DrawCompassArc(in, c, state.mapRect);
    EXPECT_TRUE(c.CallsStartingWith("Polygon").empty()) << "no leg: no pointer";
    in.bearingToActive = 90.0;  // straight ahead
    c.ClearCalls();
    r.DrawCompassArc(in, c, state.mapRect);
    const auto polygons = c.CallsStartingWith("Polygon");
    ASSERT_EQ(polygons.size(), 2u);  // the pointer and the lubber mark
    const CompassCircle circle = ComputeCompassCircle(state.mapRect);
    // The tip of the pointer (its first point), within the rounding of the turn.
    auto tipOf = [](const std::string& polygon) {
        int x = 0, y = 0;
        std::sscanf(polygon.c_str(), "Polygon %d,%d", &x, &y);
        return platform::Point{x, y};
    };
    platform::Point tip = tipOf(polygons[0]);
    EXPECT_NEAR(tip.x, circle.centre.x, 1) << polygons[0];
    EXPECT_NEAR(tip.y, circle.centre.y - circle.radius, 1) << "straight ahead: the top of the arc";
    in.bearingToActive = 270.0;  // behind: the tip at the bottom
    c.ClearCalls();
    r.DrawCompassArc(in, c, state.mapRect);
    tip = tipOf(c.CallsStartingWith("Polygon").at(0));
    EXPECT_NEAR(tip.x, circle.centre.x, 1);
    EXPECT_NEAR(tip.y, circle.centre.y + circle.radius, 1);
    in.bearingToActive = 180.0;  // to the right
    c.ClearCalls();
    r.DrawCompassArc(in, c, state.mapRect);
    tip = tipOf(c.CallsStartingWith("Polygon").at(0));
    EXPECT_NEAR(tip.x, circle.centre.x + circle.radius, 1);
    EXPECT_NEAR(tip.y, circle.centre.y, 1);
}

}  // namespace
}  // namespace trelvo
