/*
 * Exercises the track formats and their users: coordinate and speed parsing, the version 2 and 3
 * line readers and writers, loading a file into the point ring, reading a receive log, picking the
 * demo track and stepping a replay. Files are built in memory from a header line plus body lines,
 * and written to a temporary folder where a loader needs a path. Each writer test reads its own
 * output back, so writer and reader must keep agreeing on units and rounding.
 */
#include "app/TrackFile.hpp"
#include "app/TrackReplay.hpp"

#include "app/AppState.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace trelvo {
namespace {

// Only the header line makes a body a version 2 or version 3 file; a body under any other first
// line parses as version 0.
std::string V2(const std::string& body) { return std::string(kTrackHeaderV2) + "\n" + body; }
std::string V3(const std::string& body) { return std::string(kTrackHeaderV3) + "\n" + body; }

TEST(TrackCoordinate, FractionsBecomeWholeSecondsAndSignsApplyToTheWholeValue) {
    // The divisor says how many fraction digits of a minute the text carries (100 for version 2,
    // 10000 for version 3); the result is in milliarcseconds, for example 49 deg 59.07 min is
    // 176400000 + 3540000 + 4000, the 4.2 s fraction kept as whole seconds.
    struct Case { const char* text; int divisor; std::optional<int32_t> mas; };
    const Case cases[] = {
        {"49\26059.07", 100, 176400000 + 3540000 + 4000},  // 7 x 60 / 100 = 4 s
        {"-0\26030.50", 100, -(1800000 + 30000)},          // "-0" still negative
        {" 11\26039.1234", 10000, 39600000 + 2340000 + 7000},
        {"-009\26005.9999", 10000, -(32400000 + 300000 + 59000)},
        {"11\xC2\xB0" "39.1234", 10000, 41947000},  // a file edited as UTF-8
        {"49 59.07", 100, std::nullopt},
        {"181\26000.00", 100, std::nullopt},
        {"49\26059.", 100, std::nullopt},
        {"49\26060.00", 100, std::nullopt},
        {"", 100, std::nullopt},
        {"49\26059.07x", 100, std::nullopt},
    };
    // Both the single escape \260 and the UTF-8 pair C2 B0 are accepted as the degree sign; a
    // space, 181 degrees, 60 minutes, a missing fraction or trailing text all give no value.
    for (const Case& c : cases) EXPECT_EQ(ParseTrackCoordinate(c.text, c.divisor), c.mas) << c.text;
}

// Times are seconds of the day, and a later time below the earlier one counts across midnight
// (86398 to 2 is 4 s); the result is in knots, so 1.852 km in an hour is 1.
TEST(TrackSpeed, ZeroTimeDifferenceAndMidnight) {
    EXPECT_FALSE(SpeedFromTimes(1.0, 3600, 3600));
    EXPECT_EQ(SpeedFromTimes(1.0, 86398, 2), 486);  // 1 km in 4 s across midnight: 900 km/h
    EXPECT_EQ(SpeedFromTimes(1.852, 0, 3600), 1);
}

// Version 2 lines carry date, time, latitude, longitude and altitude in feet only, so speed and
// course come from the previous point.
TEST(TrackFileV2, SpeedAndCourseFromNeighboursDuplicatesSkipped) {
    const std::string file = V2(
        "30.5.18 23:59:58,50\26000.00,11\26000.00,1000\n"
        "30.5.18 23:59:58,50\26000.00,11\26000.00,1000\n"  // same position: skipped
        "31.5.18 0:0:2,50\26000.50,11\26000.00,2000\n"     // across midnight: 4 s
        "31.5.18 0:0:2,50\26001.00,11\26000.00,2000\n"     // no time passed: previous speed
        "garbage line\n");
    const TrackFileResult r = ParseTrackFile(file);
    ASSERT_EQ(r.version, 2);
    ASSERT_EQ(r.points.size(), 3u);
    // 1000 ft is 304.8 m, kept as 304.
    EXPECT_EQ(r.points[0].altitude, 304);  // 1000 ft
    EXPECT_EQ(r.points[0].speed, 0);
    // 0.50 min north of 50 deg is 30000 mas, and GeoPos holds latitude first.
    const double km = RhumbDistanceCourse(GeoPos{180000000, 39600000}, GeoPos{180030000, 39600000});
    EXPECT_EQ(r.points[1].pos, (GeoPos{180030000, 39600000}));
    EXPECT_EQ(r.points[1].speed, *SpeedFromTimes(km, 86398, 2));
    EXPECT_GT(r.points[1].speed, 400);
    EXPECT_EQ(r.points[1].course, 0);
    // With no time passed since the previous point, its speed is carried over.
    EXPECT_EQ(r.points[2].speed, r.points[1].speed);
    EXPECT_EQ(r.points[2].hour, 0);
    EXPECT_EQ(r.points[2].second, 2);
}

TEST(TrackFileV3, AltitudesAreFeetAndNegativeCoordinatesRoundTrip) {
    TrackPoint p;
    p.pos = GeoPos{-12345000, -3723000};  // whole seconds survive the reader
    p.altitude = 1524;
    p.hour = 13;
    p.minute = 7;
    p.second = 9;
    p.speed = 95;
    p.course = 271;
    // Version 3 pads date and time to two digits and writes four fraction digits; -12345000 mas is
    // 3 deg 25.75 min south.
    const std::string line = FormatTrackLineV3(15, 6, 26, p);
    EXPECT_EQ(line, "15.06.26 13:07:09,-03\26025.7500,-01\26002.0500,4999,95,271\n");
    const TrackFileResult r = ParseTrackFile(V3(line));
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.points[0].pos, p.pos);
    // The file's 4999 ft reads back as 1523.7 m, truncated to 1523.
    EXPECT_EQ(r.points[0].altitude, 1523);  // 4999 ft, truncated
    EXPECT_EQ(r.points[0].speed, 95);
    EXPECT_EQ(r.points[0].course, 271);
    EXPECT_EQ(ParseTrackFile("Some other file\n1,2,3\n").version, 0);
}

