// The autopilot output end to end: the demo flight's NMEA log replayed through a pseudo-terminal
// GPS port, the NMEA output on a second pseudo-terminal, and a reader there that checks every
// sentence and watches the waypoint follow three of the route's leg switches.
#include "app/Application.hpp"
#include "foundation/CoordinateFormat.hpp"
#include "foundation/DebugLog.hpp"
#include "foundation/Geometry.hpp"
#include "navigation/RouteFile.hpp"
#include "support/TestSupport.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace trelvo {
namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

bool ValidChecksum(const std::string& line) {
    const size_t star = line.rfind('*');
    if (star == std::string::npos || star + 3 != line.size()) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return line.compare(star + 1, 2, hex) == 0;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line.substr(0, line.find('*')));
    std::string field;
    while (std::getline(in, field, ',')) f.push_back(field);
    return f;
}

TEST(NavigationOutputRun, WaypointOfTheOutputFollowsTheLegSwitches) {
    test::TempDir dir;
    const auto data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);

    // The output port: a pseudo-terminal whose far end this test reads.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    const std::string setup = test::ReadFileBytes(data / "TrelvoSetup.xml");
    test::WriteFileBytes(data / "TrelvoSetup.xml",
                         Replace(Replace(setup, "<NMEAOutPort>NONE</NMEAOutPort>", std::string("<NMEAOutPort>") + name + "</NMEAOutPort>"),
                                 "<NMEAOutActive>0</NMEAOutActive>", "<NMEAOutActive>1</NMEAOutActive>"));

    // A route from Bayreuth, where the flight starts, over points of the flight itself, each the
    // first fix 4 km from the point before: farther than the 3 km area of the aerodrome left,
    // so no point is passed while the passed aerodrome still holds the switching, and 2 km
    // before each point the next one becomes active. The log ends 30 s after WP2, more than
    // 2 km short of WP3, so the last switch is to WP3 and no wrap-around follows.
    struct LogFix {
        int second;
        GeoPos position;
        size_t end;  // where its line ends in the log
    };
    const std::string full = test::ReadFileBytes(data / "Tracks" / "Demo.nmea");
    std::vector<LogFix> fixes;
    for (size_t at = 0; at < full.size();) {
        size_t eol = full.find('\n', at);
        if (eol == std::string::npos) eol = full.size();
        const std::string line = full.substr(at, eol - at);
        if (line.rfind("$GPRMC,", 0) == 0) {
            const std::vector<std::string> f = Fields(line);
            // "ddmm.mmm" and "dddmm.mmm", north and east in the demo region.
            const GeoPos p{std::stoi(f[3].substr(0, 2)) * 3600000 + static_cast<int>(std::stod(f[3].substr(2)) * 60000),
                           std::stoi(f[5].substr(0, 3)) * 3600000 + static_cast<int>(std::stod(f[5].substr(3)) * 60000)};
            fixes.push_back({std::stoi(f[1].substr(0, 2)) * 3600 + std::stoi(f[1].substr(2, 2)) * 60 +
                                 std::stoi(f[1].substr(4, 2)),
                             p, eol});
        }
        at = eol + 1;
    }
    const std::vector<RoutePoint> demo = ReadRouteFile(data / "Routes" / "Demo.route").points;
    ASSERT_FALSE(demo.empty());
    std::vector<RoutePoint> route{demo[0]};
    int wp2Second = -1;
    for (const LogFix& fix : fixes) {
        if (route.size() == 4) break;
        if (RhumbDistanceCourse(route.back().Position(), fix.position) < 4.0) continue;
        RoutePoint p;
        p.name = p.key = "WP" + std::to_string(route.size());
        p.latitude = fix.position.latitude;
        p.longitude = fix.position.longitude;
        route.push_back(p);
        if (route.size() == 3) wp2Second = fix.second;
    }
    ASSERT_EQ(route.size(), 4u);
    std::string excerpt;
    for (const LogFix& fix : fixes)
        if (fix.second <= wp2Second + 30) excerpt = full.substr(0, fix.end + 1);
    ASSERT_LT(fixes.back().second - fixes.front().second, 3 * 3600);
    ASSERT_LT(wp2Second - fixes.front().second, 10 * 60) << "a short replay";
    XmlFile writer;
    ASSERT_TRUE(WriteRouteFile(writer, data / "Routes" / "Demo.route", route));
    const auto log = dir.path() / "flight.nmea";
    test::WriteFileBytes(log, excerpt);

    std::atomic<bool> stop{false};
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) received.append(buffer, static_cast<size_t>(n));
        }
    });

    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.durationSeconds = 3600;
    options.replayFile = log;
    DebugLog::Log().ResetForTesting();
    {
        CMovingMapApp app(options);
        ASSERT_EQ(app.Run([](CMovingMapApp& a) { return std::make_unique<CMapView>(a); }), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    reader.join();
    ::close(slave);
    ::close(master);

    std::vector<std::string> waypoints;  // the waypoint of each RTE, when it changes
    int rmc = 0, rmb = 0, radio = 0;
    std::istringstream in(received);
    std::string line;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << line;
        line.pop_back();
        ASSERT_EQ(line[0], '$') << line;
        if (line.rfind("$PMRRC", 0) == 0) {
            // The radio sentences carry their own check characters.
            ASSERT_GE(line.size(), 9u) << line;
            unsigned char sum = 0;
            for (size_t i = 6; i + 2 < line.size(); ++i) sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(line[i]));
            EXPECT_EQ(line.substr(line.size() - 2), std::string({char(sum / 16 + 48), char(sum % 16 + 48)})) << line;
            // Only Bayreuth has a frequency: "$PMRRC01" with 125.800, its list after it.
            if (line.rfind("$PMRRC01", 0) == 0) {
                EXPECT_EQ(line, "$PMRRC01MP02>");
                ++radio;
            }
            continue;
        }
        ASSERT_TRUE(ValidChecksum(line)) << line;
        const std::vector<std::string> f = Fields(line);
        if (f[0] == "$GPRMC") ++rmc;
        if (f[0] == "$GPRMB") {
            ++rmb;
            ASSERT_EQ(f.size(), 14u) << line;
            EXPECT_TRUE(f[3] == "L" || f[3] == "R") << line;
        }
        if (f[0] == "$GPRTE") {
            ASSERT_EQ(f.size(), 6u) << line;
            if (waypoints.empty() || waypoints.back() != f[5]) waypoints.push_back(f[5]);
        }
    }
    EXPECT_GT(rmc, 50);
    EXPECT_EQ(rmb, rmc) << "navigation sentences after every forwarded RMC";
    // Bayreuth at the start is passed at once, then each point in turn.
    ASSERT_GE(waypoints.size(), 2u) << received.substr(0, 2000);
    // (The first RMC may come after the switch at Bayreuth.)
    if (waypoints.front() != "EDQD") waypoints.insert(waypoints.begin(), "EDQD");
    EXPECT_EQ(waypoints, (std::vector<std::string>{"EDQD", "WP1", "WP2", "WP3"}));
    EXPECT_LE(radio, 1) << "the radio sentences go once per change";
}

}  // namespace
}  // namespace trelvo
