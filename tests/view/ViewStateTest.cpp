/*
 * Tests ViewState on its own, with no window or loop: each test builds a state, sets its public
 * fields or lays it out on a client rectangle, then calls its projection, extent, zoom, move,
 * fling and layout methods and checks the exact integers they give. Many expected values come from
 * the scales LaidOut yields at 800 x 480, 2272.72 mas per pixel north-south and 3676.47 east-west.
 * Scales and speeds set by hand take effect in viewExtent only after ComputeExtent, which is why
 * tests call it before projecting.
 */
#include "view/ViewState.hpp"

#include "foundation/Geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace trelvo {
namespace {

// Centres the view at latitude 180000000, longitude 40000000 mas and lays it out with no bars at
// 96 dpi, which gives the starting scales the later tests expect.
ViewState LaidOut(int w = 800, int h = 480) {
    ViewState v;
    v.Reset(GeoPos{180000000, 40000000});
    v.Layout(platform::Rect{0, 0, w, h}, false, 96);
    return v;
}

// Pixels count east from the west edge and south from the north edge, with 0.5 added and then
// truncated, so negative offsets round differently from positive ones; for example lon 14 at scale
// 10 gives 1.4 + 0.5 = 1.9, which truncates to 1.
TEST(ViewStateProjection, GeoToPixelRoundsHalfUpThenTruncatesTowardZero) {
    ViewState v;
    v.viewExtent = GeoRect{0, 0, 100000, 1000};  // west 0, north 1000
    v.lonScale = 10;
    v.latScale = 10;
    struct Case { int32_t lon; int32_t lat; int x; int y; };
    const Case cases[] = {
        {15, 1000, 2, 0},     // 1.5 -> 2
        {14, 985, 1, 2},      // 1.4 -> 1; 1.5 -> 2
        {-15, 1015, -1, -1},  // -1.5 + 0.5 = -1.0 -> -1
        {-14, 1014, 0, 0},    // -0.9 -> 0 (toward zero, not symmetric)
        {-16, 1000, -1, 0},   // -1.1 -> -1
    };
    for (const Case& c : cases) {
        const platform::Point p = v.GeoToPixel(GeoPos{c.lat, c.lon});
        EXPECT_EQ(p.x, c.x) << c.lon;
        EXPECT_EQ(p.y, c.y) << c.lat;
    }
}

// As this test uses it, the rectangle's last field (7000) is the northern edge and the first
// (1000) is the western one. The pixel offsets pass through PixelsToArc and are taken off the
// north edge and added to the west edge.
TEST(ViewStateProjection, PixelToGeoUsesPixelsToArc) {
    ViewState v;
    v.viewExtent = GeoRect{1000, -5000, 90000, 7000};
    v.lonScale = 2.25;
    v.latScale = 3.5;
    // x: truncate(3 x 2.25 + 0.5) = 7; y: truncate(5 x 3.5 + 0.5) = 18.
    EXPECT_EQ(v.PixelToGeo(3, 5), (GeoPos{7000 - 18, 1000 + 7}));
    EXPECT_EQ(PixelsToArc(-3, 2.25), -6);  // -6.75 + 0.5 = -6.25 -> -6
}

// Even at the deepest zoom, a point far to the south-west is clamped to the pixel limit instead of
// wrapping: x takes the negative limit and y the positive one, because y grows southward.
TEST(ViewStateProjection, FarPointsSaturateInsteadOfOverflowing) {
    ViewState v = LaidOut();
    v.latScale = v.lonScale = 1.0;  // the deepest zoom
    v.ComputeExtent();
    const platform::Point p = v.GeoToPixel(GeoPos{-300000000, -600000000});
    EXPECT_EQ(p.x, -kPixelLimit);
    EXPECT_EQ(p.y, kPixelLimit);
}

// The centre lies on the rhumb line along the track at a negative distance, so with a track of 090
// it falls west of the aircraft.
TEST(ViewStateExtent, LatencyPutsTheCentreBehindTheAircraft) {
    ViewState v = LaidOut();
    v.groundSpeed = 100;
    v.drawTime = 0.1;
    v.aircraftTrack = 90;
    v.ComputeExtent();
    // drawTime 0.1 plus 2.0 gives 2.1, and 2.1 x 100 x 0.000514444 = 0.10803.
    const double d = -(0.1 + 2.0) * 100 * 0.0005144444444444444;  // -0.108 km
    EXPECT_NEAR(d, -0.108, 0.0001);
    EXPECT_EQ(v.mapCentre, RhumbDestination(v.aircraftPos, 90.0, d));
    EXPECT_LT(v.mapCentre.longitude, v.aircraftPos.longitude);
    // The extent: a = truncate(800 x 3676.47 + 0.5), b = truncate(480 x 2272.72 + 0.5).
    const int32_t a = 2941176, b = 1090906;
    EXPECT_EQ(v.viewExtent.bottom, v.mapCentre.latitude + b / 2);
    EXPECT_EQ(v.viewExtent.top, v.viewExtent.bottom - b);
    EXPECT_EQ(v.viewExtent.left, v.mapCentre.longitude - a / 2);
    EXPECT_EQ(v.viewExtent.right, v.viewExtent.left + a);
}

// At 800 x 480 the rotation square is 1200 pixels, so the extent must cover that square on both
// axes.
TEST(ViewStateExtent, HeadingUpCoversTheRotationSquare) {
    ViewState v = LaidOut();
    EXPECT_EQ(v.rotationSize, 1200);
    v.headingUp = true;
    v.ComputeExtent();
    EXPECT_EQ(v.viewExtent.Width(), PixelsToArc(1200, v.lonScale));
    EXPECT_EQ(v.viewExtent.Height(), PixelsToArc(1200, v.latScale));
}

// RotationAngle is 360 minus the course it uses: the leg course 80 gives 280, and when the leg is
// 45 degrees off the track of 100 is used instead, giving 260. Look-ahead and the rubber band each
// turn course-up off.
TEST(ViewStateExtent, HeadingUpUsesLegCourseOnlyWithinThirtyDegreesAndWithoutLookAhead) {
    ViewState v = LaidOut();
    v.headingUp = true;
    v.aircraftTrack = 100;
    v.legCourse = 80.0;
    EXPECT_TRUE(v.CourseUp());
    EXPECT_DOUBLE_EQ(v.RotationAngle(), 280.0);
    v.legCourse = 55.0;  // 45 degrees off
    EXPECT_FALSE(v.CourseUp());
    EXPECT_DOUBLE_EQ(v.RotationAngle(), 260.0);
    v.legCourse = 90.0;
    v.ToggleLookAhead();
    EXPECT_FALSE(v.CourseUp());
    v.ToggleLookAhead();
    v.settings.showRubberband = true;
    EXPECT_FALSE(v.CourseUp());
}

// The zoom step is a percentage, and the factor is 1 / (1 + step / 100): 100 gives 0.5, 50 gives 1
// / 1.5 and 0 leaves the scale as it is. With -1 the overview scales follow the zoom; with 0 they
// keep their value.
TEST(ViewStateZoom, StepsHalveAndDoubleScalesAndZoomFactor) {
    struct Case { int step; double factorIn; };
    for (const Case c : {Case{100, 0.5}, Case{0, 1.0}, Case{50, 1 / 1.5}}) {
        ViewState v = LaidOut();
        v.settings.zoomStep = c.step;
        v.ZoomIn(-1);
        EXPECT_DOUBLE_EQ(v.latScale, 2272.72 * c.factorIn);
        EXPECT_DOUBLE_EQ(v.lonScale, 3676.47 * c.factorIn);
        EXPECT_DOUBLE_EQ(v.zoomFactor, c.factorIn);
        EXPECT_DOUBLE_EQ(v.overviewLatScale, v.latScale);
        v.ZoomOut(0);  // an approach chart shown: the overview scales stay
        EXPECT_DOUBLE_EQ(v.latScale, 2272.72);
        EXPECT_DOUBLE_EQ(v.overviewLatScale, 2272.72 * c.factorIn);
        EXPECT_TRUE(v.mapChanged);
    }
}

// The 1.0000001 slack allows for floating-point rounding at the clamp. The lon/lat ratio must
// survive the clamp, and 40 zoom-ins must stop at kMinScale.
TEST(ViewStateZoom, TenZoomOutsStopAtTheGlobeAndKeepPixelsInRange) {
    ViewState v = LaidOut();
    const double ratio = v.lonScale / v.latScale;
    for (int i = 0; i < 10; ++i) v.ZoomOut(-1);
    EXPECT_LE(v.lonScale * 800, kMaxLonExtentMas * 1.0000001);
    EXPECT_LE(v.latScale * 480, kMaxLatExtentMas * 1.0000001);
    EXPECT_NEAR(v.lonScale / v.latScale, ratio, 1e-9);
    v.ComputeExtent();
    EXPECT_LT(v.viewExtent.left, v.viewExtent.right);
    const platform::Point p = v.GeoToPixel(GeoPos{-kMaxLatitudeMas, -kMaxLongitudeMas});
    EXPECT_GT(p.x, -2000);
    EXPECT_LT(p.y, 2000);
    for (int i = 0; i < 40; ++i) v.ZoomIn(-1);
    EXPECT_GE(std::min(v.latScale, v.lonScale), kMinScale * 0.9999999);
}

// An empty client, or one smaller than both bars, must leave the map size at zero or more, keep
// the initial rotation size and give finite scales. The Gafor preset then refuses, leaving the
// scale and the moving-map mode unchanged.
TEST(ViewStateZoom, ZeroOrNegativeMapSizeIsGuarded) {
    for (const platform::Rect client : {platform::Rect{0, 0, 0, 0}, platform::Rect{0, 0, 50, 30}}) {
        ViewState v;
        v.Layout(client, true, 96);  // the second bar takes more than there is
        EXPECT_GE(v.mapWidth, 0);
        EXPECT_GE(v.mapHeight, 0);
        EXPECT_EQ(v.rotationSize, kInitialRotationSize);
        for (int i = 0; i < 12; ++i) v.ZoomOut(-1);
        EXPECT_TRUE(std::isfinite(v.latScale));
        EXPECT_LE(v.latScale, kMaxLatExtentMas);
        const double before = v.latScale;
        EXPECT_FALSE(v.GaforPreset());
        EXPECT_EQ(v.latScale, before);
        EXPECT_EQ(v.mode, MovingMap);
    }
}

// 29094462 / 480 is integer division: 60613.46 truncates to 60613. The east-west scale keeps the
// laid-out ratio, the centre moves to a fixed position and the mode becomes static.
TEST(ViewStateZoom, GaforPresetUsesIntegerDivisionAndKeepsTheRatio) {
    ViewState v = LaidOut();
    ASSERT_TRUE(v.GaforPreset());
    EXPECT_EQ(v.latScale, 29094462 / 480);  // 60613
    EXPECT_DOUBLE_EQ(v.lonScale, 60613 * (3676.47 / 2272.72));
    EXPECT_EQ(v.mapCentre, (GeoPos{183985599, 37632685}));
    EXPECT_EQ(v.mode, StaticMap);
}

// With no sheet, fixed default scales are used and zoomFactor is reset to 1. With a sheet and
// zoomOptMode 0, the sheet's per-pixel values are doubled: 1000 becomes 2000 and 1500 becomes
// 3000.
TEST(ViewStateZoom, NativeScaleFromSheetDefaultsAndOverviewDoubling) {
    ViewState v = LaidOut();
    v.zoomFactor = 4;
    v.SetNativeScale(nullptr);
    EXPECT_DOUBLE_EQ(v.latScale, 2033.898051);
    EXPECT_DOUBLE_EQ(v.lonScale, 3321.0332103);
    EXPECT_DOUBLE_EQ(v.zoomFactor, 1.0);
    MapSheet sheet;
    sheet.latMsPerPixel = 1000;
    sheet.longMsPerPixel = 1500;
    v.settings.zoomOptMode = 0;
    v.SetNativeScale(&sheet);
    EXPECT_DOUBLE_EQ(v.latScale, 2000);
    EXPECT_DOUBLE_EQ(v.lonScale, 3000);
    // Terrain instead of charts: the grid's cells, 3 per pixel north-south and 4.5 east-west,
    // not doubled.
    v.SetNativeScale(&sheet, 3000, 2000);
    EXPECT_DOUBLE_EQ(v.latScale, 9000);
    EXPECT_DOUBLE_EQ(v.lonScale, 9000);
}

// With three charts, starting from 0, the mark goes 1, 2, -2, 0. With one chart it stays at 0, -1
// stays put, and the true flag brings 1 back to 0.
TEST(ViewStateZoom, ApproachChartMarkSteps) {
    int mark = 0;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(mark = StepApproachChartMark(mark, 3, false));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, -2, 0}));
    EXPECT_EQ(StepApproachChartMark(0, 1, false), 0);
    EXPECT_EQ(StepApproachChartMark(-1, 3, false), -1);
    EXPECT_EQ(StepApproachChartMark(1, 3, true), 0);
}

