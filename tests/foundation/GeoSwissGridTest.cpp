#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/GeoPos.hpp"
#include "foundation/SwissGrid.hpp"

namespace trelvo {
namespace {

constexpr std::int32_t Mas(int degrees, int minutes, double seconds) {
    return static_cast<std::int32_t>(degrees * 3600000LL + minutes * 60000LL +
                                     static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

TEST(GeoSwissGrid, SurveyReferencePoint) {
    // The federal survey's worked example: 46 02' 38.87" N, 8 43' 49.79" E lies at
    // 699 999.76 m east, 99 999.97 m north; both are truncated.
    SwissGridText text = GeoToSwissGrid(Mas(46, 2, 38.87), Mas(8, 43, 49.79));
    EXPECT_EQ(text.east, "699'999 E");
    EXPECT_EQ(text.north, "99'999 N");
    // The grid's origin in Bern.
    text = GeoToSwissGrid(Mas(46, 57, 8.66), Mas(7, 26, 22.50));
    EXPECT_EQ(text.east, "600'072 E");
    EXPECT_EQ(text.north, "200'147 N");
}

TEST(GeoSwissGrid, NegativeGridValuesUseWestAndSouth) {
    SwissGridText text = GeoToSwissGrid(0, -50 * kMasPerDegree);
    EXPECT_EQ(text.east, "7199'771 W");
    EXPECT_EQ(text.north, "2568'582 S");
    SwissGridMetres metres = GeoToSwissGridMetres(0, -50 * kMasPerDegree);
    EXPECT_EQ(ParseSwissGridValue(text.east), metres.east);
    EXPECT_EQ(ParseSwissGridValue(text.north), metres.north);
}

TEST(GeoSwissGrid, ReadsTheTextsItWrites) {
    // Read literally up to the apostrophe, "699'999 E" would be 699 m.
    EXPECT_EQ(SwissGridToGeo("99'999 N", "699'999 E"), (GeoPos{165758825, 31429750}));
    EXPECT_EQ(SwissGridToGeo("99999", "699999"), (GeoPos{165758825, 31429750}));
    EXPECT_EQ(SwissGridToGeo("200'000 N", "600'000 E"), (GeoPos{169023892, 26779094}));
}

TEST(GeoSwissGrid, RoundTripStaysWithinTheFormulasAccuracy) {
    // Both axes across the country: west, east, north and south ends and the centre.
    const GeoPos positions[] = {
        {Mas(46, 2, 38.87), Mas(8, 43, 49.79)}, {Mas(47, 30, 0), Mas(7, 30, 0)},
        {Mas(46, 10, 0), Mas(6, 5, 0)},          {Mas(46, 40, 0), Mas(10, 25, 0)},
        {Mas(45, 52, 0), Mas(9, 0, 0)},          {Mas(47, 45, 0), Mas(8, 40, 0)},
        {Mas(46, 57, 8.66), Mas(7, 26, 22.5)},
    };
    for (const GeoPos& position : positions) {
        SwissGridText text = GeoToSwissGrid(position.latitude, position.longitude);
        GeoPos back = SwissGridToGeo(text.north, text.east);
        SCOPED_TRACE(text.north + " " + text.east);
        // About 0.1 second of arc: the approximation plus the truncation to whole metres.
        EXPECT_NEAR(back.latitude, position.latitude, 100);
        EXPECT_NEAR(back.longitude, position.longitude, 100);
    }
}

TEST(GeoSwissGrid, ParseGridValueShapes) {
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"699'999 E", 699999},  {"  12'345", 12345},   {"-12'345", -12345},
        {"12'345 S", -12345},   {"12'345 W", -12345},  {"1'000'000 N", 1000000},
        {"12''345", 12},        {"'123", 0},           {"123'", 123},
        {"", 0},                {"E", 0},              {"abc", 0},
        {"99999999999999999999999", 100000000000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSwissGridValue(c.text), c.expected);
    }
}

}  // namespace
}  // namespace trelvo
