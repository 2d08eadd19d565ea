// ".HDR" terrain headers: an accepted tile gives grid indices inside the grid for every
// position of its bounds.
#include "charts/TerrainModel.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Nothing is checked for a header the parser refuses; only an accepted tile has its bounds and
// cells tested.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto tile = trelvo::ParseTerrainHeader(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tile) return 0;
    const trelvo::TerrainBounds& b = tile->bounds;
    // An accepted tile must have left <= right and top <= bottom before any cell is looked up.
    if (b.left > b.right || b.top > b.bottom) __builtin_trap();
    // The midpoint sums in 64 bits so two large coordinates cannot overflow int32: top
    // 2,000,000,000 and bottom 2,100,000,000 give 2,050,000,000, though their sum exceeds
    // INT32_MAX.
    const int32_t lats[] = {b.top, b.bottom, static_cast<int32_t>((int64_t(b.top) + b.bottom) / 2)};
    const int32_t lons[] = {b.left, b.right, static_cast<int32_t>((int64_t(b.left) + b.right) / 2)};
    // Nine positions (four corners, four edge midpoints, the centre) must each map to a row and
    // column inside the grid.
    for (int32_t lat : lats) {
        for (int32_t lon : lons) {
            const auto cell = trelvo::TerrainCellFor(*tile, lat, lon);
            if (cell.row < 0 || cell.row >= tile->rows || cell.column < 0 || cell.column >= tile->columns)
                __builtin_trap();
        }
    }
    return 0;
}
