/*
 * Turns the command line into ProgramOptions and then drives one whole run through
 * CMovingMapApp::Run. InitInstance prepares the directory, lock, display backend, event loop,
 * settings, language and toolkit. Run then builds the document and view, loads the document while
 * StartupWindowReporter paints each stage, arms the headless timers and scripted input, and runs
 * the loop. ExitInstance tears everything down in roughly the reverse order. The process-wide
 * clock, sound player and answerer are swapped in during start-up, and the previous ones are put
 * back at exit. Scripted commands and pointer events come out of IssueDueCommands, which re-arms
 * kCommandTimer for whatever is due next.
 */
#include "app/Application.hpp"
#include "ui/TextKeyboard.hpp"

#include "app/AppState.hpp"
#include "app/ProgramData.hpp"
#include "app/SetupStore.hpp"
#include "app/TextResources.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/MemoryStatus.hpp"
#include "platform/ProgramDirectory.hpp"
#include "platform/Text.hpp"
#include "ui/DialogHost.hpp"
#include "ui/MessageBox.hpp"
#include "ui/Toolkit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace trelvo {

namespace {

// TRELVO_VERSION must expand to a string literal, because the "V" is joined to it by literal
// concatenation.
constexpr const char* kVersion = "V" TRELVO_VERSION;

// The event loop's timers count milliseconds in an int: 20 days is well inside.
constexpr double kMaxTimerSeconds = 20 * 86400;
// A --hold keeps the finger down this long: past the first view tick, when the menu opens.
constexpr int64_t kHoldMs = 1500;

// Accepts only a string that is wholly one finite, non-negative number. "1.5s" fails because end
// stops at 's', an empty string fails because end == text, and "inf" or "nan" fail the isfinite
// test.
bool ParseDouble(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= 0;
}

// The start-up window of the load pipeline: each stage text is shown at once (the pipeline
// runs on the user-interface thread, so the frame is painted here rather than by the loop).
class StartupWindowReporter final : public StartupReporter {
public:
    // Both references must outlive the reporter; in Run it is a local variable, and stageText is
    // the application's own startupStage_.
    StartupWindowReporter(CMovingMapApp& app, std::string& stageText) : app_(app), stageText_(stageText) {}
    // The stage text goes into startupStage_, which the view reads through StartupStage() while
    // StartupVisible() is true. Paint is skipped when there is no loop yet.
    void Stage(const std::string& text) override {
        stageText_ = text;
        DebugLog::Log().Format("OnNewDocument: %s", text.c_str());
        if (app_.Loop() != nullptr) app_.Loop()->Paint();
    }
    // A modal box that the user must acknowledge before loading continues; in a headless run the
    // installed answerer answers it.
    void Notice(const std::string& text) override {
        ui::ShowMessage(text, "Trelvo", ui::kMbOk | ui::kMbIconExclamation);
    }

private:
    CMovingMapApp& app_;
    std::string& stageText_;
};

// The build date is the modification time of the running executable, shifted by the local offset
// at that moment and printed as DD.MM.YYYY. If stat fails, all three fields stay 0, which gives
// "00.00.0000".
std::string BuildDateOfProgramFile() {
    struct stat info {};
    int day = 0, month = 0, year = 0;
    if (::stat("/proc/self/exe", &info) == 0) {
        const int64_t ms = static_cast<int64_t>(info.st_mtime) * 1000;
        const platform::CivilTime t = platform::CivilFromMilliseconds(
            ms + platform::CurrentClock().LocalOffsetSeconds(ms) * 1000);
        day = t.day;
        month = t.month;
        year = t.year;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return text;
}

}  // namespace

// Returned both for --help and after an unknown argument.
std::string UsageText() {
    return "usage: trelvo [--data DIR] [--headless] [--size WxH] [--fullscreen]\n"
           "              [--duration SECONDS] [--frames DIR] [--every SECONDS] [--command N@T]...\n"
           "              [--tap X,Y@T]... [--hold X,Y@T]...\n"
           "              [--demo] [--replay FILE]\n"
           "  --data DIR        program directory: settings, log, caches; data folders below it\n"
           "                    (default: ~/.local/share/trelvo)\n"
           "  --headless        run without a window, in simulated time\n"
           "  --size WxH        window or frame size (default 800x480)\n"
           "  --fullscreen      use the whole screen (a device)\n"
           "  --duration S      headless: stop after S simulated seconds\n"
           "  --frames DIR      headless: write the frame as PNG into DIR ...\n"
           "  --every S         ... every S simulated seconds (default 1)\n"
           "  --command N@T     issue command number N at second T (simulated when headless; repeatable)\n"
           "  --tap X,Y@T       tap the pixel X,Y of the frame at second T (repeatable)\n"
           "  --hold X,Y@T      press and hold there at second T, as for the tap-and-hold menu\n"
           "  --demo            start in demonstration mode (the demo track of the track folder)\n"
           "  --replay FILE     replay a track file, or an NMEA log as the GPS\n";
}

// Single-valued flags keep their last occurrence, while --command, --tap and --hold accumulate.
// Any bad argument ends parsing at once.
std::optional<ProgramOptions> ParseCommandLine(int argc, const char* const argv[], std::string* error) {
    ProgramOptions options;
    auto fail = [&](const std::string& message) -> std::optional<ProgramOptions> {
        if (error != nullptr) *error = message;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value, so the value is not read again as an argument. It returns
        // nullptr when the flag is the last word.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") return fail(UsageText());
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fullscreen") {
            options.fullScreen = true;
        } else if (arg == "--data") {
            const char* v = value();
            if (v == nullptr || *v == '\0') return fail("--data needs a directory");
            options.dataDirectory = v;
        } else if (arg == "--size") {
            const char* v = value();
            int w = 0, h = 0;
            char extra = 0;
            // sscanf returns exactly 2 only when nothing follows the height. "800x480" gives 2,
            // "800x480p" gives 3 (the trailing character lands in extra), and "800" gives 1.
            if (v == nullptr || std::sscanf(v, "%dx%d%c", &w, &h, &extra) != 2 || w < 160 || h < 120 || w > 8192 || h > 8192)
                return fail("--size needs WxH, at least 160x120 and at most 8192x8192");
            options.size = {w, h};
        } else if (arg == "--duration" || arg == "--every") {
            const char* v = value();
            double seconds = 0;
            // The upper bound is what keeps the later conversion to integer milliseconds within an
            // int.
            if (v == nullptr || !ParseDouble(v, seconds) || !(seconds >= 0 && seconds <= kMaxTimerSeconds))
                return fail(arg + " needs a number of seconds, at most " + std::to_string(int(kMaxTimerSeconds)));
            (arg == "--duration" ? options.durationSeconds : options.everySeconds) = seconds;
        } else if (arg == "--frames") {
            const char* v = value();
            if (v == nullptr || *v == '\0') return fail("--frames needs a directory");
            options.framesDirectory = v;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--replay") {
            const char* v = value();
            if (v == nullptr || *v == '\0') return fail("--replay needs a track file or an NMEA log");
            options.replayFile = v;
        } else if (arg == "--command") {
            const char* v = value();
            int command = 0;
            double at = 0;
            char extra = 0;
            // "2000@30" gives command 2000 at 30.0 seconds. Command numbers must be positive, and
            // trailing text makes the count 3 and fails.
            if (v == nullptr || std::sscanf(v, "%d@%lf%c", &command, &at, &extra) != 2 || command <= 0 ||
                !(at >= 0 && at <= kMaxTimerSeconds))
                return fail("--command needs N@SECONDS, e.g. 2000@30, at most " + std::to_string(int(kMaxTimerSeconds)) +
                            " seconds");
            options.commands.emplace_back(command, at);
        } else if (arg == "--tap" || arg == "--hold") {
            const char* v = value();
            ProgramOptions::PointerAction action;
            action.hold = arg == "--hold";
            char extra = 0;
            // Coordinates are checked only against 0..8192, not against --size, and point into the
            // frame.
            if (v == nullptr ||
                std::sscanf(v, "%d,%d@%lf%c", &action.point.x, &action.point.y, &action.at, &extra) != 3 ||
                action.point.x < 0 || action.point.y < 0 || action.point.x > 8192 || action.point.y > 8192 ||
                !(action.at >= 0 && action.at <= kMaxTimerSeconds))
                return fail(arg + " needs X,Y@SECONDS, e.g. 400,240@30 (pixels of the frame)");
            options.pointerActions.push_back(action);
        } else {
            return fail("unknown argument " + arg + "\n" + UsageText());
        }
    }
    // The default directory is applied after the loop so that a later --data always wins.
    if (options.dataDirectory.empty()) options.dataDirectory = platform::DefaultProgramDirectory();
    // Frames requested without a positive --every (including --every 0) are written once per
    // second.
    if (!options.framesDirectory.empty() && options.everySeconds <= 0) options.everySeconds = 1;
    // The stable sort keeps command-line order among commands with equal times. IssueDueCommands
    // relies on the time order to scan with a single index.
    std::stable_sort(options.commands.begin(), options.commands.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return options;
}

CMovingMapApp::CMovingMapApp(ProgramOptions options) : options_(std::move(options)) {}

// Run already calls ExitInstance. The pointers that call resets make this second call skip the
// document, sound, answerer and clock steps.
CMovingMapApp::~CMovingMapApp() { ExitInstance(); }

// Gives "Version V<version> (Build DD.MM.YYYY)", as shown in the About dialog.
std::string CMovingMapApp::VersionLine() const {
    return std::string("Version ") + kVersion + " (Build " + BuildDateOfProgramFile() + ")";
}

// The shared error_code ec swallows filesystem errors; the is_directory check after
// create_directories decides the outcome. If the directory does not exist, the || stops before
// is_empty is called.
bool CMovingMapApp::InitInstance(std::string* error) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(options_.dataDirectory, ec);
    // An installed program's first start in its default directory gets the installed demo data.
    const bool firstStart = (!std::filesystem::exists(dir, ec) || std::filesystem::is_empty(dir, ec)) &&
                            dir == std::filesystem::absolute(platform::DefaultProgramDirectory(), ec);
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
        *error = "Cannot use " + dir.string() + " as program directory";
        return false;
    }
    // The program directory is set before the lock and the log, and both of those live inside it.
    platform::SetProgramDirectory(dir, "trelvo");

    // One program per program directory: two would rewrite the same settings and caches. The
    // lock comes before the first log line: a refused start must not start a new log over the
    // running program's (it says why on stderr instead).
    if (!lock_.Acquire(dir)) {
        *error = lock_.Message();
        return false;
    }
    // Seeding happens only after the lock is held, so two starts cannot copy into the same fresh
    // directory.
    if (firstStart) {
        const std::filesystem::path installed = platform::InstalledDataDirectory();
        if (!installed.empty() && SeedProgramDirectory(dir, installed))
            DebugLog::Log().Format("InitInstance: new program directory, demo data copied from %s",
                                   (installed / "demo").c_str());
    }

    // If the SDL backend fails, headless is switched on, so the next block sets up the simulated
    // run instead.
    if (!options_.headless) {
        platform::SdlOptions sdl;
        sdl.size = options_.size;
        sdl.fullScreen = options_.fullScreen;
        std::string why;
        backend_ = platform::CreateSdlBackend(sdl, &why);
        if (!backend_) {
            std::fprintf(stderr, "trelvo: no window (%s); running headless\n", why.c_str());
            options_.headless = true;
        } else if (dynamic_cast<platform::NullSoundPlayer*>(&platform::CurrentSoundPlayer()) != nullptr) {
            soundPlayer_ = std::make_unique<platform::SdlSoundPlayer>();
            previousSoundPlayer_ = platform::SetSoundPlayer(soundPlayer_.get());
        }
    }
    if (options_.headless) {
        // Simulated time: the loop jumps to the next timer instead of waiting for it.
        simulatedClock_ = std::make_unique<platform::ManualClock>(platform::CurrentClock().UtcMilliseconds());
        previousClock_ = platform::SetClock(simulatedClock_.get());
        backend_ = std::make_unique<platform::HeadlessBackend>(options_.size, platform::kDefaultDpi, simulatedClock_.get());
        // Nobody can answer a question in a headless run: each gets its first key, and is shown.
        headlessAnswerer_ = std::make_unique<ui::ScriptedAnswerer>();
        headlessAnswerer_->SetFallbackToFirstKey(true);
        previousAnswerer_ = ui::SetAnswerer(headlessAnswerer_.get());
    }
    // This is read after any clock swap, so in a headless run it is simulated time. All offsets in
    // IssueDueCommands and the frame names count from here.
    startMs_ = platform::CurrentClock().UtcMilliseconds();
    loop_ = std::make_unique<platform::EventLoop>(*backend_);
    // A signal quits the loop (a modal box open at the time ends unanswered); a signal that
    // came during start-up is handed over now and ends the run as soon as the loop starts.
    if (signals_) signals_->SetRequest([loop = loop_.get()](int) { loop->Quit(0); });
    const int dpi = loop_->Dpi();
    const platform::Size screen = loop_->ScreenSize();

    DebugLog::Log().Format("InitInstance: Version %s ", kVersion);
    // The struct is zero-initialised, so if uname fails the log line shows empty strings.
    struct utsname os {};
    ::uname(&os);
    DebugLog::Log().Format("OSVersion: %s Platform: %s, %s Screen %dx%d", os.release, os.sysname, os.machine,
                           screen.width, screen.height);

    LoadSetup(dir, dpi);
    SetupStore& setup = Setup();
    if (setup.language != kDefaultLanguage) {
        // A missing language file keeps the program's own texts without changing the setting.
        const auto file = LanguageFile(setup.dataDirectory, setup.language);
        if (file.empty() || !CurrentTexts().LoadFile(file)) CurrentTexts().UseBuiltIn();
    }

    ui::Toolkit& toolkit = ui::CurrentToolkit();
    // std::copy does no bounds check: the toolkit's key arrays must be at least as long as the
    // setup's soft-key arrays.
    std::copy(setup.softKeyH.begin(), setup.softKeyH.end(), toolkit.horizontalKeys.begin());
    std::copy(setup.softKeyV.begin(), setup.softKeyV.end(), toolkit.verticalKeys.begin());
    toolkit.dataDirectory = setup.dataDirectory;
    ui::SetSkinLanguage(setup.language);
    // A backend that reports 0 or a negative DPI gets the default DPI.
    toolkit.dpi = dpi > 0 ? dpi : platform::kDefaultDpi;
    toolkit.fullScreen = options_.fullScreen;
    toolkit.loop = loop_.get();
    // These are loaded after the language step above, so they come out in the chosen language.
    toolkit.buttonTexts = {
        {ui::kIdOk, LoadText(text::kButtonOk)},       {ui::kIdCancel, LoadText(text::kButtonCancel)},
        {ui::kIdAbort, LoadText(text::kButtonAbort)}, {ui::kIdRetry, LoadText(text::kButtonRetry)},
        {ui::kIdIgnore, LoadText(text::kButtonIgnore)}, {ui::kIdYes, LoadText(text::kButtonYes)},
        {ui::kIdNo, LoadText(text::kButtonNo)},
    };
    return true;
}

