// The running view driven like a pilot drives it: taps, presses, commands and the GPS, in
// simulated time on the headless loop, with the state checked while the program runs.
#include "app/AppState.hpp"
#include "app/Application.hpp"
#include "app/TrackIgc.hpp"
#include "app/TrackReplay.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/Window.hpp"
#include "sensors/NmeaSentence.hpp"
#include "support/TestSupport.hpp"
#include "view/ViewScript.hpp"
#include "ui/Answerer.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using platform::InputEvent;
using platform::Point;
using viewtest::DemoCopy;
using viewtest::RunScript;
using viewtest::RunScriptAnyExit;
using viewtest::Step;

std::vector<std::string> Labels(const ui::SoftKeyBar& bar) {
    std::vector<std::string> labels;
    for (const auto& key : bar.Keys()) labels.push_back(key.label);
    return labels;
}

// A fix, or a receiver still searching (no position in the sentence).
std::string Rmc(int second, bool valid) {
    char body[128];
    if (valid)
        std::snprintf(body, sizeof body, "$GPRMC,1200%02d.00,A,5000.000,N,01130.000,E,80.0,270.0,300518,,", second);
    else
        std::snprintf(body, sizeof body, "$GPRMC,1200%02d.00,V,,,,,,,300518,,", second);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", NmeaChecksum(body));
    return std::string(body) + tail + "\r\n";
}

// Before any fix the aircraft is at the configured start position; with "GpsTimeout" 0 (the
// time-out off) a received fix stays valid.
TEST(ViewInteraction, StartPositionUntilAFixAndNoTimeoutAtZero) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir, {{"GpsTimeout", "0"}});
    std::string log;
    for (int s = 0; s < 6; ++s) log += Rmc(s, false);
    for (int s = 6; s < 30; ++s) log += Rmc(s, true);
    options.replayFile = dir.path() / "fix.nmea";
    test::WriteFileBytes(options.replayFile, log);
    RunScript(options, {
        {3000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.State().aircraftPos, (GeoPos{179944920, 41904000}));
             EXPECT_FALSE(v.Fix().positionValid);
         }},
        {12000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.State().aircraftPos, (GeoPos{180000000, 41400000}));
             EXPECT_TRUE(v.Fix().positionValid);
         }},
    });
}

// With "GpsWarning" on, "?GPS?" follows the receiver's own fix status: a receiver that keeps
// sending positions while it reports the fix invalid (RMC "V") shows it.
TEST(ViewInteraction, GpsWarningFollowsTheReceiversFixStatus) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir, {{"GpsWarning", "1"}, {"GpsTimeout", "0"}});
    auto rmc = [](int second, char status) {
        char body[128];
        std::snprintf(body, sizeof body, "$GPRMC,1200%02d.00,%c,5000.000,N,01130.000,E,80.0,270.0,300518,,", second,
                      status);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X", NmeaChecksum(body));
        return std::string(body) + tail + "\r\n";
    };
    std::string log;
    for (int s = 0; s < 20; ++s) log += rmc(s, 'A');
    for (int s = 20; s < 50; ++s) log += rmc(s, 'V');
    options.replayFile = dir.path() / "fix.nmea";
    test::WriteFileBytes(options.replayFile, log);
    int warned = 0;
    auto look = [&](CMapView& v, auto&) {
        const auto& layers = v.Renderer().Layers();
        warned += std::find(layers.begin(), layers.end(), "gps") != layers.end();
    };
    std::vector<Step> steps;
    for (int ms = 8000; ms <= 14000; ms += 1000) steps.push_back({ms, look});
    steps.push_back({14500, [&](CMapView& v, auto&) {
                         EXPECT_TRUE(v.Fix().statusValid);
                         EXPECT_EQ(warned, 0);
                     }});
    for (int ms = 30000; ms <= 36000; ms += 1000) steps.push_back({ms, look});
    steps.push_back({36500, [&](CMapView& v, auto&) {
                         EXPECT_TRUE(v.Fix().positionValid);
                         EXPECT_FALSE(v.Fix().statusValid);
                         EXPECT_GT(warned, 0);  // it blinks: every other frame
                     }});
    RunScript(options, steps);
}

