// trelvo-route: routes without a window, over the navigation code the program runs.
//
//   trelvo-route show FILE.route [--data DIR]
//   trelvo-route import FILE.txt OUT.route [--data DIR]
//   trelvo-route replay FILE.route LOG [--data DIR]
//
// show: one JSON line per point, then one per leg. import: a FliteStar plan, its points
// completed from the waypoint database of DIR ("Waypoints" below it). replay: the navigation
// along an NMEA log or a track file, one JSON line per second of log time.
#include "app/TrackFile.hpp"
#include "database/WaypointDatabase.hpp"
#include "foundation/Json.hpp"
#include "navigation/Navigation.hpp"
#include "navigation/RouteFile.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"
#include "sensors/LineFramer.hpp"
#include "sensors/NmeaParser.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace trelvo;
namespace fs = std::filesystem;

int Usage() {
    std::fprintf(stderr,
                 "usage: trelvo-route show FILE.route [--data DIR]\n"
                 "       trelvo-route import FILE.txt OUT.route [--data DIR]\n"
                 "       trelvo-route replay FILE.route LOG [--data DIR]\n");
    return 2;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "trelvo-route: %s\n", text.c_str());
    return 1;
}

// A route named as given, or below DIR/Routes when it is not there.
fs::path FindRoute(const std::string& name, const std::optional<fs::path>& data) {
    std::error_code ec;
    if (fs::exists(name, ec) || !data) return fs::path(name);
    return ResolveRoutePath(*data / "Routes", name);
}

std::vector<Waypoint> LoadWaypoints(const std::optional<fs::path>& data) {
    if (!data) return {};
    const fs::path folder = platform::ResolvePath(*data, "\\Waypoints");
    // Point files are read as they are; no cache is written into the data directory.
    WaypointDatabase db(folder);
    for (const fs::path& file : platform::GlobNoCase(folder, "*.pts")) db.XMLLoadWaypoints(file);
    return db.Waypoints();
}

bool ReadRoute(const fs::path& file, std::vector<RoutePoint>& points, std::string& error) {
    const RouteReadResult r = ReadRouteFile(file);
    if (!r.opened) {
        error = "cannot read " + file.string();
        return false;
    }
    if (r.points.empty()) {
        error = file.string() + ": no route points";
        return false;
    }
    points = r.points;
    return true;
}

int Show(const fs::path& file) {
    std::vector<RoutePoint> points;
    std::string error;
    if (!ReadRoute(file, points, error)) return Fail(error);
    RebuildRouteSegments(points, kDefaultRouteSegmentLength);
    for (const RoutePoint& p : points) {
        std::printf("{\"name\":%s,\"type\":%d,\"key\":%s,\"lat\":%d,\"lon\":%d,\"elevation\":%d,\"frequency\":%s,"
                    "\"cruiseAltitude\":%d,\"tas\":%d}\n",
                    JsonString(p.name).c_str(), p.pointType, JsonString(p.key).c_str(), p.latitude, p.longitude,
                    p.elevation, JsonNumber(p.frequency).c_str(), p.cruiseAltitude, p.tas);
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        std::printf("{\"leg\":%zu,\"course\":%s,\"distance\":%s,\"segments\":%d}\n", i,
                    JsonNumber(points[i].legCourse).c_str(), JsonNumber(points[i].legDistance).c_str(),
                    IntermediatePointCount(points[i].legDistance, kDefaultRouteSegmentLength));
    }
    return 0;
}

int Import(const fs::path& plan, const fs::path& out, const std::optional<fs::path>& data) {
    const RouteReadResult r = ImportFliteStarFile(plan, LoadWaypoints(data));
    if (!r.message.empty()) {
        std::string text = r.message;
        for (char& c : text)
            if (c == '\n') c = ' ';
        return Fail(plan.string() + ": " + text);
    }
    if (r.points.empty()) return Fail(plan.string() + ": no route points");
    XmlFile writer;
    if (!WriteRouteFile(writer, out, r.points)) return Fail(out.string() + ": " + writer.LastError);
    std::printf("{\"points\":%zu,\"file\":%s}\n", r.points.size(), JsonString(out.string()).c_str());
    return 0;
}

// One fix of the log: position, speed and the time of day.
struct LogFix {
    NavPosition position;
    int secondOfDay = -1;
};

