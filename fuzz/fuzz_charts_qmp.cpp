// QMP chart files: header and layer tables from arbitrary bytes, then the tile bounds the
// catalog would compute from them.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "charts/ByteIo.hpp"
#include "charts/QmpFormat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trelvo::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    trelvo::QmpHeader header;
    if (trelvo::ReadQmpHeader(source, header) != trelvo::kQmpOk) return 0;
    std::vector<trelvo::QmpLayer> layers;
    if (trelvo::ReadQmpLayers(source, header, layers) != trelvo::kQmpOk) return 0;
    for (const auto& layer : layers)
        for (const auto& tile : layer.tiles)
            if (tile.position != 0 && (uint64_t(tile.position) - 1 + uint64_t(tile.size) > size)) __builtin_trap();
    return 0;
}
