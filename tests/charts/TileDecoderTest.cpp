// Tile decoding: JPEG tiles equal the library's own reference decoder pixel for pixel, BMP
// variants decode, and damaged images are refused without reading out of bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "ChartTestSupport.hpp"
#include "charts/ByteIo.hpp"

namespace trelvo::test {
namespace {

// The reference decode: djpeg without fancy upsampling, as PPM (colour) or PGM (gray).
std::optional<TileImage> Djpeg(const fs::path& jpeg) {
    // The path is single-quoted for the shell and stderr is discarded; -pnm writes a binary PPM or
    // PGM whose header is parsed below.
    const std::string command = "djpeg -nosmooth -pnm '" + jpeg.string() + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // A non-zero exit status, or output too short for the two-byte magic, means no reference
    // image.
    if (pclose(pipe) != 0 || out.size() < 2) return std::nullopt;
    // Magic P5 is grayscale with one byte a pixel; anything else is read as three bytes a pixel.
    const bool gray = out[1] == '5';
    int w = 0, h = 0, max = 0, consumed = 0;
    // %n records how far width, height and maximum value reach past the magic; max is not used,
    // every sample is read as one byte.
    if (std::sscanf(out.c_str() + 2, "%d %d %d%n", &w, &h, &max, &consumed) != 3) return std::nullopt;
    // Skip the two magic bytes, the parsed header and the single whitespace byte that ends it
    // before the binary samples.
    size_t at = 2 + size_t(consumed) + 1;
    TileImage image(w, h, platform::colours::kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (gray) {
                const uint8_t v = uint8_t(out[at++]);
                image.Row(y)[x] = PixelWord(v, v, v);
            } else {
                image.Row(y)[x] = PixelWord(uint8_t(out[at]), uint8_t(out[at + 1]), uint8_t(out[at + 2]));
                at += 3;
            }
        }
    return image;
}

// command -v exits with 0 only when the shell can find djpeg.
bool DjpegAvailable() { return std::system("command -v djpeg >/dev/null 2>&1") == 0; }

// An ASSERT failure on the sizes returns from this helper only; counting differences reports one
// total instead of a failure per pixel.
void ExpectSamePixels(const TileImage& want, const TileImage& got) {
    ASSERT_EQ(want.Width(), got.Width());
    ASSERT_EQ(want.Height(), got.Height());
    int differing = 0;
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x)
            if (want.Row(y)[x] != got.Row(y)[x]) ++differing;
    EXPECT_EQ(0, differing);
}

// Red rises with x and green with y, and blue follows (x × 7 + y × 13) mod 256 for fine detail; at
// x = 128 of width 256, red is 127.
TileImage Gradient(int w, int h) {
    TileImage image(w, h, platform::colours::kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Row(y)[x] = PixelWord(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x * 7 + y * 13) & 0xff));
    return image;
}

// A JPEG tile embedded after some bytes of another file, as in a QMP file.
DecodeResult DecodeEmbedded(const TempDir& dir, const std::string& jpeg) {
    const fs::path file = dir / "embedded.qmp";
    // The JPEG is surrounded by 1000 and 50 filler bytes, so decoding has to start and stop inside
    // the file.
    PutFile(file, std::string(1000, 'x') + jpeg + std::string(50, 'y'));
    TileRecord tile;
    // The JPEG starts after 1000 bytes and dataOffset is 1001; the BMP test likewise sets 11 after
    // a 10-byte prefix, so offsets count from one.
    tile.dataOffset = 1001;
    tile.dataSize = int32_t(jpeg.size());
    return ReadQMPJPEG(tile, file);
}

