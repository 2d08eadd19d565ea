// The IGC converter behind trelvo-track: B records to fixes, resampling, track files and the
// NMEA log a replay feeds to the real parser.
#include "app/TrackIgc.hpp"

#include "app/TrackFile.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace trelvo {
namespace {

constexpr int64_t kDayMs = 86400000;
constexpr int64_t k28Jul2009 = 1248739200000;  // 2009-07-28 00:00 UTC

// South and west of Greenwich, across midnight: 23:59:58 and 23:59:59 at one place, then
// 0.1' south three seconds later and 0.1' west four seconds after that. The second fix has
// no GNSS altitude (pressure 1234 m), the third none either and a negative pressure altitude.
constexpr const char* kFlight =
    "AXXX001 test logger\r\n"
    "HFDTE280709\r\n"
    "HFFXA035\r\n"
    "B2359583330500S07030250WA0123401250\r\n"
    "B2359593330500S07030250WA0123400000\r\n"
    "LXXX a comment line\r\n"
    "B0000023330600S07030250WA-001200000\r\n"
    "B0000063330600S07030350WA0123401300\r\n";

constexpr int32_t kLatA = -(33 * 3600000 + 30500 * 60);  // 33°30.500'S
constexpr int32_t kLatC = -(33 * 3600000 + 30600 * 60);
constexpr int32_t kLonA = -(70 * 3600000 + 30250 * 60);  // 070°30.250'W
constexpr int32_t kLonD = -(70 * 3600000 + 30350 * 60);

struct Expected {
    int64_t utcMs;
    int32_t lat, lon, altitude;
};

void ExpectFixes(const std::vector<IgcFix>& got, const std::vector<Expected>& want, const std::string& label) {
    ASSERT_EQ(got.size(), want.size()) << label;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].utcMs, want[i].utcMs) << label << " fix " << i;
        EXPECT_EQ(got[i].pos.latitude, want[i].lat) << label << " fix " << i;
        EXPECT_EQ(got[i].pos.longitude, want[i].lon) << label << " fix " << i;
        EXPECT_EQ(got[i].altitude, want[i].altitude) << label << " fix " << i;
    }
}

TEST(TrackIgc, ReadsBRecordsWithHemispheresMidnightAndAltitudeFallback) {
    const int64_t late = k28Jul2009 + (23 * 3600 + 59 * 60) * 1000;
    const int64_t nextDay = k28Jul2009 + kDayMs;
    ExpectFixes(ParseIgc(kFlight),
                {
                    {late + 58000, kLatA, kLonA, 1250},
                    {late + 59000, kLatA, kLonA, 1234},  // GNSS 0: the pressure altitude
                    {nextDay + 2000, kLatC, kLonA, -12},  // past midnight: the next day
                    {nextDay + 6000, kLatC, kLonD, 1300},
                },
                "flight");

    // A GNSS altitude of 0 means "not available" in B records; sea level by GNSS and pressure
    // both reads 0 either way, so the fallback loses nothing.
    struct Case {
        const char* label;
        std::string text;
        std::vector<Expected> fixes;
    };
    const int64_t noon = (12 * 3600 + 34 * 60 + 56) * 1000;
    const int32_t latN = 47 * 3600000 + 12345 * 60, lonE = 8 * 3600000 + 54321 * 60;
    const std::string b = "B1234564712345N00854321EA0045600789\n";
    const std::vector<Case> cases = {
        {"short date header", "HFDTE280709\n" + b, {{k28Jul2009 + noon, latN, lonE, 789}}},
        {"long date header", "HFDTEDATE:280709,01\r\n" + b, {{k28Jul2009 + noon, latN, lonE, 789}}},
        {"no date header", b, {{noon, latN, lonE, 789}}},
        {"bad date keeps the day", "HFDTE280709\nHFDTE321309\n" + b, {{k28Jul2009 + noon, latN, lonE, 789}}},
        {"both altitudes missing", "B1234564712345N00854321EV0000000000\n", {{noon, latN, lonE, 0}}},
        {"negative GNSS altitude", "B1234564712345N00854321EA00456-0007\n", {{noon, latN, lonE, -7}}},
        {"unreadable records skipped",
         "B1234564712345X00854321EA0045600789\n"   // no hemisphere
         "B1260564712345N00854321EA0045600789\n"   // minute 60
         "B1234564760000N00854321EA0045600789\n"   // 60.000 minutes
         "B1234564712345N00854321EA004560078\n"    // cut short
         "B12345647123a5N00854321EA0045600789\n",  // not a digit
         {}},
    };
    for (const Case& c : cases) ExpectFixes(ParseIgc(c.text), c.fixes, c.label);
}

TEST(TrackIgc, ResampleKeepsTheFirstFixThenOnePerInterval) {
    struct Case {
        double seconds;
        std::vector<int> input, kept;  // seconds
    };
    const Case cases[] = {
        {0, {0, 1, 1, 2}, {0, 1, 1, 2}},
        {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 4, 8}},
        {4, {0, 3, 5, 6, 9, 10, 13}, {0, 5, 9, 13}},  // measured from the last kept fix
        {2.5, {0, 2, 3, 5, 6}, {0, 3, 6}},
        {4, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<IgcFix> in;
        for (int s : c.input) in.push_back(IgcFix{int64_t(s) * 1000, GeoPos{s, s}, s});
        std::vector<int> kept;
        for (const IgcFix& f : Resample(in, c.seconds)) kept.push_back(int(f.utcMs / 1000));
        EXPECT_EQ(kept, c.kept) << "every " << c.seconds << " s";
    }
}

