// The instrument displays drawn on real bitmaps and through the recording canvas: the horizon
// at a given bank and pitch, the inverted display, the tapes with and without air data, the
// warning texts, the CDI strip on each side of the leg and the HSI bar.
#include "view/AttitudeGeometry.hpp"
#include "view/AttitudeLayer.hpp"
#include "view/CdiLayer.hpp"
#include "view/HsiLayer.hpp"

#include "platform/Bitmap.hpp"
#include "platform/RecordingCanvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace trelvo {
namespace {

using platform::Point;
using platform::Rect;
using platform::RecordingCanvas;

constexpr platform::Colour kGreen = platform::Rgb(0, 255, 0);
constexpr platform::Colour kRed = platform::Rgb(255, 0, 0);

// A display whose horizon area is a 400 x 400 square centred at (200, 200).
const Rect kDisplay{0, 0, 400, 418};

AttitudeInput Level() {
    AttitudeInput in;
    in.rect = kDisplay;
    in.positionSimulated = true;
    in.groundSpeedKnots = 60;
    in.gpsAltitudeMetres = 1000;
    return in;
}

bool HasText(const RecordingCanvas& c, const std::string& text) {
    for (const std::string& call : c.CallsStartingWith("DrawText"))
        if (call.find("\"" + text + "\"") != std::string::npos) return true;
    return false;
}

TEST(AttitudeGeometry, SkyPolygonHasThreeFourOrFiveCornersInsideTheDisplay) {
    const Rect r{0, 0, 400, 400};
    struct Case {
        double bank, pitch;
        size_t corners;
    };
    const Case cases[] = {
        {0, 0, 4},     // level: the upper half
        {40, 0, 4},    // banked through the centre: two side edges cut
        {30, -30, 3},  // horizon high up: a corner of sky at the top right
        {30, 30, 5},   // horizon low: one corner of ground cut off at the bottom left
        {0, 90, 4},    // all sky
        {0, -90, 0},   // all ground
        {-30, 30, 5},
    };
    for (const Case& c : cases) {
        const Horizon h = ComputeHorizon(r, c.bank, c.pitch, 5.0);
        EXPECT_FALSE(h.skyIsBackground);
        ASSERT_EQ(h.polygon.size(), c.corners) << c.bank << " " << c.pitch;
        for (const Point& p : h.polygon) {
            EXPECT_GE(p.x, r.left);
            EXPECT_LE(p.x, r.right);
            EXPECT_GE(p.y, r.top);
            EXPECT_LE(p.y, r.bottom);
        }
    }
    // Level at 10 degrees nose up: the line 50 pixels below the centre.
    const Horizon up = ComputeHorizon(r, 0, 10, 5.0);
    ASSERT_EQ(up.polygon.size(), 4u);
    EXPECT_EQ(std::max({up.polygon[0].y, up.polygon[1].y, up.polygon[2].y, up.polygon[3].y}), 250);
    // Nonsense input draws a level horizon instead of failing.
    EXPECT_EQ(ComputeHorizon(r, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 5.0).polygon.size(), 4u);
}

TEST(AttitudeLayer, HorizonLineAtBankAndPitch) {
    struct Probe {
        double bank, pitch;
        Point sky, ground;
    };
    const Probe probes[] = {
        {0, 0, {110, 190}, {110, 210}},
        {0, 10, {110, 240}, {110, 262}},    // nose up: the horizon 50 pixels lower
        {0, -10, {110, 140}, {110, 162}},
        {30, 0, {290, 235}, {290, 270}},    // displayed bank 30: right side of the line lower
        {30, 0, {110, 130}, {110, 165}},
        {-30, 0, {110, 235}, {110, 270}},
        {100, 0, {290, 120}, {110, 120}},   // beyond 90: the sky is on the right, ground left
        {-100, 0, {110, 120}, {290, 120}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "bank " << p.bank << " pitch " << p.pitch);
        platform::Bitmap bitmap(400, 418);
        AttitudeInput in = Level();
        // Displayed bank = rollTrim - roll; displayed pitch = pitchTrim + pitch.
        in.attitude.roll = -p.bank;
        in.attitude.pitch = p.pitch;
        const AttitudeResult r = DrawAttitude(bitmap.GetCanvas(), in);
        EXPECT_EQ(r.horizonArea, (Rect{0, 0, 400, 400}));
        EXPECT_EQ(bitmap.GetPixel(p.sky.x, p.sky.y), kSkyColour);
        EXPECT_EQ(bitmap.GetPixel(p.ground.x, p.ground.y), kGroundColour);
    }
}

TEST(AttitudeLayer, BeyondNinetyDegreesTheSkyIsTheBackground) {
    for (double bank : {100.0, -100.0, 180.0}) {
        RecordingCanvas c({400, 418});
        AttitudeInput in = Level();
        in.attitude.rollTrim = bank;
        DrawAttitude(c, in);
        const auto fills = c.CallsStartingWith("FillRect 0,0,400,400");
        ASSERT_FALSE(fills.empty());
        EXPECT_NE(fills[0].find(platform::ColourText(kSkyColour)), std::string::npos) << bank;
        const auto brushes = c.CallsStartingWith("Brush #C84400");
        EXPECT_FALSE(brushes.empty()) << bank;  // the ground is the polygon
    }
    RecordingCanvas c({400, 418});
    DrawAttitude(c, Level());
    EXPECT_NE(c.CallsStartingWith("FillRect 0,0,400,400")[0].find("#C84400"), std::string::npos);
}

TEST(AttitudeLayer, TapesShowGpsValuesWithoutAirData) {
    platform::Bitmap bitmap(400, 418);
    RecordingCanvas c({400, 418}, &bitmap.GetCanvas());
    AttitudeInput in = Level();
    DrawAttitude(c, in);
    EXPECT_TRUE(HasText(c, "GS"));
    EXPECT_TRUE(HasText(c, "GPSALT"));
    EXPECT_TRUE(HasText(c, "knots"));
    EXPECT_TRUE(HasText(c, "60"));     // the ground speed's box
    EXPECT_TRUE(HasText(c, "3281"));   // 1000 m in feet
    EXPECT_TRUE(HasText(c, "1013"));   // QNH
    EXPECT_TRUE(HasText(c, "--- fpm"));
    EXPECT_FALSE(HasText(c, "IAS"));
    EXPECT_FALSE(HasText(c, "ALT"));

    RecordingCanvas air({400, 418}, &bitmap.GetCanvas());
    in.attitude.airspeed = 80;
    in.attitude.baroAltitude = 4500;
    in.attitude.verticalSpeed = -500;
    in.kmh = true;
    in.qnh = 1021.6;
    DrawAttitude(air, in);
    EXPECT_TRUE(HasText(air, "IAS"));
    EXPECT_TRUE(HasText(air, "ALT"));
    EXPECT_TRUE(HasText(air, "km/h"));
    EXPECT_TRUE(HasText(air, "148"));   // 80 kn in km/h
    EXPECT_TRUE(HasText(air, "4500"));
    EXPECT_TRUE(HasText(air, "-500 fpm"));
    EXPECT_TRUE(HasText(air, "1022"));
    EXPECT_FALSE(HasText(air, "GS"));
    EXPECT_FALSE(HasText(air, "GPSALT"));
}

TEST(AttitudeLayer, AltimeterRectHoldsTheAltitudeTapeAndItsBoxes) {
    platform::Bitmap bitmap(400, 418);
    const AttitudeResult r = DrawAttitude(bitmap.GetCanvas(), Level());
    EXPECT_EQ(r.altimeterRect.right, 400);
    EXPECT_TRUE(r.altimeterRect.Contains(r.altitudeTape.Centre()));
    EXPECT_GT(r.altitudeTape.left, 300);
    EXPECT_LT(r.speedTape.right, 100);
    // The tape's middle shows the altitude: the ticks lie around it, the value box over it.
    EXPECT_EQ(bitmap.GetPixel(r.altitudeTape.right - 3, r.altitudeTape.Centre().y), platform::colours::kBlack);
}

TEST(AttitudeLayer, SpeedBandsAndTapeMarks) {
    const auto bands = SpeedBands(SpeedMarks{});
    ASSERT_EQ(bands.size(), 5u);
    EXPECT_EQ(bands[0].band, SpeedBand::White);
    EXPECT_EQ(bands[0].from, 36);
    EXPECT_EQ(bands[0].to, 39);
    EXPECT_EQ(bands[1].band, SpeedBand::WhiteGreen);
    EXPECT_EQ(bands[1].to, 60);
    EXPECT_EQ(bands[2].band, SpeedBand::Green);
    EXPECT_EQ(bands[3].band, SpeedBand::Yellow);
    EXPECT_EQ(bands[3].from, 88);
    EXPECT_EQ(bands[4].band, SpeedBand::Red);
    EXPECT_EQ(bands[4].from, 110);
    // A second stall speed above Vf: white up to Vf, no half band.
    const auto high = SpeedBands(SpeedMarks{36, 70, 60, 88, 110});
    EXPECT_EQ(high[0].to, 60);
    EXPECT_EQ(high[1].band, SpeedBand::Green);

    const Rect tape{0, 100, 50, 400};  // 300 pixels for 60 units: 5 per unit
    const auto marks = TapeMarks(tape, 62, 60, 5, 10);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front().value, 35);
    EXPECT_EQ(marks.back().value, 90);
    for (const TapeMark& m : marks) {
        EXPECT_EQ(m.y, static_cast<int>(std::lround(250 - (m.value - 62) * 5.0)));
        EXPECT_EQ(m.labelled, m.value % 10 == 0);
    }
}