// Returns 2 when InitInstance fails, 1 when the document fails to load (the destructor's
// ExitInstance then tidies up), and otherwise the loop's exit code.
int CMovingMapApp::Run(const ViewFactory& makeView) {
    // Before the window, the reader threads and every other thread exist.
    signals_ = std::make_unique<ShutdownSignals>();
    std::string error;
    if (!InitInstance(&error)) {
        std::fprintf(stderr, "trelvo: %s\n", error.c_str());
        // Without the lock the log file is the running program's.
        if (lock_.Held()) DebugLog::Log().Format("InitInstance: %s", error.c_str());
        signals_.reset();
        return 2;
    }

    document_ = std::make_unique<CMovingMapDoc>();
    view_ = makeView(*this);
    // The view becomes the main window of both the loop and the toolkit before anything can show a
    // box.
    loop_->SetMainWindow(view_.get());
    ui::CurrentToolkit().mainWindow = view_.get();
    // A broken settings file is said before anything runs on the defaults.
    if (!SetupStartupNotice().empty())
        ui::ShowMessage(SetupStartupNotice(), "Trelvo", ui::kMbOk | ui::kMbIconExclamation);

    // startupVisible_ is true only while OnNewDocument runs, which is the only time the view
    // paints the stage text.
    startupVisible_ = true;
    StartupWindowReporter reporter(*this, startupStage_);
    const bool loaded = document_->OnNewDocument(reporter);
    startupVisible_ = false;
    if (!loaded) {
        DebugLog::Log().Format("InitInstance: loading failed");
        return 1;
    }
    // The message is queued, so the view handles it once the loop is running.
    view_->PostMessage(kDocumentReadyMessage, 1, 0);
    view_->Invalidate();
    ShowMapSourceNotice();

    if (options_.headless) {
        if (options_.durationSeconds > 0)
            view_->SetTimer(kStopTimer, static_cast<int>(std::lround(options_.durationSeconds * 1000)));
        if (!options_.framesDirectory.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options_.framesDirectory, ec);
            // The std::max keeps the period at least 1 ms. For example, --every 0.0001 rounds to 0
            // and becomes 1.
            view_->SetTimer(kFrameTimer, std::max(1, static_cast<int>(std::lround(options_.everySeconds * 1000))));
        }
    }
    // A tap becomes Down and Up at the same time; a hold becomes Up kHoldMs later. For example,
    // --hold 400,240@30 gives Down at 30,000 ms and Up at 31,500 ms. Because the sort is stable, a
    // tap's Down, which is added first, stays ahead of its Up.
    for (const auto& action : options_.pointerActions) {
        const int64_t at = std::llround(action.at * 1000);
        scriptedInput_.emplace_back(platform::InputEvent::Down(action.point), at);
        scriptedInput_.emplace_back(platform::InputEvent::Up(action.point), at + (action.hold ? kHoldMs : 0));
    }
    std::stable_sort(scriptedInput_.begin(), scriptedInput_.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    // Issues everything due at time 0 and arms kCommandTimer for the next entry.
    IssueDueCommands(*view_);
    const int code = loop_->Run();
    // framesWritten_ counts only PNGs that were saved successfully.
    if (!options_.framesDirectory.empty()) OnFrameTimer();  // the last state, too
    if (!options_.framesDirectory.empty())
        std::printf("trelvo: %d frames written to %s\n", framesWritten_, options_.framesDirectory.c_str());
    ExitInstance();
    return code;
}

