// The program as a service manager or a device's power button meets it: a started process
// that gets SIGTERM or SIGINT, and a second start on the same program directory.
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path ProgramPath() { return fs::path(TRELVO_BINARY_DIR) / "src/trelvo/trelvo"; }

// Starts the program with its output in `output`; SDL gets its dummy driver.
pid_t Start(const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<std::string> args = {ProgramPath().string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// The exit status, or -1 when the process did not end in time (it is killed then).
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

bool WaitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        if (fs::exists(file, ec) && test::ReadFileBytes(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const size_t at = t.rfind('\n');
    return at == std::string::npos ? t : t.substr(at + 1);
}

fs::path DemoCopy(const test::TempDir& dir) {
    const fs::path data = dir.path() / "demo";
    fs::copy(test::SourcePath("data/demo"), data, fs::copy_options::recursive);
    return data;
}

struct SignalCase {
    const char* name;
    bool headless;
    int signal;
};

// Ended by a signal as by "Exit": status 0, the log finished, a quick change made just before
// (the "Show Track" command, saved ten seconds later) in the settings file.
TEST(ProgramShutdown, SignalEndsTheProgramAsExitDoes) {
    const std::vector<SignalCase> cases = {
        {"headless SIGTERM", true, SIGTERM},
        {"SDL dummy SIGTERM", false, SIGTERM},
        {"SDL dummy SIGINT", false, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path data = DemoCopy(dir);
        const fs::path log = data / "trelvo_log.txt";
        std::vector<std::string> args = {"--data", data.string(), "--size", "400x300", "--command", "2800@0"};
        if (c.headless) {
            // Simulated time runs as fast as the machine allows: a long run.
            args.insert(args.end(), {"--headless", "--duration", "1000000"});
        }
        const pid_t pid = Start(args, dir.path() / "output.txt");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(log, "CMapView::OnDocumentReady", 120s)) << test::ReadFileBytes(dir.path() / "output.txt");
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        const auto sent = std::chrono::steady_clock::now();
        const int status = WaitFor(pid, 60s);
        const auto took = std::chrono::steady_clock::now() - sent;
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << test::ReadFileBytes(dir.path() / "output.txt");
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_LT(took, 30s);  // seconds on a Release build; the sanitizers are slower
        const std::string text = test::ReadFileBytes(log);
        EXPECT_NE(text.find("Shutdown: signal " + std::to_string(c.signal) + " received"), std::string::npos);
        EXPECT_NE(text.find("ExitInstance: done"), std::string::npos);
        EXPECT_NE(LastLine(text).find("Log finished"), std::string::npos) << LastLine(text);
        // The demo settings show the track; the command switched it off.
        EXPECT_NE(test::ReadFileBytes(data / "TrelvoSetup.xml").find("<ShowTrack>0</ShowTrack>"), std::string::npos);
    }
}

// A second start on the same program directory is refused and leaves the running program's log
// alone; that program still ends cleanly afterwards.
TEST(ProgramShutdown, SecondStartIsRefusedWithoutTouchingTheLog) {
    test::TempDir dir;
    const fs::path data = DemoCopy(dir);
    const fs::path log = data / "trelvo_log.txt";
    const pid_t first = Start({"--data", data.string(), "--headless", "--size", "400x300", "--duration", "1000000"},
                              dir.path() / "first.txt");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForText(log, "CMapView::OnDocumentReady", 120s));
    const std::string before = test::ReadFileBytes(log);

    const pid_t second = Start({"--data", data.string(), "--headless", "--duration", "1"}, dir.path() / "second.txt");
    ASSERT_GT(second, 0);
    const int status = WaitFor(second, 60s);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(test::ReadFileBytes(dir.path() / "second.txt").find("already running"), std::string::npos);

    const std::string after = test::ReadFileBytes(log);
    EXPECT_EQ(after.substr(0, before.size()), before);  // only grown, by the first program
    EXPECT_NE(after.find("InitInstance: Version"), std::string::npos);
    EXPECT_EQ(after.find("already running"), std::string::npos);

    ASSERT_EQ(::kill(first, SIGTERM), 0);
    const int firstStatus = WaitFor(first, 60s);
    ASSERT_TRUE(WIFEXITED(firstStatus));
    EXPECT_EQ(WEXITSTATUS(firstStatus), 0);
    EXPECT_NE(LastLine(test::ReadFileBytes(log)).find("Log finished"), std::string::npos);
}

}  // namespace
}  // namespace trelvo
