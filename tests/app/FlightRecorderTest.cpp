// The flight recording as the document runs it: points into the ring and the day's track file,
// take-off and landing from the ground speed, the flight log and the flight state, and what a
// full card or a power loss leaves behind.
#include "app/FlightRecorder.hpp"

#include "app/AppState.hpp"
#include "database/WaypointNear.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

namespace trelvo {
namespace {

using platform::CivilTime;

// Coordinates are thousandths of a second of arc: 49*3600 + 59*60 + 6 = 179946 seconds gives
// 179946000, so a step of 1000 is one second and 60000 one minute.
constexpr int32_t kEdqdLat = 179946000;  // Bayreuth aerodrome, 49.59.06 N
constexpr int32_t kEdqdLon = 41904000;   // 011.38.24.000 E

// Builds a fix that the recorder accepts; only positionValid is set among the validity flags, and
// altitude is in metres, as the feet conversion checked below shows.
GpsFix Fix(int32_t lat, int32_t lon, double speed, int track = 90, int altitude = 500) {
    GpsFix f;
    f.latitude = lat;
    f.longitude = lon;
    f.groundSpeed = speed;
    f.track = track;
    f.altitude = altitude;
    f.positionValid = true;
    return f;
}

// Points the program directory and the recorder's track and data directories at one temporary
// directory, so the debug log, track files, LogState.dat and Logbook.txt all land there and can be
// read back. Position source and simulation kind are process-wide, so each test starts from a
// receiver and TearDown puts them back.
class FlightRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDirectory_ = platform::ProgramDirectory();
        platform::SetProgramDirectory(dir_.path(), "trelvo");
        DebugLog::Log().ResetForTesting();
        SetPositionSource(kGpsReceiving);
        SimulationKind = kSimulationNone;
        RecorderSettings s;
        s.trackDirectory = dir_.path() / "Tracks";
        s.dataDirectory = dir_.path();
        recorder_.Configure(s);
        // The recorder reads its clock through this lambda, so a test moves time just by assigning
        // now_, even between ticks.
        recorder_.SetTimeSource([this] { return now_; });
    }
    void TearDown() override {
        // The debug log is closed and reset before the program directory is restored, so no later
        // test appends to this test's log file.
        DebugLog::Log().Close();
        DebugLog::Log().ResetForTesting();
        platform::SetProgramDirectory(previousDirectory_, "trelvo");
        SetPositionSource(kWaitingForGps);
        SimulationKind = kSimulationNone;
    }
    // An empty file name means the log was never opened, which reads as no text.
    std::string LogText() {
        const std::string name = DebugLog::Log().FileName();
        return name.empty() ? std::string() : test::ReadFileBytes(name);
    }
    std::string TrackFile(const char* name = "TRK30052018.txt") {
        return test::ReadFileBytes(dir_.path() / "Tracks" / name);
    }
    // n points one second of arc apart going north, one per call.
    void Record(int n, int first = 0) {
        for (int i = first; i < first + n; ++i) {
            recorder_.RecordTrackPoint(Fix(kEdqdLat + i * 1000, kEdqdLon, 60.4, 0));
            // Only the second moves, wrapping without carrying into the minute (38, 43, ... 58,
            // 3), so recorded times are not ordered across a wrap.
            now_.second = (now_.second + 5) % 60;
        }
    }

    test::TempDir dir_;
    std::filesystem::path previousDirectory_;
    // 30.05.2018 is why the day's file is TRK30052018.txt and the first point line starts with
    // 30.05.18 11:12:38.
    CivilTime now_{2018, 5, 30, 11, 12, 38, 0};
    FlightRecorder recorder_;
};

