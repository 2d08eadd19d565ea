// The waypoint overlay's pure parts: type selection, the grid index, the position report.
#include "database/WaypointOverlay.hpp"

#include "foundation/Geometry.hpp"

#include <gtest/gtest.h>

#include <random>

namespace trelvo {
namespace {

// Builds a waypoint with only locator, type and position set; every other field keeps its default.
Waypoint Point(const char* locator, std::int32_t type, GeoPos at) {
    Waypoint w;
    w.locator = locator;
    w.type = type;
    w.latitude = at.latitude;
    w.longitude = at.longitude;
    return w;
}

// Each flag bit enables a group of types. Bit 1 covers kTypeAirport but not kTypePublicAirfield,
// and bit 256 covers both localizers and intersections. Begin Descend, End Climb, Misc Point and
// the unknown type 99 stay hidden even with all sixteen bits set.
TEST(WaypointOverlay, FlagsSelectTypes) {
    struct Case {
        int flags;
        std::int32_t type;
        bool shown;
    } cases[] = {
        {1, kTypeAirport, true},           {1, kTypePublicAirfield, false},  {2, kTypeMilitaryAirfield, true},
        {2, kTypeOtherAirfield, true},     {4, kTypeGliderAirfield, true},   {8, kTypeUltralightAirfield, true},
        {16, kTypeHelicopterAirfield, true}, {32, kTypeMilitaryReport, true}, {64, kTypeVorDme, true},
        {128, kTypeNdb, true},             {256, kTypeLocalizer, true},      {256, kTypeIntersection, true},
        {512, kTypeUserpoint, true},       {0xffff, kTypeBeginDescend, false}, {0xffff, kTypeEndClimb, false},
        {0xffff, kTypeMiscPoint, false},   {0, kTypeAirport, false},         {0xffff, 99, false},
    };
    for (const Case& c : cases) EXPECT_EQ(WaypointTypeShown(c.flags, c.type), c.shown) << c.flags << " " << c.type;
}

TEST(WaypointOverlay, GridFindsExactlyThePointsInsideInArrayOrder) {
    // A fixed seed keeps the 3000 random points, and so any failure, reproducible.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> lat(-3000000, 3000000), lon(-4000000, 4000000);
    std::vector<Waypoint> points;
    for (int i = 0; i < 3000; ++i) points.push_back(Point("X", 9, GeoPos{lat(random), lon(random)}));
    // On the edges: west and south belong to the area, east and north do not.
    const GeoArea area{-1000000, -500000, 1500000, 700000};
    points.push_back(Point("W", 9, GeoPos{0, area.west}));
    points.push_back(Point("E", 9, GeoPos{0, area.east}));
    points.push_back(Point("S", 9, GeoPos{area.south, 0}));
    points.push_back(Point("N", 9, GeoPos{area.north, 0}));
    WaypointGrid grid;
    grid.Build(points);
    EXPECT_TRUE(grid.BuiltFrom(points));
    // The second area covers every random latitude, but its east edge at 4000000 leaves out points
    // lying exactly there. The third has equal edges at 5 and so contains nothing.
    for (const GeoArea& a : {area, GeoArea{-4000000, -4000000, 4000000, 4000000}, GeoArea{5, 5, 5, 5}}) {
        std::vector<std::uint32_t> expected, found;
        // The expected list comes from a plain walk with Contains, so the grid must return the
        // same indices in ascending order, not just the same set.
        for (std::uint32_t i = 0; i < points.size(); ++i)
            if (a.Contains(points[i].latitude, points[i].longitude)) expected.push_back(i);
        grid.Query(a, found);
        EXPECT_EQ(found, expected);
    }
    // BuiltFrom notices that the array grew, which tells callers to Build again before querying.
    points.push_back(points.front());
    EXPECT_FALSE(grid.BuiltFrom(points));  // the array changed: built again before use
}

TEST(WaypointOverlay, GridQueriesMatchAWalkForClusteredSparseAndExtremePoints) {
    // The index is placed by counting per cell: one pass over the cells a regional database
    // spans, or row and column passes when the points are spread over the whole earth. Small
    // areas around the points make the query use the cells, not the full walk.
    constexpr std::int32_t kDegree = 3600000;
    struct Case {
        const char* what;
        int count;
        std::int32_t latitudeSpan, longitudeSpan;
    } cases[] = {
        {"one point", 1, 0, 0},
        {"a region, many to a cell", 4000, 2 * kDegree, 3 * kDegree},
        {"the whole earth, few points", 300, 90 * kDegree, 180 * kDegree},
    };
    for (const Case& c : cases) {
        std::mt19937 random(11);
        // Area half-sizes run up to three cells, so the random queries cross several cells and
        // their borders.
        std::uniform_int_distribution<std::int32_t> lat(-c.latitudeSpan, c.latitudeSpan),
            lon(-c.longitudeSpan, c.longitudeSpan), pick(0, c.count - 1), size(0, 3 * WaypointGrid::kCellMas);
        std::vector<Waypoint> points;
        for (int i = 0; i < c.count; ++i) points.push_back(Point("X", 9, GeoPos{lat(random), lon(random)}));
        // Duplicates keep their array order; cell borders and the ends of the value range.
        points.push_back(points.front());
        // This pair lies exactly on a cell corner and one unit below and to the left of it, so
        // points on both sides of a border are checked.
        points.push_back(Point("B", 9, GeoPos{-WaypointGrid::kCellMas, WaypointGrid::kCellMas}));
        points.push_back(Point("B", 9, GeoPos{-WaypointGrid::kCellMas - 1, WaypointGrid::kCellMas - 1}));
        points.push_back(Point("M", 9, GeoPos{90 * kDegree, -180 * kDegree}));
        points.push_back(Point("M", 9, GeoPos{-90 * kDegree, 180 * kDegree - 1}));
        WaypointGrid grid;
        grid.Build(points);
        // North is exclusive, so the whole-earth area ends one unit above 90 degrees; without the
        // +1 the point at latitude 90 degrees would be left out.
        std::vector<GeoArea> areas = {{-WaypointGrid::kCellMas, -WaypointGrid::kCellMas - 1, WaypointGrid::kCellMas,
                                       WaypointGrid::kCellMas},
                                      {-180 * kDegree, -90 * kDegree, 180 * kDegree, 90 * kDegree + 1}};
        for (int k = 0; k < 60; ++k) {
            const Waypoint& centre = points[static_cast<std::size_t>(pick(random))];
            // Adding 1 to east and north means each random area contains its centre point, since
            // west and south are inclusive.
            areas.push_back(GeoArea{centre.longitude - size(random), centre.latitude - size(random),
                                    centre.longitude + size(random) + 1, centre.latitude + size(random) + 1});
        }
        for (const GeoArea& a : areas) {
            std::vector<std::uint32_t> expected, found;
            for (std::uint32_t i = 0; i < points.size(); ++i)
                if (a.Contains(points[i].latitude, points[i].longitude)) expected.push_back(i);
            grid.Query(a, found);
            EXPECT_EQ(found, expected) << c.what << " " << a.west << " " << a.south << " " << a.east << " " << a.north;
        }
    }
    // An empty grid still answers queries, and Query replaces the output instead of appending to
    // it: the 1 put in beforehand is gone.
    WaypointGrid empty;
    empty.Build({});
    std::vector<std::uint32_t> found{1};
    empty.Query(GeoArea{-1, -1, 1, 1}, found);
    EXPECT_TRUE(found.empty());
}

TEST(WaypointOverlay, DirectionTexts) {
    // The text names the direction opposite the given course: 0 gives south, 45 southwest, 180
    // north and 270 east. Single letters are padded to two characters with a leading space.
    EXPECT_STREQ(PositionDirection(0.0), " S");
    // The sector boundary lies between 337.9 and 338.0.
    EXPECT_STREQ(PositionDirection(337.9), "SE");
    EXPECT_STREQ(PositionDirection(338.0), " S");
    EXPECT_STREQ(PositionDirection(45.0), "SW");
    EXPECT_STREQ(PositionDirection(180.0), " N");
    EXPECT_STREQ(PositionDirection(270.0), " E");
}

TEST(WaypointOverlay, PositionReportReference) {
    const GeoPos aircraft{180000000, 40000000};
    // Places a point the given number of km from the aircraft, along a rhumb line at the given
    // course.
    auto at = [&](double km, double course) { return RhumbDestination(aircraft, course, km); };
    std::vector<Waypoint> points = {
        Point("EDQX", kTypeAirport, at(9.9, 0)),       // four letters, 9.9 km
        Point("BAZ", kTypeNdb, at(3.0, 90)),           // shorter locator, nearer
        Point("AB", kTypeReporting, at(1.0, 90)),      // too short to count
        Point("LONGER", kTypeVor, at(0.5, 90)),        // too long to count
    };
    std::vector<std::uint32_t> all = {0, 1, 2, 3};
    // With true the distance is in km. EDQX at 9.9 km wins over the nearer BAZ, and the aircraft
    // lies south of it. The caption is the rounded distance right-aligned in three characters,
    // then the unit, then the direction.
    PositionReport r = FindPositionReport(points, all, aircraft, true);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.value, "EDQX");
    EXPECT_EQ(r.caption, " 10 km  S");

    points[0] = Point("EDQX", kTypeAirport, at(10.01, 0));  // 10 km: the shortest locator wins
    // With false the distance is in nautical miles: BAZ at 3 km is about 1.6 nm, rounded to 2. It
    // lies east of the aircraft, so the direction reads W.
    r = FindPositionReport(points, all, aircraft, false);
    EXPECT_EQ(r.value, "BAZ");
    EXPECT_EQ(r.caption, "  2 nm  W");

    // Only the indices passed in are considered, and both of these locators have lengths that do
    // not count, so the report falls back to its placeholder texts.
    r = FindPositionReport(points, std::vector<std::uint32_t>{2, 3}, aircraft, true);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.caption, "POS:");
    EXPECT_EQ(r.value, "---");
}

}  // namespace
}  // namespace trelvo
