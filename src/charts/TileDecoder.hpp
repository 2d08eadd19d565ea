#pragma once
// Decoding of chart tile images: whole BMP files, BMP and JPEG images embedded in a chart file.
// Results are 24-bit RGB TileImages of the image's own pixel size.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "charts/ChartTypes.hpp"
#include "charts/TileImage.hpp"

namespace trelvo {

enum class DecodeStatus {
    Ok,
    NotBitmap,    // a whole file without the "BM" signature: quietly no image
    OpenError,    // the file is missing or unreadable
    Corrupt,      // the bytes do not form an image this program can show
    OutOfMemory,  // the image is fine but memory for it could not be had
};

struct DecodeResult {
    std::unique_ptr<TileImage> image;
    DecodeStatus status = DecodeStatus::Corrupt;
    bool ok() const { return status == DecodeStatus::Ok; }
};

// Called once when a bitmap cannot be allocated, before the allocation is tried again
// (the tile cache frees every decoded tile).
using ReleaseMemoryFn = std::function<void()>;

// maxPixels: a tile's limit, or larger for a whole source image (chart import).
DecodeResult ReadDIBFile(const std::filesystem::path& path, const ReleaseMemoryFn& release = {},
                         int64_t maxPixels = kMaxTilePixels);
DecodeResult ReadQMPDib(const TileRecord& tile, const std::filesystem::path& path,
                        const ReleaseMemoryFn& release = {});
DecodeResult ReadQMPJPEG(const TileRecord& tile, const std::filesystem::path& path,
                         const ReleaseMemoryFn& release = {});

// The in-memory cores behind the readers (also the fuzz entry points). `bytes` starts at the
// 14-byte file header; wholeFile selects the whole-file rules (pixel bytes up to the end of the
// buffer) over the embedded ones (pixel bytes counted by biSizeImage).
DecodeResult DecodeBmp(std::string_view bytes, bool wholeFile, const ReleaseMemoryFn& release = {},
                       int64_t maxPixels = kMaxTilePixels);
// Decodes the JPEG image at the stream's current position: a tile, or with a larger maxPixels
// a whole source image (chart import), at most kMaxBitmapSide a side either way.
DecodeResult DecodeJpeg(std::FILE* stream, const ReleaseMemoryFn& release = {}, int64_t maxPixels = kMaxTilePixels);

}  // namespace trelvo
