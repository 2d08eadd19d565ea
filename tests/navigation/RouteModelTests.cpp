// Route files, FliteStar plans, the segment list and the tapped insert.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/CoordinateFormat.hpp"
#include "foundation/Geometry.hpp"
#include "navigation/Route.hpp"
#include "navigation/RouteFile.hpp"
#include "support/TestSupport.hpp"

namespace trelvo {
namespace {

// Converts degrees with GeoPosFromDegrees into the integer milliseconds of arc that routes store
// (48 degrees is 48 x 3600000); the type defaults to 0.
RoutePoint Point(const char* name, const char* key, double latDeg, double lonDeg, int type = 0) {
    RoutePoint p;
    p.name = name;
    p.key = key;
    p.pointType = type;
    const GeoPos g = GeoPosFromDegrees(latDeg, lonDeg);
    p.latitude = g.latitude;
    p.longitude = g.longitude;
    return p;
}

// Name, type, key, frequency, callsign, whole-second coordinates and elevation survive the write
// and read. Cruise altitude, landing, TAS, variation, wind and symbol are not stored, so the read
// point equals expectA, which leaves them unset. The callsign's & and angle brackets must come
// back unchanged.
TEST(RouteFileTest, RoundTripKeepsStoredFieldsAndDropsPlanningFields) {
    test::TempDir dir;
    RoutePoint a = Point("Bamberg-Breitenau", "EDQA", 49.92, 10.914, kTypePublicAirfield);
    a.frequency = 123.5;
    a.callsign = "Bamberg Info & <Tower>";
    a.elevation = 811;
    a.latitude += 456;  // a fraction of a second is not stored
    a.cruiseAltitude = 4500;
    a.landing = true;
    a.tas = 95;
    a.variation = 2.5;
    a.windDirection = 270;
    a.windSpeed = 15;
    a.symbol = 3;
    RoutePoint b;
    b.name = "Südpunkt";
    // Negative coordinates read back unchanged; b has no elevation set and reads back as
    // kRouteElevationUnknown.
    b.latitude = -45000000;
    b.longitude = -278100000;
    std::vector<RoutePoint> points{a, b};
    XmlFile writer;
    ASSERT_TRUE(WriteRouteFile(writer, dir / "x.route", points));

    const RouteReadResult r = ReadRouteFile(dir / "x.route");
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.points.size(), 2u);
    RoutePoint expectA;
    expectA.name = a.name;
    expectA.pointType = a.pointType;
    expectA.key = a.key;
    expectA.frequency = a.frequency;
    expectA.callsign = a.callsign;
    expectA.latitude = a.latitude - 456;
    expectA.longitude = a.longitude / 1000 * 1000;  // whole seconds
    expectA.elevation = 811;
    EXPECT_EQ(r.points[0].name, expectA.name);
    EXPECT_EQ(r.points[0].callsign, expectA.callsign);
    EXPECT_EQ(r.points[0].latitude, expectA.latitude);
    EXPECT_EQ(r.points[0].longitude, expectA.longitude);
    EXPECT_EQ(r.points[0], expectA);
    EXPECT_EQ(r.points[1].name, "Südpunkt");
    EXPECT_EQ(r.points[1].latitude, -45000000);
    EXPECT_EQ(r.points[1].longitude, -278100000);
    EXPECT_EQ(r.points[1].elevation, kRouteElevationUnknown);
    // The stored text has three-digit degrees, minutes, seconds and four fraction digits that stay
    // zero: 49.92 degrees is 49°55'12", and 10.914 degrees is 10°54'50.4", written as 50.0000.
    EXPECT_EQ(RouteCoordText(a.latitude, a.longitude), " 049.55.12.0000, 010.54.50.0000");
}

// Block 3's coordinate has no comma, so P3 is skipped and reading goes on. Block 5 is absent,
// which ends the read, so block 6 is never seen and three points come back.
TEST(RouteFileTest, PointWithoutCommaIsSkippedAndReadingStopsAtAnEmptyPoint) {
    test::TempDir dir;
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Route>\n";
    const char* coords[] = {" 048.00.00.0000, 011.00.00.0000", " 048.10.00.0000, 011.10.00.0000",
                            " 048.20.00.0000  011.20.00.0000", " 048.30.00.0000, 011.30.00.0000"};
    for (int i = 0; i < 4; ++i) {
        text += "<RoutePoint id=\"" + std::to_string(i + 1) + "\">\n<Name>P" + std::to_string(i + 1) +
                "</Name>\n<Coord>" + coords[i] + "</Coord>\n</RoutePoint>\n";
    }
    // id 5 is missing: id 6 is never reached.
    text += "<RoutePoint id=\"6\">\n<Name>P6</Name>\n<Coord> 048.00.00, 011.00.00</Coord>\n</RoutePoint>\n</Route>\n";
    test::WriteFileBytes(dir / "a.route", text);
    const RouteReadResult r = ReadRouteFile(dir / "a.route");
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[0].name, "P1");
    EXPECT_EQ(r.points[1].name, "P2");
    EXPECT_EQ(r.points[2].name, "P4");
    // 48°30' is 48 x 3600000 + 30 x 60000 milliseconds; with no Elevation element the point takes
    // kRouteElevationUnknown.
    EXPECT_EQ(r.points[2].latitude, 48 * 3600000 + 30 * 60000);
    EXPECT_EQ(r.points[2].elevation, kRouteElevationUnknown);

