#pragma once
// Decoded chart tiles are the platform's 32-bit bitmaps (pixel words 0x00RRGGBB), so the view
// paints them without a conversion.
#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.hpp"

namespace trelvo {

using TileImage = platform::Bitmap;

// Memory a decoded tile holds.
inline size_t TileBytes(const TileImage& image) {
    return size_t(image.Width()) * size_t(image.Height()) * sizeof(uint32_t);
}

// A tile is at most a few thousand pixels on a side; a header claiming more is corrupt and
// must not turn into a huge allocation.
constexpr int64_t kMaxTilePixels = int64_t(1) << 24;
inline bool PlausibleTileSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= platform::kMaxBitmapSide && height <= platform::kMaxBitmapSide &&
           width * height <= kMaxTilePixels;
}

inline uint32_t PixelWord(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

}  // namespace trelvo
