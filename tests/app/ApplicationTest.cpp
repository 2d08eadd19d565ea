#include "app/Application.hpp"

#include "app/AppState.hpp"
#include "app/SetupStore.hpp"
#include "app/TextResources.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"
#include "ui/Answerer.hpp"
#include "ui/Toolkit.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace trelvo {
namespace {

// The smallest main window: counts what reaches it.
class TestView final : public CMapViewBase {
public:
    explicit TestView(CMovingMapApp& app, int* readyCount) : CMapViewBase(app), ready_(readyCount) {}

protected:
    void PaintView(platform::Canvas& canvas) override { canvas.FillRect(Bounds(), platform::Rgb(10, 20, 30)); }
    void OnDocumentReady() override { ++*ready_; }

private:
    int* ready_;
};

ProgramOptions HeadlessOptions(const std::filesystem::path& dir) {
    ProgramOptions o;
    o.dataDirectory = dir;
    o.headless = true;
    o.size = {400, 300};
    o.durationSeconds = 5;
    return o;
}

TEST(CommandLine, AcceptsTheDocumentedOptionsAndRejectsBadOnes) {
    const char* good[] = {"trelvo", "--data", "/tmp/x", "--headless", "--size", "640x480", "--duration", "12.5",
                          "--frames", "/tmp/f", "--command", "2001@30", "--command", "2000@10"};
    std::string error;
    const auto o = ParseCommandLine(static_cast<int>(std::size(good)), good, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->dataDirectory, "/tmp/x");
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->size.width, 640);
    EXPECT_DOUBLE_EQ(o->durationSeconds, 12.5);
    EXPECT_DOUBLE_EQ(o->everySeconds, 1.0);  // frames without --every: one a second
    ASSERT_EQ(o->commands.size(), 2u);
    EXPECT_EQ(o->commands[0].first, 2000);  // sorted by time

    const std::vector<std::vector<const char*>> bad = {
        {"trelvo", "--size", "10x10"}, {"trelvo", "--data"}, {"trelvo", "--duration", "-3"},
        {"trelvo", "--command", "x@1"}, {"trelvo", "--bogus"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(ParseCommandLine(static_cast<int>(args.size()), args.data(), &error)) << args[1];
        EXPECT_FALSE(error.empty());
    }
}

TEST(Application, HeadlessRunLoadsShowsReadyWritesFramesAndStops) {
    test::TempDir dir;
    test::TempDir frames;
    ProgramOptions options = HeadlessOptions(dir.path());
    options.framesDirectory = frames.path();
    options.everySeconds = 2;
    int ready = 0;
    CMovingMapApp app(options);
    const int code = app.Run([&](CMovingMapApp& a) { return std::make_unique<TestView>(a, &ready); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ready, 1);
    // Frames at 2 and 4 simulated seconds, and the last state.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(frames.path())) {
        EXPECT_EQ(entry.path().extension(), ".png");
        ++count;
    }
    EXPECT_EQ(count, 3);
    // The log sits in the program directory and tells the stages in their order.
    const std::string log = test::ReadFileBytes(dir / "trelvo_log.txt");
    const char* stages[] = {"Read map configuration ...", "Load route ...", "Load waypoints ...",
                            "Load Elevation Model ...", "Load Airspaces ...", "Open GPS Port ..."};
    size_t at = 0;
    for (const char* stage : stages) {
        const size_t found = log.find(stage, at);
        ASSERT_NE(found, std::string::npos) << stage;
        at = found;
    }
    EXPECT_EQ(log.find("Load Top50 Overlay"), std::string::npos);
    // No IMU box: said once, and no simulated box stands in for it.
    const size_t noImu = log.find("IMUInit: No IMU !");
    ASSERT_NE(noImu, std::string::npos);
    EXPECT_EQ(log.find("IMUInit: No IMU !", noImu + 1), std::string::npos);
    EXPECT_EQ(log.find("simulated IMU box"), std::string::npos);
}

TEST(Application, SecondStartOnTheSameDirectoryIsRefused) {
    test::TempDir dir;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(dir.path()));
    int ready = 0;
    CMovingMapApp app(HeadlessOptions(dir.path()));
    EXPECT_EQ(app.Run([&](CMovingMapApp& a) { return std::make_unique<TestView>(a, &ready); }), 2);
    EXPECT_EQ(ready, 0);
}

// Answers the exit question from a script and every notice of the start-up with its only key.
class ExitAnswerer final : public ui::Answerer {
public:
    std::optional<ui::Answer> Respond(const ui::Question& q) override {
        if (q.caption != "Exit Trelvo") return ui::Answer{q.answers.front(), -1};
        exitQuestions.push_back(q.text);
        const int answer = answers.front();
        answers.erase(answers.begin());
        return ui::Answer{answer, -1};
    }
    std::vector<int> answers;
    std::vector<std::string> exitQuestions;
};

TEST(Application, ExitAsksTheQuestionAndQuitsOnlyOnYes) {
    test::TempDir dir;
    ProgramOptions options = HeadlessOptions(dir.path());
    options.durationSeconds = 100;
    options.commands = {{2016, 1.0}, {2016, 2.0}};
    static ExitAnswerer answerer;
    answerer.answers = {ui::kIdNo, ui::kIdYes};
    int ready = 0;
    CMovingMapApp app(options);
    // The program installs its own answerer for headless runs; this one is put over it.
    const int code = app.Run([&](CMovingMapApp& a) {
        ui::SetAnswerer(&answerer);
        return std::make_unique<TestView>(a, &ready);
    });
    ui::SetAnswerer(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(answerer.exitQuestions,
              (std::vector<std::string>{"Do you want to exit Trelvo ?", "Do you want to exit Trelvo ?"}));
    EXPECT_TRUE(answerer.answers.empty());
}

// Every file below dir with its bytes, to see that a run left a directory alone.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().lexically_relative(dir).string()] = test::ReadFileBytes(entry.path());
    return files;
}

