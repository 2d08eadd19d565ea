// BMP decoding: the variants built here byte by byte, a real chart tile, and damaged files.
#include "platform/Bitmap.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace trelvo::platform {
namespace {

// Writes the low 16 bits little-endian. The string must already reach at+2, because operator[]
// does not grow it.
void Put16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low half first, giving a 32-bit little-endian value.
void Put32(std::string& s, size_t at, uint32_t v) {
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}

struct BmpSpec {
    int width = 3;
    int height = 2;
    int bpp = 24;
    bool topDown = false;
    // When set, the 12-byte core header is written, with 16-bit sizes and 3-byte palette entries.
    // Otherwise the 40-byte info header is written, with 4-byte entries.
    bool coreHeader = false;
    std::vector<Colour> palette;   // for <= 8 bits
    uint32_t coloursUsed = 0;      // 0: the palette's size is written
    // Row-major, top row first: palette indices (<= 8 bits) or colours.
    std::vector<uint32_t> pixels;
};

// Writes a BMP the way common tools do, rows padded to 4 bytes.
std::string MakeBmp(const BmpSpec& spec) {
    const size_t headerSize = spec.coreHeader ? 12 : 40;
    const size_t entry = spec.coreHeader ? 3 : 4;
    const size_t paletteBytes = spec.palette.size() * entry;
    // Each row's bits are rounded up to a multiple of 32 and turned into bytes. For example, 9
    // pixels at 1 bit is 9 bits, rounded to 32, so 4 bytes. Three pixels at 24 bits is 72 bits,
    // rounded to 96, so 12 bytes.
    const size_t stride = ((static_cast<size_t>(spec.width) * spec.bpp + 31) / 32) * 4;
    // The 14-byte file header comes first, then the info header, then the palette, and then the
    // pixel rows.
    const size_t dataOffset = 14 + headerSize + paletteBytes;
    // The buffer starts zero-filled, so padding and reserved bytes are 0. The packed-pixel OR
    // below relies on starting from zero.
    std::string s(dataOffset + stride * spec.height, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, static_cast<uint32_t>(s.size()));
    Put32(s, 10, static_cast<uint32_t>(dataOffset));
    Put32(s, 14, static_cast<uint32_t>(headerSize));
    if (spec.coreHeader) {
        Put16(s, 18, static_cast<uint32_t>(spec.width));
        Put16(s, 20, static_cast<uint32_t>(spec.height));
        Put16(s, 22, 1);
        Put16(s, 24, static_cast<uint32_t>(spec.bpp));
    } else {
        Put32(s, 18, static_cast<uint32_t>(spec.width));
        // A negative height marks the rows as stored top-down.
        Put32(s, 22, static_cast<uint32_t>(spec.topDown ? -spec.height : spec.height));
        Put16(s, 26, 1);
        Put16(s, 28, static_cast<uint32_t>(spec.bpp));
        // Offset 46 is the colour count. It exists only in the 40-byte header.
        Put32(s, 46, spec.coloursUsed ? spec.coloursUsed : static_cast<uint32_t>(spec.palette.size()));
    }
    for (size_t i = 0; i < spec.palette.size(); ++i) {
        const size_t at = 14 + headerSize + i * entry;
        // Palette entries are stored blue, green, red. The fourth byte of a 4-byte entry stays
        // zero.
        s[at] = static_cast<char>(BlueOf(spec.palette[i]));
        s[at + 1] = static_cast<char>(GreenOf(spec.palette[i]));
        s[at + 2] = static_cast<char>(RedOf(spec.palette[i]));
    }
    for (int y = 0; y < spec.height; ++y) {
        // A bottom-up file stores the image's last row first, so image row y goes to file row
        // height-1-y.
        const int fileRow = spec.topDown ? y : spec.height - 1 - y;
        const size_t row = dataOffset + stride * fileRow;
        for (int x = 0; x < spec.width; ++x) {
            const uint32_t v = spec.pixels[static_cast<size_t>(y * spec.width + x)];
            switch (spec.bpp) {
                case 1:
                case 4:
                case 8: {
                    // The leftmost pixel takes the high bits of each byte. At 4 bits, x=0 is
                    // shifted by 4 and x=1 by 0. At 1 bit, x=0 is shifted by 7.
                    const int perByte = 8 / spec.bpp;
                    const size_t at = row + x / perByte;
                    const int shift = 8 - spec.bpp * (x % perByte + 1);
                    s[at] = static_cast<char>(static_cast<unsigned char>(s[at]) | (v << shift));
                    break;
                }
                // A 16-bit pixel is written as given, little-endian, with 5 bits each for red,
                // green and blue.
                case 16: Put16(s, row + 2 * x, v); break;
                case 24:
                    s[row + 3 * x] = static_cast<char>(BlueOf(v));
                    s[row + 3 * x + 1] = static_cast<char>(GreenOf(v));
                    s[row + 3 * x + 2] = static_cast<char>(RedOf(v));
                    break;
                // A 32-bit pixel is written as the word PixelFromColour gives for the colour.
                case 32: Put32(s, row + 4 * x, PixelFromColour(v)); break;
            }
        }
    }
    return s;
}

// The colour each pixel of the described bitmap should decode to.
Colour Expected(const BmpSpec& spec, int x, int y) {
    const uint32_t v = spec.pixels[static_cast<size_t>(y * spec.width + x)];
    // An index with no palette entry is expected to decode black. For example, index 7 with a
    // 3-entry palette.
    if (spec.bpp <= 8) return v < spec.palette.size() ? spec.palette[v] : colours::kBlack;
    if (spec.bpp == 16) {
        // Each 5-bit channel is scaled to 8 bits with rounding: 31 gives 255 and 16 gives
        // (4080+15)/31 = 132. So 0x4210, which is 16 in every channel, is expected to decode as
        // grey 132.
        auto scale = [](uint32_t five) { return static_cast<uint8_t>((five * 255 + 15) / 31); };
        return Rgb(scale((v >> 10) & 31), scale((v >> 5) & 31), scale(v & 31));
    }
    // At 24 and 32 bits the stored value is the colour itself.
    return v;
}

TEST(BitmapBmp, DecodesEveryDepthOrientationAndPadding) {
    const std::vector<Colour> two = {colours::kBlack, colours::kYellow};
    const std::vector<Colour> sixteen = {Rgb(1, 2, 3), Rgb(10, 20, 30), Rgb(200, 0, 0), Rgb(0, 200, 0), Rgb(0, 0, 200),
                                         Rgb(9, 9, 9), Rgb(50, 60, 70), Rgb(80, 90, 100), Rgb(110, 120, 130),
                                         Rgb(140, 150, 160), Rgb(170, 180, 190), Rgb(200, 210, 220),
                                         Rgb(230, 240, 250), Rgb(1, 1, 1), Rgb(2, 2, 2), Rgb(3, 3, 3)};
    struct Case {
        const char* name;
        BmpSpec spec;
    };
    std::vector<Case> cases;
    {
        BmpSpec s;  // 9 pixels in 2 bytes, padded to 4
        s.width = 9;
        s.height = 3;
        s.bpp = 1;
        s.palette = two;
        // (i*7%5)&1 mixes 0s and 1s so neighbouring bits in each byte differ.
        for (int i = 0; i < 27; ++i) s.pixels.push_back((i * 7 % 5) & 1);
        cases.push_back({"1 bit, width 9", s});
        // The same pixels stored top-down must decode to the same image.
        s.topDown = true;
        cases.push_back({"1 bit, top-down", s});
    }
    {
        BmpSpec s;
        s.width = 5;
        s.height = 3;
        s.bpp = 4;
        s.palette = sixteen;
        for (int i = 0; i < 15; ++i) s.pixels.push_back(static_cast<uint32_t>(i));
        cases.push_back({"4 bit, width 5", s});
    }
    {
        BmpSpec s;  // a short palette: index 7 has no entry and decodes black
        s.width = 3;
        s.height = 2;
        s.bpp = 8;
        s.palette = {colours::kRed, colours::kGreen, colours::kBlue};
        s.pixels = {0, 1, 2, 2, 7, 0};
        cases.push_back({"8 bit, 3-entry palette", s});
        s.coreHeader = true;
        cases.push_back({"8 bit, core header with 3-byte palette", s});
    }
    {
        BmpSpec s;
        s.width = 3;
        s.height = 2;
        s.bpp = 16;
        // The pixels are pure red, green, blue, white, black and a mid grey.
        s.pixels = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000, 0x4210};
        cases.push_back({"16 bit 5-5-5", s});
    }
    {
        BmpSpec s;
        s.width = 3;  // 9 bytes a row, padded to 12
        s.height = 2;
        s.bpp = 24;
        s.pixels = {Rgb(1, 2, 3), Rgb(4, 5, 6), Rgb(7, 8, 9), Rgb(250, 251, 252), Rgb(0, 0, 0), Rgb(255, 255, 255)};
        cases.push_back({"24 bit bottom-up", s});
        s.topDown = true;
        cases.push_back({"24 bit top-down", s});
        // The same colours as 32-bit pixels, stored bottom-up.
        s.bpp = 32;
        s.topDown = false;
        cases.push_back({"32 bit", s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // On failure the decoder fills error, which the assertion prints.
        const std::optional<Bitmap> b = Bitmap::DecodeBmp(MakeBmp(c.spec), &error);
        ASSERT_TRUE(b) << error;
        ASSERT_EQ(b->Width(), c.spec.width);
        ASSERT_EQ(b->Height(), c.spec.height);
        for (int y = 0; y < c.spec.height; ++y)
            for (int x = 0; x < c.spec.width; ++x) EXPECT_EQ(b->GetPixel(x, y), Expected(c.spec, x, y)) << x << "," << y;
    }
}

TEST(BitmapBmp, RealChartTileDecodes) {
    // TestData resolves the path inside the test data directory.
    const std::optional<Bitmap> tile = Bitmap::LoadBmp(test::TestData("platform/bmng-tile-r1c1.bmp"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->Width(), 105);
    EXPECT_EQ(tile->Height(), 60);
    // The file is bottom-up: its first stored row is the bottom of the image.
    EXPECT_EQ(tile->GetPixel(0, 0), Rgb(0x24, 0x3F, 0x50));
    EXPECT_EQ(tile->GetPixel(0, 59), Rgb(0x2B, 0x2F, 0x0E));
    EXPECT_EQ(tile->GetPixel(104, 0), Rgb(0x26, 0x29, 0x0E));

    // Writing it back as a 24-bit BMP gives the same pixels.
    const std::optional<Bitmap> again = Bitmap::DecodeBmp(tile->EncodeBmp24());
    // EncodeBmp24 output must itself decode, and the loop below requires every pixel to match.
    ASSERT_TRUE(again);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 105; ++x) ASSERT_EQ(again->GetPixel(x, y), tile->GetPixel(x, y));
}

// Five pixels at 8 bits make 5 bytes, padded to a stride of 8. The whole file is 14 + 40 + 8 + 4×8
// = 94 bytes.
TEST(BitmapBmp, TruncatedFilesAreRefusedAtEveryLength) {
    BmpSpec s;
    s.width = 5;
    s.height = 4;
    s.bpp = 8;
    s.palette = {colours::kRed, colours::kGreen};
    s.pixels.assign(20, 1);
    const std::string full = MakeBmp(s);
    ASSERT_TRUE(Bitmap::DecodeBmp(full));
    // The last row's padding (3 bytes) may be missing; anything shorter is refused.
    ASSERT_TRUE(Bitmap::DecodeBmp(full.substr(0, full.size() - 3)));
    // Every shorter prefix, down to the empty string, must be refused.
    for (size_t n = 0; n < full.size() - 3; ++n) {
        EXPECT_FALSE(Bitmap::DecodeBmp(full.substr(0, n))) << n;
    }
}

TEST(BitmapBmp, MalformedHeadersAreRefused) {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bpp = 24;
    s.pixels.assign(4, colours::kRed);
    const std::string good = MakeBmp(s);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes;
    };
    // Each case overwrites one field at its offset: 10 is the data offset, 14 the header size, 18
    // the width, 22 the height, 26 the planes, 28 the bits per pixel and 30 the compression.
    // 0xFFFFFFFF read as a signed width is -1. 0x80000000 is a height whose negation does not fit
    // in 32 bits.
    const Case cases[] = {
        {"zero width", 18, 0, 4},
        {"negative width", 18, 0xFFFFFFFF, 4},
        {"zero height", 22, 0, 4},
        {"huge width", 18, 100000, 4},
        {"most negative height", 22, 0x80000000, 4},
        {"7 bits per pixel", 28, 7, 2},
        {"two planes", 26, 2, 2},
        {"RLE8 compression", 30, 1, 4},
        {"unknown header size", 14, 41, 4},
        {"data offset past the end", 10, 0x7FFFFFF0, 4},
        {"data offset near 4 GiB", 10, 0xFFFFFFFF, 4},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        // bytes chooses whether the field is written as 32 or 16 bits.
        if (c.bytes == 4) Put32(bad, c.at, c.value);
        else Put16(bad, c.at, c.value);
        std::string error;
        EXPECT_FALSE(Bitmap::DecodeBmp(bad, &error)) << c.name;
        // Every refusal must also explain itself in error.
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // "BM" alone is too short for a header. The 200 'x' bytes lack the BM signature.
    EXPECT_FALSE(Bitmap::DecodeBmp("BM"));
    EXPECT_FALSE(Bitmap::DecodeBmp(std::string(200, 'x')));
    // A colour count beyond what the depth allows is limited to it (256 for 8 bits).
    BmpSpec p;
    p.width = 1;
    p.height = 1;
    p.bpp = 1;
    p.palette = {colours::kBlue, colours::kGreen};
    // A colour count this large is limited to the 2 colours allowed at 1 bit, so the palette is
    // still read.
    p.coloursUsed = 0x10000000;
    p.pixels = {1};
    const std::optional<Bitmap> clamped = Bitmap::DecodeBmp(MakeBmp(p));
    ASSERT_TRUE(clamped);
    // Index 1 picks the second palette entry.
    EXPECT_EQ(clamped->GetPixel(0, 0), colours::kGreen);
    // A missing file gives no bitmap.
    EXPECT_FALSE(Bitmap::LoadBmp(test::TestData("platform/no-such-file.bmp")));
}

TEST(BitmapMemory, CreateFillCloneAndMove) {
    Bitmap b;
    EXPECT_TRUE(b.IsEmpty());
    // A zero side is refused.
    EXPECT_FALSE(b.Create(0, 5));
    EXPECT_FALSE(b.Create(kMaxBitmapSide + 1, 1));
    ASSERT_TRUE(b.Create(4, 3, colours::kBlue));
    EXPECT_EQ(b.GetPixel(3, 2), colours::kBlue);
    // Row gives the raw pixel words, which match PixelFromColour of the fill colour.
    EXPECT_EQ(b.Row(1)[2], PixelFromColour(colours::kBlue));
    b.GetCanvas().FillRect({0, 0, 1, 1}, colours::kRed);
    // The clone is taken after (0,0) turned red, so it keeps blue at (1,1) while the moved bitmap
    // is drawn on later.
    Bitmap copy = b.Clone();
    Bitmap moved = std::move(b);
    // After the move, the source holds no pixels.
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(moved.GetPixel(0, 0), colours::kRed);
    // The moved bitmap draws through a canvas of its own.
    moved.GetCanvas().FillRect({1, 1, 2, 2}, colours::kGreen);
    EXPECT_EQ(moved.GetPixel(1, 1), colours::kGreen);
    EXPECT_EQ(copy.GetPixel(1, 1), colours::kBlue);
    // Re-created with another size, the canvas follows.
    Canvas& canvas = copy.GetCanvas();
    (void)canvas;
    // Creating again on an existing bitmap gives it the new size. A canvas fetched afterwards
    // reaches (9,9), outside the old 4×3 size.
    ASSERT_TRUE(copy.Create(10, 10, colours::kWhite));
    copy.GetCanvas().FillRect({8, 8, 10, 10}, colours::kBlack);
    EXPECT_EQ(copy.GetPixel(9, 9), colours::kBlack);
}

}  // namespace
}  // namespace trelvo::platform
