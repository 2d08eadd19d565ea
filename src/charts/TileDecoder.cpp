#include "charts/TileDecoder.hpp"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "charts/ByteIo.hpp"
#include "foundation/DebugLog.hpp"

namespace trelvo {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Allocates the result bitmap, asking the cache once to make room when memory runs out.
// `overwrite`: the caller writes every pixel (or discards the image), so no fill first.
// `maxPixels`: a tile's limit unless a whole source image (chart import) is decoded.
DecodeStatus AllocateImage(std::unique_ptr<TileImage>& image, int32_t w, int32_t h, const ReleaseMemoryFn& release,
                           bool overwrite = false, int64_t maxPixels = kMaxTilePixels) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (!(w > 0 && h > 0 && w <= platform::kMaxBitmapSide && h <= platform::kMaxBitmapSide &&
                  int64_t(w) * h <= maxPixels))
                return DecodeStatus::Corrupt;
            image = std::make_unique<TileImage>();
            const bool created = overwrite ? image->CreateForOverwrite(w, h) : image->Create(w, h, platform::colours::kBlack);
            if (!created) {
                image.reset();
                return DecodeStatus::Corrupt;
            }
            return DecodeStatus::Ok;
        } catch (const std::bad_alloc&) {
            image.reset();
            if (attempt == 0 && release) release();
        }
    }
    return DecodeStatus::OutOfMemory;
}

// Position and width of a channel mask, so 16/32-bit pixels become 8-bit channels.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (bits + shift < 32 && ((m >> (shift + bits)) & 1)) ++bits;
    }
    uint8_t Get(uint32_t v) const {
        if (!bits) return 0;
        const uint32_t c = (v & mask) >> shift;
        const uint32_t max = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1);
        return uint8_t((uint64_t(c) * 255 + max / 2) / max);
    }
};

}  // namespace

DecodeResult DecodeBmp(std::string_view bytes, bool wholeFile, const ReleaseMemoryFn& release, int64_t maxPixels) {
    DecodeResult result;
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    if (size < kFileHeaderSize + 16 || d[0] != 'B' || d[1] != 'M') {
        result.status = (size >= 2 && d[0] == 'B' && d[1] == 'M') ? DecodeStatus::Corrupt : DecodeStatus::NotBitmap;
        return result;
    }
    const uint32_t offBits = GetU32(d + 10);
    const uint32_t infoSize = GetU32(d + 14);
    if (infoSize < 40 || infoSize > 124 || kFileHeaderSize + infoSize > size) return result;
    const int32_t width = GetI32(d + 18);
    const int32_t rawHeight = GetI32(d + 22);
    const uint16_t bitCount = GetU16(d + 28);
    const uint32_t compression = GetU32(d + 30);
    const uint32_t sizeImage = GetU32(d + 34);
    const uint32_t clrUsed = GetU32(d + 46);
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return result;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;

    const bool paletted = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (!paletted && bitCount != 16 && bitCount != 24 && bitCount != 32) return result;
    if (compression != kBiRgb && !(compression == kBiBitfields && (bitCount == 16 || bitCount == 32))) return result;

    // Channel masks: the defaults of BI_RGB, or the three masks after a 40-byte header
    // (inside the larger headers they sit at the same place).
    uint32_t masks[3] = {0x00ff0000u, 0x0000ff00u, 0x000000ffu};
    if (bitCount == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    }
    size_t paletteStart = kFileHeaderSize + infoSize;
    if (compression == kBiBitfields) {
        if (kFileHeaderSize + 40 + 12 > size) return result;
        for (int i = 0; i < 3; ++i) masks[i] = GetU32(d + kFileHeaderSize + 40 + 4 * i);
        if (infoSize == 40) paletteStart += 12;
    }

    std::vector<uint8_t> palette;  // RGB triples
    if (paletted) {
        const uint32_t maxColors = 1u << bitCount;
        const uint32_t colors = clrUsed == 0 ? maxColors : std::min(clrUsed, maxColors);
        if (paletteStart + size_t(colors) * 4 > size) return result;
        palette.assign(size_t(maxColors) * 3, 0);  // indices beyond the table are black
        for (uint32_t i = 0; i < colors; ++i) {
            const uint8_t* q = d + paletteStart + size_t(i) * 4;
            palette[i * 3] = q[2];
            palette[i * 3 + 1] = q[1];
            palette[i * 3 + 2] = q[0];
        }
    }

    const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    const uint64_t needed = stride * uint64_t(height - 1) + (uint64_t(width) * bitCount + 7) / 8;
    if (offBits < kFileHeaderSize + infoSize || offBits >= size) return result;
    // Pixel bytes present: to the end of the file, or as many as the header counts for an
    // embedded image; never more than the buffer holds.
    uint64_t available = size - offBits;
    if (!wholeFile && sizeImage != 0) available = std::min<uint64_t>(available, sizeImage);
    if (available < needed) return result;

    result.status = AllocateImage(result.image, width, height, release, false, maxPixels);
    if (!result.ok()) return result;
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    const uint8_t* pixels = d + offBits;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = pixels + stride * uint64_t(topDown ? y : height - 1 - y);
        uint32_t* dst = result.image->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            switch (bitCount) {
                case 24: {
                    const uint8_t* q = src + size_t(x) * 3;
                    dst[x] = PixelWord(q[2], q[1], q[0]);
                    break;
                }
                case 32: {
                    const uint32_t v = GetU32(src + size_t(x) * 4);
                    dst[x] = PixelWord(red.Get(v), green.Get(v), blue.Get(v));
                    break;
                }
                case 16: {
                    const uint32_t v = GetU16(src + size_t(x) * 2);
                    dst[x] = PixelWord(red.Get(v), green.Get(v), blue.Get(v));
                    break;
                }
                default: {
                    const int perByte = 8 / bitCount;
                    const uint8_t byte = src[x / perByte];
                    const int shift = 8 - bitCount * (x % perByte + 1);
                    const unsigned index = (byte >> shift) & ((1u << bitCount) - 1);
                    const uint8_t* c = &palette[index * 3];
                    dst[x] = PixelWord(c[0], c[1], c[2]);
                }
            }
        }
    }
    return result;
}

