// The main job end to end: the program on a copy of the bundled demo data, headless in
// simulated time, in demonstration mode, writing frames while commands turn and switch the map.
#include "app/Application.hpp"
#include "support/TestSupport.hpp"
#include "app/AppState.hpp"
#include "foundation/DebugLog.hpp"
#include "ui/Answerer.hpp"
#include "ui/Toolkit.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace trelvo {
namespace {

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    return fields;
}

TEST(DemoRun, HeadlessDemoWritesChangingFrames) {
    test::TempDir dir;
    const auto data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.demo = true;
    options.durationSeconds = 40;
    options.framesDirectory = dir.path() / "frames";
    options.everySeconds = 10;
    options.commands = {{2803, 15.0}, {2000, 22.0}, {2011, 32.0}};
    CMovingMapApp app(options);
    ASSERT_EQ(app.Run([](CMovingMapApp& a) { return std::make_unique<CMapView>(a); }), 0);
    std::set<std::string> frames;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(options.framesDirectory)) {
        frames.insert(test::ReadFileBytes(entry.path()));
        ++count;
    }
    EXPECT_GE(count, 4);
    EXPECT_EQ(static_cast<int>(frames.size()), count);  // the aircraft moves: no two frames alike
}

// Headless without a receiver (the port "NONE", and a port that cannot be opened) the log does
// not grow with the time the program runs: twenty minutes leave as many lines as two, so a week
// stays far below the log's limit (the supervision's own test runs a whole week of ticks).
TEST(DemoRun, LogDoesNotGrowWithTheTimeWithoutAReceiver) {
    for (const char* port : {"NONE", "COM55:"}) {
        SCOPED_TRACE(port);
        std::vector<size_t> lines;
        for (const double seconds : {120.0, 1200.0}) {
            test::TempDir dir;
            const auto data = dir.path() / "demo";
            std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
            std::string xml = test::ReadFileBytes(data / "TrelvoSetup.xml");
            const size_t at = xml.find("<GpsPort>NONE</GpsPort>");
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, 23, std::string("<GpsPort>") + port + "</GpsPort>");
            test::WriteFileBytes(data / "TrelvoSetup.xml", xml);
            ProgramOptions options;
            options.dataDirectory = data;
            options.headless = true;
            options.size = {160, 120};
            options.durationSeconds = seconds;
            DebugLog::Log().ResetForTesting();
            CMovingMapApp app(options);
            ASSERT_EQ(app.Run([](CMovingMapApp& a) { return std::make_unique<CMapView>(a); }), 0);
            const std::string log = test::ReadFileBytes(data / "trelvo_log.txt");
            lines.push_back(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')));
            EXPECT_LT(log.size(), 64u * 1024);
        }
        // (The runs share this process, so the second may even say less: a failure it would
        // repeat was already logged.)
        EXPECT_LE(lines[1], lines[0]);
        EXPECT_GE(lines[1] + 2, lines[0]);
    }
}

// Without a receiver the supervision asks about the demonstration once; Yes starts it.
TEST(DemoRun, SilentGpsOffersTheDemonstrationAndYesStartsIt) {
    test::TempDir dir;
    const auto data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.durationSeconds = 30;

    struct DemoAnswerer final : ui::Answerer {
        std::vector<std::string> asked;
        int kind = -1;
        std::optional<ui::Answer> Respond(const ui::Question& q) override {
            asked.push_back(q.text);
            return ui::Answer{q.answers.back(), -1};  // Yes on a Yes/No box, OK on a notice
        }
    };
    static DemoAnswerer answerer;
    CMovingMapApp app(options);
    ASSERT_EQ(app.Run([](CMovingMapApp& a) {
        ui::SetAnswerer(&answerer);
        return std::make_unique<CMapView>(a);
    }), 0);
    answerer.kind = SimulationKind.load();
    ui::SetAnswerer(nullptr);
    ASSERT_EQ(answerer.asked.size(), 1u);
    EXPECT_NE(answerer.asked[0].find("Activate Demo Mode ?"), std::string::npos);
    EXPECT_EQ(answerer.kind, kDemoTrack);
}

// Milliseconds of arc of an NMEA "ddmm.mmm" field (whole at three decimals).
int32_t NmeaFieldMs(const std::string& field, int degreeDigits) {
    const int degrees = std::stoi(field.substr(0, static_cast<size_t>(degreeDigits)));
    const double minutes = std::stod(field.substr(static_cast<size_t>(degreeDigits)));
    return degrees * 3600000 + static_cast<int32_t>(std::lround(minutes * 60000));
}

// A real flight as a receiver sent it, replayed through a pseudo-terminal GPS port: the run
// follows the log's clock, ends with the log, and the document's fix is the log's last one.
TEST(DemoRun, NmeaLogIsReplayedThroughAPseudoTerminalGpsPort) {
    test::TempDir dir;
    const auto data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    // 300 fixes of the demo flight from the tow onwards (about ten minutes).
    std::istringstream full(test::ReadFileBytes(data / "Tracks" / "Demo.nmea"));
    std::string line, excerpt, firstRmc, lastRmc;
    int fixes = 0;
    while (std::getline(full, line) && fixes < 300) {
        const bool rmc = line.rfind("$GPRMC,", 0) == 0;
        if (excerpt.empty() && !(rmc && std::stod(SplitCsv(line)[7]) > 40.0)) continue;
        excerpt += line + "\n";
        if (rmc) {
            if (firstRmc.empty()) firstRmc = line;
            lastRmc = line;
            ++fixes;
        }
    }
    ASSERT_EQ(fixes, 300);
    const auto log = dir.path() / "flight.nmea";
    test::WriteFileBytes(log, excerpt);

    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.durationSeconds = 3600;
    options.framesDirectory = dir.path() / "frames";
    options.everySeconds = 120;
    options.replayFile = log;
    DebugLog::Log().ResetForTesting();  // an earlier run in this process left it in its own directory
    CMovingMapApp app(options);
    ASSERT_EQ(app.Run([](CMovingMapApp& a) { return std::make_unique<CMapView>(a); }), 0);

    std::set<std::string> frames;
    std::string lastName;
    for (const auto& entry : std::filesystem::directory_iterator(options.framesDirectory)) {
        frames.insert(test::ReadFileBytes(entry.path()));
        lastName = std::max(lastName, entry.path().filename().string());
    }
    EXPECT_GE(frames.size(), 5u);  // every frame differs: the map moves under the aircraft
    // The run stopped with the log, not at the hour.
    const auto seconds = [](const std::string& rmc) {
        const std::string t = SplitCsv(rmc)[1];
        return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(2, 2)) * 60 + std::stoi(t.substr(4, 2));
    };
    char endName[32];
    std::snprintf(endName, sizeof endName, "-%05d.0s.png", seconds(lastRmc) - seconds(firstRmc));
    EXPECT_NE(lastName.find(endName), std::string::npos) << lastName;

    const std::string diagnostics = test::ReadFileBytes(data / "trelvo_log.txt");
    EXPECT_NE(diagnostics.find("StartNmeaReplay: " + log.string() + " on /dev/pts/"), std::string::npos);
    EXPECT_EQ(diagnostics.find("did not read the log in time"), std::string::npos);
    const std::vector<std::string> f = SplitCsv(lastRmc);
    char expected[96];
    std::snprintf(expected, sizeof expected, "end of the log at %d %d", NmeaFieldMs(f[3], 2), NmeaFieldMs(f[5], 3));
    EXPECT_NE(diagnostics.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace trelvo
