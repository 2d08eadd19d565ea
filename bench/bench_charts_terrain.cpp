// Terrain lookups per second: the grid file kept open between lookups against opened, read and
// closed for every lookup.
#include "charts/TerrainModel.hpp"
#include "platform/ProgramDirectory.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace trelvo;

// One SRTM3-sized tile (1201 x 1201, 2.9 MB) in a temporary folder.
const std::filesystem::path& TileDirectory() {
    static const std::filesystem::path dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "trelvo-bench-XXXXXX").string();
        if (!mkdtemp(d.data())) std::abort();
        platform::SetProgramDirectory(d, "bench_charts_terrain");
        std::ofstream(std::filesystem::path(d) / "N49E011.HDR")
            << "BYTEORDER M\nNROWS 1201\nNCOLS 1201\nTOTALROWBYTES 2402\nNODATA -32768\n"
               "ULXMAP 39600\nULYMAP 180000\nXDIM 3\nYDIM 3\n";
        std::string grid(1201u * 1201u * 2u, '\0');
        for (size_t i = 0; i < grid.size(); i += 2) grid[i + 1] = static_cast<char>(i / 2 % 251);
        std::ofstream(std::filesystem::path(d) / "N49E011.DEM", std::ios::binary) << grid;
        return std::filesystem::path(d);
    }();
    return dir;
}

void Lookups(benchmark::State& state, bool keepOpen) {
    TerrainModel model;
    model.LoadTerrain(TileDirectory());
    model.SetKeepFilesOpen(keepOpen);
    uint32_t seed = 12345;
    for (auto _ : state) {
        // A flight's positions wander; spread the reads over the whole grid.
        seed = seed * 1664525u + 1013904223u;
        const int32_t lat = 176400000 + static_cast<int32_t>(seed % 3600000u);
        const int32_t lon = 39600000 + static_cast<int32_t>((seed >> 8) % 3600000u);
        int32_t metres;
        benchmark::DoNotOptimize(model.TerrainElevation(lat, lon, &metres));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TerrainLookupKeepOpen(benchmark::State& state) { Lookups(state, true); }
void BM_TerrainLookupReopen(benchmark::State& state) { Lookups(state, false); }
BENCHMARK(BM_TerrainLookupKeepOpen);
BENCHMARK(BM_TerrainLookupReopen);

}  // namespace
