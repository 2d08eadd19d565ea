#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/GeoPos.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"

namespace trelvo {
namespace {

TEST(GeoRounding, AddsHalfAndTruncatesTowardZero) {
    EXPECT_EQ(ScaleRound(5, 0.5), 3);     // 2.5 -> 3
    EXPECT_EQ(ScaleRound(-27, 0.1), -2);  // -2.7 -> -2.2 -> -2
    EXPECT_EQ(ScaleRound(-5, 0.5), -2);   // -2.5 -> -2
    EXPECT_EQ(ScaleRound(-7, 0.1), 0);    // -0.7 -> -0.2 -> 0
    EXPECT_EQ(DivideRound(5, 2.0), 3);
    EXPECT_EQ(DivideRound(-27, 10.0), -2);
    EXPECT_EQ(DivideRound(std::int64_t{1} << 40, 1024.0), 1 << 30);
}

TEST(GeoRounding, OutOfRangeSaturatesInsteadOfUndefinedConversion) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(ScaleRound(kMax, 10.0), kMax);
    EXPECT_EQ(ScaleRound(kMax, -10.0), kMin);
    EXPECT_EQ(DivideRound(1, 0.0), kMax);
    EXPECT_EQ(RoundHalfUpTruncate(std::nan("")), 0);
    EXPECT_EQ(TruncateToInt32(-2147483648.9), kMin);
}

TEST(GeoRounding, DegreesToMilliseconds) {
    // -29 700 000 + 0.5 truncates to -29 699 999: the rule, not a rounding error.
    EXPECT_EQ(GeoPosFromDegrees(47.5, -8.25), (GeoPos{171000000, -29699999}));
    // 1e-7 degree is 0.36 mas: rounds to 0 on either side of zero.
    EXPECT_EQ(DegreesToMas(-1e-7), 0);
    EXPECT_EQ(DegreesToMas(1e-7), 0);
}

// The factors are given values, some with a rounded pi; their relations catch a mistyped
// digit without restating each literal.
TEST(GeoUnits, FactorsAgreeWithEachOther) {
    EXPECT_NEAR(kKmToNm * kKnotsToKmh, 1.0, 1e-15);
    EXPECT_NEAR(kMetresToFeet * kFeetToMetres, 1.0, 1e-9);
    EXPECT_NEAR(kMasToRadians * kRadiansToMas, 1.0, 1e-11);
    EXPECT_NEAR(kMasToRadians, 3.1415926536 / 648000000.0, 1e-22);
    EXPECT_NEAR(kRadiansToDegrees * kDegreesToRadians, 1.0, 1e-10);
    EXPECT_NEAR(kMasToDegrees * kMasPerDegree, 1.0, 1e-15);
    EXPECT_NEAR(kEarthRadiusKm, 60 * 1.852 * kRadiansToDegrees, 1e-6);
    EXPECT_NEAR(kEarthRadiusNm * kNmToKm, kEarthRadiusKm, 1e-6);
    EXPECT_NEAR(kDestinationKmToRadians * kEarthRadiusKm, 1.0, 1e-15);
    EXPECT_NEAR(kTwoPi, 2 * kPi, 1e-15);
    EXPECT_NEAR(kQuarterPi, kPi / 4, 1e-10);
}

}  // namespace
}  // namespace trelvo
