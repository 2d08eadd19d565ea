// The terrain profile of the airspace section: one height per 2 pixels of a 580-pixel strip
// (50 nm ahead), read from the demo elevation tiles with the grid files kept open, as the view
// does each frame while the section is shown.
#include "charts/TerrainModel.hpp"
#include "database/AirspaceSection.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace trelvo;

void BM_TerrainProfile(benchmark::State& state) {
    TerrainModel terrain;
    if (terrain.LoadTerrain(std::filesystem::path(TRELVO_SOURCE_DIR) / "data" / "demo") == 0) {
        state.SkipWithError("no demo terrain");
        return;
    }
    terrain.SetKeepFilesOpen(true);
    const SectionFrame frame{60, 0, 640, 76};
    const GeoPos aircraft{DegreesToMas(49.95), DegreesToMas(11.5)};
    const TerrainHeightFn height = [&terrain](int32_t lat, int32_t lon) {
        int32_t h = kUnknownTerrainElevation;
        terrain.TerrainElevation(lat, lon, &h);
        return h;
    };
    int track = 0;
    for (auto _ : state) {
        const TerrainProfile p = ComputeTerrainProfile(frame, aircraft, track, 50, 3000.0, height);
        benchmark::DoNotOptimize(p.maxHeight);
        track = (track + 7) % 360;
    }
}
BENCHMARK(BM_TerrainProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