namespace {

// Reads len bytes at offset of an open file into a buffer; false on any shortfall.
// No image of that many pixels, stored raw at 32 bits per pixel with the largest headers, or
// compressed, needs more: a longer file or entry is not such an image and is not read.
constexpr uint64_t MaxImageFileBytes(int64_t maxPixels) { return uint64_t(maxPixels) * 4 + (uint64_t(1) << 20); }

bool ReadRange(std::FILE* f, uint64_t offset, uint64_t len, std::string& out,
               uint64_t maxBytes = MaxImageFileBytes(kMaxTilePixels)) {
    if (len > maxBytes || offset > uint64_t(LONG_MAX)) return false;
    if (std::fseek(f, long(offset), SEEK_SET) != 0) return false;
    try {
        out.resize(size_t(len));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return len == 0 || std::fread(out.data(), 1, size_t(len), f) == size_t(len);
}

uint64_t FileLength(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long n = std::ftell(f);
    return n < 0 ? 0 : uint64_t(n);
}

}  // namespace

DecodeResult ReadDIBFile(const std::filesystem::path& path, const ReleaseMemoryFn& release, int64_t maxPixels) {
    DecodeResult result;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        DebugLog::Log().Format("ReadDIBFile:Open Error: %s", path.c_str());
        result.status = DecodeStatus::OpenError;
        return result;
    }
    const uint64_t length = FileLength(f.get());
    std::string bytes;
    if (length < 2 || !ReadRange(f.get(), 0, std::min<uint64_t>(length, 2), bytes) || bytes != "BM") {
        result.status = DecodeStatus::NotBitmap;
        return result;
    }
    if (!ReadRange(f.get(), 0, length, bytes, MaxImageFileBytes(maxPixels))) {
        DebugLog::Log().Format("ReadDIBFile:Read Error");
        result.status = DecodeStatus::Corrupt;
        return result;
    }
    result = DecodeBmp(bytes, true, release, maxPixels);
    if (result.status == DecodeStatus::Corrupt) DebugLog::Log().Format("ReadDIBFile:CreateDIBSection Failed");
    if (result.status == DecodeStatus::OutOfMemory) DebugLog::Log().Format("ReadDIBFile:LocalAlloc Error");
    return result;
}