// A program directory saved once and copied: the copy uses its own folders and caches, and
// the original is left as it was (its settings do not pin the folders as absolute paths).
TEST(Application, ACopiedProgramDirectoryTouchesOnlyTheCopy) {
    test::TempDir root;
    const std::filesystem::path original = root / "original";
    std::filesystem::create_directories(original / "Waypoints");
    test::WriteFileBytes(original / "Waypoints" / "User.pts", "");
    int ready = 0;
    // One log per run, as in separate processes.
    DebugLog::Log().ResetForTesting();
    {
        CMovingMapApp app(HeadlessOptions(original));
        ASSERT_EQ(app.Run([&](CMovingMapApp& a) { return std::make_unique<TestView>(a, &ready); }), 0);
        ASSERT_TRUE(SaveSetup(original));
    }
    const std::string settings = test::ReadFileBytes(original / "TrelvoSetup.xml");
    EXPECT_EQ(settings.find(original.string()), std::string::npos) << settings;
    for (const char* key : {"<SysPath>", "<WpPath>", "<MapPath>", "<RoutePath>", "<TrackPath>"})
        EXPECT_EQ(settings.find(key), std::string::npos) << key;

    const std::filesystem::path copy = root / "copy";
    std::filesystem::copy(original, copy, std::filesystem::copy_options::recursive);
    std::filesystem::remove(copy / ".trelvo.lock");
    const auto before = FilesBelow(original);
    DebugLog::Log().ResetForTesting();
    {
        CMovingMapApp app(HeadlessOptions(copy));
        ASSERT_EQ(app.Run([&](CMovingMapApp& a) { return std::make_unique<TestView>(a, &ready); }), 0);
        EXPECT_EQ(trelvo::Setup().waypointDirectory, (copy / "Waypoints").string());
        EXPECT_EQ(trelvo::Setup().mapDirectory, (copy / "Maps").string());
        ASSERT_TRUE(SaveSetup(copy));
    }
    EXPECT_EQ(FilesBelow(original), before);
    EXPECT_EQ(test::ReadFileBytes(copy / "TrelvoSetup.xml").find(original.string()), std::string::npos);
}

// A broken settings file is said at start-up (message and log), kept as ".bad" before anything
// is saved, and the defaults are used.
TEST(Application, BrokenSettingsFileIsReportedKeptAndReplacedByDefaults) {
    test::TempDir dir;
    const std::string broken = "<Setup>\n<GpsPort>COM3:</GpsPort>\n<GpsBaud>96";
    test::WriteFileBytes(dir / "TrelvoSetup.xml", broken);
    DebugLog::Log().ResetForTesting();
    int ready = 0;
    CMovingMapApp app(HeadlessOptions(dir.path()));
    ASSERT_EQ(app.Run([&](CMovingMapApp& a) { return std::make_unique<TestView>(a, &ready); }), 0);
    EXPECT_EQ(trelvo::Setup().gpsPort, "COM7:");
    EXPECT_EQ(test::ReadFileBytes(dir / "TrelvoSetup.xml.bad"), broken);
    const std::string log = test::ReadFileBytes(dir / "trelvo_log.txt");
    EXPECT_NE(log.find("LoadSetup: " + (dir / "TrelvoSetup.xml").string() + " is broken: the file is cut off"),
              std::string::npos);
    // The headless run shows the message (answered by its only key).
    EXPECT_NE(log.find("Headless: question \"The settings file " + (dir / "TrelvoSetup.xml").string() + " is broken"),
              std::string::npos);
    ASSERT_TRUE(SaveSetup(dir.path()));
    EXPECT_EQ(test::ReadFileBytes(dir / "TrelvoSetup.xml.bad"), broken);
}

TEST(Languages, ListedFromDataFilesOnlyAndLoadedAsText) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "LangDeutsch.txt", "# program texts\n2\tWollen Sie Trelvo beenden ?\n1\tTrelvo beenden\n");
    test::WriteFileBytes(dir / "langFrancais.TXT", "2\tQuitter Trelvo ?\n");
    test::WriteFileBytes(dir / "LangEvil.dll", "MZ");
    EXPECT_EQ(ListLanguages(dir.path()), (std::vector<std::string>{"Deutsch", "Francais", "English"}));
    EXPECT_TRUE(LanguageFile(dir.path(), "../etc/passwd").empty());
    EXPECT_TRUE(LanguageFile(dir.path(), "English").empty());

    TextResources texts;
    ASSERT_TRUE(texts.LoadFile(LanguageFile(dir.path(), "Deutsch")));
    EXPECT_EQ(texts.Get(2), "Wollen Sie Trelvo beenden ?");
    EXPECT_EQ(texts.Get(69), "OK");  // missing in the file: the English text
    EXPECT_EQ(texts.Get(999999), kInvalidResourceString);
    EXPECT_FALSE(texts.LoadFile(dir / "LangEvil.dll"));
}

}  // namespace
}  // namespace trelvo
