// JPEG tile images from arbitrary bytes, through the same stream decoder the tiles use.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "charts/TileDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    trelvo::DecodeJpeg(stream);
    std::fclose(stream);
    return 0;
}
