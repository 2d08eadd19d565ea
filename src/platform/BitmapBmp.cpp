// BMP decoding. Every offset and size is checked against the data before it is read: the
// headers, the palette and each row (stride x height, with the padding of the last row allowed
// to be missing). Compressed (RLE) images are refused.
#include "platform/Bitmap.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace trelvo::platform {

namespace {

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    // The subtraction happens only after offset <= size holds, so it never wraps; size 100, offset
    // 90, size 20: 20 <= 10 fails.
    bool Has(uint64_t offset, uint64_t size) const { return offset <= data_.size() && size <= data_.size() - offset; }
    uint8_t U8(uint64_t at) const { return static_cast<uint8_t>(data_[at]); }
    // Bytes are combined low byte first: 0x34 then 0x12 give 0x1234.
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8)); }
    uint32_t U32(uint64_t at) const { return U16(at) | (static_cast<uint32_t>(U16(at + 2)) << 16); }
    // The unsigned value is reinterpreted as two's complement, so 0xFFFFFF9C reads as -100.
    int32_t I32(uint64_t at) const { return static_cast<int32_t>(U32(at)); }
    int16_t I16(uint64_t at) const { return static_cast<int16_t>(U16(at)); }
    uint64_t Size() const { return data_.size(); }

private:
    std::string_view data_;
};