TEST(AttitudeLayer, PitchLadderRungsAroundThePitch) {
    const auto rungs = PitchLadder({200, 200}, 0, 23, 5.0, 40, 20);
    ASSERT_EQ(rungs.size(), 7u);
    EXPECT_EQ(rungs.front().degrees, 5);
    EXPECT_EQ(rungs.back().degrees, 35);
    for (const LadderRung& r : rungs) {
        EXPECT_EQ(r.left.y, r.right.y);
        EXPECT_EQ(r.right.x - r.left.x, r.degrees % 10 == 0 ? 80 : 40);
        EXPECT_EQ(r.left.y, static_cast<int>(std::lround(200 + (23 - r.degrees) * 5.0)));
        EXPECT_EQ(r.labelled, r.degrees % 10 == 0);
    }
    // Below zero the pitch is cut towards zero: -23 gives rungs around -20; 0 carries no number.
    const auto down = PitchLadder({200, 200}, 0, -3, 5.0, 40, 20);
    EXPECT_EQ(down.front().degrees, -15);
    EXPECT_FALSE(down[3].labelled);
    EXPECT_EQ(down[3].degrees, 0);
}

TEST(AttitudeLayer, GyroCalibrationAndSimulatedTexts) {
    struct Case {
        bool positionSimulated;
        int ticks;
        bool resetPending;
        bool simulated;
        bool gyro, calibration;
    };
    const Case cases[] = {
        {false, 31, false, false, true, false},
        {false, 30, false, false, false, false},  // six seconds at five frames a second
        {true, 500, false, false, false, false},  // the simulation has no attitude source
        {false, 500, true, false, false, true},
        {false, 0, false, true, false, false},
    };
    for (const Case& k : cases) {
        RecordingCanvas c({400, 418});
        AttitudeInput in = Level();
        in.positionSimulated = k.positionSimulated;
        in.attitude.ticksSinceAttitude = k.ticks;
        in.attitude.gyroResetPending = k.resetPending ? 1 : 0;
        in.simulated = k.simulated;
        DrawAttitude(c, in);
        EXPECT_EQ(HasText(c, "?GYRO?"), k.gyro) << k.ticks;
        EXPECT_EQ(HasText(c, "Calibration: Keep Aircraft\nstraight and level !"), k.calibration);
        EXPECT_EQ(HasText(c, "SIMULATED"), k.simulated);
    }
}

