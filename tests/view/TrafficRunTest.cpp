// Traffic end to end: an NMEA log with FLARM sentences replayed through a pseudo-terminal as the
// GPS port shows the targets and the alert in the written frames and speaks the alert's clips in
// order; the demonstration plays the demo flight's traffic through the traffic port.
#include "app/Application.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/PngFile.hpp"
#include "platform/Sound.hpp"
#include "sensors/TrafficScenario.hpp"
#include "support/TestSupport.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace trelvo {
namespace {

struct ScopedPlayer {
    explicit ScopedPlayer(platform::SoundPlayer* p) { platform::SetSoundPlayer(p); }
    ~ScopedPlayer() { platform::SetSoundPlayer(nullptr); }
};

// Pixels of each alarm colour in a frame, and whether the radar inset's black square is there.
struct FrameLook {
    int green = 0, orange = 0, red = 0;
    bool inset = false;
};

FrameLook Look(const std::filesystem::path& png) {
    FrameLook look;
    const auto bitmap = platform::LoadPng(png);
    if (!bitmap) return look;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x) {
            const platform::Colour c = bitmap->GetPixel(x, y);
            if (c == platform::Rgb(0, 255, 0)) ++look.green;
            if (c == platform::Rgb(255, 128, 0)) ++look.orange;
            if (c == platform::Rgb(255, 0, 0)) ++look.red;
        }
    // The inset: a black square at the left edge, with the own aircraft in yellow at its centre.
    for (int y = 60; y < bitmap->Height() && !look.inset; ++y) {
        if (bitmap->GetPixel(10, y) != platform::colours::kBlack || bitmap->GetPixel(110, y) != platform::colours::kBlack)
            continue;
        for (int dy = 0; dy < 120 && !look.inset; ++dy)
            look.inset = bitmap->GetPixel(60, y + dy) == platform::Rgb(255, 255, 0);
    }
    return look;
}

std::string DemoFlightExcerpt(const std::filesystem::path& demo, int fixes) {
    // The fixes of the demo flight from the tow onwards, without any traffic it may carry.
    std::istringstream full(test::ReadFileBytes(demo / "Tracks" / "Demo.nmea"));
    std::string line, excerpt;
    int taken = 0;
    while (std::getline(full, line) && taken < fixes) {
        if (line.rfind("$PFLA", 0) == 0) continue;
        const bool rmc = line.rfind("$GPRMC,", 0) == 0;
        if (excerpt.empty()) {
            if (!rmc) continue;
            std::vector<std::string> f;
            std::istringstream in(line);
            std::string field;
            while (std::getline(in, field, ',')) f.push_back(field);
            if (std::stod(f[7]) <= 40.0) continue;
        }
        excerpt += line + "\n";
        if (rmc) ++taken;
    }
    return excerpt;
}

TEST(TrafficRun, ReplayedTrafficShowsTargetsAndTheAlertAndSpeaksIt) {
    test::TempDir dir;
    const auto data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    // Eight minutes of flight with three targets; the close one raises its alarm in the middle.
    const TrafficScenarioResult traffic = AddTrafficToNmeaLog(DemoFlightExcerpt(data, 240), 3);
    ASSERT_TRUE(traffic.error.empty()) << traffic.error;
    ASSERT_GT(traffic.alarmFixes, 30);
    const auto log = dir.path() / "traffic.nmea";
    test::WriteFileBytes(log, traffic.log);

    platform::RecordingSoundPlayer player;
    ScopedPlayer scoped(&player);
    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.durationSeconds = 3600;
    options.framesDirectory = dir.path() / "frames";
    options.everySeconds = 40;
    options.replayFile = log;
    DebugLog::Log().ResetForTesting();
    {
        CMovingMapApp app(options);
        ASSERT_EQ(app.Run([](CMovingMapApp& a) { return std::make_unique<CMapView>(a); }), 0);
    }

    // The frames: targets in their alarm colours all along, the red alarm target and the inset
    // in the middle of the log.
    std::map<std::string, FrameLook> looks;
    for (const auto& entry : std::filesystem::directory_iterator(options.framesDirectory))
        looks[entry.path().filename().string()] = Look(entry.path());
    ASSERT_GE(looks.size(), 10u);
    int withTraffic = 0, withAlarm = 0, withInset = 0;
    for (const auto& [name, look] : looks) {
        if (look.green > 50) ++withTraffic;
        if (look.inset) ++withInset;
        if (look.inset && (look.red > 50 || look.orange > 50)) ++withAlarm;
    }
    EXPECT_GE(withTraffic, static_cast<int>(looks.size()) / 2);
    EXPECT_GE(withAlarm, 2);
    // Before the close target comes and after it has gone, no inset.
    EXPECT_LE(withInset + 3, static_cast<int>(looks.size()));

    // The alert was announced with its clock position and spoken clip after clip.
    const std::string diagnostics = test::ReadFileBytes(data / "trelvo_log.txt");
    EXPECT_NE(diagnostics.find("traffic alert \"Traffic "), std::string::npos);
    std::vector<std::string> clips;
    for (const auto& r : player.Requests()) {
        EXPECT_EQ(r.mode, platform::PlayMode::ToEnd);
        // The program's own clips: the demo data set brings none.
        EXPECT_TRUE(std::filesystem::is_regular_file(r.file)) << r.file;
        clips.push_back(r.file.filename().string());
    }
    ASSERT_GE(clips.size(), 4u);
    EXPECT_EQ(clips[0], "traffic.wav");
    EXPECT_TRUE(clips[1].size() <= 6 && std::stoi(clips[1]) >= 1 && std::stoi(clips[1]) <= 12) << clips[1];
    EXPECT_EQ(clips[2], "oclock.wav");
    EXPECT_TRUE(clips[3] == "above.wav" || clips[3] == "below.wav") << clips[3];
}

TEST(TrafficRun, DemonstrationPlaysTheDemoFlightsTraffic) {
    test::TempDir dir;
    const auto data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    // A demo log whose traffic starts with the flight.
    const TrafficScenarioResult traffic = AddTrafficToNmeaLog(DemoFlightExcerpt(data, 600), 3);
    ASSERT_TRUE(traffic.error.empty());
    test::WriteFileBytes(data / "Tracks" / "Demo.nmea", traffic.log);

    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.demo = true;
    options.durationSeconds = 240;
    options.framesDirectory = dir.path() / "frames";
    options.everySeconds = 60;
    DebugLog::Log().ResetForTesting();
    {
        CMovingMapApp app(options);
        ASSERT_EQ(app.Run([](CMovingMapApp& a) { return std::make_unique<CMapView>(a); }), 0);
    }
    const std::string diagnostics = test::ReadFileBytes(data / "trelvo_log.txt");
    EXPECT_NE(diagnostics.find("traffic of the demo flight on /dev/pts/"), std::string::npos);
    EXPECT_EQ(diagnostics.find("did not read the demo traffic"), std::string::npos);
    // Once the glider is towed up, its neighbours are on the map.
    int withTraffic = 0;
    for (const auto& entry : std::filesystem::directory_iterator(options.framesDirectory))
        if (Look(entry.path()).green > 50) ++withTraffic;
    EXPECT_GE(withTraffic, 2);
}

}  // namespace
}  // namespace trelvo