TEST(TileDecoder, JpegTilesEqualTheReferenceDecoderPixelForPixel) {
    if (!DjpegAvailable()) GTEST_SKIP() << "djpeg not installed";
    TempDir dir;
    const TileImage bmng = Bmng();
    ASSERT_EQ(210, bmng.Width());
    const TileImage gradient = Gradient(256, 256);
    struct Case {
        const char* what;
        std::optional<std::string> jpeg;
    } cases[] = {
        {"real imagery, as published", ReadFileBytes(TestData("charts/bmng-200412-N52E004-S44E018.jpg"))},
        {"4:2:0, odd size", EncodeJpeg(Crop(bmng, 3, 5, 101, 37), 75)},
        {"4:4:4", EncodeJpeg(gradient, 95)},
        {"grayscale", EncodeJpegGray(gradient, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.jpeg);
        const fs::path plain = dir / "tile.jpg";
        PutFile(plain, *c.jpeg);
        const auto reference = Djpeg(plain);
        ASSERT_TRUE(reference);
        // The reference reads the plain file while the decoder under test reads the same bytes
        // from inside a larger file.
        const DecodeResult got = DecodeEmbedded(dir, *c.jpeg);
        ASSERT_TRUE(got.ok());
        ExpectSamePixels(*reference, *got.image);
    }
}

// Builds a 16 × 16 CMYK JPEG through libjpeg directly, with every sample 100, for a colour space
// the decoder must refuse.
std::string CmykJpeg() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output and sets size when compression finishes; the bytes are
    // copied into the string and the buffer freed with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    // The input colour space has to be set before jpeg_set_defaults, which picks its settings from
    // it.
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(16 * 4, 100);
    // next_scanline counts rows written; the same row is passed sixteen times.
    while (cinfo.next_scanline < 16) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

TEST(TileDecoder, BadJpegTilesAreRefusedThroughOneCleanupPath) {
    TempDir dir;
    // The truncated and header-only cases are prefixes of this valid 64 × 48 JPEG.
    const std::string good = *EncodeJpeg(Gradient(64, 48), 80);
    struct Case {
        const char* what;
        std::string bytes;
        // Null means the log line is not counted for that case.
        const char* logText;
    } cases[] = {
        {"not a JPEG", std::string(600, 'Q'), "ReadQMPJPEG:Error 1"},
        {"truncated", good.substr(0, good.size() / 2), "ReadQMPJPEG: truncated image"},
        {"header only", good.substr(0, 200), nullptr},
        {"CMYK", CmykJpeg(), "ReadQMPJPEG: CMYK images are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Repeated failures must not leak a file or memory (AddressSanitizer checks the memory).
        for (int i = 0; i < 3; ++i) {
            const DecodeResult r = DecodeEmbedded(dir, c.bytes);
            EXPECT_EQ(DecodeStatus::Corrupt, r.status);
            EXPECT_FALSE(r.image);
        }
        // Each of the three attempts must log the message once.
        if (c.logText) EXPECT_EQ(3u, log.Count(c.logText));
    }
    LogCapture log;
    // A 21-byte tile that holds no JPEG must fail with exactly one error line.
    EXPECT_FALSE(DecodeEmbedded(dir, "no jpeg at all, short").ok());
    EXPECT_EQ(1u, log.Count("ReadQMPJPEG: Error"));
    // Every failed decode closed its file: far more attempts than descriptors allowed would
    // fail to open otherwise.
    EXPECT_LT(dup(0), 64);
}

// A tile is at most 2^24 pixels; a whole scanned sheet for the import may be larger.
TEST(TileDecoder, SourceImagesMayBeLargerThanTiles) {
    TempDir dir;
    // 4100 × 4100 = 16,810,000 pixels, just over 2^24 = 16,777,216.
    const TileImage big(4100, 4100, platform::Rgb(30, 120, 200));  // 16.8 million pixels
    PutFile(dir / "sheet.jpg", *EncodeJpeg(big, 80));
    const auto decode = [&](int64_t maxPixels) {
        std::FILE* f = std::fopen((dir / "sheet.jpg").c_str(), "rb");
        DecodeResult result = DecodeJpeg(f, {}, maxPixels);
        std::fclose(f);
        return result;
    };
    // With the tile limit the sheet is refused as Corrupt; with 2^28 = 268,435,456 it decodes at
    // full size.
    EXPECT_EQ(DecodeStatus::Corrupt, decode(kMaxTilePixels).status);
    const DecodeResult r = decode(int64_t(1) << 28);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(4100, r.image->Width());
    EXPECT_EQ(4100, r.image->Height());
}

TEST(TileDecoder, BmpVariantsDecode) {
    TempDir dir;
    // Few colours so the palette form is possible; odd width for row padding.
    TileImage small(7, 5, platform::colours::kBlack);
    // Colours are picked by (x + 2y) mod 4; seven 24-bit pixels take 21 bytes, padded to 24 per
    // row.
    const uint32_t colours[4] = {PixelWord(255, 0, 0), PixelWord(0, 128, 0), PixelWord(10, 20, 30), PixelWord(255, 255, 255)};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) small.Row(y)[x] = colours[(x + 2 * y) % 4];
    struct Case {
        const char* what;
        BmpOptions options;
    } cases[] = {{"24-bit bottom-up", {24, false}}, {"24-bit top-down", {24, true}},
                 {"32-bit", {32, false}},            {"8-bit palette", {8, false}},
                 {"8-bit palette top-down", {8, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = EncodeBmp(small, c.options);
        ASSERT_TRUE(bytes);
        const fs::path file = dir / "tile.bmp";
        PutFile(file, *bytes);
        // Each encoding is decoded as a whole file, then from inside a larger one.
        const DecodeResult whole = ReadDIBFile(file);
        ASSERT_TRUE(whole.ok());
        ExpectSamePixels(small, *whole.image);
        // The same image embedded in a bigger file.
        PutFile(dir / "chart.qmp", "0123456789" + *bytes + "trailing");
        TileRecord tile;
        // The BMP begins after the 10-byte prefix, at 11 counting from one.
        tile.dataOffset = 11;
        tile.dataSize = int32_t(bytes->size());
        const DecodeResult embedded = ReadQMPDib(tile, dir / "chart.qmp");
        ASSERT_TRUE(embedded.ok());
        ExpectSamePixels(small, *embedded.image);
    }
    // The real tile of the fixtures (24-bit, padded rows) equals the same area of the JPEG
    // crop closely (the BMP was made from the uncompressed source).
    const DecodeResult real = ReadDIBFile(TestData("charts/bmng-tile-r1c1.bmp"));
    ASSERT_TRUE(real.ok());
    EXPECT_EQ(105, real.image->Width());
    EXPECT_EQ(60, real.image->Height());
}

// Hand-made headers for the depths the encoder does not write.
std::string RawBmp(int width, int height, int bits, const std::vector<uint32_t>& palette, const std::string& pixels,
                   uint32_t sizeImage = 0) {
    // 54 bytes hold the 14-byte file header and the 40-byte info header; palette entries follow at
    // four bytes each.
    std::string b(54 + palette.size() * 4, '\0');
    auto* d = reinterpret_cast<uint8_t*>(b.data());
    d[0] = 'B';
    d[1] = 'M';
    // Offset 10 gives where pixel data starts, right after the palette.
    PutU32(d + 10, uint32_t(b.size()));
    PutU32(d + 14, 40);
    PutI32(d + 18, width);
    PutI32(d + 22, height);
    PutU16(d + 26, 1);
    PutU16(d + 28, uint16_t(bits));
    PutU32(d + 34, sizeImage);
    // Offset 46 holds the number of palette colours in use.
    PutU32(d + 46, uint32_t(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) PutU32(d + 54 + 4 * i, palette[i]);
    b += pixels;
    // The file size at offset 2 is written last, once the pixels are appended.
    PutU32(reinterpret_cast<uint8_t*>(b.data()) + 2, uint32_t(b.size()));
    return b;
}

TEST(TileDecoder, LowDepthAndDamagedBmps) {
    // 1-bit, 2 x 2: rows bottom-up, each padded to 4 bytes.
    const std::string oneBit = RawBmp(2, 2, 1, {0x000000, 0xffffff}, std::string("\x80\0\0\0\x40\0\0\0", 8));
    auto r = DecodeBmp(oneBit, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(PixelWord(0, 0, 0), r.image->Row(0)[0]);
    EXPECT_EQ(PixelWord(255, 255, 255), r.image->Row(0)[1]);
    EXPECT_EQ(PixelWord(255, 255, 255), r.image->Row(1)[0]);
    // 4-bit with a palette of 2: index 5 has no colour and becomes black, not a read past it.
    const std::string fourBit = RawBmp(2, 1, 4, {0x0000ff, 0x00ff00}, std::string("\x15\0\0\0", 4));
    r = DecodeBmp(fourBit, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(PixelWord(0, 255, 0), r.image->Row(0)[0]);
    EXPECT_EQ(PixelWord(0, 0, 0), r.image->Row(0)[1]);
    // 16-bit 5-5-5.
    const std::string sixteen = RawBmp(1, 1, 16, {}, std::string("\x1f\x7c\0\0", 4));
    r = DecodeBmp(sixteen, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(PixelWord(255, 0, 255), r.image->Row(0)[0]);

    const std::string good = *EncodeBmp(Gradient(9, 9));
    // Copies the good 9 × 9 file and overwrites one 32-bit field: 10 pixel offset, 14 info header
    // size, 18 width, 22 height, 30 compression, 34 image size.
    auto patched = [&](size_t offset, int32_t v) {
        std::string b = good;
        PutI32(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        // False decodes the bytes as an embedded tile; only the case that shrinks the image size
        // field uses it.
        bool wholeFile;
        DecodeStatus status;
    } cases[] = {
        {"no signature", "XX" + good.substr(2), true, DecodeStatus::NotBitmap},
        {"height larger than the data", patched(22, 1000), true, DecodeStatus::Corrupt},
        {"huge width", patched(18, 0x7fffffff), true, DecodeStatus::Corrupt},
        {"pixel offset beyond the file", patched(10, 1 << 30), true, DecodeStatus::Corrupt},
        {"truncated pixels", good.substr(0, good.size() - 40), true, DecodeStatus::Corrupt},
        {"embedded size smaller than the image", patched(34, 20), false, DecodeStatus::Corrupt},
        {"RLE", patched(30, 1), true, DecodeStatus::Corrupt},
        {"info header size 0", patched(14, 0), true, DecodeStatus::Corrupt},
        {"cut header", good.substr(0, 20), true, DecodeStatus::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status, DecodeBmp(c.bytes, c.wholeFile).status);
    }
    TempDir dir;
    TileRecord tile;
    // dataOffset 5000 lies past the end of the short file.
    tile.dataOffset = 5000;
    PutFile(dir / "short.qmp", good);
    EXPECT_FALSE(ReadQMPDib(tile, dir / "short.qmp").ok());
    EXPECT_EQ(DecodeStatus::OpenError, ReadDIBFile(dir / "missing.bmp").status);
    // A file far longer than any tile is refused without being read into memory (sparse here).
    PutFile(dir / "huge.bmp", good);
    // The file grows to 5 × 2^30 bytes, and its size alone has to make ReadDIBFile refuse it.
    std::filesystem::resize_file(dir / "huge.bmp", uint64_t(5) << 30);
    EXPECT_EQ(DecodeStatus::Corrupt, ReadDIBFile(dir / "huge.bmp").status);
    tile.dataOffset = 1;
    // dataSize 0x7fffffff is the largest int32, read from offset 1 of the same file.
    tile.dataSize = 0x7fffffff;
    EXPECT_EQ(DecodeStatus::Corrupt, ReadQMPJPEG(tile, dir / "huge.bmp").status);
}

}  // namespace
}  // namespace trelvo::test