void CMovingMapApp::ExitInstance() {
    // From here on a signal only counts as the second one (which ends the process at once).
    if (signals_) signals_->SetRequest(nullptr);
    // A quick change still waiting for its deferred save is not lost.
    if (lock_.Held() && SetupChangePending() && !SavePendingSetup())
        DebugLog::Log().Format("ExitInstance: pending settings could not be saved");
    // Shutdown runs while the view still exists; the view is destroyed before the document.
    if (document_) document_->Shutdown();
    view_.reset();
    document_.reset();
    ui::Toolkit& toolkit = ui::CurrentToolkit();
    // The toolkit's pointers are cleared before the loop and the view they point to are gone.
    toolkit.loop = nullptr;
    toolkit.mainWindow = nullptr;
    // The loop goes before backend_, because it was built on *backend_.
    loop_.reset();
    if (soundPlayer_) {
        // Playback stops before the previous player is restored and this one is destroyed.
        soundPlayer_->Stop();
        platform::SetSoundPlayer(previousSoundPlayer_);
        soundPlayer_.reset();
    }
    backend_.reset();
    if (headlessAnswerer_) {
        ui::SetAnswerer(previousAnswerer_);
        // Each question that was answered automatically in a headless run is logged with its text
        // and caption.
        for (const auto& q : headlessAnswerer_->Asked())
            DebugLog::Log().Format("Headless: question \"%s\" (%s) answered by its first key", q.text.c_str(), q.caption.c_str());
        headlessAnswerer_.reset();
    }
    if (simulatedClock_) {
        // The clock is restored only after backend_ is reset, because the headless backend holds a
        // pointer to simulatedClock_.
        platform::SetClock(previousClock_);
        simulatedClock_.reset();
    }
    // The final log line is written before the lock is released, while the log file is still this
    // program's.
    if (lock_.Held()) DebugLog::Log().Format("ExitInstance: done");
    lock_.Release();
    signals_.reset();
}