    // A file that cannot be opened reports opened as false.
    EXPECT_FALSE(ReadRouteFile(dir / "missing.route").opened);
}

// The reader the rest of the program uses for its XML files, as a reference: every value looked
// up by its block path from the file's first line.
std::vector<RoutePoint> ReadWithPathReader(const std::filesystem::path& file) {
    XmlFile xml;
    std::vector<RoutePoint> points;
    if (!xml.Open(file)) return points;
    // Blocks are looked up in id order from 1 to 999, whatever their order in the file; the loop
    // ends at the first id whose name and key both come back empty.
    for (int id = 1; id <= 999; ++id) {
        xml.SetCurrentPath("/RoutePoint id=\"%d\"/", id);
        RoutePoint p;
        p.name = xml.GetString("Name", -1, "");
        p.pointType = xml.GetInt("PointType", -1, 0);
        p.key = xml.GetString("Key", -1, "");
        // The stop test comes before the coordinate, so a block with a name but an unusable Coord
        // is skipped by the continue below without ending the read.
        if (p.name.empty() && p.key.empty()) break;
        p.cruiseAltitude = xml.GetInt("CruiseAltitude", -1, 0);
        p.landing = xml.GetBool("Landing", -1, false);
        p.tas = xml.GetInt("TAS", -1, 0);
        p.variation = xml.GetDouble("Variation", -1, 0);
        p.windDirection = xml.GetInt("WindDirection", -1, 0);
        p.windSpeed = xml.GetInt("WindSpeed", -1, 0);
        p.frequency = xml.GetDouble("Frequency", -1, 0);
        p.callsign = xml.GetString("Callsign", -1, "");
        p.symbol = xml.GetInt("Symbol", -1, 0);
        p.elevation = xml.GetInt("Elevation", -1, -9999);
        std::string coord = xml.GetString("Coord", -1, "");
        // The coordinate is cut to 100 characters and split at its first comma into the latitude
        // and longitude halves.
        if (coord.size() > 100) coord.resize(100);
        const size_t comma = coord.find(',');
        if (comma == std::string::npos) continue;
        p.latitude = ParseDms(coord.substr(0, comma), true);
        p.longitude = ParseDms(coord.substr(comma + 1), true);
        points.push_back(p);
    }
    return points;
}

