// trelvo-track traffic as users run it: a flight log in, the same log with FLARM traffic out.
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace trelvo {
namespace {

// The tool is looked up in the build tree; the test skips itself when no file exists there.
const std::filesystem::path kTool = std::filesystem::path(TRELVO_BINARY_DIR) / "tools/trelvo-track/trelvo-track";

// The arguments are joined with spaces and handed to the shell as they are, and all output is
// discarded. The result is the exit code, or -1 when the process did not exit normally, for
// example when a signal killed it.
int RunTool(const std::string& arguments) {
    const int status = std::system((kTool.string() + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TrafficToolTest, AddsTrafficAndRefusesBadArguments) {
    if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "trelvo-track is not built";
    test::TempDir dir;
    // The first 400 fixes of the demo flight without the traffic it carries.
    std::istringstream demo(test::ReadFileBytes(test::SourcePath("data/demo/Tracks/Demo.nmea")));
    std::string line, log;
    int fixes = 0;
    // Every $PFLA sentence is dropped and $GPRMC lines are counted as fixes. The getline runs
    // before the count check, so one extra line is read after the 400th fix and thrown away.
    while (std::getline(demo, line) && fixes < 400) {
        if (line.rfind("$PFLA", 0) == 0) continue;
        log += line + "\n";
        if (line.rfind("$GPRMC", 0) == 0) ++fixes;
    }
    test::WriteFileBytes(dir.path() / "in.nmea", log);
    const std::string in = (dir.path() / "in.nmea").string(), out = (dir.path() / "out.nmea").string();

    ASSERT_EQ(RunTool("traffic " + in + " " + out + " --targets 2"), 0);
    const std::string written = test::ReadFileBytes(out);
    // The first $PFLAA found must be followed by a comma; if none exists, both finds give npos.
    EXPECT_EQ(written.find("$PFLAA"), written.find("$PFLAA,"));
    int pflau = 0, pflaa = 0;
    std::istringstream lines(written);
    while (std::getline(lines, line)) {
        if (line.rfind("$PFLAU,", 0) == 0) ++pflau;
        if (line.rfind("$PFLAA,", 0) == 0) ++pflaa;
    }
    // There is one $PFLAU per fix, and with two targets at most two $PFLAA per fix, so at most
    // 800.
    EXPECT_EQ(pflau, 400);
    EXPECT_GT(pflaa, 0);
    EXPECT_LE(pflaa, 2 * 400);

    // Exit code 2 means bad arguments: a target count of 0, 21 or "x", or no output path. Exit
    // code 1 means an input that cannot be read or holds no sentences.
    EXPECT_EQ(RunTool("traffic " + in + " " + out + " --targets 0"), 2);
    EXPECT_EQ(RunTool("traffic " + in + " " + out + " --targets 21"), 2);
    EXPECT_EQ(RunTool("traffic " + in + " " + out + " --targets x"), 2);
    EXPECT_EQ(RunTool("traffic " + in), 2);
    EXPECT_EQ(RunTool("traffic " + (dir.path() / "missing.nmea").string() + " " + out), 1);
    test::WriteFileBytes(dir.path() / "empty.nmea", "no sentences here\n");
    EXPECT_EQ(RunTool("traffic " + (dir.path() / "empty.nmea").string() + " " + out), 1);
}

}  // namespace
}  // namespace trelvo