TEST(TrackIgc, CorruptRecordsDoNotMoveTheTrackOffTheGlobeOrIntoTheNextDay) {
    // Degrees at their limit with minutes beyond it are no place on the globe.
    EXPECT_TRUE(ParseIgc("B1200009030000N00000000EA0000000100\n"
                         "B1200000000000N18030000EA0000000100\n")
                    .empty());
    // A record one second older than the one before is a logger's repeat, not a new day.
    const auto fixes = ParseIgc(
        "HFDTE280709\n"
        "B1200104700000N00800000EA0000000100\n"
        "B1200094700000N00800000EA0000000100\n"
        "B1200204700000N00800000EA0000000100\n");
    ASSERT_FALSE(fixes.empty());
    EXPECT_LT(fixes.back().utcMs, k28Jul2009 + kDayMs);
    // An interval longer than the log keeps the first fix only.
    EXPECT_EQ(Resample(fixes, 1e30).size(), 1u);
}

TEST(TrackIgc, TrackFilesCarrySpeedCourseAndTheDateAcrossMidnight) {
    const auto fixes = ParseIgc(kFlight);
    // 0.1' of latitude is 0.1 NM: 120 kt in 3 s; 0.1' of longitude at 33.5°S in 4 s is 75 kt.
    EXPECT_EQ(WriteTrackFile(fixes, 3),
              std::string(kTrackHeaderV3) +
                  "\n"
                  "28.07.09 23:59:58,-33\26030.5000,-70\26030.2500,4101,0,0\n"
                  "28.07.09 23:59:59,-33\26030.5000,-70\26030.2500,4048,0,0\n"
                  "29.07.09 00:00:02,-33\26030.6000,-70\26030.2500,-39,120,180\n"
                  "29.07.09 00:00:06,-33\26030.6000,-70\26030.3500,4265,75,270\n");

    // Version 2 as the tool writes it by default: a fix every 4 s, whole seconds of arc.
    const auto every4 = Resample(fixes, 4);
    const std::string v2 = WriteTrackFile(every4, 2);
    EXPECT_EQ(v2, std::string(kTrackHeaderV2) +
                      "\n"
                      "28.7.9 23:59:58,-33\26030.50,-70\26030.25,4101\n"
                      "29.7.9 0:0:2,-33\26030.60,-70\26030.25,-39\n"
                      "29.7.9 0:0:6,-33\26030.60,-70\26030.35,4265\n");
    // What is written reads back to the same places.
    const TrackFileResult back = ParseTrackFile(v2);
    ASSERT_EQ(back.version, 2);
    ASSERT_EQ(back.points.size(), every4.size());
    for (size_t i = 0; i < every4.size(); ++i) EXPECT_EQ(back.points[i].pos, every4[i].pos) << i;
}

// XOR of the characters between '$' and '*', computed here independently of the converter.
unsigned NmeaChecksum(const std::string& sentence) {
    unsigned sum = 0;
    for (size_t i = 1; i < sentence.size() && sentence[i] != '*'; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    return sum;
}

TEST(TrackIgc, NmeaLogHasOneRmcAndOneGgaPerFixWithValidChecksums) {
    const std::string log = WriteNmeaLog(ParseIgc(kFlight));
    std::vector<std::string> sentences;
    for (size_t start = 0; start < log.size();) {
        const size_t end = log.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every sentence ends in CR LF";
        sentences.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(sentences.size(), 8u);
    for (const std::string& s : sentences) {
        ASSERT_GE(s.size(), 4u);
        ASSERT_EQ(s[0], '$') << s;
        const size_t star = s.find('*');
        ASSERT_EQ(star, s.size() - 3) << s;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", NmeaChecksum(s));
        EXPECT_EQ(s.substr(star + 1), hex) << s;
    }
    auto body = [&](size_t i) { return sentences[i].substr(0, sentences[i].find('*')); };
    EXPECT_EQ(body(0), "$GPRMC,235958.00,A,3330.500,S,07030.250,W,0.0,0.0,280709,,");
    EXPECT_EQ(body(1), "$GPGGA,235958.00,3330.500,S,07030.250,W,1,08,1.0,1250.0,M,0.0,M,,");
    EXPECT_EQ(body(4), "$GPRMC,000002.00,A,3330.600,S,07030.250,W,120.0,180.0,290709,,");
    EXPECT_EQ(body(5), "$GPGGA,000002.00,3330.600,S,07030.250,W,1,08,1.0,-12.0,M,0.0,M,,");
    EXPECT_EQ(body(6), "$GPRMC,000006.00,A,3330.600,S,07030.350,W,75.0,270.0,290709,,");
}

}  // namespace
}  // namespace trelvo