TEST(AttitudeLayer, FilterDiagnosticsWithShowAhrsParams) {
    AttitudeInput in = Level();
    in.showAhrsParams = true;
    AttitudeDiagnostics d;
    d.steadyFlight = false;
    d.accelerationDeviation = 112;
    d.yawChangeIndex = 3;
    d.pitchDiagnostic = 7;
    in.filter = d;
    platform::Bitmap bitmap(400, 418);
    RecordingCanvas c({400, 418}, &bitmap.GetCanvas());
    DrawAttitude(c, in);
    EXPECT_TRUE(HasText(c, "112,3,7"));
    // Not steady: the slip ball in the sky colour, below the horizon area.
    EXPECT_EQ(bitmap.GetPixel(200, 409), kSkyColour);
    in.filter->steadyFlight = true;
    DrawAttitude(bitmap.GetCanvas(), in);
    EXPECT_EQ(bitmap.GetPixel(200, 409), platform::colours::kWhite);
    in.showAhrsParams = false;
    RecordingCanvas off({400, 418});
    DrawAttitude(off, in);
    EXPECT_FALSE(HasText(off, "112,3,7"));
}

TEST(AttitudeLayer, HsiBelowWhenThereIsRoom) {
    platform::Bitmap tall(400, 700);
    AttitudeInput in = Level();
    in.rect = {0, 0, 400, 700};
    EXPECT_TRUE(DrawAttitude(tall.GetCanvas(), in).hsiDrawn);
    platform::Bitmap wide(800, 480);
    in.rect = {0, 0, 800, 480};
    EXPECT_FALSE(DrawAttitude(wide.GetCanvas(), in).hsiDrawn);
}