class Replayer {
public:
    explicit Replayer(std::vector<RoutePoint> points) {
        navigation_.settings.nmeaOutputActive = true;  // the cross-track error as sent
        points_ = std::move(points);
    }
    void Fix(const LogFix& f) {
        if (f.secondOfDay < 0 || f.secondOfDay == lastSecond_) return;
        lastSecond_ = f.secondOfDay;
        if (!started_) {
            // The leg is chosen where the log starts, as when a route is loaded in flight.
            navigation_.SetRoute(points_, GeoPos{f.position.latitude, f.position.longitude});
            started_ = true;
        }
        const int before = navigation_.State().activeIndex;
        navigation_.Tick(f.position, false);
        const bool passed = navigation_.State().activeIndex != before;
        // The tick measured to the point just passed; the line shows the leg it switched to.
        if (passed) navigation_.UpdateNavValues(f.position);
        const NavState& n = navigation_.State();
        std::printf("{\"utc\":\"%02d:%02d:%02d\",\"active\":%d,\"distanceToNext\":%s,\"bearingToNext\":%s,"
                    "\"crossTrackError\":%s,\"eteNext\":%d,\"passed\":%s}\n",
                    f.secondOfDay / 3600, f.secondOfDay / 60 % 60, f.secondOfDay % 60, n.activeIndex,
                    JsonNumber(n.distanceToNext).c_str(), JsonNumber(n.bearingToNext).c_str(),
                    JsonNumber(n.crossTrackError).c_str(), n.eteNext, passed ? "true" : "false");
        ++lines_;
    }
    int Lines() const { return lines_; }

private:
    Navigation navigation_;
    std::vector<RoutePoint> points_;
    int lastSecond_ = -1;
    bool started_ = false;
    int lines_ = 0;
};

int SecondOfDay(std::string_view hhmmss) {
    if (hhmmss.size() < 6) return -1;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const char a = hhmmss[2 * i], b = hhmmss[2 * i + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        v[i] = (a - '0') * 10 + (b - '0');
    }
    return v[0] * 3600 + v[1] * 60 + v[2];
}

int Replay(const fs::path& routeFile, const fs::path& log) {
    std::vector<RoutePoint> points;
    std::string error;
    if (!ReadRoute(routeFile, points, error)) return Fail(error);
    const auto bytes = platform::ReadFile(log);
    if (!bytes) return Fail("cannot read " + log.string());
    Replayer replayer(std::move(points));

    const TrackFileResult track = ParseTrackFile(bytes->substr(0, 64)).version != 0 ? ParseTrackFile(*bytes) : TrackFileResult{};
    if (track.version != 0) {
        for (const TrackPoint& p : track.points) {
            LogFix f;
            f.position = NavPosition{p.pos.latitude, p.pos.longitude, static_cast<double>(p.speed), p.altitude};
            f.secondOfDay = p.hour * 3600 + p.minute * 60 + p.second;
            replayer.Fix(f);
        }
    } else {
        NmeaContext context;
        LineFramer framer(&context);
        const NmeaSource source{PortRole::Gps, nullptr};
        framer.Feed(*bytes, [&](std::string_view line) {
            const NmeaParseResult r = ParseNMEA(context, line, source);
            if (!r.positionStored) return;
            const GpsFix fix = context.fix.Snapshot();
            if (!fix.positionValid) return;
            LogFix f;
            f.position = NavPosition{fix.latitude, fix.longitude, fix.groundSpeed, fix.altitude};
            f.secondOfDay = SecondOfDay(fix.UtcTimeDate());
            replayer.Fix(f);
        });
    }
    if (replayer.Lines() == 0) return Fail(log.string() + ": no positions (neither an NMEA log nor a track file)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::optional<fs::path> data;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0) {
            if (i + 1 >= argc) return Usage();
            data = fs::path(argv[++i]);
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.empty()) return Usage();
    if (data) {
        std::error_code ec;
        if (!fs::is_directory(*data, ec)) return Fail(data->string() + ": no such data folder");
    }
    // The diagnostic log goes beside the program's own, under the tool's name.
    platform::SetProgramDirectory(platform::DefaultProgramDirectory(), "trelvo-route");
    const std::string& mode = args[0];
    if (mode == "show" && args.size() == 2) return Show(FindRoute(args[1], data));
    if (mode == "import" && args.size() == 3) return Import(args[1], args[2], data);
    if (mode == "replay" && args.size() == 3) return Replay(FindRoute(args[1], data), args[2]);
    return Usage();
}
