// Route files, the navigation tick and the nearest-aerodrome search.
//
// BM_LoadRoute/N reads a ".route" file of N points. The reader looks up every value below its
// point's block; it must not search the file from its first line for each value, or /999 takes
// far more than ten times /100.
#include <benchmark/benchmark.h>

#include "navigation/Navigation.hpp"
#include "navigation/RouteFile.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace trelvo {
namespace {

std::vector<RoutePoint> MakeRoute(int n) {
    std::vector<RoutePoint> points;
    for (int i = 0; i < n; ++i) {
        RoutePoint p;
        p.name = "Point " + std::to_string(i);
        p.key = i % 7 == 0 ? "ED" + std::string(1, char('A' + i % 26)) + std::string(1, char('A' + i / 26 % 26)) : "";
        p.pointType = i % 7 == 0 ? kTypePublicAirfield : kTypeReporting;
        p.frequency = i % 7 == 0 ? 123.45 : 0.0;
        p.callsign = "Info";
        // A zig-zag across southern Germany.
        p.latitude = 172800000 + (i % 2) * 600000 + i * 1000;
        p.longitude = 39600000 + i * 120000;
        p.elevation = 1500;
        points.push_back(std::move(p));
    }
    return points;
}

void BM_LoadRoute(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("trelvo-bench-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".route");
    XmlFile writer;
    if (!WriteRouteFile(writer, file, MakeRoute(n))) {
        state.SkipWithError("cannot write the route file");
        return;
    }
    for (auto _ : state) {
        const RouteReadResult r = ReadRouteFile(file);
        if (r.points.size() != static_cast<size_t>(n)) state.SkipWithError("points lost");
        benchmark::DoNotOptimize(r.points.data());
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadRoute)->Arg(100)->Arg(999)->Unit(benchmark::kMillisecond);

void BM_UpdateNavValues(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Navigation nav;
    nav.settings.nmeaOutputActive = true;
    nav.SetRoute(MakeRoute(n), GeoPos{0, 0});
    nav.StepActiveWaypoint(true, false);  // a leg with a start: cross-track error too
    NavPosition at{172900000, 39700000, 110.0, 1200};
    for (auto _ : state) {
        nav.UpdateNavValues(at);
        at.longitude += 1;
        benchmark::DoNotOptimize(nav.State().distanceToDestination);
    }
}
BENCHMARK(BM_UpdateNavValues)->Arg(999);

void BM_FindNearestAerodromes(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Waypoint> db(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Waypoint& w = db[static_cast<size_t>(i)];
        // A third aerodromes, spread over central Europe.
        w.type = i % 3 == 0 ? kTypeAirport : kTypeVor;
        w.latitude = 162000000 + static_cast<int32_t>((i * 7919LL) % 36000000);
        w.longitude = 18000000 + static_cast<int32_t>((i * 104729LL) % 54000000);
        w.name = "P";
    }
    const GeoPos here{178000000, 40000000};
    for (auto _ : state) {
        const auto list = FindNearestAerodromes(db, here);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FindNearestAerodromes)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelvo
