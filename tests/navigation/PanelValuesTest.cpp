// The panel value texts: units, placeholders without a route, the shortened point name.
#include "navigation/PanelValues.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// Positions are in milliseconds of arc: 180000000 / 3600000 is 50 degrees and 40000000 / 3600000
// is 11.111 degrees, 11°06'40"; 400 m of ground under 1000 m leaves 600 m above it.
PanelValueInputs Flying() {
    PanelValueInputs in;
    in.track = 273;
    in.groundSpeed = 100.0;
    in.altitudeMetres = 1000;
    in.groundMetres = 400;
    in.satellites = 7;
    in.utcTimeDate = "093512140526";
    in.latitude = 180000000;
    in.longitude = 40000000;
    return in;
}

// Ground speed is given in knots: 100 x 1.852 = 185.2 shows as "185". Feet are truncated: 1000 m /
// 0.3048 = 3280.8 gives "3280", and 600 m gives 1968.5, so "1968". The other values are the same
// in both cases.
TEST(PanelValues, FixValuesInEachUnit) {
    struct Case {
        PanelUnits units;
        const char* gs;
        const char* msl;
        const char* gnd;
    } cases[] = {
        {{0, 1, 0, 0}, "100", "3280", "1968"},  // knots, feet (truncated)
        {{1, 1, 1, 0}, "185", "1000", "600"},   // km/h, metres
    };
    for (const Case& c : cases) {
        PanelValueInputs in = Flying();
        in.units = c.units;
        PanelTexts t;
        FormatPanelValues(in, t);
        EXPECT_EQ(t.values[kPanelGroundSpeed], c.gs);
        EXPECT_EQ(t.values[kPanelAltitudeMsl], c.msl);
        EXPECT_EQ(t.values[kPanelAltitudeGround], c.gnd);
        EXPECT_EQ(t.values[kPanelTrack], "273");
        EXPECT_EQ(t.values[kPanelUtc], "09:35");
        EXPECT_EQ(t.values[kPanelSatellites], "7");
        EXPECT_EQ(t.values[kPanelBattery], "---");
    }
}

// With no ground height the field is a placeholder; terrain above the GPS altitude, 1000 - 1200 =
// -200 m, gives "0".
TEST(PanelValues, GroundHeightUnknownOrBelowGround) {
    PanelValueInputs in = Flying();
    in.groundMetres.reset();
    PanelTexts t;
    FormatPanelValues(in, t);
    EXPECT_EQ(t.values[kPanelAltitudeGround], "----");
    in.groundMetres = 1200;  // terrain above the GPS altitude: never negative
    FormatPanelValues(in, t);
    EXPECT_EQ(t.values[kPanelAltitudeGround], "0");
}

// The active leg decides: without one every route field shows its placeholder, even though nav
// carries ETEs.
TEST(PanelValues, RouteValuesWithoutAnActiveLegArePlaceholders) {
    PanelValueInputs in = Flying();
    NavState nav;  // no active leg, though times are known
    nav.eteDestination = 600;
    nav.eteNext = 300;
    in.nav = &nav;
    PanelTexts t;
    FormatPanelValues(in, t);
    EXPECT_EQ(t.values[kPanelNextWaypoint], "----");
    EXPECT_EQ(t.values[kPanelDistanceNext], "-.-");
    EXPECT_EQ(t.values[kPanelDistanceDestination], "-.-");
    EXPECT_EQ(t.values[kPanelEteNext], "--:--");
    EXPECT_EQ(t.values[kPanelEteDestination], "--:--");
    EXPECT_EQ(t.values[kPanelEta], "--:--");
    EXPECT_EQ(t.values[kPanelBearing], "---");
    EXPECT_EQ(t.values[kPanelMagHeading], "---");
    EXPECT_EQ(t.values[kPanelVerticalSpeedNext], "----");
}

