// The deviation instruments' arithmetic: the deviation folded into (-180, 180], the CDI bar and
// its off-scale arrow, and the HSI bar limited to four dots.
#include "navigation/CourseDeviation.hpp"

#include "foundation/Geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trelvo {
namespace {

TEST(CourseDeviation, FoldsIntoHalfOpenRange) {
    struct Case {
        double bearing, course, expected;
    };
    const Case cases[] = {
        {5, 355, 10},     // across north: right, not 350 left
        {355, 5, -10},    // across north the other way
        {100, 90, 10},  {80, 90, -10},
        {180, 0, 180},  {0, 180, 180},  // exactly behind is +180, never -180
        {190, 10, 180}, {10, 190, 180},
        {-370, 0, -10}, {720, 0, 0}, {359.5, 0.5, -1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CourseDeviation(c.bearing, c.course), c.expected) << c.bearing << " " << c.course;
    EXPECT_EQ(CourseDeviation(std::numeric_limits<double>::quiet_NaN(), 10), 0.0);
}

// An aircraft beside a leg in every direction, across north too: the bar lies on the side of
// the leg (left of the leg -> bar right), the opposite side of the cross-track error's sign.
TEST(CourseDeviation, BarIsOnTheSideOfTheLegInEveryQuadrant) {
    const GeoPos start{180000000, 40000000};
    for (double course : {0.0, 10.0, 45.0, 100.0, 135.0, 190.0, 225.0, 280.0, 315.0, 350.0, 355.0}) {
        for (int side : {-1, 1}) {  // -1: the aircraft left of the leg
            SCOPED_TRACE(testing::Message() << "course " << course << " side " << side);
            const GeoPos end = RhumbDestination(start, course, 40.0);
            double legCourse = 0;
            RhumbDistanceCourse(start, end, &legCourse);
            // 10 km along the leg, 1.5 km to the side.
            const GeoPos along = RhumbDestination(start, legCourse, 10.0);
            const GeoPos aircraft = RhumbDestination(along, legCourse + side * 90.0, 1.5);
            double bearing = 0;
            RhumbDistanceCourse(aircraft, end, &bearing);
            const double deviation = CourseDeviation(bearing, legCourse);
            EXPECT_LT(std::abs(deviation), 10.0);
            const int bar = CdiBarOffset(deviation, 50);
            EXPECT_EQ(bar > 0, side < 0) << bar;
            EXPECT_NE(bar, 0);
            double toAircraft = 0;
            const double km = RhumbDistanceCourse(start, aircraft, &toAircraft);
            const double xte = CrossTrackDistance(km, toAircraft, legCourse);
            EXPECT_EQ(xte > 0, bar < 0) << xte;
            EXPECT_EQ(HsiBarOffset(deviation, 120) > 0, side < 0);
        }
    }
}

TEST(CourseDeviation, CdiArrowBeyondSixDegrees) {
    // A strip 100 pixels wide: 6.25 pixels per degree; the bar up to 3/4 of the half-width.
    EXPECT_EQ(CdiBarOffset(3.0, 50), 18);
    EXPECT_EQ(CdiBarOffset(-3.0, 50), -18);
    EXPECT_FALSE(CdiBeyondScale(CdiBarOffset(6.0, 50), 50));
    EXPECT_FALSE(CdiBeyondScale(CdiBarOffset(-6.0, 50), 50));
    EXPECT_TRUE(CdiBeyondScale(CdiBarOffset(6.2, 50), 50));
    EXPECT_TRUE(CdiBeyondScale(CdiBarOffset(-6.2, 50), 50));
    EXPECT_TRUE(CdiBeyondScale(CdiBarOffset(CourseDeviation(5, 355), 50), 50));
}

TEST(CourseDeviation, HsiBarOneDotPerTwoDegreesUpToFour) {
    // A card of radius 120: a dot every 20 pixels.
    EXPECT_EQ(HsiBarOffset(2.0, 120), 20);
    EXPECT_EQ(HsiBarOffset(-4.0, 120), -40);
    EXPECT_EQ(HsiBarOffset(8.0, 120), 80);
    EXPECT_EQ(HsiBarOffset(10.0, 120), 80);   // five dots, limited to four
    EXPECT_EQ(HsiBarOffset(-10.0, 120), -80);
    EXPECT_EQ(HsiBarOffset(179.0, 120), 80);
    EXPECT_EQ(HsiBarOffset(1.9, 120), 19);  // truncated
}

}  // namespace
}  // namespace trelvo