// The soft keys of both map modes, the heading-up state key, look-ahead limits, and the
// tap-and-hold of the static map (a move of 3 pixels keeps it, 4 cancel it).
TEST(ViewInteraction, KeysCommandsAndHolds) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    const fs::path logFile = options.dataDirectory / "trelvo_log.txt";
    auto holds = [&] {
        const std::string text = test::ReadFileBytes(logFile);
        size_t n = 0;
        for (size_t at = text.find("tap-and-hold menu at"); at != std::string::npos;
             at = text.find("tap-and-hold menu at", at + 1))
            ++n;
        return n;
    };
    auto command = [](int cmd) {
        return [cmd](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, cmd); };
    };
    const Point map{300, 200};
    RunScript(options, {
        {1000, [](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_FALSE(v.BarsShown());
             b.PushTap({50, 460});  // "Menu"
         }},
        {2000, [](CMapView& v, auto&) {
             ASSERT_TRUE(v.BarsShown());
             EXPECT_EQ(Labels(v.BottomBar()), (std::vector<std::string>{"Hide Menu", "Static Map", "Zoom -", "Zoom opt.",
                                                                      "Zoom +", "<- Last WP", "Next WP ->"}));
             EXPECT_EQ(Labels(v.RightBar())[5], "Enroute\nInfo");
             EXPECT_EQ(Labels(v.RightBar())[6], "Look\nAhead");
             for (int i = 0; i < 30; ++i) v.PostMessage(ui::kCommandMessage, 129);  // look further
         }},
        {3000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.State().lookAhead, 200.0);
             for (int i = 0; i < 30; ++i) v.PostMessage(ui::kCommandMessage, 128);
         }},
        {4000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.State().lookAhead, 0.0);
             v.PostMessage(ui::kCommandMessage, command::kHeadingUp);
         }},
        {5000, [](CMapView& v, auto&) {
             EXPECT_TRUE(v.State().headingUp);
             EXPECT_EQ(Labels(v.RightBar())[5], "North\nUp");  // the state it selects
         }},
        {5000, command(command::kStaticMap)},
        {6000, [](CMapView& v, auto&) {
             EXPECT_EQ(Labels(v.RightBar()), (std::vector<std::string>{"Setup", "Flight\nPlan", "Checklist",
                                                                     "Approach\nChart", "Move\nNorth", "Move\nSouth",
                                                                     "Exit"}));
         }},
        {6000, [&](CMapView&, platform::HeadlessBackend& b) { b.Push(InputEvent::Down(map)); }},
        {8000, [&](CMapView&, platform::HeadlessBackend& b) {
             EXPECT_EQ(holds(), 1u);  // held over a tick
             b.PushKey(platform::vk::kEscape);  // closes the menu it opened
             b.Push(InputEvent::Up(map));
             b.Push(InputEvent::Down(map));
             b.Push(InputEvent::Move({map.x + 2, map.y + 1}, true));  // 3 pixels
         }},
        {10000, [&](CMapView&, platform::HeadlessBackend& b) {
             EXPECT_EQ(holds(), 2u);
             b.PushKey(platform::vk::kEscape);
             b.Push(InputEvent::Up({map.x + 2, map.y + 1}));
             b.Push(InputEvent::Down(map));
             b.Push(InputEvent::Move({map.x + 2, map.y + 2}, true));  // 4 pixels: a drag
         }},
        {12000, [&](CMapView&, platform::HeadlessBackend& b) {
             EXPECT_EQ(holds(), 2u);
             b.Push(InputEvent::Up({map.x + 2, map.y + 2}));
         }},
        {12000, command(command::kMovingMap)},
        {13000, [](CMapView& v, auto&) { EXPECT_EQ(Labels(v.RightBar())[5], "North\nUp"); }},
    });
}

// "Clear Track" asks first: No keeps the recorded track, Yes clears it.
TEST(ViewInteraction, ClearTrackAsksFirst) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    struct Answers final : ui::Answerer {
        std::vector<bool> yes;
        std::optional<ui::Answer> Respond(const ui::Question& q) override {
            const bool y = !yes.empty() && yes.front();
            if (!yes.empty()) yes.erase(yes.begin());
            return ui::Answer{y ? q.answers.back() : q.answers.front(), -1};
        }
    } answers;
    answers.yes = {false, true};
    size_t before = 0;
    RunScript(options, {
        {30000, [&](CMapView& v, auto&) {
             ui::SetAnswerer(&answers);  // in place of the run's own, which takes the first key
             before = v.RecordedTrack().count;
             EXPECT_GT(before, 0u);
             v.PostMessage(ui::kCommandMessage, command::kClearTrack);
         }},
        {31000, [&](CMapView& v, auto&) {
             EXPECT_GE(v.RecordedTrack().count, before);
             v.PostMessage(ui::kCommandMessage, command::kClearTrack);
         }},
        {31500, [&](CMapView& v, auto&) { EXPECT_LE(v.RecordedTrack().count, 1u); }},
    });
    ui::SetAnswerer(nullptr);
}

// Without a window the run ends with the demonstration's lap: the last frame shows the lap's
// last point, not the replay started over; at fast forward the step that passes the end shows
// its own point.
TEST(ViewInteraction, HeadlessRunEndsOnTheLastPointOfTheLap) {
    std::vector<IgcFix> fixes;
    for (int i = 0; i < 12; ++i) fixes.push_back(IgcFix{i * 4000LL, GeoPos{180000000 + i * 4000, 41400000}, 500});
    const struct {
        std::vector<std::pair<int, double>> commands;
        size_t lastPoint;
    } cases[] = {{{}, 11},
                 // Points 0 and 1, then 6, then 11 on the step that passes the end.
                 {{{command::kReplayFastForward, 0.5}}, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastPoint);
        test::TempDir dir;
        ProgramOptions options;
        options.dataDirectory = DemoCopy(dir);
        test::WriteFileBytes(options.dataDirectory / "Tracks" / "Demo.trk", WriteTrackFile(fixes, 2));
        options.demo = true;
        options.headless = true;
        options.durationSeconds = 3600;
        options.framesDirectory = dir.path() / "frames";
        options.everySeconds = 5;
        options.commands = c.commands;
        std::vector<GeoPos> painted;
        CMovingMapApp app(options);
        ASSERT_EQ(0, app.Run([&](CMovingMapApp& a) {
            auto view = std::make_unique<CMapView>(a);
            CMapView* v = view.get();
            dynamic_cast<platform::HeadlessBackend&>(a.Loop()->Backend())
                .SetFrameSink([&painted, v](const platform::Bitmap&) { painted.push_back(v->State().aircraftPos); });
            return view;
        }));
        ASSERT_FALSE(painted.empty());
        EXPECT_EQ(painted.back(), fixes[c.lastPoint].pos);
        // Ended with the lap (a frame every 5 s and the last state), not at the hour.
        const auto frames = std::distance(fs::directory_iterator(options.framesDirectory), fs::directory_iterator());
        EXPECT_LE(frames, 4);
    }
}

}  // namespace
}  // namespace trelvo
