// The traffic layers: arrows and rings on the map in both orientations, the labels, and the
// radar inset, checked through the recording canvas.
#include "view/TrafficLayer.hpp"
#include "view/FrameRenderer.hpp"

#include "platform/RecordingCanvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace trelvo {
namespace {

using platform::Point;
using platform::RecordingCanvas;

// Builds a map state around a fixed aircraft position for an 800x480 client at 96 DPI; the heading
// mode and track are set before Layout and ComputeExtent run.
ViewState MapState(bool headingUp, int track) {
    ViewState s;
    s.Reset(GeoPos{180000000, 40000000});
    s.headingUp = headingUp;
    s.aircraftTrack = track;
    s.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
    s.ComputeExtent();
    return s;
}

// The offsets are in metres relative to the own aircraft. The id is "T" plus the low 16 bits of
// north in five digits, so north 1400 gives "T01400" and north -1400 gives 65536 - 1400, "T64136".
TrafficTarget Target(int level, int north, int east, int vertical, int track) {
    TrafficTarget t;
    t.alarmLevel = level;
    t.relativeNorth = north;
    t.relativeEast = east;
    t.relativeVertical = vertical;
    t.track = track;
    std::snprintf(t.id, sizeof t.id, "T%05d", north & 0xffff);
    return t;
}

// Reads the points of a recorded "Polygon x,y x,y ..." call in drawing order: the prefix is cut
// off and each blank-separated pair is scanned as two integers.
std::vector<Point> PolygonPoints(const std::string& call) {
    std::vector<Point> points;
    std::istringstream in(call.substr(std::string("Polygon ").size()));
    std::string pair;
    while (in >> pair) {
        Point p;
        std::sscanf(pair.c_str(), "%d,%d", &p.x, &p.y);
        points.push_back(p);
    }
    return points;
}

// Each case draws one target alone on a fresh canvas, so the arrow, the last brush, the outline
// pen and the single label all belong to it.
TEST(TrafficLayerTest, ArrowsByDirectionAndColourByAlarmLevel) {
    const ViewState s = MapState(false, 0);
    const TrafficScale scale = TrafficPixelScale(s);
    // About 70 m per pixel at the initial scale, alike in both directions at this latitude's
    // scales.
    EXPECT_NEAR(1.0 / scale.yPerMetre, 70.2, 1.0);
    EXPECT_GT(scale.xPerMetre, 0);
    const Point own = TrafficOwnPosition(s);

    struct Case {
        TrafficTarget target;
        const char* brush;
        const char* label;
    };
    // At about 70 m per pixel a 1400 m offset lies some 20 pixels from the own position. The
    // labels fit the vertical offset in hundreds of feet with a sign: 500 m is about 1640 ft,
    // "+16"; 4000 m would give 131 and is held at "+99".
    const Case cases[] = {
        {Target(0, 0, 1400, 500, 90), "Brush #00FF00", "+16"},    // east, flying east
        {Target(1, 1400, 0, -2500, 0), "Brush #FF8000", "-82"},   // north, flying north
        {Target(2, -1400, 0, 4000, 180), "Brush #FF0000", "+99"}, // south, flying south
        {Target(5, 0, -1400, 0, 270), "Brush #FF0000", "+00"},    // levels above 2 stay red
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        DrawTrafficTargets(canvas, s, {c.target}, s.mapRect, 96);
        const auto polygons = canvas.CallsStartingWith("Polygon");
        ASSERT_EQ(polygons.size(), 1u) << c.label;
        const auto points = PolygonPoints(polygons[0]);
        ASSERT_EQ(points.size(), 6u);
        const Point at = TrafficTargetPoint(s, c.target, scale, own);
        EXPECT_NEAR(at.x, own.x + c.target.relativeEast * scale.xPerMetre, 1);
        EXPECT_NEAR(at.y, own.y - c.target.relativeNorth * scale.yPerMetre, 1);
        // The tip (0, -24) turned by the target's track.
        const double a = c.target.track * 3.14159265358979 / 180.0;
        EXPECT_NEAR(points[5].x, at.x + 24 * std::sin(a), 1.5) << c.label;
        EXPECT_NEAR(points[5].y, at.y - 24 * std::cos(a), 1.5) << c.label;
        // The last brush set is the arrow's fill, chosen by alarm level: 0 green, 1 orange, 2 and
        // above red.
        EXPECT_EQ(canvas.CallsStartingWith("Brush #").back(), c.brush);
        EXPECT_EQ(canvas.CallsStartingWith("Pen #000000 w=3").size(), 1u);
        const auto texts = canvas.CallsStartingWith("DrawText");
        ASSERT_EQ(texts.size(), 1u);
        // Left-aligned, 30 pixels right of and above the target.
        char expected[64];
        std::snprintf(expected, sizeof expected, "DrawText %d,%d,", at.x + 30, at.y - 30);
        // rfind at position 0 is a starts-with test: the call must begin with the label's
        // position, whatever the rest of it holds.
        EXPECT_EQ(texts[0].rfind(expected, 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find(std::string("\"") + c.label + "\""), std::string::npos) << texts[0];
    }
}

TEST(TrafficLayerTest, RingForATargetWithoutDirectionAndNothingOutsideTheClip) {
    const ViewState s = MapState(false, 0);
    const TrafficScale scale = TrafficPixelScale(s);
    const Point own = TrafficOwnPosition(s);
    RecordingCanvas canvas;
    const TrafficTarget far = Target(0, 900000, 900000, 0, 0);  // off the map
    // kNoDirection in place of the east offset gives the ring target; the far target, some 900 km
    // out on both axes, lies outside the clip and adds no polygon, ellipse or text.
    DrawTrafficTargets(canvas, s, {Target(1, 2000, kNoDirection, -300, 0), far}, s.mapRect, 96);
    EXPECT_TRUE(canvas.CallsStartingWith("Polygon").empty());
    const auto ellipses = canvas.CallsStartingWith("Ellipse");
    ASSERT_EQ(ellipses.size(), 1u);
    // The radius is the distance times the mean of both axis scales, truncated: at about 70 m per
    // pixel, 2000 m gives roughly 28 pixels, centred on the own position.
    const int r = static_cast<int>(2000 * (scale.xPerMetre + scale.yPerMetre) * 0.5);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Ellipse %d,%d,%d,%d", own.x - r, own.y - r, own.x + r, own.y + r);
    EXPECT_EQ(ellipses[0], expected);
    EXPECT_EQ(canvas.CallsStartingWith("Pen #FF8000 w=5").size(), 1u);
    // The null brush keeps the ring hollow; the width-5 pen carries the level 1 colour.
    EXPECT_EQ(canvas.CallsStartingWith("Brush Null").size(), 1u);
    // The label at the ring's right edge.
    const auto texts = canvas.CallsStartingWith("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    std::snprintf(expected, sizeof expected, "DrawText %d,%d,", own.x + r + 30, own.y - 30);
    EXPECT_EQ(texts[0].rfind(expected, 0), 0u) << texts[0];
    // -300 m shows as "-09", in line with the labels of the arrow test.
    EXPECT_NE(texts[0].find("\"-09\""), std::string::npos);

    // An empty list draws nothing at all.
    RecordingCanvas empty;
    DrawTrafficTargets(empty, s, {}, s.mapRect, 96);
    EXPECT_TRUE(empty.Calls().empty());
}

TEST(TrafficLayerTest, HeadingUpTurnsTargetsWithTheMap) {
    // Flying east, heading-up: a target 1400 m east is straight ahead (above the aircraft), and
    // one flying east points up.
    const ViewState s = MapState(true, 90);
    const Point own = TrafficOwnPosition(s);
    EXPECT_EQ(own, (Point{(s.mapRect.left + s.mapRect.right) / 2, (s.mapRect.top + s.mapRect.bottom) / 2}));
    const TrafficScale scale = TrafficPixelScale(s);
    const TrafficTarget ahead = Target(0, 0, 1400, 0, 90);
    const Point at = TrafficTargetPoint(s, ahead, scale, own);
    EXPECT_NEAR(at.x, own.x, 1);
    // With the map turned by the 90 degree track, the east offset becomes screen up, so it is
    // scaled by xPerMetre.
    EXPECT_NEAR(at.y, own.y - 1400 * scale.xPerMetre, 1.5);
    RecordingCanvas canvas;
    DrawTrafficTargets(canvas, s, {ahead}, s.mapRect, 96);
    const auto points = PolygonPoints(canvas.CallsStartingWith("Polygon").at(0));
    EXPECT_NEAR(points[5].x, at.x, 1);
    // The arrow's track equals the aircraft's, so after the map turns, the tip points straight up.
    EXPECT_NEAR(points[5].y, at.y - 24, 1);
    // A target north of an aircraft flying east is on its left.
    const Point left = TrafficTargetPoint(s, Target(0, 1400, 0, 0, 0), scale, own);
    EXPECT_LT(left.x, own.x - 15);
    EXPECT_NEAR(left.y, own.y, 1);
}

TEST(TrafficInsetLayerTest, TriangleRingAndLabels) {
    const platform::Rect box = TrafficInsetRect(480, 100);
    // A 120-pixel square at the left edge; its centre, (60, 320), is the reference for the bearing
    // and corner checks below.
    EXPECT_EQ(box, (platform::Rect{0, 260, 120, 380}));
    struct Case {
        TrafficAlarm alarm;
        const char* shape;  // the alarm's own shape call
        const char* brush;
        const char* range;
        bool rightCorner;
    };
    // The distances 1301, 300 and 0 m go with range labels of 2000, 1000 and 500 m; only the first
    // case expects its label in the right corner.
    const Case cases[] = {
        {TrafficAlarm{2, kAlarmTypeAircraft, 45, 100, 1301}, "Polygon", "Brush Null", "\"2000m\"", true},
        {TrafficAlarm{1, kAlarmTypeObstacle, -60, -40, 300}, "Polygon", "Brush #FF0000", "\"1000m\"", false},
        {TrafficAlarm{1, kAlarmTypeAircraft, kUnknownBearing, 30, 0}, "Ellipse", nullptr, "\"500m\"", false},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        DrawTrafficInset(canvas, c.alarm, box, 96);
        const auto& calls = canvas.Calls();
        // Black square with a white frame first.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "Rectangle 0,260,120,380"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "Brush #000000"), calls.end());
        const auto lines = canvas.CallsStartingWith("Line");
        const auto moves = canvas.CallsStartingWith("MoveTo");
        // The larger count must be three, so the check holds whether each line is recorded as one
        // Line call or starts with a MoveTo.
        EXPECT_EQ(std::max(lines.size(), moves.size()), 3u);  // the own aircraft's three lines
        if (std::string(c.shape) == "Polygon") {
            const auto polygons = canvas.CallsStartingWith("Polygon");
            ASSERT_EQ(polygons.size(), 1u);
            const auto p = PolygonPoints(polygons[0]);
            ASSERT_EQ(p.size(), 3u);
            // The apex p[0] is 16 pixels above the base, and the base from p[1] to p[2] is 20
            // pixels wide.
            EXPECT_EQ(p[0].y, p[1].y - 16);
            EXPECT_EQ(p[2].x - p[1].x, 20);
            // Nose-up: a bearing of 45 is up and right of the centre, -60 up and left.
            if (c.alarm.relativeBearing > 0) {
                EXPECT_GT(p[0].x, 60);
                EXPECT_LT(p[1].y, 320);
            } else {
                EXPECT_LT(p[0].x, 60);
            }
            EXPECT_NE(std::find(calls.begin(), calls.end(), c.brush), calls.end()) << c.brush;
        } else {
            // Unknown bearing: a ring (beside the dotted range circle) drawn with pen 3.
            EXPECT_EQ(canvas.CallsStartingWith("Ellipse").size(), 2u);
            EXPECT_EQ(canvas.CallsStartingWith("Pen #FF8000 w=3").size(), 1u);
        }
        const auto texts = canvas.CallsStartingWith("DrawText");
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[0].find(c.range), std::string::npos) << texts[0];
        int left = 0;
        std::sscanf(texts[0].c_str(), "DrawText %d", &left);
        // The first text is the range label; a left edge at or right of x 60 counts as the right
        // corner.
        EXPECT_EQ(left >= 60, c.rightCorner) << texts[0];
    }
}

TEST(TrafficInsetLayerTest, InsetIsDrawnAfterTheBanners) {
    ViewState s = MapState(false, 0);
    FrameInputs in;
    in.state = &s;
    in.client = {0, 0, 800, 480};
    in.fixValid = in.gpsArriving = in.positionReceived = true;
    in.banners = {"TCAS Error 81", "Traffic 2 o'clock above"};
    bool drawn = false;
    in.drawTrafficInset = [&](platform::Canvas&) { drawn = true; };
    in.drawTraffic = [](platform::Canvas&) {};
    FrameRenderer renderer;
    RecordingCanvas frame{{800, 480}};
    renderer.Render(in, frame, nullptr, {});
    const auto& layers = renderer.Layers();
    EXPECT_TRUE(drawn);
    const auto inset = std::find(layers.begin(), layers.end(), "traffic inset");
    ASSERT_NE(inset, layers.end());
    // Both banners and the plain traffic layer come before the inset in the layer list, so the
    // inset is painted over them.
    EXPECT_EQ(std::count(layers.begin(), inset, "banner"), 2);
    EXPECT_LT(std::find(layers.begin(), layers.end(), "traffic"), inset);
    // The fault first, the alert over it.
    const auto texts = frame.CallsStartingWith("DrawText");
    const auto at = [&](const char* text) {
        return std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
    };
    ASSERT_NE(at("TCAS Error 81"), texts.end());
    ASSERT_NE(at("Traffic 2 o'clock above"), texts.end());
    // Iterators into the same list compare by position, so the fault's text must be drawn first.
    EXPECT_LT(at("TCAS Error 81"), at("Traffic 2 o'clock above"));
}

}  // namespace
}  // namespace trelvo