// The block reader must give the same points as the path reader on these odd files. Ids 1 to 4
// come back once each: the first id 2 wins, and block 4, inside the unclosed block 3, is still
// found.
TEST(RouteFileTest, ReadsWhatThePathReaderReads) {
    test::TempDir dir;
    // Blocks out of order, a repeated id (the first counts), a value missing from a block (not
    // taken from the next), values on the opening line, an unclosed last block, comma decimals,
    // character references.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Route>\n"
        "<RoutePoint id=\"2\">\n<Name>Second</Name>\n<Frequency>118,3</Frequency>\n"
        "<Coord> 048.10.00.5000, 011.10.00.0000</Coord>\n</RoutePoint>\n"
        "<RoutePoint id=\"1\"><Name>First &#038; one</Name>\n<Elevation> 1500ft</Elevation>\n"
        "<Coord>-048.00.00.0000,-011.00.00.0000</Coord>\n<Landing>1</Landing>\n</RoutePoint>\n"
        "<RoutePoint id=\"2\">\n<Name>Repeated</Name>\n<Coord> 0, 0</Coord>\n</RoutePoint>\n"
        "<RoutePoint id=\"3\">\n<Key>EDMA</Key>\n<Coord> 048.20.00.0000, 011.20.00.0000</Coord>\n"
        "<Elevation></Elevation>\n<TAS>x</TAS>\n"
        "<RoutePoint id=\"4\">\n<Name>Inside three</Name>\n<Coord> 048.30.00.0000, 011.30.00.0000</Coord>\n"
        "</RoutePoint>\n</Route>\n";
    test::WriteFileBytes(dir / "odd.route", text);
    const std::vector<RoutePoint> reference = ReadWithPathReader(dir / "odd.route");
    const RouteReadResult r = ReadRouteFile(dir / "odd.route");
    ASSERT_EQ(r.points.size(), 4u);
    EXPECT_EQ(r.points, reference);
    // A value on the block's own line starts after the line's first '>', as for every XML file.
    EXPECT_EQ(r.points[0].name, "<Name>First & one");
    // " 1500ft" reads as 1500, "118,3" as 118.3, and the empty Elevation of id 3 as unknown.
    EXPECT_EQ(r.points[0].elevation, 1500);
    EXPECT_TRUE(r.points[0].landing);
    EXPECT_EQ(r.points[1].frequency, 118.3);
    EXPECT_EQ(r.points[2].elevation, kRouteElevationUnknown);

    // A written route of many points reads back the same both ways.
    std::vector<RoutePoint> many;
    // 120 points, every third with key "EDXY" and the others with an empty key, 0.01 degrees apart
    // in latitude.
    for (int i = 0; i < 120; ++i) many.push_back(Point(("P" + std::to_string(i)).c_str(), i % 3 ? "" : "EDXY", 48 + i * 0.01, 11));
    XmlFile writer;
    ASSERT_TRUE(WriteRouteFile(writer, dir / "many.route", many));
    EXPECT_EQ(ReadRouteFile(dir / "many.route").points, ReadWithPathReader(dir / "many.route"));

    // ISO-8859-1 names (converted to UTF-8), CR LF line ends, and a UTF-8 file that says so.
    const std::string block = "<RoutePoint id=\"1\">\r\n<Name>M\xFCnchen</Name>\r\n"
                              "<Coord> 048.00.00.0000, 011.00.00.0000</Coord>\r\n</RoutePoint>\r\n";
    // The ISO-8859-1 file has no byte order mark and CR LF line ends; the UTF-8 one starts with a
    // byte order mark; both must give the same UTF-8 name.
    test::WriteFileBytes(dir / "latin.route", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n" + block);
    test::WriteFileBytes(dir / "utf8.route", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<RoutePoint id=\"1\">\n<Name>M\xC3\xBCnchen</Name>\n"
                                             "<Coord> 048.00.00.0000, 011.00.00.0000</Coord>\n</RoutePoint>\n");
    for (const char* name : {"latin.route", "utf8.route"}) {
        const RouteReadResult one = ReadRouteFile(dir / name);
        ASSERT_EQ(one.points.size(), 1u) << name;
        EXPECT_EQ(one.points[0].name, "M\xC3\xBCnchen") << name;
        EXPECT_EQ(one.points, ReadWithPathReader(dir / name)) << name;
    }
}

// All 1005 points are written, but reading looks only at ids up to 999.
TEST(RouteFileTest, ReadingStopsAfterPoint999) {
    test::TempDir dir;
    std::vector<RoutePoint> points;
    for (int i = 0; i < 1005; ++i) points.push_back(Point("P", "", 48 + i * 0.001, 11));
    XmlFile writer;
    ASSERT_TRUE(WriteRouteFile(writer, dir / "long.route", points));
    EXPECT_EQ(ReadRouteFile(dir / "long.route").points.size(), 999u);
}

// A leading backslash marks a full path, with its backslashes turned into slashes; any other name
// is joined below the route folder.
TEST(RouteFileTest, PathsAreFullWithALeadingBackslashElseBelowTheRouteFolder) {
    EXPECT_EQ(ResolveRoutePath("/data/Routes", "\\tmp\\x.route"), std::filesystem::path("/tmp/x.route"));
    EXPECT_EQ(ResolveRoutePath("/data/Routes", "x.route"), std::filesystem::path("/data/Routes/x.route"));
    EXPECT_TRUE(IsFliteStarName("PLAN.TXT"));
    EXPECT_FALSE(IsFliteStarName("plan.route"));
}

// Both database entries share the locator EDMA, and the first one supplies name, type, frequency,
// callsign and elevation. FWP2 has too few fields, XWP3 does not start with FWP, and FWP5 has a
// bad degree number, so only FWP1 and FWP4 remain; FWP4's extra field is ignored and its long
// identifier kept whole.
TEST(FliteStarTest, LinesAreSplitIntoFieldsAndShortOrForeignLinesAreSkipped) {
    std::vector<Waypoint> db(2);
    db[0].locator = "EDMA";
    db[0].name = "Augsburg";
    db[0].type = kTypePublicAirfield;
    db[0].frequency = 124.975;
    db[0].callsign = "Augsburg Info";
    db[0].elevation = 1515;
    db[1].locator = "EDMA";
    db[1].name = "Second";
    const std::string plan =
        "# FliteStar/FliteMap generated flight plan. \r\n"
        "FWP1 x y EDMA N 48 25.500 E 10 55.800 0\r\n"
        "FWP2 x y SHORT N 48 7.5 E 11\r\n"                               // too few fields
        "XWP3 x y OTHER N 48 7.5 E 11 31.0 0\r\n"                        // not a point line
        "FWP4 x y AVERYLONGIDENTIFIERTHATWOULDOVERFLOWABUFFERWITHOUTLIMITS S 48 7.5 W 11 31.0 7 extra\n"
        "FWP5 x y BAD N 4x 7.5 E 11 31.0 0\n"                            // not a number
        "\n";
    const RouteReadResult r = ParseFliteStarPlan(plan, db);
    EXPECT_TRUE(r.message.empty());
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[0].name, "Augsburg");
    EXPECT_EQ(r.points[0].key, "EDMA");
    EXPECT_EQ(r.points[0].pointType, kTypePublicAirfield);
    EXPECT_EQ(r.points[0].frequency, 124.975);
    EXPECT_EQ(r.points[0].callsign, "Augsburg Info");
    EXPECT_EQ(r.points[0].elevation, 1515);
    // 48 x 3600000 + 25.5 x 60000 = 174330000.
    EXPECT_EQ(r.points[0].latitude, 174330000);  // 48 degrees 25.5 minutes
    EXPECT_EQ(r.points[1].name, "AVERYLONGIDENTIFIERTHATWOULDOVERFLOWABUFFERWITHOUTLIMITS");
    // South and west: the same whole milliseconds as north and east, negated.
    EXPECT_EQ(r.points[1].latitude, -173250000);
    EXPECT_EQ(r.points[1].longitude, -41460000);
    // 7.5 minutes is 450000 ms and 11°31' is 41460000 ms. FWP4 is not in the database, so it keeps
    // its identifier as name, type 0 and an unknown elevation.
    EXPECT_EQ(r.points[1].elevation, kRouteElevationUnknown);
    EXPECT_EQ(r.points[1].pointType, 0);

    // A header ending in LF only and a last line with no line end are still parsed.
    const RouteReadResult n = ParseFliteStarPlan("# FliteStar/FliteMap generated flight plan.\nFWP1 a b X N 48 7.5 E 11 31.0 0", {});
    ASSERT_EQ(n.points.size(), 1u);
    EXPECT_EQ(n.points[0].latitude, 173250000);

    // Any other first line refuses the whole plan with this message; a file that cannot be opened
    // gives "Cannot Open", a line break and the path.
    EXPECT_EQ(ParseFliteStarPlan("# Some other plan\nFWP1 a b X N 48 7.5 E 11 31.0 0\n", {}).message, "Wrong File Format!");
    test::TempDir dir;
    const RouteReadResult missing = ImportFliteStarFile(dir / "none.txt", {});
    EXPECT_EQ(missing.message, "Cannot Open\n" + (dir / "none.txt").string());
}

