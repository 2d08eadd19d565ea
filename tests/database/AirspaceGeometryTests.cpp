/*
 * Tests how arcs and circles are turned into outline points, in three layers. ArcStepAngles lists
 * the angles to visit: 10° steps from the start, with the exact end angle appended when it falls
 * between steps. ArcWalkAngles finds the start and end courses from the centre and applies the
 * wrap rules that make the angles rise clockwise and fall counter-clockwise. ArcPoints places a
 * point at each angle on an ellipse whose latitude and longitude radii come from rhumb-line
 * destinations. Circles always run 0 to 360 clockwise, whatever their direction flag says.
 */
#include "database/AirspaceGeometry.hpp"
#include "database/AirspaceRhumb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace trelvo {
namespace {

// One table row: the raw start and end angles in degrees, the direction and circle flags, and the
// exact angle list ArcStepAngles must return.
struct WalkCase {
    const char* name;
    double start;
    double end;
    bool clockwise;
    bool isCircle;
    std::vector<double> expected;  // first/last of an arc stand for its start and end points
};

class ArcWalkTest : public ::testing::TestWithParam<WalkCase> {};

// Applies the wrap rules to the raw angles first, so each row tests only the stepping.
TEST_P(ArcWalkTest, StepsAsTheRulesSay) {
    const WalkCase& c = GetParam();
    AirspaceArc arc;
    arc.isCircle = c.isCircle;
    arc.clockwise = c.clockwise;
    // Start and end points due north/south/east/west give exact courses from the centre; the
    // wrap rules are applied to angles here through the same function the parser uses.
    ArcAngles angles{c.start, c.end};
    if (!c.isCircle) {
        // Clockwise walks must rise, so an end below the start moves up one turn: 350→20 becomes
        // 350→380.
        if (c.clockwise && angles.start > angles.end) angles.end += 360;
        // Counter-clockwise walks must fall, so a start below the end moves up one turn: 20→350
        // becomes 380→350.
        if (!c.clockwise && angles.end > angles.start) angles.start += 360;
    } else {
        angles = {0, 360};
    }
    // A circle passes true as the direction, which is why the counter-clockwise circle row expects
    // the same list as the clockwise one.
    EXPECT_EQ(ArcStepAngles(angles, c.clockwise || c.isCircle, c.isCircle), c.expected) << c.name;
}

// Inclusive list from `from` to `to`; the sign of `step` picks the loop test, so Range(180, 90,
// -10) counts down and includes both 180 and 90.
std::vector<double> Range(double from, double to, double step) {
    std::vector<double> v;
    for (double a = from; step > 0 ? a <= to : a >= to; a += step) v.push_back(a);
    return v;
}

std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Example: "clockwise almost full turn" 10→5 wraps to 10→365, giving 10, 20, …, 360 and then the
// end 365.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArcWalkTest,
    ::testing::Values(
        WalkCase{"circle", 0, 0, true, true, Range(0, 360, 10)},
        WalkCase{"circle ignores counter-clockwise", 0, 0, false, true, Range(0, 360, 10)},
        WalkCase{"clockwise across north", 350, 20, true, false, {350, 360, 370, 380}},
        WalkCase{"counter-clockwise across north", 20, 350, false, false, {380, 370, 360, 350}},
        WalkCase{"clockwise quarter", 90, 180, true, false, Range(90, 180, 10)},
        WalkCase{"counter-clockwise quarter", 180, 90, false, false, Range(180, 90, -10)},
        WalkCase{"clockwise end between steps", 95, 112, true, false, {95, 105, 112}},
        WalkCase{"counter-clockwise end between steps", 112, 95, false, false, {112, 102, 95}},
        WalkCase{"clockwise almost full turn", 10, 5, true, false, Concat(Range(10, 360, 10), {365})},
        WalkCase{"counter-clockwise almost full turn", 5, 10, false, false, Concat(Range(365, 15, -10), {10})},
        WalkCase{"arc of zero length", 40, 40, true, false, {40}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character in a
        // case name becomes '_'.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The end points lie 10 km from the centre on courses 350 and 20. Clockwise wraps the end to 380.
// Counter-clockwise leaves 350→20 as it is, because the walk already falls. Swapping the points
// under counter-clockwise gives 20→350, so the start is raised to 380.
TEST(ArcWalkAngles, CoursesFromTheCentreAndTheWrapRules) {
    const AirspacePoint centre{39600000, 178200000};  // 49.5N 11E
    AirspaceArc arc;
    arc.centre = centre;
    arc.start = AirspaceRhumbDestination(centre, 350.0, 10.0);
    arc.end = AirspaceRhumbDestination(centre, 20.0, 10.0);
    arc.clockwise = true;
    ArcAngles a = ArcWalkAngles(arc);
    EXPECT_NEAR(a.start, 350.0, 0.01);
    EXPECT_NEAR(a.end, 380.0, 0.01);
    arc.clockwise = false;
    a = ArcWalkAngles(arc);
    EXPECT_NEAR(a.start, 350.0, 0.01);
    EXPECT_NEAR(a.end, 20.0, 0.01);
    std::swap(arc.start, arc.end);
    a = ArcWalkAngles(arc);
    EXPECT_NEAR(a.start, 380.0, 0.01);
    EXPECT_NEAR(a.end, 350.0, 0.01);
}

// Angle of a generated point on the ellipse, recovered from its offsets.
double AngleOf(const AirspacePoint& p, const AirspacePoint& centre, double lonRadius, double latRadius) {
    // Offsets are divided by the matching radius to undo the ellipse; atan2(east, north) then
    // gives 0 at north and 90 at east, as a course does.
    double a = std::atan2((p.longitude - centre.longitude) / lonRadius, (p.latitude - centre.latitude) / latRadius) *
               57.29577951308232;
    // The west half comes out negative and is moved into 0..360.
    return a < 0 ? a + 360 : a;
}

// One point every 10° from 0 to 360 inclusive gives 37 points, and the last repeats the first so
// the ring is closed.
TEST(ArcPoints, CircleOfFiveNauticalMiles) {
    const AirspacePoint centre{39600000, 178200000};
    AirspaceArc arc;
    arc.isCircle = true;
    arc.clockwise = false;  // circles are always walked clockwise
    arc.centre = centre;
    arc.radiusKm = 5 * 1.852;
    const auto points = ArcPoints(arc);
    ASSERT_EQ(points.size(), 37u);
    EXPECT_EQ(points.front(), points.back());
    // 5 nm is 5 minutes of latitude: 300 000 ms of arc, to the metre.
    EXPECT_NEAR(points[0].latitude - centre.latitude, 300000, 30);
    EXPECT_EQ(points[0].longitude, centre.longitude);
    // Point 0 lies due north, so its latitude offset is the latitude radius.
    const double latRadius = points[0].latitude - centre.latitude;
    const double lonRadius = AirspaceRhumbDestination(centre, 90, arc.radiusKm).longitude - centre.longitude;
    // East of the centre the longitude radius is wider by 1/cos(latitude).
    EXPECT_NEAR(lonRadius / latRadius, 1.0 / std::cos(49.5 * 3.14159265358979 / 180), 0.01);
    // Index 9 is 90°, due east, where the longitude offset equals the full longitude radius.
    EXPECT_NEAR(points[9].longitude - centre.longitude, lonRadius, 1.0);
    // The closing point is skipped because its angle of 360 would come back as 0.
    for (size_t i = 1; i + 1 < points.size(); ++i)
        EXPECT_NEAR(AngleOf(points[i], centre, lonRadius, latRadius), 10.0 * i, 0.01) << i;
}

// The end points sit at 343° and 25°, which are not multiples of 10, so the first and last steps
// are shorter than 10°.
TEST(ArcPoints, ArcKeepsItsEndPointsExactly) {
    const AirspacePoint centre{39600000, 178200000};
    AirspaceArc arc;
    arc.centre = centre;
    arc.radiusKm = 10.0;
    arc.start = AirspaceRhumbDestination(centre, 343.0, 10.0);
    arc.end = AirspaceRhumbDestination(centre, 25.0, 10.0);
    for (bool clockwise : {true, false}) {
        arc.clockwise = clockwise;
        const auto points = ArcPoints(arc);
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points.front(), arc.start);
        EXPECT_EQ(points.back(), arc.end);
        // Clockwise across north: 353, 3, 13, 23 between the ends; the other way round the
        // long way through the south: 333 down to 33.
        EXPECT_EQ(points.size(), clockwise ? 6u : 33u);
        const double latRadius = AirspaceRhumbDestination(centre, 0, 10.0).latitude - centre.latitude;
        const double lonRadius = AirspaceRhumbDestination(centre, 90, 10.0).longitude - centre.longitude;
        // Index 1 is the first regular step after the exact start point.
        EXPECT_NEAR(AngleOf(points[1], centre, lonRadius, latRadius), clockwise ? 353.0 : 333.0, 0.01);
    }
}

}  // namespace
}  // namespace trelvo