// Returns false for every other command so the caller can route it elsewhere.
bool CMovingMapApp::OnCommand(int cmd) {
    switch (cmd) {
        case command::kExit: AskExit(); return true;
        case command::kAbout: About(); return true;
        case command::kLanguage: ChooseLanguage(); return true;
        case command::kMapCopyright: ShowMapSourceNotice(); return true;
        default: return false;
    }
}

void CMovingMapApp::AskExit() {
    // The loop quits only on Yes; any other answer leaves the program running.
    if (ui::ShowMessage(LoadText(text::kExitQuestion), LoadText(text::kExitCaption), ui::kMbYesNo | ui::kMbIconQuestion) ==
        ui::kIdYes)
        loop_->Quit(0);
}

void CMovingMapApp::About() {
    ui::DialogSpec spec;
    spec.caption = "About Trelvo";
    spec.banner = "Trelvo";
    const platform::MemoryStatus memory = platform::CurrentMemoryMonitor().Query();
    char free[64];
    // The free-memory figure is taken at the moment the dialog opens.
    std::snprintf(free, sizeof free, "Free Memory: %llu Bytes", static_cast<unsigned long long>(memory.availableBytes));
    spec.lines = {VersionLine(), free};
    ui::RunDialog(spec);
}

// Unlike the start-up path in InitInstance, a failed load here also resets setup.language to the
// default. Nothing is saved here; ChooseLanguage saves afterwards.
bool CMovingMapApp::ApplyLanguage(const std::string& name) {
    SetupStore& setup = Setup();
    if (name == kDefaultLanguage) {
        CurrentTexts().UseBuiltIn();
        setup.language = kDefaultLanguage;
        return true;
    }
    const auto file = LanguageFile(setup.dataDirectory, name);
    if (file.empty() || !CurrentTexts().LoadFile(file)) {
        CurrentTexts().UseBuiltIn();
        setup.language = kDefaultLanguage;
        return false;
    }
    setup.language = name;
    return true;
}