// Half the map north is 480 x 1136.36 = 545452.8, plus 0.5, truncated to 545453. Half of it west
// is 800 x 1838.235 = 1470588. Opposite moves use equal steps, so four moves return exactly to the
// start.
TEST(ViewStateMoving, MoveStepFiftyMovesHalfTheMapInStaticModeOnly) {
    ViewState v = LaidOut();
    const GeoPos start = v.mapCentre;
    EXPECT_FALSE(v.Move(MoveDirection::North));  // moving map: unchanged
    EXPECT_EQ(v.mapCentre, start);
    v.SetMode(StaticMap);
    v.Move(MoveDirection::North);
    EXPECT_EQ(v.mapCentre.latitude, start.latitude + PixelsToArc(480, 2272.72 * 0.5));  // 545453
    EXPECT_EQ(v.mapCentre.latitude - start.latitude, 545453);
    v.Move(MoveDirection::West);
    EXPECT_EQ(v.mapCentre.longitude, start.longitude - 1470588);
    v.Move(MoveDirection::South);
    v.Move(MoveDirection::East);
    EXPECT_EQ(v.mapCentre, start);
}

// Dragging right moves the centre west, and a negative y drag lowers the latitude.
TEST(ViewStateMoving, DragAndFling) {
    ViewState v = LaidOut();
    v.SetMode(StaticMap);
    const GeoPos start = v.mapCentre;
    v.DragBy(10, -4);
    EXPECT_EQ(v.mapCentre.longitude, start.longitude - PixelsToArc(10, v.lonScale));
    EXPECT_EQ(v.mapCentre.latitude, start.latitude + PixelsToArc(-4, v.latScale));

    // A fling starts only if a component exceeds half the map on its axis: 240 does not, but -241
    // against 480 does. Each tick halves the velocity, truncating toward zero, until it stops.
    EXPECT_FALSE(v.StartFling(240, 0));  // half of 480 is not more than half
    ASSERT_TRUE(v.StartFling(300, -241));
    EXPECT_EQ(v.flingVelocity, (platform::Point{300, -241}));
    int moving = 0;
    while (v.FlingTick()) ++moving;
    EXPECT_EQ(moving, 5);  // 150, 75, 37, 18, 9 (-120, -60, -30, -15, -7); then 4 / -3 stop
    EXPECT_EQ(v.flingVelocity, (platform::Point{0, 0}));
    v.settings.ipFaktor = 0;
    EXPECT_FALSE(v.StartFling(1000, 1000));
}