TEST_F(FlightRecorderTest, ThirtyPointsGoToTheTrackFileOfTheDayInVersionThree) {
    // 29 points stay pending in memory and the file does not exist yet; the 30th point flushes all
    // 30 at once.
    Record(29);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Tracks" / "TRK30052018.txt"));
    EXPECT_EQ(recorder_.PendingPoints(), 29);
    Record(1, 29);
    EXPECT_EQ(recorder_.PendingPoints(), 0);
    const std::string file = TrackFile();
    const auto lines = ParseTrackFile(file);
    ASSERT_EQ(lines.version, 3);
    // The header line is 38 bytes including its newline, so each point line of a new file starts
    // at offset 38; searching for a newline from 39 ends the first point line.
    ASSERT_EQ(lines.points.size(), 30u);
    // Header, then date of writing, time of the point, the degree sign as the byte 0xB0,
    // altitude in feet (500 m x 3.2808334367 = 1640.4), speed rounded, course.
    EXPECT_EQ(file.substr(0, file.find('\n', 39) + 1),
              "Zozaze Zozezor Track File,Version 3.0\n"
              "30.05.18 11:12:38, 49\26059.1000, 11\26038.4000,1640,60,0\n");
    // Ten-thousandths of a minute are read back to whole seconds below.
    EXPECT_NEAR(lines.points[29].pos.latitude, kEdqdLat + 29000, 1000);

    // The same position twice records nothing; an invalid fix records nothing.
    recorder_.RecordTrackPoint(Fix(kEdqdLat + 29000, kEdqdLon, 60));
    // Coordinates do not matter here: a fix with positionValid false is refused whatever it holds.
    GpsFix invalid = Fix(1, 2, 3);
    invalid.positionValid = false;
    recorder_.RecordTrackPoint(invalid);
    // The repeat of point 29 had speed 60 instead of 60.4 and was still dropped, so sameness is
    // judged by position; neither call reached the ring or the pending points.
    EXPECT_EQ(recorder_.PendingPoints(), 0);
    EXPECT_EQ(recorder_.Track().count, 30);

    // The first point after midnight goes into the next day's file.
    now_ = CivilTime{2018, 5, 31, 0, 0, 1, 0};
    // Latitudes from point 100 on cannot repeat the last point of the previous day, and 30 points
    // make exactly one flush into the new day's file.
    Record(30, 100);
    EXPECT_EQ(ParseTrackFile(TrackFile("TRK31052018.txt")).points.size(), 30u);
    EXPECT_EQ(ParseTrackFile(TrackFile()).points.size(), 30u);
    // Offset 38 is the first point line after the header, and it carries the new date.
    EXPECT_EQ(TrackFile("TRK31052018.txt").substr(38, 9), "31.05.18 ");
}

// Demo points still reach the ring, 40 of them, but not even FlushAtExit writes them; route
// simulation is written like receiver points.
TEST_F(FlightRecorderTest, OnlyReceiverAndRouteSimulationPointsAreWrittenToFiles) {
    SetPositionSource(kSimulation);
    SimulationKind = kDemoTrack;
    Record(40);
    EXPECT_EQ(recorder_.Track().count, 40);
    recorder_.FlushAtExit();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Tracks"));
    recorder_.ClearTrack();
    SimulationKind = kSimulateRoute;
    // Starting at point 40 keeps the first route point from repeating the last demo position,
    // which would not be recorded.
    Record(30, 40);
    EXPECT_EQ(ParseTrackFile(TrackFile()).points.size(), 30u);
}

// Tick's second argument selects the slower rhythm of every 25 ticks instead of every 5, and the
// third marks the document as loading. A course change of more than 2 degrees records at once.
TEST_F(FlightRecorderTest, RecordingEveryFiveTicksOrOnACourseChange) {
    struct Case {
        bool attitude;
        std::vector<int> courses;  // one tick each
        int recorded;
    };
    const Case cases[] = {
        {false, {0, 0, 0, 0}, 0},
        {false, {0, 0, 0, 0, 0}, 1},
        {false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2},
        {false, {3}, 1},              // more than 2 degrees: at once
        {false, {2, 2, 2, 2}, 0},     // exactly 2: not
        {false, {359, 358, 1}, 0},    // across north the difference is small
        {true, std::vector<int>(24, 0), 0},
        {true, std::vector<int>(25, 0), 1},
    };
    for (const Case& c : cases) {
        FlightRecorder r;
        // A fresh recorder per case keeps tick counts and the last course apart; the fixture's
        // settings send any file into the temporary directory.
        r.Configure(recorder_.Settings());
        int tick = 0;
        // Each tick moves 1000 north, so no point is refused as a repeat of the previous position.
        for (int course : c.courses) r.Tick(Fix(kEdqdLat + 1000 * ++tick, kEdqdLon, 0, course), c.attitude, false);
        EXPECT_EQ(r.Track().count, c.recorded) << c.courses.size() << " ticks, attitude " << c.attitude;
    }
    // A replayed track file is never recorded over.
    SimulationKind = kSimulateTrack;
    FlightRecorder r;
    for (int i = 0; i < 10; ++i) r.Tick(Fix(kEdqdLat + 1000 * i, kEdqdLon, 0), false, false);
    EXPECT_EQ(r.Track().count, 0);
}

