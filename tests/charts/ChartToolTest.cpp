// trelvo-chart as users run it: a georeferenced image imported with a world file, the catalog
// listed as JSON lines and the map rendered to a PNG.
#include "platform/Bitmap.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace trelvo {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string output;
};

fs::path ToolPath() { return fs::path(TRELVO_BINARY_DIR) / "tools/trelvo-chart/trelvo-chart"; }

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

ToolRun RunTool(const std::string& arguments) {
    ToolRun run;
    std::FILE* pipe = ::popen((Quoted(ToolPath()) + " " + arguments).c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The pixel sizes 2^-9 degrees of longitude and 2^-10 of latitude and the corner 8°E 60°N are
// exact in binary, so every value the tool prints can be compared exactly; at 60°N the pixels
// are square on the ground (within a small part of a pixel over the sheet), so the import keeps
// them.
constexpr int kWidth = 40, kHeight = 30;
const platform::Colour kGround = platform::Rgb(0, 160, 0);
const platform::Colour kPatch = platform::Rgb(200, 30, 30);
const platform::Colour kMarker = platform::Rgb(0, 0, 200);

// A green image with a red patch in its middle and a blue marker in the north-west corner (a
// mirrored or flipped rendering shows), tiled 16 x 16 so the pyramid has three layers and the
// patch spans tile borders.
class ChartToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(ToolPath())) GTEST_SKIP() << "trelvo-chart is not built";
        platform::Bitmap image(kWidth, kHeight, kGround);
        for (int y = 8; y < 22; ++y)
            for (int x = 10; x < 30; ++x) image.SetPixel(x, y, kPatch);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) image.SetPixel(x, y, kMarker);
        ASSERT_TRUE(image.SavePng(dir_ / "chart.png"));
        // Pixel sizes, rotation terms, then the centre of the upper-left pixel.
        test::WriteFileBytes(dir_ / "chart.pgw",
                             "0.001953125\n0\n0\n-0.0009765625\n8.0009765625\n59.99951171875\n");
        fs::create_directories(maps_);
        const ToolRun import = RunTool("import " + Quoted(dir_ / "chart.png") + " -o " + Quoted(maps_ / "x.qmp") +
                                       " --world " + Quoted(dir_ / "chart.pgw") +
                                       " --name 'Test chart' --set 'Test set' --tile 16");
        ASSERT_EQ(import.status, 0) << import.output;
        ASSERT_NE(import.output.find("\"width\":40,\"height\":30"), std::string::npos) << import.output;
    }

    test::TempDir dir_;
    fs::path maps_ = dir_ / "Maps";
};

TEST_F(ChartToolTest, ListShowsTheImportedSheetWithItsCornerAtThePixelEdge) {
    const ToolRun list = RunTool("list " + Quoted(maps_));
    ASSERT_EQ(list.status, 0);
    // The world file names the upper-left pixel's centre; the sheet starts half a pixel
    // further north-west: exactly 8°E (28 800 000 ms) and 60°N (216 000 000 ms). 40 pixels
    // of 7031.25 ms make 281 250 ms; 30 rows of 3515.625 ms 105 468.75, rounded to 105 469.
    EXPECT_EQ(list.output,
              "{\"file\":\"x.qmp\",\"format\":2,\"name\":\"Test chart\",\"set\":\"Test set\","
              "\"bounds\":[28800000,215894531,29081250,216000000],"
              "\"longMsPerPixel\":7031.25,\"latMsPerPixel\":3515.625,\"width\":40,\"height\":30,"
              "\"zOrder\":20,\"layers\":2,\"minScale\":0,\"maxScale\":100000000,"
              "\"active\":true,\"aip\":false}\n"
              // 3 x 2 tiles at full size, 2 x 1 at half, 1 at a quarter.
              "{\"tiles\":9}\n");
}

// The PNG's pixel at (x, y) as (red, green, blue).
struct Rgb8 {
    int r = -1, g = -1, b = -1;
};

Rgb8 PngPixel(const fs::path& file, int x, int y, int* width, int* height) {
    Rgb8 out;
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        *width = cairo_image_surface_get_width(s);
        *height = cairo_image_surface_get_height(s);
        const cairo_format_t format = cairo_image_surface_get_format(s);
        if ((format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32) && x < *width && y < *height) {
            const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
            const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
            out = Rgb8{int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)};
        }
    }
    cairo_surface_destroy(s);
    return out;
}

