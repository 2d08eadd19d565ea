// The main job end to end: the program on a copy of the bundled demo data, headless in
// simulated time, in demonstration mode, writing frames while commands turn and switch the map.
#include "app/Application.hpp"
#include "support/TestSupport.hpp"
#include "app/AppState.hpp"
#include "ui/Answerer.hpp"
#include "ui/Toolkit.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace trelvo {
namespace {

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

}  // namespace
}  // namespace trelvo