// A take-off needs five ticks in a row strictly above 39.6 kn, and a landing five in a row
// strictly below 32.4 kn.
TEST_F(FlightRecorderTest, TakeoffAfterFiveTicksAboveAndLandingAfterFiveBelow) {
    // "StallSpeed" 36: take-off above 39.6 kn, landing below 32.4 kn.
    struct Case {
        std::vector<double> speeds;
        bool flying;
    };
    // One slower tick resets the count: 4 + 1 + 4 fast ticks never take off, and 32.4 as the fifth
    // slow tick does not count. The last case lands after five ticks at 20 and then takes off
    // again.
    const Case cases[] = {
        {{40, 40, 40, 40}, false},
        {{40, 40, 40, 40, 30}, false},
        {{40, 40, 40, 40, 30, 40, 40, 40, 40}, false},
        {{40, 40, 40, 40, 40}, true},
        {{39.6, 39.6, 39.6, 39.6, 39.6}, false},  // above, not at
        {{40, 40, 40, 40, 40, 32, 32, 32, 32}, true},
        {{40, 40, 40, 40, 40, 32, 32, 32, 32, 32.4}, true},
        {{40, 40, 40, 40, 40, 32, 32, 32, 32, 32}, false},
        {{40, 40, 40, 40, 40, 20, 20, 20, 20, 20, 40, 40, 40, 40, 40}, true},
    };
    for (const Case& c : cases) {
        FlightRecorder r;
        r.Configure(recorder_.Settings());
        for (double v : c.speeds) r.Tick(Fix(kEdqdLat, kEdqdLon, v), false, false);
        EXPECT_EQ(r.Flight().flying, c.flying) << c.speeds.size() << " ticks";
    }
    // Nothing is detected while the document loads or the fix is invalid.
    FlightRecorder r;
    r.Configure(recorder_.Settings());
    GpsFix invalid = Fix(kEdqdLat, kEdqdLon, 80);
    invalid.positionValid = false;
    // Ten loading ticks at 80 kn count nothing, and the ten invalid fixes after them do not
    // complete a take-off either.
    for (int i = 0; i < 10; ++i) r.Tick(Fix(kEdqdLat, kEdqdLon, 80), false, true);
    for (int i = 0; i < 10; ++i) r.Tick(invalid, false, false);
    EXPECT_FALSE(r.Flight().flying);
}

