// The waypoint overlay's cost per frame at the start scales (latScale 2272.72, lonScale
// 3676.47) on an 800 x 480 map: finding the points in view through the grid index and drawing
// their symbols, labels and the position report. The database grows by covering more land at the
// same density (as a bigger region's database does), so the points in view stay about the same
// and the cost must follow them, not the size of the array.
#include <benchmark/benchmark.h>

#include "database/WaypointOverlay.hpp"
#include "platform/Bitmap.hpp"
#include "view/WaypointLayer.hpp"

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace trelvo;

constexpr double kPointsPerSquareDegree = 85.0;  // a dense European region

void BM_WaypointOverlay(benchmark::State& st) {
    const int count = static_cast<int>(st.range(0));
    ViewState state;
    const GeoPos centre{180000000, 41900000};
    state.Reset(centre);
    state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
    state.ComputeExtent();
    state.aircraftPos = centre;

    // A square region around the centre holding `count` points at the same density.
    const double side = std::sqrt(count / kPointsPerSquareDegree);  // degrees
    std::mt19937 random(42);
    std::uniform_real_distribution<double> offset(-side / 2, side / 2);
    std::uniform_int_distribution<int> type(0, 17);
    std::vector<Waypoint> points(static_cast<size_t>(count));
    int n = 0;
    for (Waypoint& w : points) {
        w.latitude = centre.latitude + DegreesToMas(offset(random));
        w.longitude = centre.longitude + DegreesToMas(offset(random));
        w.type = type(random);
        w.locator = n % 3 == 0 ? "ED" + std::to_string(n % 100) : "EDQ" + std::string(1, static_cast<char>('A' + n % 26));
        ++n;
    }
    WaypointSymbols symbols;
    symbols.Load(std::filesystem::path(TRELVO_SOURCE_DIR) / "data" / "program");
    platform::Bitmap frame(800, 480, platform::colours::kWhite);
    WaypointGrid grid;
    grid.Build(points);
    std::vector<std::uint32_t> visible;
    WaypointLayerInput in;
    in.state = &state;
    in.points = &points;
    in.wpOvFlags = 0xffff;
    in.symbols = &symbols;
    for (auto _ : st) {
        const GeoRect& e = state.viewExtent;
        grid.Query(GeoArea{e.left, e.top, e.right, e.bottom}, visible);
        in.visible = visible;
        const PositionReport r = DrawWaypointOverlay(frame.GetCanvas(), in);
        benchmark::DoNotOptimize(r.distanceKm);
    }
    st.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_WaypointOverlay)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