// Takes a channel out of a pixel value through a bit mask and scales it to 8 bits.
struct Channel {
    uint32_t mask = 0;
    // Index of the mask's lowest set bit, so the channel value lands at bit 0 after the shift.
    int shift = 0;
    // Number of set bits in the mask, used to scale the channel to 8 bits.
    int bits = 0;
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    uint8_t Get(uint32_t value) const {
        // A zero mask reads as 0, so a channel with no bits is black.
        if (!mask) return 0;
        const uint32_t v = (value & mask) >> shift;
        // Wide channels keep their top 8 bits: a 10-bit 1023 shifted right by 2 gives 255.
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        const uint32_t max = (1u << bits) - 1;
        // Narrow channels are scaled to 0..255 with rounding: a 5-bit 16 gives (16 * 255 + 15) /
        // 31 = 132.
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

// Stores the message only when a string was given; always returns false.
bool Fail(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

}  // namespace

std::optional<Bitmap> Bitmap::DecodeBmp(std::string_view bytes, std::string* error) {
    const Reader in(bytes);
    // Eighteen bytes cover the 14-byte file header plus the 4-byte header-size field at offset 14,
    // which is everything read before the header size is known.
    if (!in.Has(0, 18) || bytes[0] != 'B' || bytes[1] != 'M') {
        Fail(error, "not a BMP file");
        return std::nullopt;
    }
    // Offset of the first pixel byte from the start of the file; it is checked only when the
    // palette and the pixel rows are read.
    const uint64_t dataOffset = in.U32(10);
    const uint64_t headerSize = in.U32(14);
    // Any other size is refused before a single header field is read; 12 is the core header, and
    // the other sizes share the field positions read in the else branch below.
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124) {
        Fail(error, "unknown header size");
        return std::nullopt;
    }
    if (!in.Has(14, headerSize)) {
        Fail(error, "truncated header");
        return std::nullopt;
    }
    // The core header holds 16-bit width, height, planes and bits per pixel, and has no
    // compression or colour-count fields, so those stay 0.
    const bool core = headerSize == 12;
    int64_t width, height;
    uint32_t planes, bpp, compression = 0, coloursUsed = 0;
    if (core) {
        width = in.U16(18);
        // Read signed so that a negative core height reaches the check below instead of becoming a
        // large width.
        height = in.I16(20);
        planes = in.U16(22);
        bpp = in.U16(24);
    } else {
        width = in.I32(18);
        height = in.I32(22);
        planes = in.U16(26);
        bpp = in.U16(28);
        compression = in.U32(30);
        coloursUsed = in.U32(46);
    }
    // A negative height means the rows are stored top row first; only its magnitude is kept, so -5
    // becomes 5 with topDown set; INT32_MIN becomes 2147483648 in int64_t and fails the size
    // check.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (planes != 1) {
        Fail(error, "plane count is not 1");
        return std::nullopt;
    }
    // Bounding both sides by kMaxBitmapSide keeps the int casts made when the bitmap is built and
    // indexed in range.
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        Fail(error, "image size out of range");
        return std::nullopt;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        Fail(error, "unsupported bits per pixel");
        return std::nullopt;
    }
    constexpr uint32_t kRgb = 0, kBitFields = 3;
    // Only uncompressed data passes, or bit fields with 16 or 32 bits per pixel; every other
    // compression value is refused.
    if (compression != kRgb && !(compression == kBitFields && (bpp == 16 || bpp == 32))) {
        Fail(error, "compressed BMP not supported");
        return std::nullopt;
    }
    if (topDown && core) {
        Fail(error, "negative height in a core header");
        return std::nullopt;
    }

    // Colour masks for 16 and 32 bits.
    Channel red, green, blue;
    // Defaults when no masks are given: five bits per channel for 16-bit pixels, and eight bits
    // with the top byte ignored for 32-bit pixels.
    if (bpp == 16) {
        red = Channel(0x7C00);
        green = Channel(0x03E0);
        blue = Channel(0x001F);
    } else if (bpp == 32) {
        red = Channel(0x00FF0000);
        green = Channel(0x0000FF00);
        blue = Channel(0x000000FF);
    }
    uint64_t paletteAt = 14 + headerSize;
    if (compression == kBitFields) {
        // Masks follow a 40-byte header; larger headers hold them inside.
        const uint64_t maskAt = 14 + 40;
        if (!in.Has(maskAt, 12)) {
            Fail(error, "truncated colour masks");
            return std::nullopt;
        }
        red = Channel(in.U32(maskAt));
        green = Channel(in.U32(maskAt + 4));
        blue = Channel(in.U32(maskAt + 8));
        if (headerSize == 40) paletteAt += 12;
    }

    // Palette.
    std::array<uint32_t, 256> palette{};
    if (bpp <= 8) {
        // 1, 4 or 8 bits give 2, 16 or 256 colours, so every index fits the 256-entry array.
        const uint32_t maxColours = 1u << bpp;
        uint32_t count = coloursUsed == 0 ? maxColours : coloursUsed;
        if (count > maxColours) count = maxColours;
        const uint64_t entrySize = core ? 3 : 4;
        // Writers leave out entries nobody uses (core headers have no count at all): never
        // read past the start of the pixels.
        if (dataOffset > paletteAt) count = static_cast<uint32_t>(std::min<uint64_t>(count, (dataOffset - paletteAt) / entrySize));
        if (!in.Has(paletteAt, entrySize * count)) {
            Fail(error, "truncated palette");
            return std::nullopt;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = paletteAt + entrySize * i;
            // Entries are stored blue, green, red (plus a spare byte in 4-byte entries) and packed
            // as red in bits 16-23, green 8-15, blue 0-7.
            palette[i] = (static_cast<uint32_t>(in.U8(at + 2)) << 16) | (static_cast<uint32_t>(in.U8(at + 1)) << 8) |
                         in.U8(at);
        }
        // Indices past the palette's entries stay black.
    }

    const uint64_t rowBits = static_cast<uint64_t>(width) * bpp;
    // Rows are padded to whole 4-byte words: 3 pixels at 24 bits give 72 bits, a stride of 12
    // bytes and a last row of 9 bytes.
    const uint64_t stride = ((rowBits + 31) / 32) * 4;
    const uint64_t lastRowBytes = (rowBits + 7) / 8;
    if (!in.Has(dataOffset, stride * static_cast<uint64_t>(height - 1) + lastRowBytes)) {
        Fail(error, "truncated pixel data");
        return std::nullopt;
    }

    Bitmap bitmap(static_cast<int>(width), static_cast<int>(height), colours::kBlack);
    const int w = static_cast<int>(width);
    for (int64_t fileRow = 0; fileRow < height; ++fileRow) {
        // Bottom-up files store the bottom image row first, so file row 0 goes to y = height - 1.
        const int y = static_cast<int>(topDown ? fileRow : height - 1 - fileRow);
        const uint64_t at = dataOffset + stride * static_cast<uint64_t>(fileRow);
        uint32_t* out = bitmap.Row(y);
        switch (bpp) {
            case 1:
            case 4:
            case 8: {
                // 8, 2 or 1 pixels share a byte, with the leftmost pixel in the highest bits.
                const uint32_t perByte = 8 / bpp;
                const uint32_t mask = (1u << bpp) - 1;
                for (int x = 0; x < w; ++x) {
                    const uint8_t byte = in.U8(at + static_cast<uint64_t>(x) / perByte);
                    const uint32_t slot = static_cast<uint32_t>(x) % perByte;
                    // At 1 bit, x = 10 reads byte 1, slot 2, shifted right by 8 - 3 = 5; at 4
                    // bits, slot 0 shifts by 4 and slot 1 by 0.
                    const uint32_t index = (byte >> (8 - bpp * (slot + 1))) & mask;
                    out[x] = palette[index];
                }
                break;
            }
            case 16:
                for (int x = 0; x < w; ++x) {
                    // Each 16-bit pixel is a little-endian word; the masks pick the channels and
                    // Channel::Get scales each to 8 bits.
                    const uint32_t v = in.U16(at + 2 * static_cast<uint64_t>(x));
                    out[x] = (static_cast<uint32_t>(red.Get(v)) << 16) | (static_cast<uint32_t>(green.Get(v)) << 8) | blue.Get(v);
                }
                break;
            case 24:
                for (int x = 0; x < w; ++x) {
                    const uint64_t p = at + 3 * static_cast<uint64_t>(x);
                    // Pixels are three bytes in blue, green, red order.
                    out[x] = (static_cast<uint32_t>(in.U8(p + 2)) << 16) | (static_cast<uint32_t>(in.U8(p + 1)) << 8) | in.U8(p);
                }
                break;
            case 32:
                for (int x = 0; x < w; ++x) {
                    // Only the three colour masks are applied, so any alpha bits in the word are
                    // dropped.
                    const uint32_t v = in.U32(at + 4 * static_cast<uint64_t>(x));
                    out[x] = (static_cast<uint32_t>(red.Get(v)) << 16) | (static_cast<uint32_t>(green.Get(v)) << 8) | blue.Get(v);
                }
                break;
        }
    }
    return bitmap;
}

}  // namespace trelvo::platform
