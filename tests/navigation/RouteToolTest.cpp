// trelvo-route as users run it: the demo route shown, the demo flight replayed along it, a
// FliteStar plan imported, and every kind of bad input refused with status 1 and a message.
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace trelvo {
namespace {

namespace fs = std::filesystem;
const fs::path kTool = fs::path(TRELVO_BINARY_DIR) / "tools/trelvo-route/trelvo-route";

struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;
};

ToolRun RunTool(const test::TempDir& dir, const std::string& arguments) {
    const fs::path out = dir.path() / "stdout", err = dir.path() / "stderr";
    // The tool's diagnostic log goes below HOME: the scratch folder, not the user's.
    const std::string command = "HOME=" + dir.path().string() + " " + kTool.string() + " " + arguments + " >" +
                                out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(test::ReadFileBytes(out));
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    r.errors = test::ReadFileBytes(err);
    return r;
}

// The text of a member of a flat JSON line: `"key":value` up to the next comma or brace.
std::string Member(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const size_t at = line.find(tag);
    if (at == std::string::npos) return "<none>";
    size_t end = at + tag.size();
    if (line[end] == '"') {
        end = line.find('"', end + 1) + 1;
    } else {
        while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    }
    return line.substr(at + tag.size(), end - at - tag.size());
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class RouteToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kTool)) GTEST_SKIP() << "trelvo-route is not built";
    }
    test::TempDir dir;
    const fs::path demo = test::SourcePath("data/demo");
};

TEST_F(RouteToolTest, ShowsTheDemoRoutePointByPointThenLegByLeg) {
    const ToolRun r = RunTool(dir, "show Demo.route --data " + Quote(demo));
    ASSERT_EQ(r.status, 0) << r.errors;
    // Twelve points (EDQD, nine turnpoints, BAY, EDQD), then eleven legs.
    ASSERT_EQ(r.lines.size(), 23u);
    EXPECT_EQ(r.lines[0],
              "{\"name\":\"Bayreuth Airport\",\"type\":3,\"key\":\"EDQD\",\"lat\":179946000,\"lon\":41904000,"
              "\"elevation\":1601,\"frequency\":125.8,\"cruiseAltitude\":0,\"tas\":0}");
    EXPECT_EQ(Member(r.lines[1], "key"), "\"DTP01\"");
    EXPECT_EQ(Member(r.lines[1], "elevation"), "-9999");
    for (int leg = 0; leg < 11; ++leg) EXPECT_EQ(Member(r.lines[12 + leg], "leg"), std::to_string(leg));
    // DTP04 to DTP05, 65 km: intermediate points at 25 and 50 km of the default 25 km segments.
    EXPECT_EQ(Member(r.lines[16], "segments"), "2");
    EXPECT_NEAR(std::stod(Member(r.lines[16], "distance")), 65.41, 0.01);
    EXPECT_NEAR(std::stod(Member(r.lines[16], "course")), 253.66, 0.01);
    // EDQD to DTP01, 8 km: none.
    EXPECT_EQ(Member(r.lines[12], "segments"), "0");
    // The same file named by its path.
    const ToolRun byPath = RunTool(dir, "show " + Quote(demo / "Routes" / "Demo.route"));
    EXPECT_EQ(byPath.lines, r.lines);
}

