// The active leg: selection, stepping, automatic switching, the values of the leg, direct-to and
// the nearest aerodromes.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Geometry.hpp"
#include "foundation/Units.hpp"
#include "navigation/Navigation.hpp"
#include "navigation/RouteSimulation.hpp"

namespace trelvo {
namespace {

// Degrees become milliseconds of arc through GeoPosFromDegrees. The elevation stays at
// kRouteElevationUnknown unless one is given.
RoutePoint Point(const char* name, const char* key, double latDeg, double lonDeg, int elevation = kRouteElevationUnknown) {
    RoutePoint p;
    p.name = name;
    p.key = key;
    const GeoPos g = GeoPosFromDegrees(latDeg, lonDeg);
    p.latitude = g.latitude;
    p.longitude = g.longitude;
    p.elevation = elevation;
    return p;
}

// Builds a database waypoint the same way, with type taken from the kType constants.
Waypoint Wp(const char* name, const char* locator, int type, double latDeg, double lonDeg) {
    Waypoint w;
    w.name = name;
    w.locator = locator;
    w.type = type;
    const GeoPos g = GeoPosFromDegrees(latDeg, lonDeg);
    w.latitude = g.latitude;
    w.longitude = g.longitude;
    return w;
}

// Fields in order: latitude, longitude, speed in knots and altitude in metres, defaulting to 100
// and 1000.
NavPosition At(GeoPos p, double knots = 100, int metres = 1000) { return NavPosition{p.latitude, p.longitude, knots, metres}; }

// Keeps every callback in order, so a test can check the full sequence of active indices.
class Recorder final : public NavigationListener {
public:
    void ActivePointChanged(const NavState& nav) override { activations.push_back(nav.activeIndex); }
    void SelectApproachCharts(const RoutePoint& p) override { charts.push_back(p.key); }
    std::vector<int> activations;
    std::vector<std::string> charts;
};

// A, B (aerodrome EDQA), C along the 49th parallel, 1 degree apart.
std::vector<RoutePoint> Abc(const char* bKey = "EDQA") {
    // Only B has a key and an elevation of 1000. Passing "" as bKey gives a route without that
    // key.
    return {Point("A", "", 49, 10), Point("B", bKey, 49, 11, 1000), Point("C", "", 49, 12)};
}

TEST(ActiveLegTest, PassingBSwitchesToCAndKeepsTheAerodromeUntilThreeKilometres) {
    Navigation n;
    Recorder r;
    n.SetListener(&r);
    // (48, 9) lies beside none of the points, and the first point becomes active. B, with its key,
    // is the next aerodrome.
    n.SetRoute(Abc(), GeoPosFromDegrees(48, 9));
    ASSERT_EQ(n.State().activeIndex, 0);
    EXPECT_EQ(n.State().nextAerodromeIndex, 1);

    n.StepActiveWaypoint(true, false);
    ASSERT_EQ(n.State().activeIndex, 1);
    const RoutePoint b = n.Points()[1];
    // 1 km short of B on the leg from A.
    const GeoPos near = RhumbDestination(b.latitude, b.longitude, 270.0, 1.0);
    // 1 km short of B counts as passing it, so C becomes active.
    n.Tick(At(near), false);
    EXPECT_EQ(n.State().activeIndex, 2);
    EXPECT_TRUE(n.State().waypointPassed);
    EXPECT_EQ(n.State().nextAerodromeIndex, 1) << "the passed aerodrome stays the next one";
    EXPECT_EQ(n.State().nextAerodrome.key, "EDQA");

    n.Tick(At(RhumbDestination(b.latitude, b.longitude, 90.0, 2.9)), false);
    EXPECT_TRUE(n.State().waypointPassed);
    EXPECT_EQ(n.State().nextAerodromeIndex, 1);
    // Beyond 3 km, but an approach chart is shown: the search waits.
    n.Tick(At(RhumbDestination(b.latitude, b.longitude, 90.0, 3.1)), true);
    EXPECT_FALSE(n.State().waypointPassed);
    EXPECT_TRUE(n.State().aerodromeRefreshPending);
    EXPECT_EQ(n.State().nextAerodromeIndex, 1);
    // The first tick without a chart runs the pending search. From C on, no point has a key, so
    // the result is -1.
    n.Tick(At(RhumbDestination(b.latitude, b.longitude, 90.0, 3.2)), false);
    EXPECT_FALSE(n.State().aerodromeRefreshPending);
    EXPECT_EQ(n.State().nextAerodromeIndex, -1) << "no aerodrome from C on";
    // SetRoute, the step and the automatic switch each report once; the passing ticks add nothing.
    EXPECT_EQ(r.activations, (std::vector<int>{0, 1, 2}));
}

TEST(ActiveLegTest, SelectionStepsAndWraps) {
    Navigation n;
    std::vector<RoutePoint> five;
    for (int i = 0; i < 5; ++i) five.push_back(Point("P", "", 49, 10 + i));
    // Loaded while the aircraft is near the third point.
    n.SetRoute(five, GeoPosFromDegrees(49.0 + 0.01, 12.0 - 0.01));
    EXPECT_EQ(n.State().activeIndex, 2);
    EXPECT_NEAR(n.State().legDistance, n.Points()[1].legDistance, 1e-9);
    EXPECT_NEAR(n.State().legCourse, 90.0, 0.5);

    n.StepActiveWaypoint(true, false);
    n.StepActiveWaypoint(true, false);
    EXPECT_EQ(n.State().activeIndex, 4);
    n.StepActiveWaypoint(true, false);
    // Stepping forward from the last index wraps to 1, not 0.
    EXPECT_EQ(n.State().activeIndex, 1) << "past the end it wraps to 1";
    n.SelectActiveLeg(GeoPosFromDegrees(0, 0), false);
    EXPECT_EQ(n.State().activeIndex, 0);
    // Stepping back from 0 wraps to the last point, index 4.
    n.StepActiveWaypoint(false, false);
    EXPECT_EQ(n.State().activeIndex, 4) << "below 0 it wraps to the last point";
    n.SelectActiveLeg(GeoPosFromDegrees(49, 13), true);
    EXPECT_EQ(n.State().activeIndex, 1) << "with advance always position 1";

    // The last point is never chosen by the initial search.
    n.SelectActiveLeg(GeoPosFromDegrees(49, 14), false);
    // Even at the last point's position the search gives 0, not 4.
    EXPECT_EQ(n.State().activeIndex, 0);

    Navigation single;
    single.SetRoute({Point("Only", "", 49, 10)}, GeoPosFromDegrees(49, 10));
    // One point forms no leg, so none is active until a step makes the point itself active.
    EXPECT_EQ(single.State().activeIndex, -1);
    single.StepActiveWaypoint(true, false);
    EXPECT_EQ(single.State().activeIndex, 0);
    single.StepActiveWaypoint(true, false);
    EXPECT_EQ(single.State().activeIndex, 0) << "a one-point route stays on its point";
}

TEST(ActiveLegTest, DeletingDownToOnePointLeavesNoLeg) {
    Navigation n;
    n.SetRoute(Abc(), GeoPosFromDegrees(49, 12));
    n.StepActiveWaypoint(true, false);
    n.StepActiveWaypoint(true, false);
    ASSERT_EQ(n.State().activeIndex, 2);
    n.DeleteRoutePoint(2);
    n.DeleteRoutePoint(1);
    n.RouteEdited(GeoPosFromDegrees(49, 12));
    EXPECT_EQ(n.State().activeIndex, -1);
    // With one point left, no leg exists. The call only has to run without touching a point past
    // the end of the route.
    n.UpdateNavValues(At(GeoPosFromDegrees(49, 12)));  // must not read past the route
}

TEST(NavValuesTest, DistancesTimesAndCrossTrack) {
    Navigation n;
    // Without this flag, no cross-track error is computed, as checked further down.
    n.settings.nmeaOutputActive = true;
    n.SetRoute(Abc(""), GeoPosFromDegrees(0, 0));
    n.StepActiveWaypoint(true, false);  // to B, leg A -> B due east
    ASSERT_EQ(n.State().activeIndex, 1);
    const RoutePoint& a = n.Points()[0];
    const RoutePoint& b = n.Points()[1];
    // 44.448 km short of B at 120 kn: twelve minutes.
    const GeoPos p = RhumbDestination(b.latitude, b.longitude, 270.0, 44.448);
    n.UpdateNavValues(At(p, 120));
    EXPECT_NEAR(n.State().distanceToNext, 44.448, 1e-3);
    EXPECT_EQ(n.State().eteNext, EstimatedTimeEnroute(n.State().distanceToNext, 120));
    EXPECT_NEAR(n.State().bearingToNext, 90.0, 0.01);
    // The remaining distance adds B's stored leg to C to the distance to B.
    EXPECT_NEAR(n.State().distanceToDestination, n.State().distanceToNext + b.legDistance, 1e-9);
    EXPECT_EQ(n.State().eteDestination, EstimatedTimeEnroute(n.State().distanceToDestination, 120));

    // North of an eastbound leg is left of it: negative. South: right, positive.
    const GeoPos north = RhumbDestination(a.latitude, a.longitude, 0.0, 1.852 * 0.25);
    n.UpdateNavValues(At(RhumbDestination(north.latitude, north.longitude, 90.0, 20)));
    EXPECT_NEAR(n.State().crossTrackError, -0.25, 0.01);
    const GeoPos south = RhumbDestination(a.latitude, a.longitude, 180.0, 1.852);
    n.UpdateNavValues(At(RhumbDestination(south.latitude, south.longitude, 90.0, 20)));
    EXPECT_NEAR(n.State().crossTrackError, 1.0, 0.02);
    // Without the NMEA output there is no cross-track value.
    n.settings.nmeaOutputActive = false;
    n.UpdateNavValues(At(south));
    EXPECT_EQ(n.State().crossTrackError, 0.0);
    n.UpdateNavValues(At(p, 0));
    // At zero speed the time is 0 rather than a division by zero.
    EXPECT_EQ(n.State().eteNext, 0);
}

TEST(NavValuesTest, EteSaturatesAtTinySpeeds) {
    EXPECT_EQ(EstimatedTimeEnroute(44.448, 120), 720);
    EXPECT_EQ(EstimatedTimeEnroute(100, 0), 0);
    EXPECT_EQ(EstimatedTimeEnroute(100, -5), 0);
    // 20000 km at 1e-9 kn would be far beyond int32 seconds, so the result saturates to
    // 2147483647.
    EXPECT_EQ(EstimatedTimeEnroute(20000, 1e-9), 2147483647);
}

TEST(NavValuesTest, RequiredVerticalSpeed) {
    Navigation n;
    n.SetRoute({Point("A", "", 49, 10), Point("EDQA", "EDQA", 49, 11, 1000)}, GeoPosFromDegrees(0, 0));
    n.StepActiveWaypoint(true, false);
    const RoutePoint& b = n.Points()[1];
    // 915 m is 3001.96 ft, 2001 ft above the aerodrome's 1000, so the elevation is in feet.
    const int metres3000ft = 915;  // 3001.96 ft: height 2001
    // Ten minutes at 120 kn: 37.04 km.
    const GeoPos tenMinutes = RhumbDestination(b.latitude, b.longitude, 270.0, 37.04 + 0.001);
    n.UpdateNavValues(At(tenMinutes, 120, metres3000ft));
    // 37.04 km at 222.24 km/h take ten minutes, and 2001 / 10 rounds to -200 ft per minute.
    EXPECT_EQ(n.RequiredVerticalSpeed(At(tenMinutes, 120, metres3000ft)), -200);
    const GeoPos fortySeconds = RhumbDestination(b.latitude, b.longitude, 270.0, 2.4695);
    n.UpdateNavValues(At(fortySeconds, 120, metres3000ft));
    // 2.4695 km take 0.6667 minutes, and 2001 / 0.6667 gives -3001.
    EXPECT_EQ(n.RequiredVerticalSpeed(At(fortySeconds, 120, metres3000ft)), -3001);  // 2001 / 0.6667
    EXPECT_EQ(n.RequiredVerticalSpeed(At(fortySeconds, 0, metres3000ft)), std::nullopt) << "no speed";

    Navigation unknown;
    unknown.SetRoute({Point("A", "", 49, 10), Point("X", "EDXX", 49, 11)}, GeoPosFromDegrees(0, 0));
    unknown.StepActiveWaypoint(true, false);
    unknown.UpdateNavValues(At(fortySeconds, 120, 915));
    // With the elevation unknown, no vertical speed is given.
    EXPECT_EQ(unknown.RequiredVerticalSpeed(At(fortySeconds, 120, 915)), std::nullopt) << "elevation -9999";
}

TEST(NavValuesTest, GlideRange) {
    // 1305 m is 4281.5 ft; 1000 ft below that leaves 1000.2 m, and the result is that height times
    // 10 in km. At elevation 0, 1305 m gives 13.05 in the same way.
    const auto r = GlideRange(10, 1000, kTypePublicAirfield, 1000, 1305);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(*r, 10.002, 1e-3);
    EXPECT_EQ(GlideRange(10, 1000, kTypePublicAirfield, 1000, 300), std::nullopt) << "below the aerodrome";
    EXPECT_EQ(GlideRange(-10, 1000, kTypePublicAirfield, 1000, 1305), std::nullopt) << "not shown";
    EXPECT_EQ(GlideRange(10, 6000, kTypePublicAirfield, 1000, 1305), std::nullopt) << "scale too large";
    EXPECT_EQ(GlideRange(10, 1000, kTypeVor, 1000, 1305), std::nullopt) << "not an aerodrome";
    EXPECT_EQ(GlideRange(10, 1000, kTypeAirport, -1, 1305), std::nullopt) << "elevation -1 is unknown";
    EXPECT_EQ(GlideRange(10, 1000, kTypeAirport, -9999, 1305), std::nullopt) << "elevation -9999 is unknown";
    EXPECT_NEAR(*GlideRange(10, 1000, kTypeAirport, 0, 1305), 13.05, 1e-9);
}

TEST(DirectToTest, RoutesFromThePresentPosition) {
    std::vector<Waypoint> db{Wp("Augsburg", "EDMA", kTypePublicAirfield, 48.425, 10.931),
                             Wp("November", "EDMAN", kTypeReporting, 48.5, 10.9),
                             Wp("Field", "EDMB", kTypeGliderAirfield, 48.0, 10.0)};
    db[0].frequency = 124.975;
    Navigation n;
    n.SetWaypoints(&db);
    n.SetRoute(Abc(), GeoPosFromDegrees(49, 10));
    const RoutePoint from = Navigation::RoutePointFromPosition(GeoPosFromDegrees(48.1, 11.52));
    // 48.1 degrees is 48 degrees 06 minutes and 11.52 degrees is 11 degrees 31 minutes, written
    // without decimals.
    EXPECT_EQ(from.name, "4806N1131E");

    // A reporting point brings its aerodrome as a third point; the sentence for the GPS.
    const auto sentence = n.MakeDirectRoute(from, RoutePointFromWaypoint(db[1]), false, true);
    ASSERT_EQ(n.Points().size(), 3u);
    EXPECT_EQ(n.Points()[0].name, "4806N1131E");
    EXPECT_EQ(n.Points()[1].key, "EDMAN");
    EXPECT_EQ(n.Points()[2].key, "EDMA");
    EXPECT_EQ(n.Points()[2].frequency, 124.975);
    EXPECT_EQ(n.State().activeIndex, 1);
    EXPECT_EQ(n.State().nextAerodromeIndex, 2);
    ASSERT_TRUE(sentence.has_value());
    EXPECT_EQ(*sentence, "$PDNSM,4830.000,N,01054.000,E");
    // -173 250 000 mas is 48.125 degrees south, written as 4807.500. The sentence gives degrees
    // and minutes to three decimals with the hemisphere letter.
    EXPECT_EQ(DirectToGpsSentence(GeoPos{-173250000, -41460000}), "$PDNSM,4807.500,S,01131.000,W");

    // To a tapped position beside the glider field: both points are matched.
    RoutePoint tapped = RoutePointAtPosition(GeoPosFromDegrees(48.005, 10.01));
    // With matching requested, the tapped point takes the glider field's key and exact position.
    // No sentence is returned, since it was not requested.
    EXPECT_FALSE(n.MakeDirectRoute(from, tapped, true, false).has_value());
    ASSERT_EQ(n.Points().size(), 2u);
    EXPECT_EQ(n.Points()[1].key, "EDMB");
    EXPECT_EQ(n.Points()[1].latitude, db[2].latitude);
    EXPECT_EQ(n.State().activeIndex, 1);

    // Replacing the point flown to.
    n.ChangeNextWaypoint(db[0]);
    EXPECT_EQ(n.Points()[1].key, "EDMA");
    EXPECT_EQ(n.State().activePoint.key, "EDMA");
    EXPECT_EQ(n.State().nextAerodrome.key, "EDMA");
    EXPECT_NEAR(n.State().legDistance, n.Points()[0].legDistance, 1e-9);
}

TEST(DirectToTest, MatchPrefersTheFirstAerodromeElseTheLastPoint) {
    std::vector<Waypoint> db{Wp("Vor", "VOR", kTypeVor, 48.0, 11.0), Wp("Ndb", "NDB", kTypeNdb, 48.001, 11.0),
                             Wp("Field", "EDXA", kTypePublicAirfield, 48.002, 11.0),
                             Wp("Field2", "EDXB", kTypePublicAirfield, 48.003, 11.0),
                             Wp("Far", "FAR", kTypeVor, 49.0, 11.0)};
    RoutePoint p = RoutePointAtPosition(GeoPosFromDegrees(48.0, 11.0));
    // Within the radius, the first aerodrome in database order wins over the closer VOR and NDB,
    // and its key is copied into the point.
    EXPECT_EQ(MatchWaypointNear(p, db, 60000), 2);
    EXPECT_EQ(p.key, "EDXA");
    db.erase(db.begin() + 2, db.begin() + 4);
    RoutePoint q = RoutePointAtPosition(GeoPosFromDegrees(48.0, 11.0));
    // Without aerodromes, the last point in range, the NDB at index 1, is chosen.
    EXPECT_EQ(MatchWaypointNear(q, db, 60000), 1);
    EXPECT_EQ(q.key, "NDB");
    RoutePoint far = RoutePointAtPosition(GeoPosFromDegrees(10, 10));
    EXPECT_EQ(MatchWaypointNear(far, db, 60000), -1);
    // With no match, -1 is returned and the point keeps its formatted name.
    EXPECT_EQ(far.name, "1000N1000E");
}

TEST(NearestAerodromesTest, TwentyFiveClosestInDistanceOrderTiesInDatabaseOrder) {
    std::vector<Waypoint> db;
    const GeoPos here = GeoPosFromDegrees(48, 11);
    // Added from farthest to nearest, so database order differs from distance order.
    for (int i = 30; i >= 1; --i) db.push_back(Wp("F", ("A" + std::to_string(i)).c_str(), kTypeAirport, 48 + i * 0.01, 11));
    db.push_back(Wp("Vor", "V", kTypeVor, 48, 11));  // not an aerodrome
    // Two at the same distance (north and south of the aircraft): database order.
    db.push_back(Wp("North", "TIEN", kTypeGliderAirfield, 48.055, 11));
    // Both lie 0.055 degrees away, between A5 and A6. Taking A1 to A5, the pair and A6 to A23
    // fills the 25 places, so A23 is last and the VOR is excluded.
    db.push_back(Wp("South", "TIES", kTypeGliderAirfield, 47.945, 11));
    const auto list = FindNearestAerodromes(db, here);
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list[0].locator, "A1");
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].distance, list[i].distance);
    const auto tie = std::find_if(list.begin(), list.end(), [](const NearestAerodrome& e) { return e.locator == "TIEN"; });
    ASSERT_NE(tie, list.end());
    EXPECT_EQ((tie + 1)->locator, "TIES");
    EXPECT_EQ(tie->distance, (tie + 1)->distance);
    EXPECT_EQ(list.back().locator, "A23");
    EXPECT_NEAR(list[0].bearing, 0.0, 1e-9);
    EXPECT_NEAR(std::find_if(list.begin(), list.end(), [](const auto& e) { return e.locator == "TIES"; })->bearing,
                180.0, 1e-9);
}

TEST(RouteSimulationTest, OnePointPerKilometre) {
    std::vector<RoutePoint> route{Point("A", "", 49, 10), Point("B", "", 49.03, 10)};  // 3.3 km north
    const auto track = BuildRouteSimulation(route, 914);
    // 3.3 km north gives points at 0, 1, 2 and 3 km plus B, five in all.
    ASSERT_EQ(track.size(), 5u);  // A, 1, 2, 3 km, B
    // Each point carries the altitude given, 914, then 100 and course 0 along the northbound leg.
    EXPECT_EQ(track[0], (RouteSimulationPoint{route[0].latitude, route[0].longitude, 914, 100, 0}));
    const GeoPos two = RhumbDestination(route[0].latitude, route[0].longitude, route[0].legCourse, 2.0);
    EXPECT_EQ(track[2].latitude, two.latitude);
    EXPECT_EQ(track[2].course, 0);
    EXPECT_EQ(track[4], (RouteSimulationPoint{route[1].latitude, route[1].longitude, 914, 100, 0}));
    // An empty route gives an empty track.
    EXPECT_TRUE(BuildRouteSimulation({}, 0).empty());
}

}  // namespace
}  // namespace trelvo
