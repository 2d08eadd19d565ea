/*
 * Checks SunTime's sunrise and sunset texts for a table of places and dates in both hemispheres.
 * At the polar cases it returns a marker text instead of a time. Each case is run twice, with true
 * asking for the rise and false for the set.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/SunTime.hpp"

namespace trelvo {
namespace {

TEST(GeoSunTime, RiseAndSetInEveryHemisphere) {
    struct Case {
        const char* place;
        // Milliseconds of arc: 47.37 degrees times 3 600 000 is 170 520 000.
        std::int32_t latitude;
        std::int32_t longitude;
        CalendarDate date;
        const char* rise;
        const char* set;
    };
    // Universal time; checked against published local times of those days.
    const Case cases[] = {
        {"47.37N 8.55E midsummer", 170520000, 30780000, {2026, 6, 21}, "03:28", "19:26"},
        {"33.87S 151.21E December", -121931999, 544356000, {2026, 12, 21}, "18:40", "09:05"},
        {"34.6S 58.4W equinox", -124559999, -210239999, {2026, 3, 20}, "09:56", "22:05"},
        {"40.7N 74.0W equinox", 146520000, -266399999, {2026, 9, 22}, "10:43", "22:53"},
        {"80N June", 288000000, 36000000, {2026, 6, 21}, "No Sunset !", "No Sunset !"},
        {"80N December", 288000000, 36000000, {2026, 12, 21}, "No Sunrise !", "No Sunrise !"},
        {"80S December", -288000000, 36000000, {2026, 12, 21}, "No Sunset !", "No Sunset !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // At the polar entries, rise and set give the same marker, so both columns hold it.
        EXPECT_EQ(SunTime(c.latitude, c.longitude, c.date, true), c.rise);
        EXPECT_EQ(SunTime(c.latitude, c.longitude, c.date, false), c.set);
    }
}

}  // namespace
}  // namespace trelvo