// Square checks, in thousandths of a second: the first query is 30000 from Bayreuth and
// 29000/60000 from the glider field, and Bayreuth is listed first.
TEST_F(FlightRecorderTest, FlightLogEntryWithPlacesFromTheDatabase) {
    std::vector<Waypoint> points(4);
    points[0] = Waypoint{.name = "Far Away", .locator = "EDXX", .type = kTypeAirport, .latitude = kEdqdLat + 200000,
                         .longitude = kEdqdLon};
    points[1] = Waypoint{.name = "Mast", .type = kTypeReporting, .latitude = kEdqdLat - 100000, .longitude = kEdqdLon};
    points[2] = Waypoint{.name = "Bayreuth Airport", .locator = "EDQD", .type = kTypePublicAirfield,
                         .latitude = kEdqdLat, .longitude = kEdqdLon};
    points[3] = Waypoint{.name = "Bindlacher Berg Glider Field With A Long Name", .type = kTypeGliderAirfield,
                         .latitude = kEdqdLat + 59000, .longitude = kEdqdLon - 60000};
    recorder_.SetWaypoints(&points);
    // The first aerodrome found in the square wins, else the last point found, else the
    // position; the name is cut to 39 characters.
    EXPECT_EQ(recorder_.PlaceName(GeoPos{kEdqdLat + 30000, kEdqdLon}), "Bayreuth Airport (EDQD)");
    EXPECT_EQ(recorder_.PlaceName(GeoPos{kEdqdLat + 119000, kEdqdLon - 60000}),
              "Bindlacher Berg Glider Field With A Lon");
    // Mast lies exactly 60000 north and 60000 west of this query and still counts; as a reporting
    // point, not an aerodrome, it is the last point found.
    EXPECT_EQ(recorder_.PlaceName(GeoPos{kEdqdLat - 160000, kEdqdLon + 60000}), "Mast");  // edges count
    // Bayreuth is 61000 away in both axes here and Mast 61000 in longitude, so nothing is near.
    // 179885000 is 179885 s = 49 degrees 58 minutes 5 seconds, shown truncated as 4958N.
    EXPECT_EQ(recorder_.PlaceName(GeoPos{kEdqdLat - 61000, kEdqdLon + 61000}), "4958N1139E");
    EXPECT_EQ(recorder_.PlaceName(GeoPos{-kEdqdLat, -kEdqdLon}), "4959S1138W");

    // Five ticks at 45 kn (above 39.6) take off and write the 97-byte flight state, with 11:12:38
    // as the start time.
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 45), false, false);
    ASSERT_TRUE(recorder_.Flight().flying);
    EXPECT_EQ(test::ReadFileBytes(dir_.path() / "LogState.dat").size(), 97u);
    now_ = CivilTime{2018, 5, 30, 16, 6, 6, 0};
    // Five ticks at 10 kn land at 16:06:06; 16:06:06 - 11:12:38 is 4:53:28, shown as 04:53 with
    // the seconds dropped.
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat - 61000, kEdqdLon + 61000, 10), false, false);
    ASSERT_FALSE(recorder_.Flight().flying);
    EXPECT_TRUE(recorder_.flightLogShown);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "LogState.dat"));
    EXPECT_EQ(test::ReadFileBytes(dir_.path() / "Logbook.txt"),
              "Date: 30.05.2018   Flighttime: 04:53\n"
              "Start: Bayreuth Airport (EDQD), 11:12:38\n"
              "Landing: 4958N1139E, 16:06:06\n\n");
}

// The test source holds the name in UTF-8, while the logbook must hold the single byte 0xFC for
// the u with diaeresis, and ParseLogbook still reads that line as one entry.
TEST_F(FlightRecorderTest, PlacesAreWrittenInTheEightBitCodePage) {
    std::vector<Waypoint> points{Waypoint{.name = "Nürnberg", .locator = "EDDN", .type = kTypeAirport,
                                          .latitude = kEdqdLat, .longitude = kEdqdLon}};
    recorder_.SetWaypoints(&points);
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 80), false, false);
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 0), false, false);
    const std::string log = test::ReadFileBytes(dir_.path() / "Logbook.txt");
    EXPECT_NE(log.find("Start: N\xFCrnberg (EDDN), 11:12:38\n"), std::string::npos) << log;
    EXPECT_EQ(ParseLogbook(log).entries.size(), 1u);
}

// The simulated flight still keeps its flight state between take-off and landing, so a restart
// mid-demo would resume it.
TEST_F(FlightRecorderTest, SimulatedLandingWritesNoLogButEndsTheStoredFlight) {
    SetPositionSource(kSimulation);
    SimulationKind = kDemoTrack;
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 80), false, false);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "LogState.dat"));
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 0), false, false);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "LogState.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Logbook.txt"));
}