void CMovingMapApp::ChooseLanguage() {
    SetupStore& setup = Setup();
    ui::DialogSpec spec;
    spec.caption = "Language";
    spec.lines = {"Select Language:"};
    spec.choices = ListLanguages(setup.dataDirectory);
    spec.withCancel = true;
    // Pre-selects the current language; if it is not in the list, spec.selected keeps its default.
    for (size_t i = 0; i < spec.choices.size(); ++i)
        if (spec.choices[i] == setup.language) spec.selected = static_cast<int>(i);
    const ui::Answer answer = ui::RunDialog(spec);
    // Cancel, or no selection, returns with language, buttons and settings unchanged.
    // answer.selected is used as an index into spec.choices.
    if (answer.result != ui::kIdOk || answer.selected < 0) return;
    ApplyLanguage(spec.choices[answer.selected]);
    ui::Toolkit& toolkit = ui::CurrentToolkit();
    // Only these four button texts are reloaded for the new language.
    toolkit.buttonTexts[ui::kIdOk] = LoadText(text::kButtonOk);
    toolkit.buttonTexts[ui::kIdCancel] = LoadText(text::kButtonCancel);
    toolkit.buttonTexts[ui::kIdYes] = LoadText(text::kButtonYes);
    toolkit.buttonTexts[ui::kIdNo] = LoadText(text::kButtonNo);
    if (view_) view_->Invalidate();
    // The setting is saved even when ApplyLanguage fell back to the default.
    SaveSetup();
}

