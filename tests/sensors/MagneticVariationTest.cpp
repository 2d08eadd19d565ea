/*
 * Checks the magnetic-variation computation against a table of published declinations, against the
 * date of a manual test clock, at both poles, and checks the day-number helper it uses. Positions
 * go in as integer thousandths of an arcsecond, produced by the local Degrees helper.
 * ComputeMagneticVariation takes its date from the clock, while MagneticVariationOn takes the date
 * as arguments.
 */
#include "sensors/MagneticVariation.hpp"
#include "SensorsTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace trelvo {
namespace {

// 3,600,000 units per degree (3600 arcseconds times 1000), truncated toward zero; 48.125 gives
// 173,250,000, and 180 gives 648,000,000, well inside the int32 range.
constexpr std::int32_t Degrees(double value) { return static_cast<std::int32_t>(value * 3600000.0); }

// The model's published test values for 2007.5 at height 0 (WMM2005 technical report).
TEST(MagneticVariationTest, MatchesPublishedTestValues) {
    struct Case {
        double latitude, longitude, declination;
    };
    const Case cases[] = {
        {80, 0, -6.92},    {80, 60, 35.84},   {80, 120, 0.55},    {80, 180, 8.65},   {80, 240, 31.25},
        {80, 300, -54.44}, {40, 0, -0.98},    {40, 60, 5.08},     {40, 120, -7.40},  {40, 180, 5.79},
        {40, 240, 14.75},  {40, 300, -17.79}, {0, 0, -6.44},      {0, 60, -4.13},    {0, 120, 1.08},
        {0, 180, 9.62},    {0, 240, 9.13},    {0, 300, -14.63},   {-40, 0, -23.43},  {-40, 60, -45.31},
        {-40, 120, -3.36}, {-40, 180, 21.80}, {-40, 240, 22.46},  {-40, 300, -2.65}, {-80, 0, -21.77},
        {-80, 60, -74.33}, {-80, 120, -140.75}, {-80, 180, 131.56}, {-80, 240, 70.39}, {-80, 300, 23.86},
    };
    // 2007.5 is 2007-07-02 (912 days after the epoch; the day number steps in whole days).
    test::ScopedManualClock clock(2007, 7, 2);
    for (const Case& c : cases) {
        // The table gives longitudes from 0 to 360 east, so those above 180 are moved into
        // -180..180 before conversion; for example, 300 becomes -60.
        const double longitude = c.longitude > 180 ? c.longitude - 360 : c.longitude;
        EXPECT_NEAR(ComputeMagneticVariation(Degrees(c.latitude), Degrees(longitude)), c.declination, 0.05)
            << c.latitude << " " << c.longitude;
    }
}

TEST(MagneticVariationTest, FollowsTheClockDate) {
    // Central Germany: the variation grows eastward by about 0.1 degree a year.
    const std::int32_t lat = Degrees(50.0), lon = Degrees(10.0);
    // With the dates passed directly, the two years can be compared without touching the clock.
    const double in2005 = MagneticVariationOn(lat, lon, 2005, 1, 1);
    const double in2010 = MagneticVariationOn(lat, lon, 2010, 1, 1);
    EXPECT_NEAR(in2005, 1.4, 0.5);
    EXPECT_GT(in2010, in2005);
    // Only the clock sets the date here, so an exact match shows that ComputeMagneticVariation
    // reads its date from the clock.
    test::ScopedManualClock clock(2010, 1, 1);
    EXPECT_DOUBLE_EQ(ComputeMagneticVariation(lat, lon), in2010);
}

TEST(MagneticVariationTest, PolesGiveANumber) {
    // At exactly ±90 degrees latitude the longitude is degenerate; the result must still be
    // finite, not NaN or infinity.
    EXPECT_TRUE(std::isfinite(MagneticVariationOn(Degrees(90), 0, 2007, 1, 1)));
    EXPECT_TRUE(std::isfinite(MagneticVariationOn(Degrees(-90), Degrees(180), 2007, 1, 1)));
}

TEST(MagneticVariationTest, FliegelDayNumber) {
    // These are Julian day numbers. The last check pins the 912-day gap that the published-values
    // test relies on.
    EXPECT_EQ(FliegelDayNumber(2000, 1, 1), 2451545);
    EXPECT_EQ(FliegelDayNumber(2005, 1, 1), 2453372);
    EXPECT_EQ(FliegelDayNumber(2007, 7, 2) - FliegelDayNumber(2005, 1, 1), 912);
}

}  // namespace
}  // namespace trelvo