TEST(PanelValues, RouteValuesOfTheActiveLeg) {
    PanelValueInputs in = Flying();
    in.utcSecondsOfDay = 23 * 3600 + 50 * 60;  // ETA crosses midnight
    in.magneticHeading = 268;
    in.requiredVerticalSpeed = -500;
    NavState nav;
    nav.activeIndex = 1;
    nav.activePoint.name = "Ründbach Süd Feld";
    nav.distanceToNext = 9.94;
    nav.distanceToDestination = 123.4;
    // 3600 + 359 = 3959 s shows as "01:05": hours and minutes, with the 59 seconds dropped.
    nav.eteNext = 3600 + 5 * 60 + 59;
    nav.eteDestination = 20 * 60;
    nav.bearingToNext = 89.9;
    in.nav = &nav;
    PanelTexts t;
    FormatPanelValues(in, t);
    // Eight characters, a multi-byte letter counted once.
    EXPECT_EQ(t.values[kPanelNextWaypoint], "Ründbach");
    // Distances under ten keep one decimal, 9.94 to "9.9"; larger ones are whole, 123.4 to "123".
    EXPECT_EQ(t.values[kPanelDistanceNext], "9.9");
    EXPECT_EQ(t.values[kPanelDistanceDestination], "123");
    EXPECT_EQ(t.values[kPanelEteNext], "01:05");
    EXPECT_EQ(t.values[kPanelEteDestination], "00:20");
    // ETA is the UTC time of day plus the destination ETE: 23:50 + 20 min = 24:10 wraps to
    // "00:10".
    EXPECT_EQ(t.values[kPanelEta], "00:10");
    // The bearing is truncated, 89.9 to "89".
    EXPECT_EQ(t.values[kPanelBearing], "89");
    EXPECT_EQ(t.values[kPanelMagHeading], "268");
    EXPECT_EQ(t.values[kPanelVerticalSpeedNext], "-500");

    // A key replaces the name. 20 km is 10.8 nautical miles, rounded and right-aligned in three
    // characters as " 11".
    nav.activePoint.key = "EDQD";
    nav.activePoint.name = "Bay";
    nav.distanceToNext = 20.0;
    in.units.distanceUnit = 0;  // nautical miles
    FormatPanelValues(in, t);
    EXPECT_EQ(t.values[kPanelNextWaypoint], "EDQD");
    EXPECT_EQ(t.values[kPanelDistanceNext], " 11");
    nav.activePoint.key.clear();
    FormatPanelValues(in, t);
    EXPECT_EQ(t.values[kPanelNextWaypoint], "Bay     ");  // padded as "%-8.8s"
}

// With the moving map off, the second call leaves the fix group as the first call wrote it, so the
// track still reads "273" though it is now 10; the frequency and FIS texts follow their inputs.
TEST(PanelValues, StaticMapKeepsTheFixGroupAndCaptionsFollowTheirSources) {
    PanelValueInputs in = Flying();
    PanelTexts t;
    FormatPanelValues(in, t);
    in.movingMap = false;
    in.track = 10;
    in.frequencyLabel = "EDQD:";
    in.frequencyText = "120.975";
    in.fisLabel = "Langen Info";
    FormatPanelValues(in, t);
    EXPECT_EQ(t.values[kPanelTrack], "273");
    EXPECT_EQ(t.frequencyCaption, "EDQD:");
    EXPECT_EQ(t.values[kPanelFrequencyNext], "120.975");
    EXPECT_EQ(t.fisCaption, "Langen Info");
    EXPECT_EQ(t.positionCaption, "POS:");  // the waypoint overlay writes it
}

// For positionUnit 1, only the hemisphere letters and the minute mark are checked, not the
// numbers.
TEST(PanelValues, PositionInDegreesOrSwissGrid) {
    PanelValueInputs in = Flying();
    PanelTexts t;
    FormatPanelValues(in, t);
    EXPECT_EQ(t.values[kPanelLatitude], "50.00.00 N");
    EXPECT_EQ(t.values[kPanelLongitude], "11.06.40 E");
    in.units.positionUnit = 1;
    in.latitude = 169200000;  // 47 N
    in.longitude = 27000000;  // 7.5 E
    FormatPanelValues(in, t);
    EXPECT_NE(t.values[kPanelLatitude].find('N'), std::string::npos);
    EXPECT_NE(t.values[kPanelLongitude].find('E'), std::string::npos);
    EXPECT_NE(t.values[kPanelLongitude].find('\''), std::string::npos);
}

}  // namespace
}  // namespace trelvo