TEST_F(ChartToolTest, RenderWritesTheRequestedSizeWithTheChartsColours) {
    struct Case {
        const char* size;
        const char* scale;  // ms of latitude per output pixel
        int width, height;
    };
    // The whole sheet at its own resolution, then twice as large (the full-size layer either
    // way); the image's centre lands on the output's centre.
    const Case cases[] = {{"40x30", "3515.625", 40, 30}, {"80x60", "1757.8125", 80, 60}};
    for (const Case& c : cases) {
        const fs::path png = dir_ / (std::string("render-") + c.size + ".png");
        const ToolRun run = RunTool("render " + Quoted(maps_) + " --area 28800000,215894531,29081250,216000000" +
                                    " --scale " + c.scale + " --size " + c.size + " -o " + Quoted(png));
        ASSERT_EQ(run.status, 0) << c.size << ": " << run.output;
        EXPECT_NE(run.output.find("\"currentMap\":0}"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("\"painted\":0,"), std::string::npos) << run.output;
        int w = 0, h = 0;
        const Rgb8 centre = PngPixel(png, c.width / 2, c.height / 2, &w, &h);
        EXPECT_EQ(w, c.width) << c.size;
        EXPECT_EQ(h, c.height) << c.size;
        // JPEG tiles: the colours come back within a few steps.
        EXPECT_NEAR(centre.r, 200, 12) << c.size;
        EXPECT_NEAR(centre.g, 30, 12) << c.size;
        EXPECT_NEAR(centre.b, 30, 12) << c.size;
        // The corners only need to tell blue from green: the marker's colour bleeds at its edge.
        const Rgb8 northWest = PngPixel(png, 1, 1, &w, &h);
        EXPECT_NEAR(northWest.g, 0, 40) << c.size;
        EXPECT_NEAR(northWest.b, 200, 40) << c.size;
        const Rgb8 southEast = PngPixel(png, c.width - 2, c.height - 2, &w, &h);
        EXPECT_NEAR(southEast.g, 160, 40) << c.size;
        EXPECT_NEAR(southEast.b, 0, 40) << c.size;
    }
}

// An image with the same arc per pixel in both axes is stretched 1/cos 60° = 2 times north-south
// (its longitude pixels are the finer on the ground), one with four times the latitude arc in
// longitude twice east-west: the sheet covers the same area with ground-square pixels, and the
// marker in the north-west corner grows with it.
TEST_F(ChartToolTest, ImportMakesPixelsSquareOnTheGround) {
    struct Case {
        const char* pixel;   // --pixel LONSEC,LATSEC
        const char* output;  // the import's sizes
        const char* sheet;   // the sheet as listed
        int width, height;
        int blueX, blueY;    // inside the stretched marker, three pixels from its edge
        int greenX, greenY;  // just beyond it
    };
    const Case cases[] = {
        {"3.515625", "\"width\":40,\"height\":60,", 
         "\"bounds\":[28800000,215894531,28940625,216000000],"
         "\"longMsPerPixel\":3515.625,\"latMsPerPixel\":1757.8125,\"width\":40,\"height\":60,",
         40, 60, 3, 13, 3, 19},
        {"14.0625,3.515625", "\"width\":80,\"height\":30,",
         "\"bounds\":[28800000,215894531,29362500,216000000],"
         "\"longMsPerPixel\":7031.25,\"latMsPerPixel\":3515.625,\"width\":80,\"height\":30,",
         80, 30, 13, 3, 19, 3},
    };
    for (const Case& c : cases) {
        const fs::path maps = dir_ / (std::string("square-") + c.pixel);
        fs::create_directories(maps);
        const ToolRun import = RunTool("import " + Quoted(dir_ / "chart.png") + " -o " + Quoted(maps / "x.qmp") +
                                       " --corner 60,8 --pixel " + c.pixel + " --tile 16");
        ASSERT_EQ(import.status, 0) << c.pixel << ": " << import.output;
        EXPECT_NE(import.output.find(c.output), std::string::npos) << c.pixel << ": " << import.output;
        const ToolRun list = RunTool("list " + Quoted(maps));
        EXPECT_NE(list.output.find(c.sheet), std::string::npos) << c.pixel << ": " << list.output;
        // The sheet at its own resolution.
        const std::string area = c.width == 40 ? "28800000,215894531,28940625,216000000"
                                               : "28800000,215894531,29362500,216000000";
        const fs::path png = maps / "render.png";
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const ToolRun render = RunTool("render " + Quoted(maps) + " --area " + area + " --scale " +
                                       (c.height == 60 ? "1757.8125" : "3515.625") + " --size " + size + " -o " +
                                       Quoted(png));
        ASSERT_EQ(render.status, 0) << c.pixel << ": " << render.output;
        int w = 0, h = 0;
        const Rgb8 blue = PngPixel(png, c.blueX, c.blueY, &w, &h);
        EXPECT_NEAR(blue.g, 0, 40) << c.pixel;
        EXPECT_NEAR(blue.b, 200, 40) << c.pixel;
        const Rgb8 green = PngPixel(png, c.greenX, c.greenY, &w, &h);
        EXPECT_NEAR(green.g, 160, 40) << c.pixel;
        EXPECT_NEAR(green.b, 0, 40) << c.pixel;
        const Rgb8 centre = PngPixel(png, c.width / 2, c.height / 2, &w, &h);
        EXPECT_NEAR(centre.r, 200, 12) << c.pixel;
        EXPECT_NEAR(centre.g, 30, 12) << c.pixel;
    }
}

// An image wider than any bitmap is refused with its size named, not written through an empty
// bitmap.
TEST(ChartToolImport, AnImageTooWideIsRefused) {
    if (!fs::exists(ToolPath())) GTEST_SKIP() << "trelvo-chart is not built";
    test::TempDir dir;
    cairo_surface_t* wide = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16400, 2);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(wide, (dir.path() / "wide.png").c_str()));
    cairo_surface_destroy(wide);
    const ToolRun run = RunTool("import " + Quoted(dir.path() / "wide.png") + " -o " + Quoted(dir.path() / "x.qmp") +
                                " --corner 47,8 --pixel 1 2>&1");
    EXPECT_EQ(1, run.status);  // the image cannot be used
    EXPECT_NE(std::string::npos, run.output.find("16400x2 pixels")) << run.output;
    EXPECT_FALSE(fs::exists(dir.path() / "x.qmp"));
}

}  // namespace
}  // namespace trelvo