TEST_F(RouteToolTest, ReplaysTheDemoFlightSecondBySecondWithTheSwitches) {
    const ToolRun r = RunTool(dir, "replay Demo.route " + Quote(demo / "Tracks" / "Demo.nmea") + " --data " + Quote(demo));
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_GT(r.lines.size(), 1000u);
    EXPECT_EQ(Member(r.lines.front(), "utc"), "\"11:09:54\"");
    std::string lastUtc;
    int active = -1;
    std::vector<int> switches;
    for (const std::string& line : r.lines) {
        const std::string utc = Member(line, "utc");
        EXPECT_GT(utc, lastUtc) << "one line per second of log time: " << line;
        lastUtc = utc;
        const int now = std::stoi(Member(line, "active"));
        const bool passed = Member(line, "passed") == "true";
        EXPECT_EQ(passed, now != active) << line;
        if (passed) {
            switches.push_back(now);
            // The line of a switch measures to the new point, not to the one passed (under 2 km).
            EXPECT_GT(std::stod(Member(line, "distanceToNext")), 2.0) << line;
        }
        active = now;
        EXPECT_GE(std::stoi(Member(line, "eteNext")), 0) << line;
    }
    // Bayreuth at once (the flight starts there), then the first three turnpoints within the log's hour.
    EXPECT_EQ(switches, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RouteToolTest, ImportsAFliteStarPlanMatchedAgainstTheDatabase) {
    const fs::path plan = dir.path() / "plan.txt";
    // A header, CR LF line ends, a trailing blank, a line with too few fields and an unknown point.
    test::WriteFileBytes(plan,
                         "# FliteStar/FliteMap generated flight plan.\r\n"
                         "FWP 1 X EDQD N 49 59.100 E 11 38.400 0\r\n"
                         "FWP 2 X BAY N 49 59.100 E 11 38.200 0 \r\n"
                         "FWP 3 X short N 49\r\n"
                         "FWP 4 X NOWHERE N 48 7.5 W 1 30.0 12\r\n");
    const fs::path out = dir.path() / "out.route";
    const ToolRun r = RunTool(dir, "import " + Quote(plan) + " " + Quote(out) + " --data " + Quote(demo));
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(Member(r.lines[0], "points"), "3");
    const ToolRun shown = RunTool(dir, "show " + Quote(out));
    ASSERT_EQ(shown.status, 0) << shown.errors;
    ASSERT_EQ(shown.lines.size(), 5u);
    EXPECT_EQ(Member(shown.lines[0], "name"), "\"Bayreuth Airport\"");
    EXPECT_EQ(Member(shown.lines[0], "type"), "3");
    EXPECT_EQ(Member(shown.lines[0], "elevation"), "1601");
    EXPECT_EQ(Member(shown.lines[1], "name"), "\"Bayreuth\"");
    // Not in the database: named by its identifier, 48 degrees 7.5 minutes N, 1 degree 30 W.
    EXPECT_EQ(shown.lines[2],
              "{\"name\":\"NOWHERE\",\"type\":0,\"key\":\"NOWHERE\",\"lat\":173250000,\"lon\":-5400000,"
              "\"elevation\":-9999,\"frequency\":0,\"cruiseAltitude\":0,\"tas\":0}");
    // Without a database the points keep their identifiers.
    const ToolRun bare = RunTool(dir, "import " + Quote(plan) + " " + Quote(dir.path() / "bare.route"));
    ASSERT_EQ(bare.status, 0) << bare.errors;
    EXPECT_EQ(Member(RunTool(dir, "show " + Quote(dir.path() / "bare.route")).lines[0], "name"), "\"EDQD\"");
}

TEST_F(RouteToolTest, RefusesBadInputWithAMessage) {
    test::WriteFileBytes(dir.path() / "wrong.txt", "FWP 1 X EDQD N 49 59.100 E 11 38.400 0\n");
    test::WriteFileBytes(dir.path() / "empty.route", "<Route></Route>\n");
    test::WriteFileBytes(dir.path() / "noise.nmea", "no sentences here\n");
    test::WriteFileBytes(dir.path() / "header.txt", "# FliteStar/FliteMap generated flight plan.\n");
    const fs::path route = demo / "Routes" / "Demo.route";
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"show " + Quote(dir.path() / "missing.route"), "cannot read"},
        {"show " + Quote(dir.path() / "empty.route"), "no route points"},
        {"show Demo.route --data " + Quote(dir.path() / "nothing"), "no such data folder"},
        {"import " + Quote(dir.path() / "wrong.txt") + " " + Quote(dir.path() / "x.route"), "Wrong File Format!"},
        {"import " + Quote(dir.path() / "missing.txt") + " " + Quote(dir.path() / "x.route"), "Cannot Open"},
        {"import " + Quote(dir.path() / "header.txt") + " " + Quote(dir.path() / "x.route"), "no route points"},
        {"replay " + Quote(route) + " " + Quote(dir.path() / "noise.nmea"), "no positions"},
        {"replay " + Quote(route) + " " + Quote(dir.path() / "missing.nmea"), "cannot read"},
        {"replay " + Quote(dir.path() / "empty.route") + " " + Quote(demo / "Tracks" / "Demo.nmea"), "no route points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = RunTool(dir, c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_NE(r.errors.find("trelvo-route: "), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "x.route"));
    // Wrong arguments: the usage, status 2.
    for (const char* arguments : {"", "show", "import a.txt", "replay a.route", "list x", "show a.route --data"})
        EXPECT_EQ(RunTool(dir, arguments).status, 2) << arguments;
}

}  // namespace
}  // namespace trelvo
