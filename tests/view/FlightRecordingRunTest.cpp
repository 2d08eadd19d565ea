// Flight recording as the pilot gets it: the program itself, headless, with a recorded flight
// played through the pseudo-terminal GPS port. A whole real flight must leave its track file
// and one flight log entry; a program killed at any moment must leave files it can read back.
#include "app/FlightLog.hpp"
#include "app/FlightRecorder.hpp"
#include "app/TrackFile.hpp"
#include "app/TrackIgc.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace trelvo {
namespace {

namespace fs = std::filesystem;

const fs::path kTrelvo = fs::path(TRELVO_BINARY_DIR) / "src/trelvo/trelvo";
const fs::path kTrackTool = fs::path(TRELVO_BINARY_DIR) / "tools/trelvo-track/trelvo-track";

pid_t Spawn(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProgram(const std::vector<std::string>& args, const fs::path& output) {
    const pid_t pid = Spawn(args, output);
    return pid < 0 ? -1 : Wait(pid);
}

// A program directory with the demonstration settings (no ports to search) and, when asked,
// the point files that name the aerodromes.
fs::path ProgramDirectory(const test::TempDir& dir, bool withWaypoints) {
    const fs::path data = dir.path() / "program";
    fs::create_directories(data);
    fs::copy_file(test::SourcePath("data/demo/TrelvoSetup.xml"), data / "TrelvoSetup.xml");
    if (withWaypoints) fs::copy(test::SourcePath("data/demo/Waypoints"), data / "Waypoints", fs::copy_options::recursive);
    return data;
}

int Seconds(const TrackPoint& p) { return p.hour * 3600 + p.minute * 60 + p.second; }

TEST(FlightRecordingRun, TheBayreuthFlightLeavesItsTrackFileAndOneLogEntry) {
    test::TempDir dir;
    const fs::path data = ProgramDirectory(dir, true);
    const fs::path log = dir.path() / "flight.nmea";
    const fs::path output = dir.path() / "output.txt";
    ASSERT_EQ(RunProgram({kTrackTool.string(), "nmea", test::TestData("tracks/igcparser-MD_85ugkjj1-franconia-JS1C.IGC").string(),
                   log.string(), "--every", "5"},
                  output),
              0)
        << test::ReadFileBytes(output);
    // A small frame: the run paints one every simulated second.
    ASSERT_EQ(RunProgram({kTrelvo.string(), "--data", data.string(), "--headless", "--size", "160x120", "--replay",
                          log.string()},
                         output),
              0)
        << test::ReadFileBytes(output);

    // The track of the day of the flight (GPS time, not the machine's): every five seconds
    // from the first fix (11:09:54) to the last (16:16:24), in order, nothing lost at the end.
    const TrackFileResult track = ParseTrackFile(test::ReadFileBytes(data / "Tracks" / "TRK30052018.txt"));
    ASSERT_EQ(track.version, 3);
    ASSERT_GT(track.points.size(), 2500u);
    EXPECT_LE(Seconds(track.points.front()), 11 * 3600 + 10 * 60);
    EXPECT_GE(Seconds(track.points.back()), 16 * 3600 + 16 * 60);
    for (size_t i = 1; i < track.points.size(); ++i) {
        ASSERT_GE(Seconds(track.points[i]), Seconds(track.points[i - 1])) << i;
        // Standing on the ground the same position is not recorded again, so gaps there follow
        // the logger's jitter; moving, a point comes at least every minute.
        if (track.points[i - 1].speed > 10) {
            ASSERT_LE(Seconds(track.points[i]) - Seconds(track.points[i - 1]), 60)
                << i << " after " << Seconds(track.points[i - 1]) << " s at " << track.points[i - 1].speed << " kt";
        }
        // The flight stays between 49°29'N 9°42'E and 50°06'N 11°48'E (its logger's extremes are
        // 49°29.892'N, 9°44.483'E, 50°04.639'N and 11°46.025'E).
        ASSERT_GT(track.points[i].pos.latitude, 49 * 3600000 + 29 * 60000);
        ASSERT_LT(track.points[i].pos.latitude, 50 * 3600000 + 6 * 60000);
        ASSERT_GT(track.points[i].pos.longitude, 9 * 3600000 + 42 * 60000);
        ASSERT_LT(track.points[i].pos.longitude, 11 * 3600000 + 48 * 60000);
    }
    // A track file written today replays tomorrow.
    TrackRing ring;
    std::string message;
    ASSERT_TRUE(LoadTrackFile(data / "Tracks" / "TRK30052018.txt", ring, &message)) << message;
    EXPECT_EQ(ring.count, static_cast<int>(track.points.size()));

    // One flight: take-off from Bayreuth at 11:12:38 and landing there at 16:06:06 as the
    // logger's speeds say, give or take the five seconds between two fixes of the log.
    const LogbookContent book = ParseLogbook(test::ReadFileBytes(data / "Logbook.txt"));
    EXPECT_EQ(book.brokenBlocks, 0);
    ASSERT_EQ(book.entries.size(), 1u);
    const LogbookEntry& e = book.entries[0];
    EXPECT_EQ(e.day, 30);
    EXPECT_EQ(e.month, 5);
    EXPECT_EQ(e.year, 2018);
    EXPECT_EQ(e.startPlace, "Bayreuth Airport (EDQD)");
    EXPECT_EQ(e.landingPlace, "Bayreuth Airport (EDQD)");
    EXPECT_NEAR(e.startHour * 3600 + e.startMinute * 60 + e.startSecond, 11 * 3600 + 12 * 60 + 38, 10);
    EXPECT_NEAR(e.landingHour * 3600 + e.landingMinute * 60 + e.landingSecond, 16 * 3600 + 6 * 60 + 6, 10);
    EXPECT_EQ(e.flightHours, 4);
    EXPECT_NEAR(e.flightMinutes, 53, 1);
    EXPECT_FALSE(fs::exists(data / "LogState.dat"));
    const std::string diagnostics = test::ReadFileBytes(data / "trelvo_log.txt");
    EXPECT_NE(diagnostics.find("LogTakeoffOrLanding: take-off at Bayreuth Airport (EDQD)"), std::string::npos);
}

// A short flight: twenty seconds on the ground, four minutes circling at 60 knots (three degrees
// a second: every tick records a point, a flush every thirty seconds), half a minute on the
// ground again; one fix a second.
std::string ShortFlightLog() {
    std::vector<IgcFix> fixes;
    const int64_t start = platform::MillisecondsFromCivil(platform::CivilTime{2026, 7, 1, 9, 0, 0, 0});
    double lat = 180000000, lon = 41400000;  // 50N 11.5E
    const double kPi = 3.14159265358979;
    for (int s = 0; s < 290; ++s) {
        if (s >= 20 && s < 260) {
            // 60 knots: a second of arc of latitude a second.
            const double heading = 3.0 * (s - 20) * kPi / 180;
            lat += 1000 * std::cos(heading);
            lon += 1000 * std::sin(heading) / std::cos(50 * kPi / 180);
        }
        fixes.push_back(IgcFix{start + s * 1000, GeoPos{static_cast<int32_t>(lat), static_cast<int32_t>(lon)}, 500});
    }
    return WriteNmeaLog(fixes);
}

struct FilesSeen {
    std::vector<TrackPoint> points;
    int unreadableLines = 0;
    LogbookContent book;
    bool stateReadable = true;
};

FilesSeen ReadBack(const fs::path& data) {
    FilesSeen seen;
    const std::string track = test::ReadFileBytes(data / "Tracks" / "TRK01072026.txt");
    if (!track.empty()) {
        const TrackFileResult r = ParseTrackFile(track);
        EXPECT_EQ(r.version, 3) << track.substr(0, 60);
        seen.points = r.points;
        int lines = 0;
        for (char c : track) lines += c == '\n';
        if (!track.empty() && track.back() != '\n') ++lines;
        seen.unreadableLines = lines - 1 - static_cast<int>(r.points.size());
    }
    seen.book = ParseLogbook(test::ReadFileBytes(data / "Logbook.txt"));
    if (fs::exists(data / "LogState.dat"))
        seen.stateReadable = DecodeFlightState(test::ReadFileBytes(data / "LogState.dat")).has_value();
    return seen;
}

bool SamePoint(const TrackPoint& a, const TrackPoint& b) {
    return a.pos == b.pos && Seconds(a) == Seconds(b) && a.speed == b.speed && a.course == b.course;
}

TEST(FlightRecordingRun, KilledAtRandomMomentsItLeavesFilesItCanReadBack) {
    test::TempDir dir;
    const fs::path log = dir.path() / "flight.nmea";
    test::WriteFileBytes(log, ShortFlightLog());
    const fs::path output = dir.path() / "output.txt";

    // The whole run once, undisturbed: what every killed run writes must be the beginning of it.
    const fs::path reference = ProgramDirectory(dir, false);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram({kTrelvo.string(), "--data", reference.string(), "--headless", "--size", "160x120", "--replay",
                          log.string()},
                         output),
              0)
        << test::ReadFileBytes(output);
    const auto fullRunMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    const FilesSeen whole = ReadBack(reference);
    ASSERT_GT(whole.points.size(), 120u);
    ASSERT_EQ(whole.book.entries.size(), 1u);

    const fs::path data = dir.path() / "killed";
    fs::create_directories(data);
    fs::copy_file(reference / "TrelvoSetup.xml", data / "TrelvoSetup.xml");
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    // The first run pays for a cold start, so later runs may be quicker than it: a run that ends before
    // its kill is checked like the others, and the loop goes on until enough runs were really killed.
    std::uniform_int_distribution<int64_t> when(0, fullRunMs * 3 / 4);
    size_t pointsBefore = 0;
    int kills = 0;
    for (int run = 0; run < 40 && kills < 20; ++run) {
        const pid_t pid = Spawn(
            {kTrelvo.string(), "--data", data.string(), "--headless", "--size", "160x120", "--replay", log.string()}, output);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(when(random)));
        ::kill(pid, SIGKILL);
        const bool killed = Wait(pid) == 128 + SIGKILL;
        kills += killed;

        const FilesSeen seen = ReadBack(data);
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
        EXPECT_EQ(seen.unreadableLines, 0);
        EXPECT_EQ(seen.book.brokenBlocks, 0);
        EXPECT_TRUE(seen.stateReadable);
        // Each run's points are the beginning of the undisturbed recording.
        ASSERT_GE(seen.points.size(), pointsBefore);
        const size_t added = seen.points.size() - pointsBefore;
        // Whole flushes of thirty points; all of them when the run got as far as its exit.
        if (!killed || added % kFlushEveryPoints != 0) {
            EXPECT_EQ(added, whole.points.size());
        }
        for (size_t i = 0; i < added && i < whole.points.size(); ++i)
            ASSERT_TRUE(SamePoint(seen.points[pointsBefore + i], whole.points[i])) << "point " << i;
        pointsBefore = seen.points.size();
    }
    EXPECT_GE(kills, 20);
}

}  // namespace
}  // namespace trelvo