TEST(TrackFileV2, WriterAndReaderAgree) {
    TrackPoint p;
    p.pos = GeoPos{179944000, 41947000};
    p.altitude = 500;
    p.hour = 11;
    p.minute = 12;
    p.second = 28;
    const std::string line = FormatTrackLineV2(30, 5, 18, p);
    // 179944000 mas is 59.0667 min past 49 deg, written as 59.07 and read back to the same whole
    // second.
    EXPECT_EQ(line, "30.5.18 11:12:28,49\26059.07,11\26039.12,1640\n");
    const TrackFileResult r = ParseTrackFile(V2(line));
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.points[0].pos, p.pos);  // whole seconds survive hundredths
}

TEST(TrackFileLoad, WritePositionStaysInsideTheRing) {
    test::TempDir dir;
    std::string body;
    for (int i = 0; i < 60; ++i) {
        char line[64];
        // i stays below 60, so every line is one minute of latitude north of the previous, from 50
        // deg.
        std::snprintf(line, sizeof line, "1.1.18 1:%d:%d,50\260%d.00,1\2600.00,0\n", i / 60, i % 60, i % 60);
        body += line;  // short lines: more lines than size / 41 + 10
    }
    const auto file = dir.path() / "short.txt";
    test::WriteFileBytes(file, V2(body));
    TrackRing ring;
    std::string message;
    ASSERT_TRUE(LoadTrackFile(file, ring, &message)) << message;
    // More lines than size / 41 + 10: the ring grows to hold them all, with its reserve.
    EXPECT_EQ(ring.count, 60);
    // The ring was sized from file length over 41 plus 10 and grows to the 60 lines plus a reserve
    // of 10.
    EXPECT_EQ(ring.Capacity(), 70);
    EXPECT_EQ(ring.Ordered().back().pos.latitude, 180000000 + 59 * 60000);
    EXPECT_GE(ring.writePos, 0);
    EXPECT_LT(ring.writePos, ring.Capacity());
    EXPECT_EQ(ring.writePos, 60);
    // Loaded points leave the write and flush positions together, at the first free slot.
    EXPECT_EQ(ring.flushPos, ring.writePos);
    ring.Append(TrackPoint{});  // must not write past the end
    EXPECT_EQ(ring.Ordered().size(), 61u);

    EXPECT_FALSE(LoadTrackFile(dir.path() / "missing.txt", ring, &message));
    // The open failure message starts with "Cannot Open" and a newline; more text may follow.
    EXPECT_EQ(message.rfind("Cannot Open\n", 0), 0u);
    test::WriteFileBytes(dir.path() / "bad.txt", "hello\n");
    EXPECT_FALSE(LoadTrackFile(dir.path() / "bad.txt", ring, &message));
    EXPECT_EQ(message, "Wrong File Format!");
}

