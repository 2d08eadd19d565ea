#pragma once
// Encoders for tile images: the writers of chart files and the import tool use them.
#include <optional>
#include <string>

#include "charts/TileImage.hpp"

namespace trelvo {

// Baseline JPEG, 4:2:0 unless quality is 90 or more (4:4:4); nullopt on failure.
std::optional<std::string> EncodeJpeg(const TileImage& image, int quality);
// A JPEG with one gray component (luma of the pixels).
std::optional<std::string> EncodeJpegGray(const TileImage& image, int quality);

struct BmpOptions {
    int bitCount = 24;     // 24, 32, or 8 (a palette of the distinct colours; fails beyond 256)
    bool topDown = false;  // negative height
};
// A whole BMP file with a 40-byte info header.
std::optional<std::string> EncodeBmp(const TileImage& image, const BmpOptions& options = {});

}  // namespace trelvo
