// Frames written as PNG: the fast writer keeps every pixel (the unused byte dropped), gives the
// same picture as cairo's writer it replaced, and a file that cannot be written is reported and
// not left half-written.
#include "platform/Bitmap.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <random>

namespace trelvo::platform {
namespace {

Bitmap Picture(int w, int h) {
    std::mt19937 rng(5);
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Noise, even areas and the unused byte set here and there.
            const uint32_t v = (x / 9 + y / 7) % 3 == 0 ? 0x00336699u : uint32_t(rng());
            b.Row(y)[x] = v;
        }
    return b;
}

void ExpectSamePixels(const Bitmap& written, const Bitmap& read) {
    ASSERT_EQ(read.GetSize(), written.GetSize());
    for (int y = 0; y < written.Height(); ++y)
        for (int x = 0; x < written.Width(); ++x)
            ASSERT_EQ(read.Row(y)[x], written.Row(y)[x] & 0x00FFFFFF) << x << "," << y;
}

TEST(BitmapPng, FastWriterKeepsEveryPixelAndMatchesTheCairoWriter) {
    test::TempDir dir;
    for (const Size size : {Size{1, 1}, Size{3, 2}, Size{800, 480}, Size{17, 301}}) {
        const Bitmap picture = Picture(size.width, size.height);
        ASSERT_TRUE(picture.SavePng(dir.path() / "fast.png"));
        ASSERT_TRUE(picture.SavePngCairo(dir.path() / "cairo.png"));
        const auto fast = Bitmap::LoadPng(dir.path() / "fast.png");
        const auto cairo = Bitmap::LoadPng(dir.path() / "cairo.png");
        ASSERT_TRUE(fast && cairo);
        ExpectSamePixels(picture, *fast);
        ExpectSamePixels(picture, *cairo);
    }
}

TEST(BitmapPng, UnwritableFileIsReportedAndBadFilesAreNotRead) {
    test::TempDir dir;
    const Bitmap picture = Picture(8, 8);
    EXPECT_FALSE(picture.SavePng(dir.path() / "missing" / "frame.png"));
    EXPECT_FALSE(Bitmap().SavePng(dir.path() / "empty.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty.png"));
    test::WriteFileBytes(dir.path() / "bad.png", "\x89PNG\r\n\x1a\n not really");
    EXPECT_FALSE(Bitmap::LoadPng(dir.path() / "bad.png"));
    EXPECT_FALSE(Bitmap::LoadPng(dir.path() / "none.png"));
}

}  // namespace
}  // namespace trelvo::platform
