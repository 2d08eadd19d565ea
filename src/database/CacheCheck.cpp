#include "database/CacheCheck.hpp"

#include <libdeflate.h>

#include <cstdint>

namespace trelvo {

namespace {

// The same CRC-32 as zlib's, computed with the processor's carry-less multiply where it has
// one: several times faster on the megabytes of a waypoint cache read at every start.
std::uint32_t Crc32(std::string_view bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

}  // namespace

std::string AppendCacheCheck(std::string bytes) {
    const std::uint32_t crc = Crc32(bytes);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return bytes;
}

std::optional<std::string_view> CheckedCacheLayout(std::string_view bytes) {
    if (bytes.size() < kCacheCheckSize) return std::nullopt;
    const std::string_view layout = bytes.substr(0, bytes.size() - kCacheCheckSize);
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[layout.size() + i])) << (8 * i);
    if (stored != Crc32(layout)) return std::nullopt;
    return layout;
}

}  // namespace trelvo