TEST(TrackRingTest, OrderAfterWrapping) {
    TrackRing ring;
    // A capacity of 3 with four appends drops the oldest point.
    ring.Clear(3);
    for (int i = 1; i <= 4; ++i) {
        TrackPoint p;
        p.speed = i;
        ring.Append(p);
    }
    std::vector<int> speeds;
    for (const auto& p : ring.Ordered()) speeds.push_back(p.speed);
    EXPECT_EQ(speeds, (std::vector<int>{2, 3, 4}));
    // Every fourth point is kept, so nine points give indices 0, 4 and 8.
    EXPECT_EQ(ToSimulationTrack(std::vector<TrackPoint>(9)).size(), 3u);  // every fourth: 0, 4, 8
}

// The 24 bytes hold latitude and longitude in semicircles, time of day in seconds and a float
// altitude, copied in host byte order; the last eight stay zero.
std::string ReceiveLine(int32_t latSemi, int32_t lonSemi, uint32_t time, float altitude) {
    uint8_t b[24] = {};
    std::memcpy(b, &latSemi, 4);
    std::memcpy(b + 4, &lonSemi, 4);
    std::memcpy(b + 8, &time, 4);
    std::memcpy(b + 12, &altitude, 4);
    std::string line = "recieved: 12:00:00 ";  // the bytes start at column 19
    for (uint8_t v : b) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", v);
        line += hex;
    }
    return line + "\n";
}

TEST(ReceiveLog, ReadsWithinEachLineAndNeverDividesByZeroTime) {
    // 2^31 semicircles are 180 degrees, so 2^29 is 45.
    const int32_t lat = 0x20000000;  // 45 degrees
    std::string log = "other line\n" + ReceiveLine(lat, 0, 100, 300.f);
    log += ReceiveLine(lat + 10000, 0, 100, 310.f);  // same second
    log += ReceiveLine(lat + 20000, 0, 101, 320.f);
    // A full line is 19 + 24 x 3 characters; cutting it at 60 drops its later bytes and the line
    // is skipped.
    log += ReceiveLine(lat + 30000, 0, 102, 330.f).substr(0, 60) + "\n";  // cut line
    log += ReceiveLine(lat + 40000, 0, 86399, 340.f);
    log += ReceiveLine(lat + 50000, 0, 1, 350.f);  // two seconds later, the next day
    const auto points = ParseReceiveLog(log);
    // The two lines of second 100 leave one point, with the later line's latitude and altitude,
    // and the cut line none.
    ASSERT_EQ(points.size(), 4u);
    const double km = RhumbDistanceCourse(GeoPos{RoundHalfUpTruncate((lat + 40000) * kSemicircleToMas), 0},
                                          GeoPos{RoundHalfUpTruncate((lat + 50000) * kSemicircleToMas), 0});
    // 2 s across midnight: km/h is km over 2/3600 h, times 0.54 for knots.
    EXPECT_EQ(points[3].speed, RoundHalfUpTruncate(km / (2 / 3600.0) * 0.5399568034557235));
    EXPECT_EQ(points[0].latitude, 162000000 + 3017);  // (2^29 + 10000) x 0.301748514175
    EXPECT_EQ(points[0].speed, 0);                     // no time passed
    EXPECT_EQ(points[0].altitude, 310);
    EXPECT_EQ(points[0].course, 0);
    EXPECT_GT(points[1].speed, 0);
}

