/*
 * Checks the geometry helpers: a modulo with a non-negative result, rhumb-line distance, course
 * and destination, signed cross-track distance, rotation of integer screen points, conversion of a
 * vector to direction and length, and where a segment first reaches a circle. Positions are in
 * thousandths of an arc second, distances in kilometres, and courses in degrees clockwise from
 * north. The expected values are fixed to many digits or exact integers, so they pin down both the
 * formulas and the rounding or truncation each helper applies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/Geometry.hpp"
#include "foundation/GeoPos.hpp"
#include "foundation/Units.hpp"

namespace trelvo {
namespace {

// A negative degrees argument is still combined with positive minutes. Mas(-33, 56) is therefore
// -33 degrees plus 56 minutes, about -32.07 degrees.
constexpr std::int32_t Mas(int degrees, int minutes = 0, int seconds = 0) {
    return degrees * kMasPerDegree + minutes * kMasPerMinute + seconds * kMasPerSecond;
}

TEST(GeoGeometry, PositiveModTakesTheSignOfTheModulus) {
    // Results lie in [0, m), unlike std::fmod, which keeps the sign of the dividend: -1 gives 359
    // and -7.5 gives 0.5.
    EXPECT_DOUBLE_EQ(PositiveMod(-1.0, 360.0), 359.0);
    EXPECT_DOUBLE_EQ(PositiveMod(370.0, 360.0), 10.0);
    EXPECT_DOUBLE_EQ(PositiveMod(360.0, 360.0), 0.0);
    EXPECT_DOUBLE_EQ(PositiveMod(-7.5, 2.0), 0.5);
}

TEST(GeoGeometry, RhumbIdenticalPointsGiveZeroDistanceAndCourse) {
    double course = -1.0;
    // The overload with four separate coordinates. Equal points give exactly 0 and a course of 0
    // instead of an undefined angle.
    EXPECT_EQ(RhumbDistanceCourse(Mas(47, 27), Mas(8, 33), Mas(47, 27), Mas(8, 33), &course), 0.0);
    EXPECT_EQ(course, 0.0);
}

struct RhumbCase {
    const char* name;
    GeoPos from;
    GeoPos to;
    double distanceKm;
    double courseDegrees;
};

TEST(GeoGeometry, RhumbDistanceAndCourse) {
    // When a trip crosses the 180th meridian, the expected values take the short way: 2 degrees of
    // longitude, not 358.
    const RhumbCase cases[] = {
        {"north-east, southbound", {Mas(50, 2), Mas(8, 34)}, {Mas(47, 27), Mas(8, 33)},
         287.06259646887696, 180.24369192469925},
        {"south-east, eastbound", {Mas(-33, 56), Mas(151, 10)}, {Mas(-37), Mas(174, 47)},
         2229.0354803409655, 104.23694115307818},
        // Same latitude: the stretch factor is cos(latitude); 2 degrees * cos 17 * 60 nm.
        {"due east across 180", {Mas(-17), Mas(179)}, {Mas(-17), Mas(-179)}, 212.52916896585188,
         90.00000000002777},
        {"due west across 180", {Mas(-17), Mas(-179)}, {Mas(-17), Mas(179)},
         212.52916896585188, 270.00000000125294},
    };
    for (const RhumbCase& c : cases) {
        SCOPED_TRACE(c.name);
        double course = -1.0;
        double distance = RhumbDistanceCourse(c.from, c.to, &course);
        EXPECT_NEAR(distance, c.distanceKm, 1e-9);
        EXPECT_NEAR(course, c.courseDegrees, 1e-9);
        // The overload without a course pointer must give the same distance.
        EXPECT_NEAR(RhumbDistanceCourse(c.from, c.to), c.distanceKm, 1e-9);
    }
    // Derives the east-west distance: 60 nautical miles per degree at the equator, times 1.852 km
    // per mile, about 212.53 km.
    EXPECT_NEAR(212.52916896585188, 2 * std::cos(17 * kDegreesToRadians) * 60 * 1.852, 1e-6);
}

TEST(GeoGeometry, RhumbCourseStaysBelow360) {
    // A hair west of due north.
    double course = -1.0;
    // From latitude 10, longitude 0 to latitude 11, longitude -1 unit. The course sits just under
    // 360 and must be neither 360 nor negative.
    RhumbDistanceCourse(Mas(10), 0, Mas(11), -1, &course);
    EXPECT_GE(course, 0.0);
    EXPECT_LT(course, 360.0);
    EXPECT_GT(course, 359.99);
}

TEST(GeoGeometry, RhumbDestinationValuesAreTruncated) {
    struct Case {
        const char* name;
        GeoPos from;
        double course;
        double distance;
        GeoPos expected;
    };
    // Expected values are truncated toward zero. For example, the east-across-180 latitude is
    // -61199999, one above -Mas(17) = -61200000.
    const Case cases[] = {
        {"north-east", {Mas(47, 27), Mas(8, 33)}, 45, 100, {173110842, 34188382}},
        {"south-west", {Mas(-34), Mas(-58)}, 225, 100, {-124690842, -211573715}},
        {"due north", {Mas(10), Mas(-20)}, 0, 111.1, {39599352, -72000000}},
        {"east across 180", {Mas(-17), Mas(179, 30)}, 90, 200, {-61199999, -643024459}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RhumbDestination(c.from, c.course, c.distance), c.expected);
    }
}

TEST(GeoGeometry, RhumbDestinationInvertsDistanceAndCourse) {
    const GeoPos pairs[][2] = {
        {{Mas(50, 2), Mas(8, 34)}, {Mas(47, 27), Mas(8, 33)}},
        {{Mas(-33, 56), Mas(151, 10)}, {Mas(-35), Mas(153, 47)}},
        {{Mas(64, 10), Mas(-21, 56)}, {Mas(63, 59), Mas(-22, 36)}},
        {{Mas(-1), Mas(-179, 30)}, {Mas(1), Mas(179, 30)}},
    };
    for (const auto& pair : pairs) {
        double course = 0.0;
        double distance = RhumbDistanceCourse(pair[0], pair[1], &course);
        GeoPos back = RhumbDestination(pair[0], course, distance);
        // A tolerance of 5 units is 0.005 arc seconds. The last pair crosses the 180th meridian.
        EXPECT_NEAR(back.latitude, pair[1].latitude, 5);
        EXPECT_NEAR(back.longitude, pair[1].longitude, 5);
    }
}

TEST(GeoGeometry, RhumbDestinationLongitudeStaysInHalfOpenRange) {
    for (double course : {60.0, 90.0, 120.0, 240.0, 270.0, 300.0}) {
        // Starts at and next to plus and minus 180. Results must lie in (-180, 180], so -180
        // itself never comes back but +180 may.
        for (std::int32_t start : {Mas(179, 50), Mas(-179, 50), Mas(180), Mas(-180) + 1}) {
            GeoPos to = RhumbDestination(Mas(30), start, course, 150);
            EXPECT_GT(to.longitude, -kMaxLongitudeMas) << course << " " << start;
            EXPECT_LE(to.longitude, kMaxLongitudeMas) << course << " " << start;
        }
    }
}

TEST(GeoGeometry, CrossTrackIsSignedBySide) {
    // Positive when the second angle lies clockwise of the track. 100 km at 10 degrees off gives
    // 100 * sin 10 / 1.852 = 9.376 nautical miles.
    EXPECT_NEAR(CrossTrackDistance(100, 100, 90), 9.375877629675136, 1e-12);
    EXPECT_NEAR(CrossTrackDistance(100, 80, 90), -9.375877629675136, 1e-12);
    EXPECT_NEAR(CrossTrackDistance(100, 90, 90), 0.0, 1e-12);
    // A point abeam: the whole distance, in nautical miles.
    EXPECT_NEAR(CrossTrackDistance(18.52, 0, 270), 10.0, 1e-4);
}

TEST(GeoGeometry, RotatePointRoundsEachOffsetByAddingHalf) {
    // Screen y grows downwards: +90 turns east into south.
    EXPECT_EQ(RotatePoint({4, 1}, {1, 1}, 90), (Point{1, 4}));
    EXPECT_EQ(RotatePoint({4, 1}, {1, 1}, 0), (Point{4, 1}));
    // -2 + 0.5 truncates to -1: the rule is not symmetric about zero.
    EXPECT_EQ(RotatePoint({3, 1}, {1, 1}, 180), (Point{0, 1}));
    // The offset -2 turns to +2, and 2.5 truncates to 2, so x is 3.
    EXPECT_EQ(RotatePoint({-1, 1}, {1, 1}, 180), (Point{3, 1}));
    // 10 * cos 30 = 8.66 -> 9, 10 * sin 30 = 5.0 -> 5.
    EXPECT_EQ(RotatePoint({110, 100}, {100, 100}, 30), (Point{109, 105}));
    // Far off-screen points saturate instead of overflowing.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The offset 10 turns to -10, and -9.5 truncates to -9, so x is kMax - 19 without wrapping
    // near the top of the range.
    EXPECT_EQ(RotatePoint({kMax, 0}, {kMax - 10, 0}, 180).x, kMax - 19);
    // The offset, -2 * kMax, and the exact result, about 3 * kMax, do not fit in 32 bits. The
    // result is clamped to kMax.
    EXPECT_EQ(RotatePoint({-kMax, 0}, {kMax, 0}, 180).x, kMax);
}

TEST(GeoGeometry, RotatePointsMatchesRotatePointAndOriginRotatesBackwards) {
    std::vector<Point> points;
    for (int i = -20; i <= 20; ++i) {
        points.push_back({i * 7, 300 - i * 13});
    }
    // Rotating the points in place must give what RotatePoint gives for each point. Rotating about
    // the origin turns the other way, like RotatePoint about (0, 0) with the angle negated.
    for (double angle : {-135.0, 17.5, 200.0}) {
        std::vector<Point> rotated = points;
        RotatePoints(rotated, {160, 120}, angle);
        for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(rotated[i], RotatePoint(points[i], {160, 120}, angle));
            ASSERT_EQ(RotatePointAboutOrigin(points[i], angle),
                      RotatePoint(points[i], {0, 0}, -angle));
        }
    }
    // -10 + 0.5 truncates to -9: the program's rule, visible at exact quarter turns.
    EXPECT_EQ(RotatePointAboutOrigin({10, 0}, 90), (Point{0, -9}));
    // Here the offsets are +10 and a value near zero, and adding 0.5 then truncating gives 10 and
    // 0 exactly.
    EXPECT_EQ(RotatePointAboutOrigin({0, 10}, 90), (Point{10, 0}));
}

TEST(GeoGeometry, VectorToPolarDirections) {
    struct Case {
        double x, y, direction;
    };
    // Direction runs clockwise from +y: (1,0) is 90, (0,-1) is 180 and (-1,1) is 315. The zero
    // vector gives direction 0 and length 0.
    const Case cases[] = {
        {0, 1, 0},    {1, 1, 45},   {1, 0, 90},    {1, -1, 135}, {0, -1, 180},
        {-1, -1, 225}, {-1, 0, 270}, {-1, 1, 315}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_NEAR(VectorToPolar(c.x, c.y).direction, c.direction, 1e-9);
    }
    EXPECT_DOUBLE_EQ(VectorToPolar(3, -4).length, 5.0);
    EXPECT_DOUBLE_EQ(VectorToPolar(0, 0).length, 0.0);
}

TEST(GeoGeometry, SegmentCircleEntry) {
    const PointF centre{0, 0};
    struct Case {
        const char* name;
        PointF p1, p2;
        std::optional<PointF> expected;
    };
    // A start on or inside the circle is its own entry. Otherwise the entry is the first point
    // where the segment meets the circle, and a tangent counts. A miss, a segment pointing away or
    // stopping short, or a zero-length segment outside gives nullopt.
    const Case cases[] = {
        {"start inside", {1, 1}, {20, 20}, PointF{1, 1}},
        {"start on the circle", {5, 0}, {20, 0}, PointF{5, 0}},
        {"crossing", {-10, 0}, {10, 0}, PointF{-5, 0}},
        {"crossing from above", {0, 13}, {0, -13}, PointF{0, 5}},
        {"tangent", {-10, 5}, {10, 5}, PointF{0, 5}},
        {"passes by", {-10, 6}, {10, 6}, std::nullopt},
        {"points away", {-10, 0}, {-20, 0}, std::nullopt},
        {"ends short", {-10, 0}, {-6, 0}, std::nullopt},
        {"ends on the circle", {-10, 0}, {-5, 0}, PointF{-5, 0}},
        {"zero length outside", {-10, 0}, {-10, 0}, std::nullopt},
        {"zero length inside", {1, 0}, {1, 0}, PointF{1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PointF> entry = SegmentCircleEntry(c.p1, c.p2, centre, 5);
        ASSERT_EQ(entry.has_value(), c.expected.has_value());
        if (entry) {
            EXPECT_NEAR(entry->x, c.expected->x, 1e-12);
            EXPECT_NEAR(entry->y, c.expected->y, 1e-12);
        }
    }
    // This segment passes through the centre (60, 30). The entry must lie 10 from the centre, on
    // the side the segment comes from.
    std::optional<PointF> offCentre = SegmentCircleEntry({0, 0}, {100, 50}, {60, 30}, 10);
    ASSERT_TRUE(offCentre.has_value());
    EXPECT_NEAR(std::hypot(offCentre->x - 60, offCentre->y - 30), 10.0, 1e-9);
    EXPECT_LT(offCentre->x, 60.0);
}

}  // namespace
}  // namespace trelvo
