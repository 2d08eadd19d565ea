// FMP approach charts and FPK packages from arbitrary bytes, the way the program meets them:
// the catalog reads the sheet's header, then its single tile, which is laid onto two views as
// the paint step would (the image is never decoded).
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

// The map directory of this process; the chart files in it are overwritten for every input.
struct Scratch {
    fs::path dir = fs::path("/tmp") / ("trelvo-fuzz-fmp-" + std::to_string(::getpid()));
    Scratch() {
        std::error_code ec;
        fs::create_directories(dir / "AIP", ec);
        fs::create_directories(dir / "FPK", ec);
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

// The sheet at its own resolution, then fitted into 320 x 240 pixels.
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
    // The same bytes as an approach chart and as a package: the two differ in format number,
    // z-order and scale range.
    for (const char* name : {"AIP/chart.fmp", "FPK/chart.fpk"}) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }
    trelvo::ChartSettings settings;
    settings.mapDirectory = dir;
    trelvo::ChartCatalog catalog(settings);
    for (const char* name : {"chart.fmp", "chart.fpk"}) {
        const int index = catalog.ReadFMPMap(name, -1);
        if (index < 0) continue;
        if (catalog.ReadFMPMap(name, index) != index) __builtin_trap();  // the header read before
    }
    for (size_t i = 0; i < catalog.tiles.Size(); ++i) {
        trelvo::TileRecord& tile = catalog.tiles[i];
        // The image's bytes must lie inside the file (positions count from 1).
        if (tile.dataOffset < 1 || uint64_t(tile.dataOffset) - 1 + uint64_t(uint32_t(tile.dataSize)) > size)
            __builtin_trap();
        LayOnViews(tile, catalog.sheets[size_t(tile.mapIndex)]);
    }
    return 0;
}
