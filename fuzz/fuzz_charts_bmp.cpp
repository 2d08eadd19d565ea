// BMP tile images, whole-file and embedded rules, from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charts/TileDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    trelvo::DecodeBmp(bytes, true);
    trelvo::DecodeBmp(bytes, false);
    return 0;
}