TEST(CdiLayer, BarOnTheSideOfTheDeviationAndArrowOffScale) {
    const Rect strip = CdiStripRect({0, 0, 200, 300}, 96);
    EXPECT_EQ(strip, (Rect{50, 0, 150, 20}));
    struct Case {
        double deviation;
        Point expected;  // a pixel of the bar or the arrow
        platform::Colour colour;
        Point clear;     // the mirrored place stays black
    };
    const Case cases[] = {
        {3, {118, 12}, kGreen, {82, 12}},
        {-3, {82, 12}, kGreen, {118, 12}},
        {6, {137, 12}, kGreen, {63, 12}},
        {10, {141, 10}, kRed, {59, 10}},
        {-10, {59, 10}, kRed, {141, 10}},
        {5 - 355.0 + 360.0, {141, 10}, kRed, {59, 10}},  // across north, already folded
    };
    for (const Case& k : cases) {
        platform::Bitmap bitmap(200, 40);
        DrawCdiStrip(bitmap.GetCanvas(), strip, k.deviation);
        EXPECT_EQ(bitmap.GetPixel(k.expected.x, k.expected.y), k.colour) << k.deviation;
        EXPECT_EQ(bitmap.GetPixel(k.clear.x, k.clear.y), platform::colours::kBlack) << k.deviation;
    }
    // Without an active leg: the scale and the centre mark only.
    RecordingCanvas c({200, 40});
    DrawCdiStrip(c, strip, std::nullopt);
    EXPECT_EQ(c.CallsStartingWith("Polygon").size(), 1u);
}

TEST(HsiLayer, DeviationBarFiveDotsOutIsLimitedToFour) {
    struct Case {
        double legCourse;
        int offset;
    };
    // Heading and bearing 90: the needle points up. Card radius 181: a dot every 30 pixels.
    const Case cases[] = {{80, 120}, {100, -120}, {86, 60}, {94, -60}};
    for (const Case& k : cases) {
        platform::Bitmap bitmap(400, 400);
        HsiInput in;
        in.rect = {0, 0, 400, 400};
        in.heading = 90;
        in.bearing = 90;
        in.legCourse = k.legCourse;
        const HsiGeometry g = DrawHsi(bitmap.GetCanvas(), in);
        EXPECT_EQ(g.cardRadius, 181);
        EXPECT_EQ(g.barOffset, k.offset);
        EXPECT_EQ(bitmap.GetPixel(200 + k.offset, 250), kGreen) << k.legCourse;
        EXPECT_EQ(bitmap.GetPixel(200 - k.offset, 250), platform::colours::kBlack) << k.legCourse;
    }
    // Without a leg: no needle.
    RecordingCanvas c({400, 400});
    HsiInput in;
    in.rect = {0, 0, 400, 400};
    DrawHsi(c, in);
    EXPECT_TRUE(c.CallsStartingWith("Pen #00FF00").empty());
}

}  // namespace
}  // namespace trelvo
