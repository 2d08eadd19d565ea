/*
 * Checks the OpenAir reader in three steps: single altitude limits and positions are parsed on
 * their own, then a whole text of airspace blocks goes through ParseOpenAir, is written by
 * WriteAirXml and is read back by ParseAirspaceXml into an AirspaceDatabase. The round trip shows
 * that the converter's output loads with no skipped elements and keeps names, limits, frequency
 * and callsign. A block whose limit does not parse is dropped and reported as an issue with its
 * line number, while the blocks after it still load. Positions are thousandths of an arcsecond, so
 * 49:30:00 N becomes 49.5 × 3600000 = 178200000.
 */
#include "database/AirspaceParser.hpp"
#include "database/OpenAirConverter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo {
namespace {

TEST(OpenAir, Limits) {
    // Each text with the value and unit it must give. Flight levels are hundreds of feet, so FL65
    // gives 6500. SFC and a zero AGL height both give GND, and a bare number counts as MSL. Metres
    // become feet: 600 / 0.3048 = 1968.5, expected as 1969. UNL gives 99900 as FL.
    const struct {
        const char* text;
        int32_t value;
        const char* unit;
    } cases[] = {{"GND", 0, "GND"},         {"SFC", 0, "GND"},           {"FL65", 6500, "FL"},
                 {"FL 100", 10000, "FL"},   {"2500ft MSL", 2500, "MSL"}, {"2500 FT AMSL", 2500, "MSL"},
                 {"4500", 4500, "MSL"},     {"1500ft AGL", 1500, "AGL"}, {"1000 ft GND", 1000, "AGL"},
                 {"0ft AGL", 0, "GND"},     {"600m", 1969, "MSL"},       {"UNL", 99900, "FL"},
                 {"3500F MSL", 3500, "MSL"}};
    for (const auto& c : cases) {
        OpenAirLimit limit;
        // ASSERT stops a case whose parse failed before its fields are compared; the text is
        // streamed so the failing case is named.
        ASSERT_TRUE(ParseOpenAirLimit(c.text, &limit)) << c.text;
        EXPECT_EQ(limit.value, c.value) << c.text;
        EXPECT_EQ(limit.unit, c.unit) << c.text;
    }
    // Refused: empty text, a unit with no number, unknown words, a unit that is not known, and
    // FL1000.
    for (const char* bad : {"", "FL", "FLXX", "ABC", "1500 BANANAS", "FL1000"}) {
        OpenAirLimit limit;
        EXPECT_FALSE(ParseOpenAirLimit(bad, &limit)) << bad;
    }
}

TEST(OpenAir, Positions) {
    const struct {
        const char* text;
        int32_t latitude;
        int32_t longitude;
    } cases[] = {{"49:30:00 N 011:05:30 E", 178200000, 39930000},
                 {"49:30:00N 011:05:30E", 178200000, 39930000},
                 {"49:30.5 N 11:05.25 W", 178230000, -39915000},
                 {"33:52:07.5 S 151:12:40 E", -121927500, 544360000}};
    for (const auto& c : cases) {
        AirspacePoint p;
        ASSERT_TRUE(ParseOpenAirPosition(c.text, &p)) << c.text;
        EXPECT_EQ(p.latitude, c.latitude) << c.text;
        EXPECT_EQ(p.longitude, c.longitude) << c.text;
    }
    // Refused: a latitude with no hemisphere letter, 61 minutes, 91 degrees of latitude, text left
    // after the longitude, and too many colon parts.
    for (const char* bad : {"", "49:30:00 011:05:30 E", "49:61:00 N 011:00:00 E", "91:00:00 N 011:00:00 E",
                            "49:30:00 N 011:05:30 E extra", "49:30:00:00:00 N 011:05:30 E"}) {
        AirspacePoint p;
        EXPECT_FALSE(ParseOpenAirPosition(bad, &p)) << bad;
    }
}

const char* kOpenAir =
    "* demo\r\n"
    "AC CTR\r\n"
    "AN TEST CTR\r\n"
    "AL GND\r\n"
    "AH 2500ft MSL\r\n"
    "AF 118.305\r\n"
    "AG TEST TOWER\r\n"
    "DP 49:30:00 N 011:00:00 E\r\n"
    "DP 49:30:00 N 011:10:00 E\r\n"
    "V D=-\r\n"
    "V X=49:25:00 N 011:05:00 E\r\n"
    "DB 49:30:00 N 011:10:00 E, 49:25:00 N 011:12:40 E\r\n"
    "DP 49:20:00 N 011:00:00 E\r\n"
    "\r\n"
    "AC R\r\n"
    "AN ED-R TEST\r\n"
    "AL 1500ft AGL\r\n"
    "AH FL100\r\n"
    "V X=49:40:00 N 011:30:00 E\r\n"
    "DC 5\r\n"
    "AC Q\r\n"
    "AN BROKEN\r\n"
    "AL GND\r\n"
    "AH 3000 ELEPHANTS\r\n"
    "DP 49:20:00 N 011:00:00 E\r\n"
    "AC D\r\n"
    "AN ARC BY ANGLES\r\n"
    "AL GND\r\n"
    "AH FL65\r\n"
    "V X=49:00:00 N 011:00:00 E\r\n"
    "DA 10, 270, 95\r\n"
    "DP 48:50:00 N 011:00:00 E\r\n";

TEST(OpenAir, ConvertsToAirFilesThatLoad) {
    std::vector<OpenAirIssue> issues;
    const auto airspaces = ParseOpenAir(kOpenAir, &issues);
    // Four AC blocks give three airspaces, because BROKEN, whose upper limit does not parse, is
    // dropped while the block after it is kept.
    ASSERT_EQ(airspaces.size(), 3u);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].line, 24);
    EXPECT_NE(issues[0].text.find("BROKEN"), std::string::npos);
    // The third element of the first airspace is its DB arc, after the two DP points; the V D=-
    // line before it makes it counter-clockwise.
    EXPECT_FALSE(airspaces[0].elements[2].clockwise);

    AirspaceDatabase db;
    // The converter's text goes straight into the loader, so this checks that what WriteAirXml
    // writes is what ParseAirspaceXml accepts.
    const auto result = ParseAirspaceXml(WriteAirXml(airspaces), db);
    ASSERT_TRUE(result.ok) << result.errorText;
    EXPECT_EQ(result.elementsSkipped, 0);
    ASSERT_EQ(db.airspaces.size(), 3u);

    const Airspace& ctr = db.airspaces[0];
    EXPECT_EQ(ctr.typ, "CTR");
    EXPECT_EQ(ctr.name, "TEST CTR");
    EXPECT_EQ(ctr.upperLimit, 2500);
    EXPECT_EQ(ctr.upperLimitUnit, "MSL");
    EXPECT_DOUBLE_EQ(ctr.frequency, 118.305);
    EXPECT_EQ(ctr.callsign, "TEST TOWER");
    const AirspacePoint* outline = db.Outline(ctr);
    // The braces give longitude first: 011:00:00 E is 39600000 and 49:30:00 N is 178200000.
    EXPECT_EQ(outline[0], (AirspacePoint{39600000, 178200000}));
    EXPECT_EQ(outline[2], (AirspacePoint{40200000, 178200000}));  // the arc starts where the polygon was
    // The last point is the closing DP 49:20:00 N, which is 49·3600000 + 20·60000 = 177600000.
    EXPECT_EQ(outline[ctr.pointCount - 1], (AirspacePoint{39600000, 177600000}));
    // "V D=-" makes the arc from course 45 to course 90 run counter-clockwise: the long way
    // round through north, west and south, 30 points between its ends.
    EXPECT_EQ(ctr.pointCount, 2 + 1 + 30 + 1 + 1);
    // The centre lies at 011:05 E, which is 39900000; an arc running the long way through west
    // reaches more than 150000, or 2.5 arcminutes, west of it.
    EXPECT_LT(ctr.minLongitude, 39900000 - 150000);

    const Airspace& restricted = db.airspaces[1];
    EXPECT_EQ(restricted.lowerLimitUnit, "AGL");
    EXPECT_EQ(restricted.upperLimit, 10000);
    EXPECT_EQ(restricted.upperLimitUnit, "FL");
    EXPECT_EQ(restricted.pointCount, 37);
    // The circle's first point lies 300000 north of the centre, which is 5 arcminutes of latitude
    // or 5 nautical miles, with 30 allowed for rounding.
    EXPECT_NEAR(db.Outline(restricted)[0].latitude - (49 * 3600000 + 40 * 60000), 300000, 30);

    const Airspace& byAngles = db.airspaces[2];
    EXPECT_EQ(byAngles.name, "ARC BY ANGLES");
    EXPECT_EQ(byAngles.upperLimit, 6500);
    // West to east clockwise through north: 270, then 280 to 450 (18 points), 95, then the polygon
    // point.
    EXPECT_EQ(byAngles.pointCount, 1 + 18 + 1 + 1);
    // Index 0 is course 270 and each next index adds 10 degrees, so index 9 is 360, due north.
    // With radius 10 that point is near 49:10 N, above the 49:05 N checked.
    EXPECT_GT(db.Outline(byAngles)[9].latitude, 49 * 3600000 + 5 * 60000);
}

TEST(OpenAir, Latin1NamesAreKept) {
    // The name holds one single-byte Latin-1 character after M. The parser is expected to turn it
    // into a two-byte UTF-8 sequence, and the XML round trip keeps that sequence.
    const std::string text = "AC D\nAN M\xfc" "nchen\nAL GND\nAH FL65\nDP 48:00:00 N 011:00:00 E\n";
    // A null issue pointer is accepted when the caller does not need the issues.
    const auto airspaces = ParseOpenAir(text, nullptr);
    ASSERT_EQ(airspaces.size(), 1u);
    EXPECT_EQ(airspaces[0].name, "M\xc3\xbcnchen");
    AirspaceDatabase db;
    ASSERT_TRUE(ParseAirspaceXml(WriteAirXml(airspaces), db).ok);
    EXPECT_EQ(db.airspaces[0].name, "M\xc3\xbcnchen");
}

}  // namespace
}  // namespace trelvo
