#pragma once
// FMP and FPK files: one aerodrome or approach chart image behind a 2534-byte header.
#include <cstdint>
#include <string>

#include "charts/ByteIo.hpp"

namespace trelvo {

constexpr uint64_t kFmpHeaderSize = 2534;
// Image kinds: 1 BMP, 2 JPEG.
constexpr uint16_t kFmpKindBmp = 1;
constexpr uint16_t kFmpKindJpeg = 2;

enum FmpError : int {
    kFmpOk = 0,
    kFmpShortHeader = 1,
    kFmpBadMagic = 2,
    kFmpBadValues = 3,  // a kind, size, resolution or image position that cannot be right
};

struct FmpHeader {
    uint16_t kind = kFmpKindJpeg;
    int32_t imagePosition = 0;  // as stored: 0-based for BMP, 1-based for JPEG
    int32_t imageSize = 0;
    std::string mapName;
    float topLatitudeSec = 0;
    float leftLongitudeSec = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    float longSecPerPixel = 0;
    float latSecPerPixel = 0;
    std::string mapSet;
    std::string date;
    std::string sourceNotice;
    int16_t largeSize = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t largeWidth = 0;
    int32_t largeHeight = 0;
    int32_t zOrder = 0;

    int32_t Width() const { return largeSize ? largeWidth : width; }
    int32_t Height() const { return largeSize ? largeHeight : height; }
};

// Reads and checks the header, including that the image lies inside the file.
int ReadFmpHeader(ByteSource& source, FmpHeader& header);

// A whole file: header, then the image. imagePosition is set as the format stores it.
std::string WriteFmp(FmpHeader header, const std::string& image);

}  // namespace trelvo