// The restarted recorder has no waypoints, so the stored start place is the formatted position
// 4959N1138E. Landing at 12:40:00 gives 12:40:00 - 11:12:38 = 1:27:22, logged as 1 h 27 min.
TEST_F(FlightRecorderTest, AFlightContinuesAcrossARestartInTheAir) {
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 80), false, false);
    ASSERT_TRUE(recorder_.Flight().flying);

    FlightRecorder restarted;
    restarted.Configure(recorder_.Settings());
    now_ = CivilTime{2018, 5, 30, 12, 40, 0, 0};
    restarted.SetTimeSource([this] { return now_; });
    restarted.ReadFlightState();
    EXPECT_TRUE(restarted.Flight().flying);
    EXPECT_EQ(restarted.Flight().startPlace, "4959N1138E");
    EXPECT_EQ(restarted.Flight().startTime.hour, 11);
    EXPECT_EQ(restarted.Flight().startTime.second, 38);
    for (int i = 0; i < 5; ++i) restarted.Tick(Fix(kEdqdLat, kEdqdLon, 0), false, false);
    const LogbookContent log = ParseLogbook(test::ReadFileBytes(dir_.path() / "Logbook.txt"));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].startHour, 11);
    EXPECT_EQ(log.entries[0].flightHours, 1);
    EXPECT_EQ(log.entries[0].flightMinutes, 27);

    // Switched off after the entry was written but before the flight state was removed: the
    // flight is not logged a second time.
    test::WriteFileBytes(dir_.path() / "LogState.dat", EncodeFlightState(FlightState{
        .flying = true, .startPlace = "4959N1138E", .startTime = CivilTime{2018, 5, 30, 11, 12, 38, 0}}));
    // The logbook now holds the entry for exactly this start place and time; ReadFlightState ends
    // the flight and removes the file instead of resuming it.
    FlightRecorder again;
    again.Configure(recorder_.Settings());
    again.ReadFlightState();
    EXPECT_FALSE(again.Flight().flying);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "LogState.dat"));
}

// 97 bytes: a flag byte, 40 UTF-16 little-endian characters for the place from offset 1, and a
// 16-byte time from offset 81.
TEST(FlightStateFile, LayoutAndDamagedFiles) {
    FlightState s;
    s.flying = true;
    s.startPlace = "Bayreuth Airport (EDQD)";
    s.startTime = CivilTime{2018, 5, 30, 11, 12, 38, 250};
    const std::string bytes = EncodeFlightState(s);
    ASSERT_EQ(bytes.size(), 97u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes.substr(1, 6), std::string("B\0a\0y\0", 6));
    // The place has 23 characters, so its terminator is the character at offset 1 + 2*23 = 47.
    EXPECT_EQ(bytes.substr(1 + 2 * 23, 2), std::string("\0\0", 2));
    // year 2018, month 5, Wednesday (3), day 30, 11:12:38.250
    EXPECT_EQ(bytes.substr(81), std::string("\xE2\x07\x05\x00\x03\x00\x1E\x00\x0B\x00\x0C\x00\x26\x00\xFA\x00", 16));
    const auto back = DecodeFlightState(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->flying);
    EXPECT_EQ(back->startPlace, s.startPlace);
    EXPECT_EQ(back->startTime.minute, 12);

    // Setting the low byte of all 40 characters (offsets 1, 3, ... 79) leaves no terminator; byte
    // 83 is the low byte of the month, right after the two-byte year.
    std::string unterminated = bytes;
    for (size_t i = 1; i < 81; i += 2) unterminated[i] = 'x';
    std::string badFlag = bytes;
    badFlag[0] = 2;
    std::string badMonth = bytes;
    badMonth[83] = 13;
    for (const std::string& damaged : {bytes.substr(0, 96), bytes + "x", unterminated, badFlag, badMonth, std::string()})
        EXPECT_FALSE(DecodeFlightState(damaged)) << damaged.size();
    // A 40-character name keeps its field terminated.
    s.startPlace = std::string(45, 'A');
    EXPECT_EQ(DecodeFlightState(EncodeFlightState(s))->startPlace, std::string(39, 'A'));
}

// 96 bytes is one short of the layout, so the file is rejected and the debug log names its size.
TEST_F(FlightRecorderTest, ADamagedFlightStateStartsNoFlight) {
    test::WriteFileBytes(dir_.path() / "LogState.dat", std::string(96, '\1'));
    recorder_.ReadFlightState();
    EXPECT_FALSE(recorder_.Flight().flying);
    EXPECT_NE(LogText().find("LogState.dat is damaged (96 bytes)"), std::string::npos);
}

