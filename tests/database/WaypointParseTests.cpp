// Reading of point files: types, countries, coordinates, the frequency rules and the merge.
#include <gtest/gtest.h>

#include "database/PointFileParser.hpp"
#include "database/WaypointText.hpp"

namespace trelvo {
namespace {

// Holds the merged waypoints, the country table and the result of one Parse call.
struct Parsed {
    std::vector<Waypoint> waypoints;
    std::vector<CountryEntry> countries;
    PointFileResult result;
};

Parsed Parse(const std::string& body, bool user = false) {
    Parsed p;
    WaypointMerger merger(p.waypoints, p.countries);
    p.result = ParsePointFile("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Points>\n" + body + "</Points>\n", user,
                              merger);
    return p;
}

// Builds one frequency element with type and callsign attributes and the value as its text.
std::string Frequency(const std::string& type, const std::string& callsign, const std::string& value) {
    return "<frequency type=\"" + type + "\" callsign=\"" + callsign + "\">" + value + "</frequency>\n";
}

TEST(WaypointParseTest, ReadsAPointWithAllItsFields) {
    const Parsed p = Parse(
        "<AFL locator=\"EDQD\" subtype=\"Public Airfield\" country=\"ED\">\n<name>Bayreuth</name>\n"
        "<Coord alt=\"1601\"> 049.59.04.920,-011.38.24.000</Coord>\n" +
        Frequency("Info", "", "118,055") + "<runways></runways>\n</AFL>\n");
    ASSERT_FALSE(p.result.error.failed) << p.result.error.message;
    ASSERT_EQ(p.waypoints.size(), 1u);
    const Waypoint& w = p.waypoints[0];
    EXPECT_EQ(w.name, "Bayreuth");
    EXPECT_EQ(w.locator, "EDQD");
    EXPECT_EQ(w.type, kTypePublicAirfield);
    EXPECT_EQ(w.elevation, 1601);
    EXPECT_EQ(w.latitude, 49 * 3600000 + 59 * 60000 + 4920);
    EXPECT_EQ(w.longitude, -(11 * 3600000 + 38 * 60000 + 24000));
    EXPECT_DOUBLE_EQ(w.frequency, 118.055);
    EXPECT_EQ(w.frequencyType, "Info");
    // No callsign was given, so one is built from the name in capitals plus the frequency type.
    EXPECT_EQ(w.callsign, "BAYREUTH INFO");
    // An empty runways element is enough to set hasRunways.
    EXPECT_TRUE(w.hasRunways);
    EXPECT_FALSE(w.userPoint);
    ASSERT_EQ(p.countries.size(), 1u);
    // The known code ED is stored together with its country name.
    EXPECT_EQ(p.countries[0], (CountryEntry{"ED", "Germany"}));
}

TEST(WaypointParseTest, TypesFromSubtype) {
    struct Case {
        const char* element;
        const char* attribute;
        std::int32_t expected;
    };
    // The subtype table depends on the element: "Farm strip" is an other airfield on AFL but a
    // misc point on WP.
    const Case cases[] = {
        {"WP", "subtype=\"VOR/DME\"", kTypeVorDme},
        {"AFL", "subtype=\"Hospital\"", kTypeHelicopterAirfield},
        {"AFL", "subtype=\"Farm strip\"", kTypeOtherAirfield},
        {"WP", "subtype=\"Farm strip\"", kTypeMiscPoint},
        {"NavAid", "subtype=\"vor\"", kTypeMiscPoint},  // the table is compared exactly
        {"MiscPoint", "", kTypeUserpoint},               // without subtype the type stays 0
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(std::string("<") + c.element + " locator=\"X\" " + c.attribute + "><name>P</name></" +
                               c.element + ">\n");
        ASSERT_EQ(p.waypoints.size(), 1u) << c.element << " " << c.attribute;
        EXPECT_EQ(p.waypoints[0].type, c.expected) << c.element << " " << c.attribute;
    }
}

TEST(WaypointParseTest, CoordinatesAndElevation) {
    const Parsed p = Parse(
        "<WP><name>alt</name><Coord alt=\"-12\"> 051.00.00.000, 009.00.00.000</Coord></WP>\n"
        "<WP><name>noalt</name><Coord> 051.00.00.000, 009.00.00.000</Coord></WP>\n"
        "<WP><name>nocoord</name></WP>\n"
        "<WP><name>south</name><Coord>33.56.46.000S,151.10.38.000E</Coord></WP>\n"
        "<WP><name>nocomma</name><Coord> 051.00.00.000  009.00.00.000</Coord></WP>\n");
    ASSERT_EQ(p.waypoints.size(), 5u);
    // A negative alt is kept as it is. A Coord without alt gives kWaypointElevationUnknown, while
    // a point with no Coord at all keeps elevation 0.
    EXPECT_EQ(p.waypoints[0].elevation, -12);
    EXPECT_EQ(p.waypoints[1].elevation, kWaypointElevationUnknown);
    EXPECT_EQ(p.waypoints[2].elevation, 0);
    // Trailing S and E letters set the hemisphere without any sign.
    EXPECT_EQ(p.waypoints[3].latitude, -(33 * 3600000 + 56 * 60000 + 46000));
    EXPECT_EQ(p.waypoints[3].longitude, 151 * 3600000 + 10 * 60000 + 38000);
    // Without a comma the first 20 characters are the latitude and the rest after the 21st the
    // longitude: here " 051.00.00.000  009." and "0.00.000", which has too few points.
    EXPECT_EQ(p.waypoints[4].latitude, 51 * 3600000);
    EXPECT_EQ(p.waypoints[4].longitude, 0);
}

TEST(WaypointParseTest, FrequencyRules) {
    struct Case {
        const char* what;
        std::int32_t type;
        std::vector<std::string> frequencies;
        double frequency;
        const char* frequencyType;
        const char* callsign;
    };
    const std::string name = "Hof Plauen";
    // The cases trace the replacement order. Tower beats Info and Aproach, and a later Tower wins
    // only with a lower value. Info never replaces Tower or Aproach, and Ground and Atis are
    // refused. An untyped value, or one with the GLD callsign, is taken only while none is stored.
    // On a VOR a later kHz-range value such as 330.000 cannot displace 112.350.
    const Case cases[] = {
        {"tower replaces info", kTypePublicAirfield,
         {Frequency("Info", "", "120.600"), Frequency("Tower", "HOF TOWER", "118.300")}, 118.3, "Tower", "HOF TOWER"},
        {"higher tower refused", kTypePublicAirfield,
         {Frequency("Tower", "T1", "118.300"), Frequency("Tower", "T2", "119.000")}, 118.3, "Tower", "T1"},
        {"lower tower replaces", kTypePublicAirfield,
         {Frequency("Info", "", "120.600"), Frequency("Tower", "T1", "118.300"), Frequency("Tower", "T2", "119.000"),
          Frequency("Tower", "T3", "118.100")},
         118.1, "Tower", "T3"},
        {"info never replaces tower", kTypePublicAirfield,
         {Frequency("Tower", "T", "118.300"), Frequency("Info", "I", "117.000")}, 118.3, "Tower", "T"},
        {"other types refused", kTypePublicAirfield,
         {Frequency("Ground", "G", "121.900"), Frequency("Atis", "A", "123.000")}, 0.0, "", ""},
        {"approach only replaced by tower", kTypeAirport,
         {Frequency("Aproach", "A", "128.500"), Frequency("Info", "I", "120.000"), Frequency("Tower", "T", "119.000")},
         119.0, "Tower", "T"},
        {"no kHz value over a VHF one", kTypeVor,
         {Frequency("", "V", "112.350"), Frequency("Info", "N", "330.000")}, 112.35, "", "V"},
        {"untyped only while none stored", kTypeVor,
         {Frequency("", "A", "112.350"), Frequency("", "B", "113.000")}, 112.35, "", "A"},
        {"GLD refused once one is stored", kTypeGliderAirfield,
         {Frequency("Info", "INFO", "123.500"), Frequency("Info", "GLD", "122.475")}, 123.5, "Info", "INFO"},
        {"GLD taken as the first", kTypeGliderAirfield, {Frequency("Info", "GLD", "122.475")}, 122.475, "Info", "GLD"},
        {"untyped on an aerodrome becomes Info with a built callsign", kTypePublicAirfield,
         {Frequency("", "", "122.700")}, 122.7, "Info", "HOF PLAUEN INFO"},
        {"no built callsign on other types", kTypeGliderAirfield, {Frequency("", "", "122.700")}, 122.7, "", ""},
    };
    for (const Case& c : cases) {
        // Each case is wrapped in an AFL whose subtype is the type's own name, so the type reaches
        // the parser through the subtype table.
        std::string body = "<AFL locator=\"EDQM\" subtype=\"" + std::string(WaypointTypeName(c.type)) + "\"><name>" +
                           name + "</name>\n";
        for (const auto& f : c.frequencies) body += f;
        const Parsed p = Parse(body + "</AFL>\n");
        ASSERT_EQ(p.waypoints.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(p.waypoints[0].frequency, c.frequency) << c.what;
        EXPECT_EQ(p.waypoints[0].frequencyType, c.frequencyType) << c.what;
        EXPECT_EQ(p.waypoints[0].callsign, c.callsign) << c.what;
    }
}

// The name is cut to 25 characters, "FLUGPLATZ SCHWÄBISCH HALL". The type word is then cut so the
// whole callsign stays within 31 characters: 25 plus " APROA" makes 31, while " INFO" fits whole
// at 30.
TEST(WaypointParseTest, BuiltCallsignIsCutToItsField) {
    Waypoint w;
    w.type = kTypeAirport;
    w.name = "Flugplatz Schwäbisch Hall-Hessental";  // more than 25 characters
    // ApplyFrequency returns true when the value was taken into the point.
    ASSERT_TRUE(ApplyFrequency(w, 129.1, "Aproach", ""));
    EXPECT_EQ(w.callsign, "FLUGPLATZ SCHWÄBISCH HALL APROA");
    w = Waypoint{};
    w.type = kTypeAirport;
    w.name = "Flugplatz Schwäbisch Hall-Hessental";
    ASSERT_TRUE(ApplyFrequency(w, 129.1, "", ""));
    EXPECT_EQ(w.callsign, "FLUGPLATZ SCHWÄBISCH HALL INFO");
}

// Callsigns are built in capitals for every letter, not only A to Z.
TEST(WaypointParseTest, CallsignCapitalsCoverEveryLetter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Ptuj Moškanjci", "PTUJ MOŠKANJCI INFO"},
        {"Bräunlingen Öhringen Überlingen", "BRÄUNLINGEN ÖHRINGEN ÜBER INFO"},  // name cut to 25
        {"Łódź Świdnik", "ŁÓDŹ ŚWIDNIK INFO"},
        {"Győr Pér", "GYŐR PÉR INFO"},
        {"Žabljak ćđ", "ŽABLJAK ĆĐ INFO"},
        {"Straße", "STRAßE INFO"},  // no single capital: kept
        {"Ĳmuiden ŀ", "ĲMUIDEN Ŀ INFO"},
        {"Θεσσαλονίκη", "ΘΕΣΣΑΛΟΝΊΚΗ INFO"},
        {"Москва ёж", "МОСКВА ЁЖ INFO"},
        {"Đà Nẵng", "ĐÀ NẴNG INFO"},
    };
    // Letters beyond ASCII, including Latin extended, Greek and Cyrillic ones, become their
    // capitals. In the second case "Bräunlingen Öhringen Über" is 25 characters, so the cut counts
    // characters, not bytes.
    for (const auto& [name, callsign] : cases) {
        Waypoint w;
        w.type = kTypeAirport;
        w.name = name;
        ASSERT_TRUE(ApplyFrequency(w, 123.5, "", "")) << name;
        EXPECT_EQ(w.callsign, callsign) << name;
    }
    // Bytes that are no UTF-8 stay as they are.
    EXPECT_EQ(UpperCaseText("a\xFF" "b\xC3"), "A\xFF" "B\xC3");
}

// Points with the same name, locator and type merge even when their coordinates differ, so the
// fourth overwrites the first in place. The NDB and the point with locator M stay separate
// entries.
TEST(WaypointParseTest, MergeKeepsTheLaterOfEqualPoints) {
    const Parsed p = Parse(
        "<WP locator=\"L\" subtype=\"VOR\"><name>Same</name><Coord> 050.00.00.000, 010.00.00.000</Coord></WP>\n"
        "<WP locator=\"L\" subtype=\"NDB\"><name>Same</name></WP>\n"
        "<WP locator=\"M\" subtype=\"VOR\"><name>Same</name></WP>\n"
        "<WP locator=\"L\" subtype=\"VOR\"><name>Same</name><Coord> 051.00.00.000, 011.00.00.000</Coord></WP>\n");
    ASSERT_EQ(p.waypoints.size(), 3u);
    EXPECT_EQ(p.waypoints[0].latitude, 51 * 3600000);  // overwritten in place
    EXPECT_EQ(p.waypoints[1].type, kTypeNdb);
    EXPECT_EQ(p.waypoints[2].locator, "M");
}

TEST(WaypointParseTest, MergeReachesPointsOfEarlierFiles) {
    std::vector<Waypoint> waypoints;
    std::vector<CountryEntry> countries;
    {
        WaypointMerger merger(waypoints, countries);
        // The first file leaves two points in the shared vectors, and a new merger then starts
        // from them.
        ParsePointFile("<Points><WP locator=\"A\"><name>One</name></WP><WP><name>Two</name></WP></Points>", false, merger);
    }
    WaypointMerger merger(waypoints, countries);
    // Reading the same point from the user file merges into the existing entry instead of adding a
    // third, and marks that entry as a user point.
    ParsePointFile("<Points><WP locator=\"A\"><name>One</name></WP></Points>", true, merger);
    ASSERT_EQ(waypoints.size(), 2u);
    EXPECT_TRUE(waypoints[0].userPoint);
}

// Only three characters of a country are stored, so "Germany" becomes "Ger", named after itself
// because no known name matches. The second Germany and "Gerxyz" both match that first entry and
// get country index 0. "LS" gets its known name, and the unknown "QQ" keeps its code as the name.
TEST(WaypointParseTest, CountriesMatchOnTheirThreeStoredCharacters) {
    const Parsed p = Parse(
        "<WP country=\"Germany\"><name>a</name></WP><WP country=\"Germany\"><name>b</name></WP>\n"
        "<WP country=\"LS\"><name>c</name></WP><WP country=\"QQ\"><name>d</name></WP><WP country=\"Gerxyz\"><name>e</name></WP>\n");
    ASSERT_EQ(p.countries.size(), 3u);
    EXPECT_EQ(p.countries[0], (CountryEntry{"Ger", "Ger"}));
    EXPECT_EQ(p.countries[1], (CountryEntry{"LS", "Switzerland"}));
    EXPECT_EQ(p.countries[2], (CountryEntry{"QQ", "QQ"}));
    EXPECT_EQ(p.waypoints[1].country, 0);
    EXPECT_EQ(p.waypoints[4].country, 0);
}

TEST(WaypointParseTest, LongTextsAreCutOrDropped) {
    // The 11-letter locator keeps nine characters and the 40-letter name keeps 31.
    const Parsed p = Parse("<WP locator=\"ABCDEFGHIJK\"><name>" + std::string(40, 'n') + "</name></WP>\n");
    ASSERT_EQ(p.waypoints.size(), 1u);
    EXPECT_EQ(p.waypoints[0].name, std::string(31, 'n'));
    EXPECT_EQ(p.waypoints[0].locator, "ABCDEFGHI");

    // The text buffer holds 480 characters; a piece that would overflow it is dropped whole.
    pointfile::TextBuffer buffer;
    const std::string piece400(400, 'a');
    const std::string piece100(100, 'b');
    const std::string piece80(80, 'c');
    // Trace: 400 fits. 400 + 100 = 500 exceeds 480, so all 100 are dropped. 400 + 80 = 480 fits
    // exactly. One more character would make 481 and is dropped as well.
    buffer.Append(piece400.data(), 400);
    buffer.Append(piece100.data(), 100);
    buffer.Append(piece80.data(), 80);
    EXPECT_EQ(buffer.Text(), piece400 + piece80);
    buffer.Append("d", 1);
    EXPECT_EQ(buffer.Text().size(), 480u);
}

TEST(WaypointParseTest, PointsBeforeAParserErrorAreKept) {
    const Parsed p = Parse("<WP><name>first</name></WP>\n<WP><name>second</name></WP>\n<WP><name>broken</WP>\n"
                           "<WP><name>after</name></WP>\n");
    EXPECT_TRUE(p.result.error.failed);
    EXPECT_EQ(p.result.error.line, 5);
    ASSERT_EQ(p.waypoints.size(), 2u);
    EXPECT_EQ(p.waypoints[1].name, "second");
}

TEST(WaypointParseTest, UserFileMarksItsPointsAndReadsCharacterReferences) {
    // The user flag marks the point, and &amp; and numeric references such as &#252; are decoded
    // to UTF-8 text.
    const Parsed p = Parse("<WP locator=\"A&amp;B\" subtype=\"Userpoint\"><name>M&#252;ller &amp; S&#246;hne</name></WP>\n",
                           true);
    ASSERT_EQ(p.waypoints.size(), 1u);
    EXPECT_TRUE(p.waypoints[0].userPoint);
    EXPECT_EQ(p.waypoints[0].name, "Müller & Söhne");
    EXPECT_EQ(p.waypoints[0].locator, "A&B");
}

}  // namespace
}  // namespace trelvo