// RebuildRouteSegments writes legDistance and legCourse into each route point, with zero on the
// last one. It returns each route point, flagged true with its own index, followed by its leg's
// intermediate points, flagged false with the leg index.
TEST(RouteSegmentsTest, IntermediatePointsAndLegValues) {
    // Along a meridian, so the positions are easy to check.
    std::vector<RoutePoint> route{Point("A", "", 48.0, 11.0), Point("B", "", 49.0, 11.0), Point("C", "", 52.0, 11.0)};
    const std::vector<RouteSegmentPoint> s = RebuildRouteSegments(route, 25);
    const double ab = route[0].legDistance;  // about 111 km: 25, 50, 75, 100
    const double bc = route[1].legDistance;  // about 333 km (> 10 x 25): 25, then a tenth of the leg
    EXPECT_NEAR(ab, 111.1, 0.2);
    EXPECT_NEAR(route[0].legCourse, 0.0, 1e-9);
    EXPECT_EQ(route[2].legDistance, 0.0);
    EXPECT_EQ(IntermediatePointCount(ab, 25), 4);
    EXPECT_EQ(IntermediatePointCount(bc, 25), 10);
    // A leg shorter than ten segments gets one point per whole segment: 111 km gives 25, 50, 75
    // and 100. A longer leg gets ten: the first at one segment, the rest a tenth of the leg apart.
    // Index 5 is B, after A and its 4 points.
    ASSERT_EQ(s.size(), 3u + 4u + 10u);
    EXPECT_EQ(s[0], (RouteSegmentPoint{route[0].latitude, route[0].longitude, true, 0}));
    const GeoPos first = RhumbDestination(route[0].latitude, route[0].longitude, route[0].legCourse, 25.0);
    EXPECT_EQ(s[1], (RouteSegmentPoint{first.latitude, first.longitude, false, 0}));
    EXPECT_EQ(s[5], (RouteSegmentPoint{route[1].latitude, route[1].longitude, true, 1}));
    // B's second point lies at 25 + 333/10 km; the positions come from RhumbDestination at those
    // distances, so they compare exactly.
    const GeoPos second = RhumbDestination(route[1].latitude, route[1].longitude, route[1].legCourse, 25.0 + bc / 10);
    EXPECT_EQ(s[7], (RouteSegmentPoint{second.latitude, second.longitude, false, 1}));
    EXPECT_EQ(s.back(), (RouteSegmentPoint{route[2].latitude, route[2].longitude, true, 2}));
}

// A length of 0 or below becomes 10 km, and one above 1000 becomes 1000. The 111 km leg is longer
// than ten 10 km segments and so gets ten points; at 1000 km it gets none.
TEST(RouteSegmentsTest, SegmentLengthIsClampedAndTheLastLegIsZeroAfterAnInvert) {
    std::vector<RoutePoint> route{Point("A", "", 48.0, 11.0), Point("B", "", 49.0, 11.0)};
    // 0 would never end the walk; 5000 is beyond the settings' range.
    // 10 km: the leg is longer than ten of them, so 10 km and then a tenth of the leg.
    EXPECT_EQ(RebuildRouteSegments(route, 0).size(), 2u + 10u);
    EXPECT_EQ(RebuildRouteSegments(route, -3).size(), 2u + 10u);
    EXPECT_EQ(RebuildRouteSegments(route, 5000).size(), 2u);
    EXPECT_EQ(ClampRouteSegmentLength(0), 10);
    EXPECT_EQ(ClampRouteSegmentLength(2000), 1000);
    // Rebuilding after the reverse moves the zero to the new last point, and the old last point
    // takes the 111 km leg.
    std::reverse(route.begin(), route.end());
    RebuildRouteSegments(route, 25);
    EXPECT_NEAR(route[0].legDistance, 111.1, 0.2);
    EXPECT_EQ(route[1].legDistance, 0.0);
}

// Each case gives the index before which the tapped point is inserted: a tap close beside a leg
// goes before that leg's end point, and one beside no leg is placed by its nearest route point.
// Each route has its leg values filled by RebuildRouteSegments first.
TEST(TappedInsertTest, InsertPositions) {
    // An eastbound route along the equator: A (0 E), B (1 E), C (2 E), D (3 E).
    std::vector<RoutePoint> route{Point("A", "", 0, 0), Point("B", "", 0, 1), Point("C", "", 0, 2),
                                  Point("D", "", 0, 3)};
    RebuildRouteSegments(route, 25);
    struct Case {
        double lat, lon;
        size_t before;
        const char* what;
    };
    const Case cases[] = {
        {0.01, 0.4, 1, "close beside the first leg"},
        {-0.02, 1.6, 2, "close beside the second leg, left of it"},
        {0.0, 2.5, 3, "on the last leg"},
        {0.5, 3.3, 4, "beyond the end, away from every leg: appended"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TappedInsertIndex(route, GeoPosFromDegrees(c.lat, c.lon)), c.before) << c.what;

    // A route that turns north at B; a tap outside the corner, beside no leg: the nearest point
    // decides (the distance from B is the smallest, to the right of B's leg, so before B).
    std::vector<RoutePoint> corner{Point("A", "", 0, 0), Point("B", "", 0, 1), Point("C", "", 1, 1)};
    RebuildRouteSegments(corner, 25);
    EXPECT_EQ(TappedInsertIndex(corner, GeoPosFromDegrees(-0.3, 1.3)), 1u);

    // An empty route gives 0 and a single point gives 1, so the tap becomes the first point or is
    // appended.
    EXPECT_EQ(TappedInsertIndex({}, GeoPosFromDegrees(1, 1)), 0u) << "empty route: the point is its first";
    std::vector<RoutePoint> one{Point("A", "", 0, 0)};
    RebuildRouteSegments(one, 25);
    EXPECT_EQ(TappedInsertIndex(one, GeoPosFromDegrees(0, 1)), 1u) << "one point: appended";
}

}  // namespace
}  // namespace trelvo
