// QMP chart files from arbitrary bytes, the way the program meets them: the catalog reads the
// sheet's header, then its tile tables, and every tile record is laid onto two views as the
// paint step would (the tile images are never decoded).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "charts/ChartCatalog.hpp"
#include "charts/DrawList.hpp"

namespace {

namespace fs = std::filesystem;

// The map directory of this process; the chart file in it is overwritten for every input.
struct Scratch {
    fs::path dir = fs::path("/tmp") / ("trelvo-fuzz-qmp-" + std::to_string(::getpid()));
    Scratch() {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) std::abort();
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& MapDirectory() {
    static const Scratch scratch;
    return scratch.dir;
}

// The tile at its layer's own resolution, then the whole sheet fitted into 320 x 240 pixels.
void LayOnViews(trelvo::TileRecord& tile, const trelvo::MapSheet& sheet) {
    const trelvo::GeoRect area = sheet.bounds;
    const double fitLon = std::max(1.0, (double(area.right) - area.left) / 320.0);
    const double fitLat = std::max(1.0, (double(area.bottom) - area.top) / 240.0);
    const double scales[][2] = {{sheet.longMsPerPixel * tile.factor, sheet.latMsPerPixel * tile.factor},
                                {fitLon, fitLat}};
    if (!trelvo::Intersect(tile.bounds, area, &tile.visible)) return;
    for (const auto& s : scales) (void)trelvo::ComputeTileCopy(tile, sheet, area, s[0], s[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = MapDirectory();
    {
        std::ofstream out(dir / "chart.qmp", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }
    trelvo::ChartSettings settings;
    settings.mapDirectory = dir;
    trelvo::ChartCatalog catalog(settings);
    const int index = catalog.ReadQMPMap("chart.qmp", -1);
    if (index < 0) return 0;
    if (catalog.ReadQMPMap("chart.qmp", index) != index) return 0;
    const trelvo::MapSheet& sheet = catalog.sheets[size_t(index)];
    for (size_t i = 0; i < catalog.tiles.Size(); ++i) {
        trelvo::TileRecord& tile = catalog.tiles[i];
        // A tile's bytes must lie inside the file (positions count from 1).
        if (tile.dataOffset < 1 || uint64_t(tile.dataOffset) - 1 + uint64_t(uint32_t(tile.dataSize)) > size)
            __builtin_trap();
        LayOnViews(tile, sheet);
    }
    return 0;
}
