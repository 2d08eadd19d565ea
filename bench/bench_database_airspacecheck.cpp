// The airspace check of one view tick over 5000 airspaces whose bounding boxes all meet the
// heading line's rectangle (the worst case for the index): the indexed pass the view runs, and
// the plain loop over the whole data set it must agree with.
#include "database/AirspaceCheck.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace trelvo;

constexpr int32_t kPathLength = 100000;  // ms of arc: the path runs from (0, 0) to (L, L)

// Circles of 37 points (as the loader makes them) south-east of the path: every box reaches into
// the path's square, no outline meets the path.
AirspaceDatabase MakeDatabase(int count) {
    AirspaceDatabase db;
    for (int k = 0; k < count; ++k) {
        const double t = double(k % 97) / 97.0;
        const double radius = 20000 + (k % 13) * 1000;
        // Centre below the diagonal, farther from it than the radius.
        const double along = t * kPathLength;
        const double off = radius * 1.2 / std::sqrt(2.0);
        const double cx = along + off, cy = along - off;
        Airspace a;
        a.typ = std::string(1, k % 3 == 0 ? 'C' : 'D');
        a.name = "AIRSPACE " + std::to_string(k);
        a.lowerLimit = 0;
        a.lowerLimitUnit = "GND";
        a.upperLimit = 10000;
        a.upperLimitUnit = "MSL";
        a.firstPoint = static_cast<int32_t>(db.points.size());
        for (int i = 0; i <= 36; ++i) {
            const double angle = i * 10.0 * 3.14159265358979 / 180.0;
            const AirspacePoint p{static_cast<int32_t>(cx + std::sin(angle) * radius),
                                  static_cast<int32_t>(cy + std::cos(angle) * radius)};
            db.points.push_back(p);
            a.Extend(p.longitude, p.latitude);
        }
        a.pointCount = 37;
        db.airspaces.push_back(a);
    }
    return db;
}

AirspaceCheckInput Input() {
    AirspaceCheckInput in;
    in.aircraft = {0, 0};
    in.headingLineEnd = {kPathLength, kPathLength};
    in.heights = {1000, 3000};
    return in;
}

void BM_AirspaceCheck(benchmark::State& state) {
    const AirspaceDatabase db = MakeDatabase(static_cast<int>(state.range(0)));
    AirspaceIndex index;
    index.Build(db);
    std::vector<int> scratch;
    const AirspaceCheckInput in = Input();
    const AirspaceCheckResult full = CheckAirspaces(db, in, AirspaceCheckSettings{});
    const AirspaceCheckResult indexed = CheckAirspaces(db, index, in, AirspaceCheckSettings{}, scratch);
    if (full.warnedIndex != indexed.warnedIndex || full.currentIndex != indexed.currentIndex ||
        scratch.size() != db.airspaces.size()) {
        state.SkipWithError("the index does not give the full loop's result");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckAirspaces(db, index, in, AirspaceCheckSettings{}, scratch));
    }
    state.counters["airspaces"] = static_cast<double>(db.airspaces.size());
}
BENCHMARK(BM_AirspaceCheck)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_AirspaceCheckFullLoop(benchmark::State& state) {
    const AirspaceDatabase db = MakeDatabase(static_cast<int>(state.range(0)));
    const AirspaceCheckInput in = Input();
    for (auto _ : state) benchmark::DoNotOptimize(CheckAirspaces(db, in, AirspaceCheckSettings{}));
}
BENCHMARK(BM_AirspaceCheckFullLoop)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
