#include "database/CacheCheck.hpp"

#include <zlib.h>

#include <cstdint>

namespace trelvo {

namespace {

std::uint32_t Crc32(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    // zlib counts in uInt; caches are far below 4 GB, but feed it in pieces anyway.
    while (left > 0) {
        const uInt n = static_cast<uInt>(left > (1u << 30) ? (1u << 30) : left);
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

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
