#include "view/FrameGeometry.hpp"

#include "foundation/Geometry.hpp"
#include "foundation/Units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace trelvo {
namespace {

using platform::Point;

TEST(FrameGeometryRotation, SourcePixelsAtZeroAndNinetyDegrees) {
    // 4 x 4 map from an 8 x 8 square; at 0 degrees the centred odd coordinates -3, -1, 1, 3
    // halve (toward zero, "- 1" first for positive values) to -1, 0, 0, 1, plus side / 2.
    std::vector<int> cols;
    for (int x = 0; x < 4; ++x) cols.push_back(RotationSource(x, 0, 4, 4, 8, 0.0, 1.0)->x);
    EXPECT_EQ(cols, (std::vector<int>{3, 4, 4, 5}));
    // Flying west, the frame turns by 90: the top-left corner shows the south-west.
    EXPECT_EQ(RotationSource(0, 0, 4, 4, 8, -1.0, 0.0), (Point{3, 5}));
    EXPECT_EQ(RotationSource(3, 0, 4, 4, 8, -1.0, 0.0), (Point{3, 3}));
    EXPECT_FALSE(RotationSource(3, 3, 4, 4, 2, 0.0, 1.0).has_value());
}

TEST(FrameGeometryRotation, RotatesPixelsAndPaintsOutsideBlue) {
    platform::Bitmap square(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) square.SetPixel(x, y, platform::Rgb(uint8_t(x * 10), uint8_t(y * 10), 0));
    platform::Bitmap frame(10, 6, platform::colours::kWhite);
    const platform::Rect map{2, 1, 6, 5};
    ASSERT_TRUE(RotateIntoFrame(square, frame, map, 90.0));  // heading-up angle for track 270
    EXPECT_EQ(frame.GetPixel(2, 1), platform::Rgb(30, 50, 0));
    EXPECT_EQ(frame.GetPixel(5, 1), platform::Rgb(30, 30, 0));
    EXPECT_EQ(frame.GetPixel(0, 0), platform::colours::kWhite);  // outside the map rectangle
    platform::Bitmap tiny(2, 2, platform::colours::kBlack);
    RotateIntoFrame(tiny, frame, map, 0.0);
    EXPECT_EQ(frame.GetPixel(5, 4), kRotationOutsideColour);
    EXPECT_EQ(frame.GetPixel(2, 1), platform::colours::kBlack);
    int polls = 0;
    platform::Bitmap big(200, 120);
    EXPECT_FALSE(RotateIntoFrame(square, big, big.Bounds(), 10.0, [&] { return ++polls == 2; }));
    EXPECT_EQ(polls, 2);
}

// The rotation steps through each row in fixed point; every frame pixel must still be the one
// RotationSource names (or the outside colour), at the right angles where the coordinates sit
// exactly on the rounding edges, at angles in between, for maps partly off the frame and
// squares smaller than the map; and RotationReadArea holds every pixel the rotation reads.
TEST(FrameGeometryRotation, EveryPixelIsTheOneRotationSourceNames) {
    const int side = 301;
    platform::Bitmap square(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) square.Row(y)[x] = static_cast<uint32_t>(y * side + x);
    struct Case {
        platform::Rect map;
        int frameWidth, frameHeight;
    };
    const Case cases[] = {{{0, 0, 200, 120}, 200, 120},
                          {{-30, 10, 171, 130}, 160, 140},  // odd width, off the left edge
                          {{5, 3, 400, 380}, 420, 400}};    // larger than the square
    const double angles[] = {0.0, 90.0, 180.0, 270.0, 45.0, 30.0, 1e-9, 359.999, 12.345, 200.5, 333.0, -90.0, 720.0};
    for (const Case& k : cases) {
        for (const double angle : angles) {
            platform::Bitmap frame(k.frameWidth, k.frameHeight, platform::colours::kWhite);
            ASSERT_TRUE(RotateIntoFrame(square, frame, k.map, angle));
            const double a = -angle * kPi / 180.0;  // as the rotation turns it
            const platform::Rect readable = RotationReadArea(side, k.map, angle);
            const RotationReadRows runs = RotationReadSpans(side, k.map, angle);
            int wrong = 0, unread = 0;
            for (int fy = 0; fy < k.frameHeight; ++fy) {
                for (int fx = 0; fx < k.frameWidth; ++fx) {
                    const uint32_t got = frame.Row(fy)[fx];
                    if (!k.map.Contains({fx, fy})) {
                        wrong += got != platform::PixelFromColour(platform::colours::kWhite);
                        continue;
                    }
                    const auto at = RotationSource(fx - k.map.left, fy - k.map.top, k.map.Width(), k.map.Height(),
                                                   side, std::sin(a), std::cos(a));
                    const uint32_t want =
                        at ? square.Row(at->y)[at->x] : platform::PixelFromColour(kRotationOutsideColour);
                    wrong += got != want;
                    unread += at && (!readable.Contains(*at) || !runs.Contains(*at));
                }
            }
            EXPECT_EQ(wrong, 0) << "angle " << angle << ", map " << k.map.left << "," << k.map.top;
            EXPECT_EQ(unread, 0) << "angle " << angle << ", map " << k.map.left << "," << k.map.top;
        }
    }
    // At a slant the rotation reads well under the whole square, and its runs about half of
    // their bounding rectangle (the turned map, 800 x 480 pixels, and the spare columns).
    const platform::Rect slant = RotationReadArea(1200, {0, 0, 800, 480}, 35.0);
    EXPECT_LT(int64_t{slant.Width()} * slant.Height(), 1200 * 1200 * 6 / 10);
    int64_t inRuns = 0;
    for (const platform::RowSpan& span : RotationReadSpans(1200, {0, 0, 800, 480}, 35.0).spans)
        inRuns += span.right - span.left;
    EXPECT_LT(inRuns, 800 * 480 + 4 * 1200);
}

// Only what the rotation reads is cleared, and not below the chart tiles that cover it.
TEST(FrameGeometryRotation, ClearingLeavesTheUnreadPartAndTheCoveredRectangles) {
    const platform::Rect map{0, 0, 80, 48};
    platform::Bitmap square(120, 120, platform::colours::kBlack);
    const RotationReadRows read = RotationReadSpans(120, map, 30.0);
    const platform::Rect covered[] = {{0, 0, 60, 60}, {50, 50, 70, 200}};
    ClearRotationReadArea(square, map, 30.0, platform::colours::kWhite, covered);
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool under = covered[0].Contains({x, y}) || covered[1].Contains({x, y});
            const platform::Colour want =
                read.Contains({x, y}) && !under ? platform::colours::kWhite : platform::colours::kBlack;
            wrong += square.GetPixel(x, y) != want;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The covered rectangles lie partly inside what is read, and the corners of the read
    // rectangle outside the turned map are left too.
    EXPECT_TRUE(read.Contains({59, 59}) && read.Contains({69, 55}));
    const platform::Rect box = RotationReadArea(120, map, 30.0);
    EXPECT_FALSE(read.Contains({box.left, box.top}));
    EXPECT_EQ(square.GetPixel(box.left, box.top), platform::colours::kBlack);
}

// SquareToFrame undoes RotationSource: a frame pixel's source pixel maps back onto it, within
// the two pixels that nearest-neighbour rounding and the halving can take away.
TEST(FrameGeometryRotation, SquarePointsLandWhereTheRotationPutsThem) {
    const platform::Rect map{0, 40, 800, 440};
    const int side = 900;
    for (const double angle : {0.0, 37.0, 90.0, 181.5, 270.0, 333.0}) {
        const double a = -angle * 3.14159265358979323846 / 180.0;
        for (const Point p : {Point{400, 240}, Point{10, 50}, Point{790, 430}, Point{123, 321}}) {
            const auto source = RotationSource(p.x - map.left, p.y - map.top, map.Width(), map.Height(), side,
                                               std::sin(a), std::cos(a));
            ASSERT_TRUE(source.has_value());
            const Point back = SquareToFrame(*source, side, map, angle);
            EXPECT_LE(std::abs(back.x - p.x), 2) << angle << " " << p.x << "," << p.y;
            EXPECT_LE(std::abs(back.y - p.y), 2) << angle << " " << p.x << "," << p.y;
        }
    }
}

TEST(FrameGeometrySymbol, AeroplaneTableMirroredAndRotated) {
    const auto medium = ScaledPlaneTable(kPlaneMedium, 96);
    const auto poly = AircraftPolygon(medium, Point{100, 100}, 0);
    ASSERT_EQ(poly.size(), 28u);
    EXPECT_EQ(poly[0], (Point{103, 83}));
    EXPECT_EQ(poly[27], (Point{98, 83}));
    EXPECT_EQ(poly[13], (Point{105, 133}));
    EXPECT_EQ(poly[14], (Point{96, 133}));
    const auto east = AircraftPolygon(medium, Point{100, 100}, 90);
    EXPECT_EQ(east[0], (Point{117, 103}));  // the nose points east

    const auto small = ScaledPlaneTable(kPlaneSmall, 96);  // x 0.75, half away from zero
    EXPECT_EQ(small[0], (Point{2, -13}));
    EXPECT_EQ(small[4], (Point{20, -2}));
    EXPECT_EQ(ScaledPlaneTable(kPlaneLarge, 96)[3], (Point{38, -8}));  // 37.5, -7.5
    EXPECT_EQ(ScaledPlaneTable(kPlaneMedium, 192)[13], (Point{8, 66}));
    EXPECT_EQ(ScaledPlaneTable(kPlaneCanard, 96)[0], (Point{0, -21}));
    EXPECT_TRUE(ScaledPlaneTable(kPlaneHaircross, 96).empty());
}

TEST(FrameGeometryScaleBar, OneTwoFiveSteps) {
    const double kmPerMas = RhumbDistanceCourse(0, 0, 0, 100000000) / 1e8;
    struct Case { double kmPer100; bool km; double value; int pixels; const char* label; };
    const Case cases[] = {
        {1.3, true, 2.0, 152, "2 Km"},
        {0.3, true, 0.5, 164, "0.50 Km"},
        {1.3, false, 1.0, 140, "1 nm"},  // 0.702 nm; 100 / 0.702 px per nm
        {0.012, true, 0.02, 164, "0.02 Km"},
    };
    for (const Case& c : cases) {
        const auto bar = ComputeScaleBar(c.kmPer100 / kmPerMas / 100, 0, c.km, 96);
        ASSERT_TRUE(bar) << c.kmPer100;
        EXPECT_NEAR(bar->value, c.value, 1e-9);
        EXPECT_EQ(bar->pixels, c.pixels) << c.kmPer100;
        EXPECT_EQ(bar->label, c.label);
    }
    EXPECT_FALSE(ComputeScaleBar(85000001, 0, true, 96));
    EXPECT_FALSE(ComputeScaleBar(0.001, 0, true, 96));  // less than 10 m per 100 pixels
}

TEST(FrameGeometryCompass, CircleFromMapRect) {
    const CompassCircle c = ComputeCompassCircle(platform::Rect{0, 0, 800, 480});
    EXPECT_EQ(c.radius, 320);
    EXPECT_EQ(c.gap, 53);
    EXPECT_EQ(c.centre, (Point{400, 373}));
}

}  // namespace
}  // namespace trelvo
