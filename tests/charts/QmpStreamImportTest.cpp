// Charts written chunk by chunk must hold the same pixels as charts made from the whole image,
// whatever the memory limit makes of the chunks, and a failing source leaves no file.
#include "charts/ChartTestSupport.hpp"
#include "charts/QmpStreamImport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace trelvo {
namespace {

namespace fs = std::filesystem;

// A pattern no chunk seam can hide: every pixel differs from its neighbours.
TileImage Pattern(int w, int h) {
    TileImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Row(y)[x] = PixelWord(uint8_t(x * 7 + y), uint8_t(y * 5 + x * 3), uint8_t((x ^ y) * 11));
    return image;
}

QmpImportOptions Options(int tile) {
    QmpImportOptions o;
    o.mapName = "Stream";
    o.topLatitudeSec = 50 * 3600.0;
    o.leftLongitudeSec = 11 * 3600.0;
    o.longSecPerPixel = 4.0;
    o.latSecPerPixel = 2.5;
    o.tileSize = tile;
    o.jpeg = false;
    return o;
}

// Over all pixels but, with `edge` false, the last row and column.
int MaxChannelDifference(const TileImage& a, const TileImage& b, bool edge = true) {
    int worst = 0;
    for (int y = 0; y < a.Height() - (edge ? 0 : 1); ++y)
        for (int x = 0; x < a.Width() - (edge ? 0 : 1); ++x)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int((a.Row(y)[x] >> shift) & 0xff) - int((b.Row(y)[x] >> shift) & 0xff)));
    return worst;
}

TEST(QmpStreamImport, ChunkedChartMatchesTheWholeImageOnEveryLayer) {
    struct Case {
        int width, height, tile;
        size_t memory;
    };
    // One chunk per tile with a reduced image for the upper layers; chunks of 4 x 4 tiles with
    // ragged edges; everything in one chunk.
    const Case cases[] = {{100, 70, 16, 16u << 10}, {150, 97, 16, 2u << 20}, {60, 40, 16, 256u << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " memory " << c.memory);
        const TileImage image = Pattern(c.width, c.height);
        const QmpImportOptions o = Options(c.tile);
        test::TempDir dir;
        test::WriteFileBytes(dir / "whole.qmp", *BuildQmp(image, o));
        int calls = 0;
        const QmpStreamResult r = WriteQmpStreaming(
            dir / "stream.qmp", c.width, c.height, o, c.memory,
            [&](int x, int y, TileImage& chunk, std::string&) {
                ++calls;
                for (int row = 0; row < chunk.Height(); ++row)
                    std::copy_n(image.Row(y + row) + x, chunk.Width(), chunk.Row(row));
                return true;
            });
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.bytes, fs::file_size(dir / "stream.qmp"));
        const QmpStreamPlan plan = PlanQmpStream(c.width, c.height, o, c.memory);
        EXPECT_EQ(calls, ((c.width + plan.chunkSide - 1) / plan.chunkSide) * ((c.height + plan.chunkSide - 1) / plan.chunkSide));
        QmpHeader whole, stream;
        ASSERT_FALSE(test::ReadQmpLayerImage(dir / "whole.qmp", 0, &whole).IsEmpty());
        ASSERT_FALSE(test::ReadQmpLayerImage(dir / "stream.qmp", 0, &stream).IsEmpty());
        EXPECT_EQ(stream.lastLayer, whole.lastLayer);
        EXPECT_EQ(stream.width, c.width);
        EXPECT_EQ(stream.height, c.height);
        EXPECT_EQ(stream.latSecPerPixel, 2.5);
        EXPECT_EQ(stream.longSecPerPixel, 4.0);
        for (int l = 0; l <= whole.lastLayer; ++l) {
            SCOPED_TRACE(testing::Message() << "layer " << l);
            const TileImage a = test::ReadQmpLayerImage(dir / "whole.qmp", l);
            const TileImage b = test::ReadQmpLayerImage(dir / "stream.qmp", l);
            ASSERT_EQ(a.Width(), b.Width());
            ASSERT_EQ(a.Height(), b.Height());
            // Halving step by step rounds once per step: the upper layers may differ by that.
            // A ragged last row or column averages partial blocks differently.
            if (l == 0)
                EXPECT_EQ(MaxChannelDifference(a, b), 0);
            else
                EXPECT_LE(MaxChannelDifference(a, b, false), l);
        }
    }
}

TEST(QmpStreamImport, MemoryLimitBoundsTheChunkNotTheChart) {
    const QmpImportOptions o = Options(256);
    const QmpStreamPlan small = PlanQmpStream(5000, 5000, o, 64u << 20);
    const QmpStreamPlan large = PlanQmpStream(10000, 10000, o, 64u << 20);
    EXPECT_EQ(small.chunkSide, large.chunkSide);
    EXPECT_LE(size_t(small.chunkSide) * size_t(small.chunkSide) * 48, size_t(32) << 20);
    EXPECT_GT(PlanQmpStream(10000, 10000, o, 1024u << 20).chunkSide, large.chunkSide);
}

TEST(QmpStreamImport, FailingSourceLeavesNothingBehind) {
    test::TempDir dir;
    fs::create_directories(dir / "Maps");
    const QmpStreamResult r = WriteQmpStreaming(dir / "Maps/x.qmp", 300, 300, Options(16), 16u << 10,
                                                [&](int x, int y, TileImage&, std::string& error) {
                                                    if (x + y < 200) return true;
                                                    error = "read error at the third chunk";
                                                    return false;
                                                });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "read error at the third chunk");
    EXPECT_TRUE(fs::is_empty(dir / "Maps"));
}

}  // namespace
}  // namespace trelvo