void CMovingMapApp::ShowMapSourceNotice() {
    if (!document_) return;
    const auto notice = document_->MapSourceNotice();
    if (!notice) return;
    ui::DialogSpec spec;
    spec.caption = "Map Copyright";
    // Notice text that is not valid UTF-8 is treated as Latin-1 and converted before display.
    spec.scrollText = (platform::IsValidUtf8(*notice) ? *notice : platform::Latin1ToUtf8(*notice)) + "\n\n" +
                      LoadText(text::kMapSourceNotice);
    ui::RunDialog(spec);
}

void CMovingMapApp::OnFrameTimer() {
    if (!loop_ || options_.framesDirectory.empty()) return;
    loop_->Paint();
    char name[64];
    const double seconds = static_cast<double>(platform::CurrentClock().UtcMilliseconds() - startMs_) / 1000.0;
    // For example, frame 3 at 12.5 seconds is named "frame-00003-00012.5s.png"; the seconds are
    // simulated in a headless run.
    std::snprintf(name, sizeof name, "frame-%05d-%07.1fs.png", framesWritten_, seconds);
    if (loop_->Frame().SavePng(options_.framesDirectory / name)) ++framesWritten_;
}

void CMovingMapApp::OnStopTimer() {
    if (loop_) loop_->Quit(0);
}

