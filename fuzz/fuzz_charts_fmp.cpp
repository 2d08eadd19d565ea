// FMP/FPK chart headers from arbitrary bytes; an accepted image range must lie in the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charts/ByteIo.hpp"
#include "charts/FmpFormat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trelvo::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    trelvo::FmpHeader header;
    if (trelvo::ReadFmpHeader(source, header) != trelvo::kFmpOk) return 0;
    const int64_t start = header.kind == trelvo::kFmpKindBmp ? header.imagePosition : int64_t(header.imagePosition) - 1;
    if (start < 0 || uint64_t(start) + uint64_t(header.imageSize) > size) __builtin_trap();
    return 0;
}
