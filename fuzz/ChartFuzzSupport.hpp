#pragma once
// What the chart-file fuzzers share: a map directory of their own for the process, the chart
// files written into it per input, and the tile checks and copies the paint step would do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "FuzzScratch.hpp"
#include "charts/ChartCatalog.hpp"
#include "charts/DrawList.hpp"

namespace trelvo::fuzz {

// The map directory of this process, with the given subfolders; removed at exit.
class ScratchMaps {
public:
    ScratchMaps(const std::string& kind, std::initializer_list<const char*> subfolders)
        : scratch_(kind), dir_(scratch_.Dir()) {
        std::error_code ec;
        for (const char* sub : subfolders) std::filesystem::create_directories(dir_ / sub, ec);
    }
    const std::filesystem::path& Dir() const { return dir_; }
    // The input as the chart file `name` (relative to the map directory).
    void Put(const char* name, const uint8_t* data, size_t size) const {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }

private:
    ScratchDirectory scratch_;
    std::filesystem::path dir_;
};

// The tile at its layer's own resolution, then the whole sheet fitted into 320 x 240 pixels.
inline void LayOnViews(TileRecord& tile, const MapSheet& sheet) {
    const GeoRect area = sheet.bounds;
    const double fitLon = std::max(1.0, (double(area.right) - area.left) / 320.0);
    const double fitLat = std::max(1.0, (double(area.bottom) - area.top) / 240.0);
    const double scales[][2] = {{sheet.longMsPerPixel * tile.factor, sheet.latMsPerPixel * tile.factor},
                                {fitLon, fitLat}};
    if (!Intersect(tile.bounds, area, &tile.visible)) return;
    for (const auto& s : scales) (void)ComputeTileCopy(tile, sheet, area, s[0], s[1]);
}

// Every tile record's bytes lie inside the file (positions count from 1), and each is laid
// onto the views of its sheet.
inline void CheckAndLayTiles(ChartCatalog& catalog, size_t fileSize) {
    for (size_t i = 0; i < catalog.tiles.Size(); ++i) {
        TileRecord& tile = catalog.tiles[i];
        if (tile.dataOffset < 1 || uint64_t(tile.dataOffset) - 1 + uint64_t(uint32_t(tile.dataSize)) > fileSize)
            __builtin_trap();
        LayOnViews(tile, catalog.sheets[size_t(tile.mapIndex)]);
    }
}

}  // namespace trelvo::fuzz