// A landing before the start counts as 0 seconds. 25 h 30 min 59 s shows as 01:30: hours wrap at
// 24 and seconds are dropped, while the date is the start's.
TEST(FlightTime, NegativeCountsZeroAndHoursWrapAtADay) {
    FlightState f;
    f.startPlace = "A";
    f.landingPlace = "B";
    f.startTime = CivilTime{2018, 5, 30, 16, 0, 0, 0};
    f.landingTime = CivilTime{2018, 5, 30, 11, 0, 0, 0};
    EXPECT_EQ(FlightSeconds(f.startTime, f.landingTime), 0);
    EXPECT_EQ(FormatLogbookEntry(f, {}).substr(0, 36), "Date: 30.05.2018   Flighttime: 00:00");
    f.landingTime = CivilTime{2018, 5, 31, 17, 30, 59, 0};  // 25 h 30 min 59 s
    EXPECT_EQ(FormatLogbookEntry(f, {}).substr(0, 36), "Date: 30.05.2018   Flighttime: 01:30");
    const LogbookTexts german{"Datum", "Flugzeit", "Start", "Landung"};
    EXPECT_EQ(FormatLogbookEntry(f, german),
              "Datum: 30.05.2018   Flugzeit: 01:30\nStart: A, 16:00:00\nLandung: B, 17:30:59\n\n");
    EXPECT_EQ(ParseLogbook(FormatLogbookEntry(f, german)).entries.size(), 1u);
}

// Writes fail for as long as `failing` is set.
class FullCard : public platform::FileOps {
public:
    // While failing, the first write of more than 10 bytes writes half and returns that short
    // count; every later write fails with ENOSPC. Setting cutDone beforehand skips the partial
    // write.
    long Write(int fd, const void* data, unsigned long size) override {
        if (!failing) return FileOps::Write(fd, data, size);
        if (size > 10 && !cutDone) {  // a part lands, then the card is full
            cutDone = true;
            return FileOps::Write(fd, data, size / 2);
        }
        errno = ENOSPC;
        return -1;
    }
    bool failing = true;
    bool cutDone = false;
};

TEST_F(FlightRecorderTest, AFailedFlushIsLoggedOnceAndLosesNothing) {
    Record(30);  // the file exists with 30 points
    FullCard card;
    platform::SetFileOpsForTesting(&card);
    Record(70, 30);  // three flushes fail (and one leaves half its bytes)
    platform::SetFileOpsForTesting(nullptr);
    // None of the 70 new points counts as written while the card was full.
    EXPECT_EQ(recorder_.PendingPoints(), 70);
    const std::string log = LogText();
    const size_t first = log.find("FlushTrackArray: Cannot create");
    ASSERT_NE(first, std::string::npos);
    // Repeated failures log the message only once.
    EXPECT_EQ(log.find("FlushTrackArray: Cannot create", first + 1), std::string::npos);
    // The half write was taken back: the file still holds whole lines only.
    EXPECT_EQ(TrackFile().back(), '\n');
    EXPECT_EQ(ParseTrackFile(TrackFile()).points.size(), 30u);

    EXPECT_TRUE(recorder_.FlushTrackArray());
    const auto points = ParseTrackFile(TrackFile()).points;
    ASSERT_EQ(points.size(), 100u);
    // Points 0 to 99 come back in order; the tolerance of 1000 is one second of arc, as the
    // minutes are stored to ten-thousandths.
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(points[static_cast<size_t>(i)].pos.latitude, kEdqdLat + i * 1000, 1000) << i;
    EXPECT_NE(LogText().find("written again"), std::string::npos);
}

TEST_F(FlightRecorderTest, UnwrittenPointsFillingTheRingKeepTheNewest) {
    // With Clear(50) and every flush failing, the pending count stops at 49 of 120 points, and the
    // flush writes the newest 49, ending with point 119.
    recorder_.Track().Clear(50);
    FullCard card;
    card.cutDone = true;
    platform::SetFileOpsForTesting(&card);
    Record(120);
    platform::SetFileOpsForTesting(nullptr);
    EXPECT_EQ(recorder_.PendingPoints(), 49);
    ASSERT_TRUE(recorder_.FlushTrackArray());
    const auto points = ParseTrackFile(TrackFile()).points;
    ASSERT_EQ(points.size(), 49u);
    EXPECT_NEAR(points.back().pos.latitude, kEdqdLat + 119 * 1000, 1000);
}