DecodeResult ReadQMPDib(const TileRecord& tile, const std::filesystem::path& path, const ReleaseMemoryFn& release) {
    DecodeResult result;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        DebugLog::Log().Format("ReadQMPDib:Open Error: %s", path.c_str());
        result.status = DecodeStatus::OpenError;
        return result;
    }
    const uint64_t length = FileLength(f.get());
    const uint64_t start = tile.dataOffset > 0 ? uint64_t(tile.dataOffset) - 1 : 0;
    std::string header;
    if (start >= length || !ReadRange(f.get(), start, std::min<uint64_t>(kFileHeaderSize, length - start), header) ||
        header.size() < kFileHeaderSize) {
        DebugLog::Log().Format("ReadQMPDib:Read Error");
        result.status = DecodeStatus::Corrupt;
        return result;
    }
    const auto* h = reinterpret_cast<const uint8_t*>(header.data());
    if (h[0] != 'B' || h[1] != 'M') {
        DebugLog::Log().Format("ReadQMPDib:Bad Dib Header");
        result.status = DecodeStatus::Corrupt;
        return result;
    }
    // The embedded image is bfSize bytes long; it may not reach beyond the file or its entry.
    uint64_t size = GetU32(h + 2);
    if (tile.dataSize > 0) size = std::min<uint64_t>(size, uint64_t(tile.dataSize));
    std::string bytes;
    if (size > length - start || !ReadRange(f.get(), start, size, bytes)) {
        DebugLog::Log().Format("ReadQMPDib:Read Error");
        result.status = DecodeStatus::Corrupt;
        return result;
    }
    result = DecodeBmp(bytes, false, release);
    if (result.status == DecodeStatus::Corrupt) DebugLog::Log().Format("ReadQMPDib:CreateDIBSection Failed");
    if (result.status == DecodeStatus::OutOfMemory) DebugLog::Log().Format("ReadQMPDib:LocalAlloc Error");
    return result;
}

namespace {

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool sawEof = false;
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    DebugLog::Log().Format("ReadQMPJPEG: Error");
    DebugLog::Log().Format("ReadQMPJPEG: %s", text);
    std::longjmp(err->jump, 1);
}

// Warnings are not printed; a premature end of the data marks the image as truncated.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->sawEof = true;
}

// Everything between setjmp and the end lives in plain C storage, so the non-local return
// skips no destructor; the one cleanup path below handles every failure.
// The compressed bytes come from a stream, or from memory when the tile's size is known.
constexpr JDIMENSION kJpegRowsPerCall = 16;  // one row of blocks at the largest subsampling

struct JpegInput {
    std::FILE* stream = nullptr;
    const unsigned char* data = nullptr;
    size_t size = 0;
};

