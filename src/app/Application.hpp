#pragma once
// The application object: start-up (settings, directories, language, single instance), the
// document and the main window, the event loop, the commands the application answers (About,
// Language, map source notice, Exit), and an orderly exit.
#include "app/Document.hpp"
#include "app/InstanceLock.hpp"
#include "app/MapViewBase.hpp"
#include "app/ShutdownSignals.hpp"
#include "platform/Clock.hpp"
#include "platform/Sound.hpp"
#include "platform/Window.hpp"
#include "ui/Answerer.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {

struct ProgramOptions {
    std::filesystem::path dataDirectory;  // the program directory (--data)
    bool headless = false;
    platform::Size size{800, 480};
    bool fullScreen = false;
    // Headless runs: simulated seconds to run (0: until the program ends by itself), and
    // frames written as PNG every `everySeconds` into framesDirectory.
    double durationSeconds = 0;
    std::filesystem::path framesDirectory;
    double everySeconds = 0;
    // Commands issued at simulated seconds (--command N@T).
    std::vector<std::pair<int, double>> commands;
    // Pointer input at simulated seconds (--tap X,Y@T, --hold X,Y@T): frame pixels.
    struct PointerAction {
        bool hold = false;
        platform::Point point;
        double at = 0;
    };
    std::vector<PointerAction> pointerActions;
    // Start in demonstration mode on the bundled data (--demo), and a track file or NMEA log
    // to replay (--replay).
    bool demo = false;
    std::filesystem::path replayFile;
};

// Parses the command line; nullopt with a message in *error for bad input (and for --help,
// with the usage text).
std::optional<ProgramOptions> ParseCommandLine(int argc, const char* const argv[], std::string* error);
std::string UsageText();

class CMovingMapApp {
public:
    using ViewFactory = std::function<std::unique_ptr<CMapViewBase>(CMovingMapApp&)>;

    explicit CMovingMapApp(ProgramOptions options);
    ~CMovingMapApp();

    // Runs the whole program; the process exit code.
    int Run(const ViewFactory& makeView);

    // Commands of the application and the frame; true when handled.
    bool OnCommand(int command);
    // The frame's exit question ("Exit" or closing the window).
    void AskExit();
    void About();
    void ChooseLanguage();
    void ShowMapSourceNotice();

    // Applies a language by name: "English" or a file listed in the data directory. False (and
    // English) when it cannot be loaded.
    bool ApplyLanguage(const std::string& name);

    CMovingMapDoc* Document() { return document_.get(); }
    platform::EventLoop* Loop() { return loop_.get(); }
    const ProgramOptions& Options() const { return options_; }
    bool StartupVisible() const { return startupVisible_; }
    const std::string& StartupStage() const { return startupStage_; }
    std::string VersionLine() const;
    void OnFrameTimer();
    void OnStopTimer();
    // A replay (demonstration, track or NMEA log) has reached its end. Without a window the
    // run is over then (true); in a window the demonstration goes round again (false).
    bool OnReplayFinished();
    void IssueDueCommands(CMapViewBase& view);

private:
    bool InitInstance(std::string* error);
    void ExitInstance();

    ProgramOptions options_;
    // SIGTERM/SIGINT: blocked from the start of Run (before any thread starts), they quit the
    // loop and the program ends through the same exit path as "Exit".
    std::unique_ptr<ShutdownSignals> signals_;
    InstanceLock lock_;
    std::unique_ptr<platform::DisplayBackend> backend_;
    std::unique_ptr<platform::EventLoop> loop_;
    std::unique_ptr<platform::ManualClock> simulatedClock_;
    platform::Clock* previousClock_ = nullptr;
    std::unique_ptr<CMovingMapDoc> document_;
    std::unique_ptr<CMapViewBase> view_;
    std::unique_ptr<ui::ScriptedAnswerer> headlessAnswerer_;
    ui::Answerer* previousAnswerer_ = nullptr;
    // In a window the key clicks and warnings sound through the audio device (unless a test has
    // put its own player in place); headless runs stay silent.
    std::unique_ptr<platform::SoundPlayer> soundPlayer_;
    platform::SoundPlayer* previousSoundPlayer_ = nullptr;
    bool startupVisible_ = false;
    std::string startupStage_;
    int framesWritten_ = 0;
    size_t nextCommand_ = 0;
    // --tap and --hold as the input events they make, in time order.
    std::vector<std::pair<platform::InputEvent, int64_t>> scriptedInput_;
    size_t nextInput_ = 0;
    int64_t startMs_ = 0;
};

}  // namespace trelvo
