/*
 * Checks text search over a waypoint list and the reading of typed coordinates. SearchWaypoints
 * takes the typed text, the list and a reference position and returns indices into the list. The
 * tests expect a waypoint whose name or locator equals the text, ignoring case, to come first, and
 * the other matches to follow by distance from the reference, up to kWaypointSearchLimit + 1
 * entries. ParseTypedPosition reads free text in a given unit, and TypedPositionWaypoint turns a
 * read position into a waypoint named by its formatted coordinates.
 */
#include "database/WaypointSearch.hpp"

#include "foundation/GeoPos.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace trelvo {
namespace {

// Builds a test waypoint from decimal degrees, converted to the integer units the Waypoint fields
// hold. Every other field keeps its default.
Waypoint Point(std::string name, std::string locator, double lat, double lon) {
    Waypoint w;
    w.name = std::move(name);
    w.locator = std::move(locator);
    w.latitude = DegreesToMas(lat);
    w.longitude = DegreesToMas(lon);
    return w;
}

TEST(WaypointSearchTest, NearestFirstWithTheExactMatchInFront) {
    const std::vector<Waypoint> db = {
        Point("Egelsbach", "EDFE", 49.96, 8.64),       // 0
        Point("Frankfurt", "EDDF", 50.03, 8.57),       // 1
        Point("ED", "XX", 53.0, 10.0),                 // 2: a name equal to the typed text
        Point("Stuttgart", "EDDS", 48.69, 9.22),       // 3
        Point("Edenkoben", "", 49.28, 8.13),           // 4: name and locator both match once
        Point("Kempten", "EDMK", 47.72, 10.31),        // 5
        Point("Zürich", "LSZH", 47.46, 8.55),          // 6
    };
    const GeoPos from = GeoPosFromDegrees(49.0, 8.4);  // Karlsruhe
    // For "ed", index 2 comes first because its name equals the text. The rest follow by distance
    // from the reference, giving 4, 3, 0, 1, 5. Zürich matches neither field and is left out.
    const auto found = SearchWaypoints("ed", db, from);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), 2);  // exact match first, whatever its distance
    EXPECT_EQ(found, (std::vector<int>{2, 4, 3, 0, 1, 5}));
    // Only the locators EDDF and EDDS start with EDD, and neither equals it. The nearer Stuttgart
    // (3) therefore comes before Frankfurt (1).
    EXPECT_EQ(SearchWaypoints("EDD", db, from), (std::vector<int>{3, 1}));
    EXPECT_EQ(SearchWaypoints("zü", db, from), (std::vector<int>{6}));
    EXPECT_EQ(SearchWaypoints("ZÜ", db, from), (std::vector<int>{6}));  // Latin-1 letters fold too
    // Empty text yields no result at all, not every waypoint.
    EXPECT_TRUE(SearchWaypoints("", db, from).empty());
    EXPECT_EQ(SearchWaypoints("lszh", db, from), (std::vector<int>{6}));  // exact locator
}

TEST(WaypointSearchTest, ManyMatchesStopAtTheLimitAndEqualDistancesKeepIndexOrder) {
    std::vector<Waypoint> db;
    // Three hundred matching waypoints at one place, more than the cap allows. None of them equals
    // "ab", so there is no exact match to move in front.
    for (int i = 0; i < 300; ++i) db.push_back(Point("AB" + std::to_string(i), "AB" + std::to_string(i), 48.0, 9.0));
    const auto found = SearchWaypoints("ab", db, GeoPosFromDegrees(48.0, 9.0));
    ASSERT_EQ(found.size(), kWaypointSearchLimit + 1);
    // All at the same place: a strict order by index, the first ones found.
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], static_cast<int>(i));
}

TEST(WaypointSearchTest, TypedCoordinatesInEveryNotation) {
    struct Case { const char* text; int unit; double lat; double lon; };
    // Unit 0 takes decimal degrees with hemisphere letters or signs, packed degree-minute forms
    // (DDMM and DDDMM, with decimal minutes allowed) and dot-separated degrees.minutes.seconds.
    // For example, "4730.5N" is 47 degrees 30.5 minutes.
    const Case cases[] = {
        {"47.5 8.25", 0, 47.5, 8.25},
        {"47.5N 8.25E", 0, 47.5, 8.25},
        {"47.5,8.25", 0, 47.5, 8.25},
        {"33.9S 18.4E", 0, -33.9, 18.4},
        {"47.5N 8.25W", 0, 47.5, -8.25},
        {"-33.9,18.4", 0, -33.9, 18.4},
        {"4730N 00815E", 0, 47.5, 8.25},
        {"4730 00815", 0, 47.5, 8.25},
        {"4730.5N 815.5E", 0, 47.0 + 30.5 / 60, 8.0 + 15.5 / 60},
        {"47.30.00N 8.15.00E", 0, 47.5, 8.25},
        {"47.30.00S 8.15.00W", 0, -47.5, -8.25},
    };
    for (const Case& c : cases) {
        const auto p = ParseTypedPosition(c.text, c.unit);
        ASSERT_TRUE(p) << c.text;
        // A tolerance of 2 units absorbs rounding in the degree conversion.
        EXPECT_NEAR(p->latitude, DegreesToMas(c.lat), 2) << c.text;
        EXPECT_NEAR(p->longitude, DegreesToMas(c.lon), 2) << c.text;
    }
    // The Swiss grid in either order reads the same place (near Bern).
    const auto a = ParseTypedPosition("600'000 200'000", 1);
    // Unit 1 reads Swiss grid numbers with apostrophe separators, and swapping the pair gives an
    // identical position. The 20000-unit tolerance is 20 arc seconds.
    const auto b = ParseTypedPosition("200'000,600'000", 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_NEAR(a->latitude, DegreesToMas(46.951), 20000);
    EXPECT_NEAR(a->longitude, DegreesToMas(7.4386), 20000);

    // Each of these texts must not read as a position: names and locators, a locator with a digit
    // group, bare whole numbers, a latitude past 90, a longitude past 180, "0.0 8.0", and a name
    // of two words.
    for (const char* text : {"EDDF", "Frankfurt", "SCHWANSEE", "EDD 1", "47 8", "95.0 8.0", "47.5 190.0", "0.0 8.0",
                             "Stuttgart Nord"}) {
        EXPECT_FALSE(ParseTypedPosition(text, 0)) << text;
    }
    // The name holds latitude and longitude on two lines, in dot notation with hemisphere letters.
    // The elevation is marked unknown and the locator is empty.
    const Waypoint w = TypedPositionWaypoint(GeoPosFromDegrees(47.5, 8.25), 0);
    EXPECT_EQ(w.name, "47.30.00 N\n08.15.00 E");
    EXPECT_EQ(w.elevation, kWaypointElevationUnknown);
    EXPECT_TRUE(w.locator.empty());
}

}  // namespace
}  // namespace trelvo