// The zoom buttons are 60-pixel squares in the lower corners, 30 pixels above the bottom. With the
// horizon shown, a landscape client of 810 gives half, 405, rounded down to a multiple of 8, which
// is 400.
TEST(ViewStateLayout, SplitScreenAndZoomButtons) {
    ViewState v;
    v.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
    EXPECT_EQ(v.zoomButtonPlus, (platform::Rect{740, 390, 800, 450}));
    EXPECT_EQ(v.zoomButtonMinus, (platform::Rect{0, 390, 60, 450}));
    EXPECT_EQ(v.mapRectCentre, (platform::Point{400, 240}));

    v.settings.showHorizont = true;
    v.Layout(platform::Rect{0, 0, 810, 480}, false, 96);  // landscape: left half, multiple of 8
    EXPECT_EQ(v.mapRect, (platform::Rect{0, 0, 400, 480}));
    EXPECT_EQ(v.mapWidth % 8, 0);
    v.Layout(platform::Rect{0, 0, 480, 800}, false, 96);  // portrait: upper half
    EXPECT_EQ(v.mapRect, (platform::Rect{0, 0, 480, 400}));
    v.settings.showHorizont = false;
    v.Layout(platform::Rect{0, 0, 800, 480}, true, 96);  // both bars: 76 x 53 off
    EXPECT_EQ(v.mapRect, (platform::Rect{0, 0, 724, 427}));
    v.Layout(platform::Rect{0, 0, 480, 272}, true, 96);  // small screen: 66 x 34
    EXPECT_EQ(v.mapRect, (platform::Rect{0, 0, 414, 238}));
}

// Look-ahead is 0.35 of the map height and is recomputed on each Layout. The airspace section
// takes off a further 2 x 38. SetMode returns true only when the mode actually changes.
TEST(ViewStateModes, LookAheadFollowsTheLayout) {
    ViewState v = LaidOut();
    EXPECT_TRUE(v.ToggleLookAhead());
    EXPECT_DOUBLE_EQ(v.lookAhead, 0.35 * 480);
    v.Layout(platform::Rect{0, 0, 640, 400}, false, 96);
    EXPECT_DOUBLE_EQ(v.lookAhead, 0.35 * 400);
    EXPECT_FALSE(v.ToggleLookAhead());
    v.settings.showAirspaceSection = true;
    v.ToggleLookAhead();
    EXPECT_DOUBLE_EQ(v.lookAhead, 0.35 * 400 - 2 * 38);
    EXPECT_FALSE(v.SetMode(MovingMap));
    EXPECT_TRUE(v.SetMode(StaticMap));
}

}  // namespace
}  // namespace trelvo