DecodeStatus DecodeJpegInto(const JpegInput& input, std::unique_ptr<TileImage>& image, const ReleaseMemoryFn& release,
                            int64_t maxPixels = kMaxTilePixels) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegEmitMessage;
    err.sawEof = false;
    volatile DecodeStatus status = DecodeStatus::Corrupt;
    volatile bool created = false;
    TileImage* volatile target = nullptr;

    if (setjmp(err.jump)) {
        DebugLog::Log().Format("ReadQMPJPEG:Error 1");
        if (err.pub.msg_code == JERR_OUT_OF_MEMORY) status = DecodeStatus::OutOfMemory;
        else status = DecodeStatus::Corrupt;
        goto cleanup;
    }
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.mem->max_memory_to_use = 256L * 1024 * 1024;
    if (input.stream) jpeg_stdio_src(&cinfo, input.stream);
    else jpeg_mem_src(&cinfo, input.data, static_cast<unsigned long>(input.size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        DebugLog::Log().Format("ReadQMPJPEG: CMYK images are not supported");
        status = DecodeStatus::Corrupt;
        goto cleanup;
    }
    // RGB output in the byte order of the bitmap's pixel words (blue, green, red, unused), so
    // rows decode straight into the bitmap; grayscale images are expanded by the library.
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) {
        status = DecodeStatus::Corrupt;
        goto cleanup;
    }
    // The output size is known now, so the rows go straight into the bitmap: one allocation
    // instead of a growing buffer and a copy.
    status = AllocateImage(image, int32_t(cinfo.output_width), int32_t(cinfo.output_height), release, true, maxPixels);
    if (status != DecodeStatus::Ok) {
        if (status == DecodeStatus::OutOfMemory) DebugLog::Log().Format("ReadQMPJPEG:Error 3");
        goto cleanup;
    }
    target = image.get();
    {
        // The library writes a few rows at a time into a small scratch area that stays in the
        // cache, and each row is then written into the bitmap once, with the unused byte the
        // library fills cleared on the way (colour-key blits compare whole words). Decoding
        // straight into the bitmap would need a second pass over it, and where its rows happen to
        // lie on 32-byte boundaries the library writes them past the cache, so that pass would
        // read them back from memory. The scratch rows are placed off those boundaries on purpose,
        // so the cost does not depend on where the bitmap lies.
        const size_t width = cinfo.output_width;
        const size_t pitch = (width * 4 + 63) / 64 * 64;
        auto* scratch = static_cast<unsigned char*>(
            (*cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, pitch * kJpegRowsPerCall + 128));
        unsigned char* first = scratch + (64 - reinterpret_cast<uintptr_t>(scratch) % 64) + 4;
        JSAMPROW rows[kJpegRowsPerCall];
        for (JDIMENSION i = 0; i < kJpegRowsPerCall; ++i) rows[i] = first + i * pitch;
        while (cinfo.output_scanline < cinfo.output_height) {
            // Several rows per call: with subsampled colour the library makes two rows at once
            // and would otherwise decode into a spare row and copy it.
            const JDIMENSION at = cinfo.output_scanline;
            const JDIMENSION want = std::min<JDIMENSION>(kJpegRowsPerCall, cinfo.output_height - at);
            const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, want);
            if (got == 0) break;
            for (JDIMENSION i = 0; i < got; ++i) {
                uint32_t* out = target->Row(int32_t(at + i));
                const unsigned char* in = rows[i];
                for (size_t x = 0; x < width; ++x) {
                    uint32_t word;
                    std::memcpy(&word, in + 4 * x, 4);
                    out[x] = word & 0x00ffffffu;
                }
            }
        }
    }
    if (err.sawEof || cinfo.output_scanline < cinfo.output_height) {
        DebugLog::Log().Format("ReadQMPJPEG: truncated image");
        status = DecodeStatus::Corrupt;
        goto cleanup;
    }
    jpeg_finish_decompress(&cinfo);
    if (err.sawEof) status = DecodeStatus::Corrupt;
    else status = DecodeStatus::Ok;

cleanup:
    if (created) jpeg_destroy_decompress(&cinfo);
    return status;
}

}  // namespace

DecodeResult DecodeJpeg(std::FILE* stream, const ReleaseMemoryFn& release, int64_t maxPixels) {
    DecodeResult result;
    std::unique_ptr<TileImage> image;
    JpegInput input;
    input.stream = stream;
    result.status = DecodeJpegInto(input, image, release, maxPixels);
    if (result.ok()) result.image = std::move(image);
    return result;
}

DecodeResult ReadQMPJPEG(const TileRecord& tile, const std::filesystem::path& path, const ReleaseMemoryFn& release) {
    DecodeResult result;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        DebugLog::Log().Format("ReadQMPJPEG:Open Error: %s", path.c_str());
        result.status = DecodeStatus::OpenError;
        return result;
    }
    const long start = tile.dataOffset > 0 ? long(tile.dataOffset) - 1 : 0;
    if (std::fseek(f.get(), start, SEEK_SET) != 0) {
        result.status = DecodeStatus::Corrupt;
        return result;
    }
    if (tile.dataSize <= 0) return DecodeJpeg(f.get(), release);
    // The entry says how long the image is: read exactly that (one read, and the decoder can
    // never run on into the next tile of the file).
    std::string bytes;
    if (!ReadRange(f.get(), uint64_t(start), uint64_t(tile.dataSize), bytes)) {
        DebugLog::Log().Format("ReadQMPJPEG: image beyond the end of %s, or too long for a tile", path.c_str());
        result.status = DecodeStatus::Corrupt;
        return result;
    }
    f.reset();
    JpegInput input;
    input.data = reinterpret_cast<const unsigned char*>(bytes.data());
    input.size = bytes.size();
    std::unique_ptr<TileImage> image;
    result.status = DecodeJpegInto(input, image, release);
    if (result.ok()) result.image = std::move(image);
    return result;
}

}  // namespace trelvo