TEST(DemoTrackLoad, ReceiveLogPreferredOverDemoTrack) {
    test::TempDir dir;
    // An empty folder offers no demo track.
    EXPECT_FALSE(LoadDemoTrack(dir.path()));
    test::WriteFileBytes(dir.path() / "Demo.trk", V2("1.1.18 1:0:0,50\2600.00,11\2600.00,0\n"
                                                       "1.1.18 1:0:4,50\2600.10,11\2600.00,0\n"));
    auto demo = LoadDemoTrack(dir.path());
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->routeFile, "Demo.route");
    ASSERT_EQ(demo->points.size(), 2u);
    // 0.10 min is 6 s, 6000 mas above 50 deg.
    EXPECT_EQ(demo->points[1].latitude, 180006000);
    // With a receive log present, it wins over Demo.trk and brings its own route file name.
    test::WriteFileBytes(dir.path() / "EDGK.trk", ReceiveLine(1, 2, 3, 4) + ReceiveLine(5, 6, 7, 8));
    demo = LoadDemoTrack(dir.path());
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->routeFile, "Schmallenberg.route");
    EXPECT_EQ(demo->points.size(), 1u);
}

TEST(Replay, SpeedsWrapAndClearing) {
    ReplayState s;
    for (int i = 0; i < 7; ++i) s.track.push_back(SimulationPoint{i, 0, 0, 0, 0});
    auto step = [&](int kind) { return ReplayStep(s, kind); };
    EXPECT_EQ(step(kDemoTrack).fix->latitude, 0);
    EXPECT_EQ(s.index, 1);
    s.speed = kReplayForward;
    s.index = 5;
    // Forward mode returns the current point, then moves five on modulo the track length: 5 + 5 -
    // 7 = 3.
    auto r = step(kDemoTrack);
    EXPECT_EQ(r.fix->latitude, 5);
    EXPECT_EQ(s.index, 3);  // 10 - 7
    EXPECT_TRUE(r.clearRecordedTrack);
    EXPECT_TRUE(r.lapCompleted);
    s.speed = kReplayRewind;
    s.index = 1;
    // Rewinding moves five back with the same wrap: 1 - 5 + 7 = 3.
    r = step(kSimulateTrack);
    EXPECT_EQ(r.fix->latitude, 1);
    EXPECT_EQ(s.index, 3);  // rewinding past the first point continues from the end
    EXPECT_FALSE(r.clearRecordedTrack);  // a replayed track file is never cleared
    EXPECT_FALSE(r.lapCompleted);        // going backwards ends no lap
    s.speed = kReplayNormal;
    s.index = 7;
    // An index at the end wraps to the first point before it is returned.
    r = step(kDemoTrack);
    EXPECT_EQ(r.fix->latitude, 0);
    EXPECT_TRUE(r.clearRecordedTrack);
    EXPECT_TRUE(r.lapCompleted);
    EXPECT_FALSE(step(kDemoTrack).lapCompleted);
    s.speed = kReplayPaused;
    EXPECT_FALSE(step(kDemoTrack).fix);
    ReplayState empty;
    EXPECT_FALSE(ReplayStep(empty, kDemoTrack).fix);
    ReplayState one;
    one.track.resize(1);
    one.speed = kReplayForward;
    // With one point every step wraps back to index 0.
    ReplayStep(one, kDemoTrack);
    EXPECT_EQ(one.index, 0);
}

}  // namespace
}  // namespace trelvo
