// The autopilot output end to end: the demo flight's NMEA log replayed through a pseudo-terminal
// GPS port, the NMEA output on a second pseudo-terminal, and a reader there that checks every
// sentence and watches the waypoint follow the route's leg switches.
#include "app/Application.hpp"
#include "foundation/CoordinateFormat.hpp"
#include "foundation/DebugLog.hpp"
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

    // The first eight minutes of the flight, and a route over two of its positions: Bayreuth,
    // where it starts, then where it is after three and after six minutes.
    std::istringstream full(test::ReadFileBytes(data / "Tracks" / "Demo.nmea"));
    std::string line, excerpt;
    std::vector<RoutePoint> route(1);
    const std::vector<RoutePoint> demo = ReadRouteFile(data / "Routes" / "Demo.route").points;
    ASSERT_FALSE(demo.empty());
    route[0] = demo[0];
    std::string start;
    while (std::getline(full, line)) {
        if (line.rfind("$GPRMC,", 0) == 0) {
            const std::vector<std::string> f = Fields(line);
            const int t = std::stoi(f[1].substr(0, 2)) * 3600 + std::stoi(f[1].substr(2, 2)) * 60 + std::stoi(f[1].substr(4, 2));
            static int first = -1;
            if (first < 0) first = t;
            if (t - first >= 480) break;
            if ((route.size() == 1 && t - first >= 180) || (route.size() == 2 && t - first >= 360)) {
                RoutePoint p;
                p.name = p.key = "WP" + std::to_string(route.size());
                // "ddmm.mmm" and "dddmm.mmm", north and east in the demo region.
                p.latitude = std::stoi(f[3].substr(0, 2)) * 3600000 + static_cast<int>(std::stod(f[3].substr(2)) * 60000);
                p.longitude = std::stoi(f[5].substr(0, 3)) * 3600000 + static_cast<int>(std::stod(f[5].substr(3)) * 60000);
                route.push_back(p);
            }
        }
        excerpt += line + "\n";
    }
    ASSERT_EQ(route.size(), 3u);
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
    // Bayreuth at the start is passed at once, then the two points in turn.
    ASSERT_GE(waypoints.size(), 2u) << received.substr(0, 2000);
    // (The first RMC may come after the switch at Bayreuth.)
    if (waypoints.front() != "EDQD") waypoints.insert(waypoints.begin(), "EDQD");
    waypoints.resize(std::min<size_t>(waypoints.size(), 2));
    EXPECT_EQ(waypoints, (std::vector<std::string>{"EDQD", "WP1"}));
    EXPECT_LE(radio, 1) << "the radio sentences go once per change";
}

}  // namespace
}  // namespace trelvo