bool CMovingMapApp::OnReplayFinished() {
    // Returns true only in a headless run with a loop, after asking the loop to quit.
    if (!options_.headless || !loop_) return false;
    loop_->Quit(0);
    return true;
}

void CMovingMapApp::IssueDueCommands(CMapViewBase& view) {
    // In a window the times are real seconds since the start (scripted checks of the screen).
    const int64_t now = platform::CurrentClock().UtcMilliseconds() - startMs_;
    // The timer is killed first and armed again only when something is still pending, so at most
    // one wake-up is outstanding.
    view.KillTimer(kCommandTimer);
    int64_t nextDue = -1;
    while (nextCommand_ < options_.commands.size()) {
        const auto& [cmd, at] = options_.commands[nextCommand_];
        // Both lists are in time order and their indices only move forward, so each entry is
        // issued once.
        const int64_t due = std::llround(at * 1000);
        if (due > now) {
            nextDue = due;
            break;
        }
        ++nextCommand_;
        view.PostMessage(ui::kCommandMessage, cmd, 0);
    }
    while (nextInput_ < scriptedInput_.size()) {
        const auto& [event, due] = scriptedInput_[nextInput_];
        if (due > now) {
            // nextDue becomes the earlier of the next command and the next input; -1 means nothing
            // is left.
            nextDue = nextDue < 0 ? due : std::min(nextDue, due);
            break;
        }
        ++nextInput_;
        // Queued like real input, so it reaches whichever window is on top then (a menu).
        if (auto* headless = dynamic_cast<platform::HeadlessBackend*>(&loop_->Backend()))
            headless->Push(event);
        else
            loop_->Dispatch(event);
    }
    // Example: now is 29,000 ms and the next entry is due at 30 s, so the timer fires in 1,000 ms.
    // The delay is never less than 1 ms.
    if (nextDue >= 0) view.SetTimer(kCommandTimer, static_cast<int>(std::max<int64_t>(1, nextDue - now)));
}

}  // namespace trelvo
