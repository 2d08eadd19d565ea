/*
 * Reads and writes the fixed 2534-byte header of FMP/FPK chart files. ReadFmpHeader decodes fields
 * at fixed byte offsets, then rejects unknown image kinds, out-of-range origins and images lying
 * outside the source. WriteFmp stores the same fields at the same offsets into a zero-filled
 * header and appends the image bytes. A header written here therefore reads back with the image
 * placed directly after it.
 */
#include "charts/FmpFormat.hpp"

#include "platform/Bitmap.hpp"

#include <cmath>
#include <cstring>
#include <vector>

namespace trelvo {

namespace {
constexpr char kMagic[] = "FPMAP";
}

int ReadFmpHeader(ByteSource& source, FmpHeader& h) {
    std::vector<uint8_t> b(kFmpHeaderSize);
    // A source too short to supply the whole header is reported as a short header, not as bad
    // values.
    if (!source.ReadAt(0, b.data(), b.size())) return kFmpShortHeader;
    const uint8_t* p = b.data();
    // Only the five magic characters are compared; the array's terminating zero is not.
    if (std::memcmp(p, kMagic, 5) != 0) return kFmpBadMagic;
    h.kind = GetU16(p + 5);
    h.imagePosition = GetI32(p + 11);
    h.imageSize = GetI32(p + 15);
    h.mapName = GetFixedText(p + 31, 100);
    h.topLatitudeSec = GetF32(p + 251);
    h.leftLongitudeSec = GetF32(p + 255);
    h.width = GetU16(p + 267);
    h.height = GetU16(p + 269);
    h.longSecPerPixel = GetF32(p + 271);
    h.latSecPerPixel = GetF32(p + 275);
    h.mapSet = GetFixedText(p + 281, 50);
    h.date = GetFixedText(p + 331, 20);
    h.sourceNotice = GetFixedText(p + 381, 100);
    h.largeSize = GetI16(p + 485);
    h.originX = GetI32(p + 487);
    h.originY = GetI32(p + 491);
    h.largeWidth = GetI32(p + 495);
    h.largeHeight = GetI32(p + 499);
    h.zOrder = GetI32(p + 527);

    if (h.kind != kFmpKindBmp && h.kind != kFmpKindJpeg) return kFmpBadValues;
    // The sheet is a window of the decoded image at the origin: beyond the largest image that
    // can be decoded it describes nothing.
    if (h.largeSize && (h.originX < 0 || h.originY < 0 || h.originX > platform::kMaxBitmapSide ||
                        h.originY > platform::kMaxBitmapSide))
        return kFmpBadValues;
    // The stored position is 0-based for BMP images and 1-based for JPEG images.
    const int64_t start = h.kind == kFmpKindBmp ? int64_t(h.imagePosition) : int64_t(h.imagePosition) - 1;
    // The unsigned 64-bit sum cannot overflow. A JPEG stored at position 2535 starts at byte 2534,
    // so with imageSize 1000 the source must hold at least 3534 bytes.
    if (start < 0 || h.imageSize < 0 || uint64_t(start) + uint64_t(h.imageSize) > source.Size())
        return kFmpBadValues;
    return kFmpOk;
}

std::string WriteFmp(FmpHeader h, const std::string& image) {
    // Any imagePosition passed in is replaced: the image always follows the header, stored as 2534
    // for BMP or 2535 for JPEG.
    h.imagePosition = h.kind == kFmpKindBmp ? int32_t(kFmpHeaderSize) : int32_t(kFmpHeaderSize + 1);
    h.imageSize = int32_t(image.size());
    // Bytes not written below stay zero.
    std::string out(kFmpHeaderSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    std::memcpy(p, kMagic, 5);
    PutU16(p + 5, h.kind);
    PutI32(p + 11, h.imagePosition);
    PutI32(p + 15, h.imageSize);
    PutFixedText(p + 31, 100, h.mapName);
    PutF32(p + 251, h.topLatitudeSec);
    PutF32(p + 255, h.leftLongitudeSec);
    PutU16(p + 267, h.width);
    PutU16(p + 269, h.height);
    PutF32(p + 271, h.longSecPerPixel);
    PutF32(p + 275, h.latSecPerPixel);
    PutFixedText(p + 281, 50, h.mapSet);
    PutFixedText(p + 331, 20, h.date);
    PutFixedText(p + 381, 100, h.sourceNotice);
    // The bits of the signed largeSize are stored unchanged and read back by GetI16.
    PutU16(p + 485, uint16_t(h.largeSize));
    PutI32(p + 487, h.originX);
    PutI32(p + 491, h.originY);
    PutI32(p + 495, h.largeWidth);
    PutI32(p + 499, h.largeHeight);
    PutI32(p + 527, h.zOrder);
    return out + image;
}

}  // namespace trelvo
