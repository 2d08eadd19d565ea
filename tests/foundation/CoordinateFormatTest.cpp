/*
 * Pins down how coordinates held as signed 32-bit thousandths of an arc second are written as text
 * and read back, with negative values for south and west. One table gives each sample value in
 * every text form. The tests check the formatters against it, then read the degree-minute-second
 * and file forms back exactly, and the NMEA form within its precision. Further cases cover
 * malformed text, values beyond 180 degrees, minutes that carry into degrees, and the int32
 * minimum, which must format without overflow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/CoordinateFormat.hpp"
#include "foundation/GeoPos.hpp"

namespace trelvo {
namespace {

// Every part is positive, and callers negate the whole result for south or west. For example,
// Mas(8, 33, 0, 500) is 8 degrees 33 minutes and half a second.
constexpr std::int32_t Mas(int degrees, int minutes, int seconds, int thousandths = 0) {
    return degrees * kMasPerDegree + minutes * kMasPerMinute + seconds * kMasPerSecond +
           thousandths;
}

// One value in each hemisphere, written in every notation.
struct FormatCase {
    std::int32_t value;
    bool isLatitude;
    const char* dms;
    const char* dmsThousandths;
    const char* degMin;
    const char* degMinCompact;
    const char* file;
    const char* fileThousandths;
};

// In the dms form, degrees take two digits below 100 and three from 100 up ("08.33.00 E",
// "123.04.05 W"). The thousandths form adds four digits: ".1230" for 123. The file form starts
// with a minus sign or a space and uses three-digit degrees. A value of zero counts as north, and
// -30 minutes keeps S although its degrees are 0.
const FormatCase kFormatCases[] = {
    {Mas(51, 24, 10, 123), true, "51.24.10 N", "51.24.10.1230 N", "51\u00B024' N", "5124N",
     " 051.24.10", " 051.24.10.1230"},
    {-Mas(33, 52, 4, 7), true, "33.52.04 S", "33.52.04.0070 S", "33\u00B052' S", "3352S",
     "-033.52.04", "-033.52.04.0070"},
    {Mas(8, 33, 0, 500), false, "08.33.00 E", "08.33.00.5000 E", "08\u00B033' E", "0833E",
     " 008.33.00", " 008.33.00.5000"},
    {-Mas(123, 4, 5, 6), false, "123.04.05 W", "123.04.05.0060 W", "123\u00B004' W", "12304W",
     "-123.04.05", "-123.04.05.0060"},
    {-Mas(9, 22, 29, 500), false, "09.22.29 W", "09.22.29.5000 W", "09\u00B022' W", "0922W",
     "-009.22.29", "-009.22.29.5000"},
    {-Mas(0, 30, 0), true, "00.30.00 S", "00.30.00.0000 S", "00\u00B030' S", "0030S",
     "-000.30.00", "-000.30.00.0000"},
    {0, true, "00.00.00 N", "00.00.00.0000 N", "00\u00B000' N", "0000N", " 000.00.00",
     " 000.00.00.0000"},
};

TEST(CoordinateFormat, EveryNotationInEveryHemisphere) {
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.dmsThousandths);
        EXPECT_EQ(FormatDms(c.value, c.isLatitude, false), c.dms);
        EXPECT_EQ(FormatDms(c.value, c.isLatitude, true), c.dmsThousandths);
        EXPECT_EQ(FormatDegMin(c.value, c.isLatitude, false), c.degMin);
        EXPECT_EQ(FormatDegMin(c.value, c.isLatitude, true), c.degMinCompact);
        EXPECT_EQ(FormatFileCoordinate(c.value, false), c.file);
        EXPECT_EQ(FormatFileCoordinate(c.value, true), c.fileThousandths);
    }
}

TEST(CoordinateFormat, DegMinTruncatesMinutes) {
    // 24 minutes 59.999 seconds still prints 24 minutes, not 25.
    EXPECT_EQ(FormatDegMin(Mas(51, 24, 59, 999), true, false), "51\u00B024' N");
}

TEST(CoordinateFormat, DmsAndFileTextsReadBackExactly) {
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.dmsThousandths);
        EXPECT_EQ(ParseDms(c.dmsThousandths, true), c.value);
        EXPECT_EQ(ParseDms(c.fileThousandths, true), c.value);
        // In C++, % keeps the sign of the dividend, so this subtraction truncates toward zero in
        // both hemispheres. For example, -Mas(33, 52, 4, 7) becomes -Mas(33, 52, 4).
        std::int32_t wholeSeconds = c.value - c.value % 1000;
        EXPECT_EQ(ParseDms(c.dms, false), wholeSeconds);
        EXPECT_EQ(ParseDms(c.file, false), wholeSeconds);
        // Without the flag the thousandths are ignored even when present.
        EXPECT_EQ(ParseDms(c.fileThousandths, false), wholeSeconds);
    }
    // Steps of 7654321 run from the west end through zero to the east end of the longitude range.
    // The four-digit thousandths forms must round-trip exactly at every step.
    for (std::int32_t value = -kMaxLongitudeMas; value <= kMaxLongitudeMas; value += 7654321) {
        ASSERT_EQ(ParseDms(FormatFileCoordinate(value, true), true), value);
        ASSERT_EQ(ParseDms(FormatDms(value, false, true), true), value);
    }
}

TEST(CoordinateFormat, ParseDmsShapes) {
    struct Case {
        const char* text;
        bool withThousandths;
        std::int32_t expected;
    };
    // A missing hemisphere letter means positive, and S or W negates the value with or without a
    // space. A trailing point reads as zero thousandths. Exactly 180 degrees is accepted, and
    // anything above gives 0, including degree counts that would wrap a 32-bit multiply or digit
    // runs longer than any integer type holds.
    const Case cases[] = {
        {"51.24", false, 0},  // a single point is not a position
        {"", false, 0},
        {"abc", true, 0},
        {"51.24.10 S", false, -Mas(51, 24, 10)},
        {"51.24.10W", false, -Mas(51, 24, 10)},
        {"7.5.3.1", true, Mas(7, 5, 3, 1)},
        {"7.5.3.", true, Mas(7, 5, 3)},
        {"180.00.00 W", false, -Mas(180, 0, 0)},
        // More than 180 degrees is not a coordinate: 0, computed without overflow.
        {"180.00.01", false, 0},
        {"181.00.00 E", false, 0},
        {"600.00.00", false, 0},  // wraps in 32 bits
        {"600.00.00 S", false, 0},
        {"99999999999999999999999.1.1", false, 0},
        {"1.99999999999999999999.1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDms(c.text, c.withThousandths), c.expected);
    }
}

TEST(CoordinateFormat, TrackCoordinate) {
    // Ten-thousandths of a minute are the milliseconds within the minute / 6, truncated.
    EXPECT_EQ(FormatTrackCoordinate(Mas(51, 24, 10, 122)), " 51\u00B024.1687");
    // 10127 / 6 = 1687.8 truncates to 1687, the same as 10122 / 6 = 1687. A space stands for the
    // missing minus sign, and degrees take at least two digits.
    EXPECT_EQ(FormatTrackCoordinate(Mas(51, 24, 10, 127)), " 51\u00B024.1687");
    // 59999 / 6 = 9999.8 stays 9999 rather than rounding up to a whole minute.
    EXPECT_EQ(FormatTrackCoordinate(-Mas(9, 5, 59, 999)), "-09\u00B005.9999");
    EXPECT_EQ(FormatTrackCoordinate(-Mas(123, 0, 0, 6)), "-123\u00B000.0001");
}

TEST(CoordinateFormat, NmeaCoordinateInEveryHemisphere) {
    // Degrees take two digits for latitude and three for longitude, then minutes with three
    // decimals, rounded, then a comma and the hemisphere letter. For example, 29.5 seconds is
    // 0.49167 minutes and prints as .492.
    EXPECT_EQ(FormatNmeaCoordinate(Mas(51, 24, 30), true), "5124.500,N");
    EXPECT_EQ(FormatNmeaCoordinate(-Mas(5, 3, 15), true), "0503.250,S");
    EXPECT_EQ(FormatNmeaCoordinate(Mas(8, 33, 0, 500), false), "00833.008,E");
    EXPECT_EQ(FormatNmeaCoordinate(-Mas(9, 22, 29, 500), false), "00922.492,W");
}

TEST(CoordinateFormat, NmeaMinutesCarryIntoDegreesInsteadOfPrintingSixty) {
    // 59 minutes 59.990 seconds is 59.99983 minutes and rounds to 60.000, so the carry prints 52
    // degrees 00.000. In the third case, 59.964 seconds is 59.9994 minutes, which stays 59.999.
    EXPECT_EQ(FormatNmeaCoordinate(Mas(51, 59, 59, 990), true), "5200.000,N");
    EXPECT_EQ(FormatNmeaCoordinate(-Mas(179, 59, 59, 999), false), "18000.000,W");
    EXPECT_EQ(FormatNmeaCoordinate(Mas(51, 59, 59, 964), true), "5159.999,N");
    // Tries every value from 59 minutes 59.9 seconds up to, but not including, the next degree,
    // the band where rounding can reach 60.
    for (std::int32_t rest = 3599900; rest < kMasPerDegree; ++rest) {
        std::string text = FormatNmeaCoordinate(Mas(47, 0, 0) + rest, true);
        ASSERT_EQ(text.find("60.000"), std::string::npos) << text;
    }
}

TEST(CoordinateFormat, NmeaTextsReadBackWithinTheirPrecision) {
    // Three decimals of a minute are 60 mas; reading back may differ by half of that.
    for (std::int32_t value = -kMaxLatitudeMas; value <= kMaxLatitudeMas; value += 1234567) {
        std::int32_t back = ParseNmeaCoordinate(FormatNmeaCoordinate(value, true));
        ASSERT_NEAR(back, value, 30) << FormatNmeaCoordinate(value, true);
    }
    for (std::int32_t value = -kMaxLongitudeMas; value <= kMaxLongitudeMas; value += 2345678) {
        std::int32_t back = ParseNmeaCoordinate(FormatNmeaCoordinate(value, false));
        ASSERT_NEAR(back, value, 30) << FormatNmeaCoordinate(value, false);
    }
}

TEST(CoordinateFormat, ParseNmeaCoordinateShapes) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // Minutes are the two digits before the point and degrees are everything before those, so
    // "24.5" is 0 degrees 24.5 minutes. "17959.9999" gives 0.9999 minutes, which is 59.994
    // seconds, and an 'e' ends the number instead of starting an exponent.
    const Case cases[] = {
        {"5124.5000", Mas(51, 24, 30)},
        {"5124.5000,S", -Mas(51, 24, 30)},
        {"00922.4917,W", -Mas(9, 22, 29, 502)},
        {"17959.9999,E", Mas(179, 59, 59, 994)},
        {"5124N", Mas(51, 24, 0)},
        {"00833E", Mas(8, 33, 0)},
        {"24.5", Mas(0, 24, 30)},
        {"", 0},
        {"no position", 0},
        // The point or the letter before the two minute digits: nothing to read, and no read
        // before the start of the text.
        {".5", 0},
        {"5.5", 0},
        {"N", 0},
        {"4S", 0},
        {"5124.5e300", Mas(51, 24, 30)},  // no exponents in NMEA
        {"99999999999.0", 0},             // beyond 180 degrees
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNmeaCoordinate(c.text), c.expected);
    }
}

TEST(CoordinateFormat, ExtremeValuesFormatWithoutOverflow) {
    std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    // INT32_MIN has no positive counterpart, yet its magnitude still prints whole. 2147483648
    // units are 596 degrees, 31 minutes, 23 seconds and 648 thousandths.
    EXPECT_EQ(FormatFileCoordinate(lowest, true), "-596.31.23.6480");
    EXPECT_EQ(FormatDms(lowest, true, false), "596.31.23 S");
    EXPECT_FALSE(FormatNmeaCoordinate(lowest, false).empty());
}

}  // namespace
}  // namespace trelvo