TEST_F(FlightRecorderTest, FilesCutByAPowerLossAreContinuedCleanly) {
    std::filesystem::create_directories(dir_.path() / "Tracks");
    const auto track = dir_.path() / "Tracks" / "TRK30052018.txt";
    // Switched off while the file was being created: a part of the header only.
    test::WriteFileBytes(track, "Zozaze Zoz");
    Record(30);
    EXPECT_EQ(ParseTrackFile(TrackFile()).points.size(), 30u);
    // Switched off in the middle of a line.
    const std::string whole = TrackFile();
    // The first 20 bytes of a point line, with no newline, imitate a line cut in the middle; the
    // next flush still leaves 60 parseable points.
    test::WriteFileBytes(track, whole + whole.substr(38, 20));
    Record(30, 30);
    const TrackFileResult r = ParseTrackFile(TrackFile());
    EXPECT_EQ(r.points.size(), 60u);

    // The flight log: an entry cut off stays a block of its own; the earlier ones are kept.
    const auto logbook = dir_.path() / "Logbook.txt";
    FlightState f;
    f.startPlace = "A";
    f.landingPlace = "B";
    f.startTime = now_;
    f.landingTime = now_;
    const std::string entry = FormatLogbookEntry(f, {});
    // The first 30 bytes of another entry follow a whole one; after the next landing the parser
    // finds two entries and one broken block, and the first entry's bytes are unchanged.
    test::WriteFileBytes(logbook, entry + entry.substr(0, 30));
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 80), false, false);
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 0), false, false);
    const LogbookContent content = ParseLogbook(test::ReadFileBytes(logbook));
    EXPECT_EQ(content.entries.size(), 2u);
    EXPECT_EQ(content.brokenBlocks, 1);
    EXPECT_EQ(test::ReadFileBytes(logbook).substr(0, entry.size()), entry);
}

TEST_F(FlightRecorderTest, ALogbookThatCannotBeWrittenKeepsItsEntry) {
    for (int i = 0; i < 5; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 80), false, false);
    FullCard card;
    card.cutDone = true;
    platform::SetFileOpsForTesting(&card);
    // Landing comes on the fifth slow tick; with every write failing, the flight still ends but
    // the logbook gets no entry.
    for (int i = 0; i < 8; ++i) recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 0), false, false);
    platform::SetFileOpsForTesting(nullptr);
    EXPECT_FALSE(recorder_.Flight().flying);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "Logbook.txt") &&
                 !test::ReadFileBytes(dir_.path() / "Logbook.txt").empty());
    // Once writes work again, the next tick writes the kept entry.
    recorder_.Tick(Fix(kEdqdLat, kEdqdLon, 0), false, false);
    EXPECT_EQ(ParseLogbook(test::ReadFileBytes(dir_.path() / "Logbook.txt")).entries.size(), 1u);
}

// 648000000 thousandths of a second is 180 degrees; W sits exactly on -180. FindWaypointNear
// returns the index found, or -1.
TEST(WaypointNear, SquareEdgesAndFarLongitudes) {
    std::vector<Waypoint> points{Waypoint{.name = "E", .type = kTypeVor, .latitude = 0, .longitude = 647999000},
                                 Waypoint{.name = "W", .type = kTypeAirport, .latitude = 0, .longitude = -648000000}};
    EXPECT_EQ(FindWaypointNear(points, 0, 647940000, 60000), 0);   // on the edge
    // This query is 60001 from E, one past the 60000 reach.
    EXPECT_EQ(FindWaypointNear(points, 0, 647938999, 60000), -1);  // just outside
    EXPECT_EQ(FindWaypointNear(points, 60000, -647999000, 60000), 1);
    EXPECT_EQ(FindWaypointNear({}, 0, 0, 60000), -1);
}

}  // namespace
}  // namespace trelvo
