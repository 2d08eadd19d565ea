/*
 * Tests the terrain header parser and the elevation model built on it. Headers in degrees or in
 * arc seconds are parsed into milliseconds of arc, and unusable ones are refused. A model loaded
 * from a directory answers lookups from the nearest cell, clamps points on the far edges and
 * reports unknown outside its tiles, in no-data cells and where the grid is short or gone. A real
 * 240 x 240 crop is checked in both byte orders and with files kept open or reopened. Each test
 * points the program directory at its temporary folder before loading.
 */
#include "charts/TerrainModel.hpp"
#include "platform/ProgramDirectory.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Both headers give the same tile: 8.5 degrees is 30600 arc seconds, 0.0025 degrees is 9 seconds
// and 0.005 is 18. In the bounds, bottom holds the northern edge and top lies NROWS cells south of
// it. Without NODATA or BYTEORDER keys the defaults are -9999 and big-endian.
TEST(TerrainHeader, DegreesAndArcSecondsDescribeTheSameTile) {
    const auto degrees = ParseTerrainHeader("NROWS 10\nNCOLS 20\nULXMAP 8.5\nULYMAP 50.25\nXDIM 0.0025\nYDIM 0.005\n");
    const auto seconds = ParseTerrainHeader("NROWS 10 NCOLS 20 ULXMAP 30600 ULYMAP 180900 XDIM 9 YDIM 18");
    ASSERT_TRUE(degrees && seconds);
    for (const auto* t : {&*degrees, &*seconds}) {
        EXPECT_DOUBLE_EQ(t->west, 30600000.0);
        EXPECT_DOUBLE_EQ(t->north, 180900000.0);
        EXPECT_NEAR(t->cellWidth, 9000.0, 1e-6);
        EXPECT_NEAR(t->cellHeight, 18000.0, 1e-6);
        EXPECT_EQ(t->bounds.left, 30600000);
        EXPECT_EQ(t->bounds.right, 30600000 + 9000 * 20);
        EXPECT_EQ(t->bounds.bottom, 180900000);
        EXPECT_EQ(t->bounds.top, 180900000 - 18000 * 10);
        EXPECT_EQ(t->noData, -9999);
        EXPECT_FALSE(t->intelByteOrder);
    }
}

// XDIM before ULXMAP is read as 9 arc seconds, while ULYMAP after it is read as 50 degrees.
TEST(TerrainHeader, KeysBeforeUlxmapStayInArcSeconds) {
    const auto tile = ParseTerrainHeader("XDIM 9 YDIM 9 NROWS 4 NCOLS 4 BYTEORDER I NODATA -32768 ULXMAP 8.5 ULYMAP 50");
    ASSERT_TRUE(tile);
    EXPECT_DOUBLE_EQ(tile->cellWidth, 9000.0);
    EXPECT_DOUBLE_EQ(tile->north, 50 * 3600000.0);
    EXPECT_TRUE(tile->intelByteOrder);
    EXPECT_EQ(tile->noData, -32768);
}

// Besides zero, negative or missing cell sizes and missing counts, this refuses a latitude far out
// of range, an extent that overflows (2e9 rows of 9000 seconds), a NaN coordinate and an empty
// header.
TEST(TerrainHeader, UnusableHeadersAreRefused) {
    const char* cases[] = {
        "NROWS 10 NCOLS 10 ULXMAP 30600 ULYMAP 180900 XDIM 0 YDIM 9",  // zero cell size
        "NROWS 10 NCOLS 10 ULXMAP 30600 ULYMAP 180900 XDIM 9",         // missing cell height
        "NROWS 10 NCOLS 10 ULXMAP 30600 ULYMAP 180900 XDIM -9 YDIM 9",
        "NROWS 0 NCOLS 10 ULXMAP 30600 ULYMAP 180900 XDIM 9 YDIM 9",
        "NROWS 10 ULXMAP 30600 ULYMAP 180900 XDIM 9 YDIM 9",
        "NROWS 10 NCOLS 10 ULXMAP 30600 ULYMAP 1e300 XDIM 9 YDIM 9",
        "NROWS 2000000000 NCOLS 10 ULXMAP 30600 ULYMAP 180900 XDIM 9000 YDIM 9000",
        "NROWS 10 NCOLS 10 ULXMAP nan ULYMAP 180900 XDIM 9 YDIM 9",
        "",
    };
    for (const char* text : cases) EXPECT_FALSE(ParseTerrainHeader(text)) << text;
}

// Reference heights of the real GTOPO30 crop, read from its raw grid at the nearest cell:
// position (ms of arc) -> metres.
struct Reference {
    const char* place;
    int32_t latitude;
    int32_t longitude;
    int32_t metres;
};
// Cells are 30000 ms of arc (30 seconds). In the highest-cell entry the 14000 offsets stay within
// half a cell of row 73, column 14, so nearest-cell rounding still lands there: (405999 / 30000)
// is 13.53, which rounds to 14.
const Reference kReferences[] = {
    {"York", 194256000, -3887999, 14},
    {"Leeds", 193678920, -5577119, 67},
    {"Lincoln", 191630520, -1946159, 32},
    {"Kinder Scout", 192186000, -6731999, 604},
    {"Sheffield", 192171960, -5292359, 73},
    {"highest cell (row 73, column 14)", 194385000 - 73 * 30000 + 14000, -7185000 + 14 * 30000 - 14000, 613},
    {"north-west corner cell", 194385000, -7184999, 314},
    {"North Sea (no data)", 194040000, -179999, kUnknownTerrainElevation},
};

// With the parameter true, the tile is rewritten as a little-endian copy under lower-case file
// names; with false, the original big-endian files go in under upper-case names.
class RealTileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::SetProgramDirectory(dir.path());
        const std::string header = test::ReadFileBytes(test::TestData("charts/terrain/W002N52.HDR"));
        std::string grid = test::ReadFileBytes(test::TestData("charts/terrain/W002N52.DEM"));
        // 240 rows by 240 columns of two-byte heights; the byte swap below relies on this even
        // size.
        ASSERT_EQ(grid.size(), 240u * 240u * 2u);
        fs::create_directories(dir / "Terrain");
        if (GetParam()) {
            // Little-endian copy: every height's bytes swapped, the header says so.
            for (size_t i = 0; i + 1 < grid.size(); i += 2) std::swap(grid[i], grid[i + 1]);
            std::string intel = header;
            // Eleven is the length of "BYTEORDER M", so only the order letter changes.
            intel.replace(intel.find("BYTEORDER M"), 11, "BYTEORDER I");
            test::WriteFileBytes(dir / "Terrain" / "W002N52.hdr", intel);
            test::WriteFileBytes(dir / "Terrain" / "W002N52.dem", grid);
        } else {
            test::WriteFileBytes(dir / "Terrain" / "W002N52.HDR", header);
            test::WriteFileBytes(dir / "Terrain" / "W002N52.DEM", grid);
        }
    }
    TempDir dir;
};

TEST_P(RealTileTest, ReferenceHeights) {
    TerrainModel model;
    ASSERT_EQ(model.LoadTerrain(dir.path()), 1u);
    EXPECT_EQ(model.Tiles()[0].intelByteOrder, GetParam());
    // Kept-open and reopened files must give the same heights.
    for (bool keepOpen : {true, false}) {
        model.SetKeepFilesOpen(keepOpen);
        for (const auto& r : kReferences) {
            // A preset value that no reference holds shows that every lookup writes its result,
            // including the unknown marker.
            int32_t metres = 12345;
            const bool known = model.TerrainElevation(r.latitude, r.longitude, &metres);
            EXPECT_EQ(metres, r.metres) << r.place;
            EXPECT_EQ(known, r.metres != kUnknownTerrainElevation) << r.place;
        }
    }
}

TEST_P(RealTileTest, EdgesAreClampedAndOutsideIsUnknown) {
    TerrainModel model;
    ASSERT_EQ(model.LoadTerrain(dir.path()), 1u);
    const TerrainBounds b = model.Tiles()[0].bounds;
    // ULXMAP -1.99583.. degrees is -7184999.99.. ms of arc: rounded (add 0.5, truncate).
    EXPECT_EQ(b.left, -7184999);
    EXPECT_EQ(b.right, -7184999 + 240 * 30000);
    EXPECT_EQ(b.bottom, 194385000);
    EXPECT_EQ(b.top, 194385000 - 240 * 30000);
    // Just inside the southern and eastern edges the rounding points one past the grid.
    const TerrainCell cell = TerrainCellFor(model.Tiles()[0], b.top, b.right - 1);
    EXPECT_EQ(cell.row, 239);
    EXPECT_EQ(cell.column, 239);
    int32_t metres = 0;
    EXPECT_TRUE(model.TerrainElevation(b.top, b.right - 1, &metres));
    EXPECT_EQ(metres, 152);  // the last cell of the grid
    // The eastern edge itself still counts as inside and reads the clamped last cell.
    EXPECT_TRUE(model.TerrainElevation(b.top, b.right, &metres));
    EXPECT_EQ(metres, 152);
    EXPECT_TRUE(model.TerrainElevation(b.bottom, b.left, &metres));
    EXPECT_EQ(metres, 314);
    // One step past any edge is outside, and the result is set to the unknown marker.
    EXPECT_FALSE(model.TerrainElevation(b.top - 1, b.left, &metres));
    EXPECT_EQ(metres, kUnknownTerrainElevation);
    EXPECT_FALSE(model.TerrainElevation(b.bottom + 1, b.left, &metres));
    EXPECT_FALSE(model.TerrainElevation(b.top, b.right + 1, &metres));
    EXPECT_FALSE(model.TerrainElevation(b.top, b.left - 1, &metres));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RealTileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Intel" : "Motorola"; });

// The grid is always written with an upper-case .DEM extension, whatever case the header name has.
void WriteTile(const fs::path& header, const std::string& headerText, const std::string& grid) {
    test::WriteFileBytes(header, headerText);
    fs::path dem = header;
    dem.replace_extension(".DEM");
    test::WriteFileBytes(dem, grid);
}

// Row-major a b / c d, each height little-endian, matching headers with BYTEORDER I.
std::string Grid2x2(int16_t a, int16_t b, int16_t c, int16_t d) {
    std::string g;
    for (int16_t v : {a, b, c, d}) {
        g += static_cast<char>(v & 0xFF);
        g += static_cast<char>((v >> 8) & 0xFF);
    }
    return g;
}

TEST(TerrainModel, DiscoveryOrderFirstTileWinsAndAipIsSkipped) {
    TempDir dir;
    platform::SetProgramDirectory(dir.path());
    // Two tiles sharing the border at 8.5E; the one in the subfolder is found first.
    const std::string west = "BYTEORDER I NROWS 2 NCOLS 2 TOTALROWBYTES 4 ULXMAP 30420 ULYMAP 180000 XDIM 90 YDIM 90";
    const std::string east = "BYTEORDER I NROWS 2 NCOLS 2 TOTALROWBYTES 4 ULXMAP 30600 ULYMAP 180000 XDIM 90 YDIM 90";
    const std::string same = "BYTEORDER I NROWS 2 NCOLS 2 TOTALROWBYTES 4 ULXMAP 30420 ULYMAP 180000 XDIM 180 YDIM 90";
    fs::create_directories(dir / "b_sub");
    fs::create_directories(dir / "aIp");
    WriteTile(dir / "a_root.HDR", east, Grid2x2(1, 2, 3, 4));
    WriteTile(dir / "b_sub" / "west.hdr", west, Grid2x2(10, 20, 30, 40));
    WriteTile(dir / "aIp" / "hidden.HDR", same, Grid2x2(99, 99, 99, 99));
    WriteTile(dir / "b_sub" / "zero.HDR", "NROWS 2 NCOLS 2 ULXMAP 30420 ULYMAP 180000 XDIM 0 YDIM 90", "");

    TerrainModel model;
    // A configured data directory that does not exist finds nothing (and empties the list).
    ASSERT_EQ(model.LoadTerrain(dir / "b_sub"), 1u);
    EXPECT_EQ(model.LoadTerrain(dir / "missing"), 0u);
    // From the root the east and west tiles load, and "aIp" is skipped whatever its case.
    ASSERT_EQ(model.LoadTerrain(dir.path()), 2u);
    EXPECT_EQ(model.Tiles()[0].demPath.filename(), "west.DEM");
    int32_t metres = 0;
    // The west tile reaches to 30600000 + 90000 with its rounded cells; on the shared border
    // the first tile in discovery order answers.
    EXPECT_TRUE(model.TerrainElevation(180000000, 30600000, &metres));
    EXPECT_EQ(metres, 20);
    // Here only the east tile answers, with column 1 of row 0, which holds 2.
    EXPECT_TRUE(model.TerrainElevation(180000000, 30690000, &metres));
    EXPECT_EQ(metres, 2);
}

TEST(TerrainModel, ShortOrMissingGridGivesUnknown) {
    TempDir dir;
    platform::SetProgramDirectory(dir.path());
    const std::string header = "BYTEORDER M NROWS 2 NCOLS 2 TOTALROWBYTES 4 ULXMAP 30600 ULYMAP 180000 XDIM 90 YDIM 90";
    // Three bytes hold the first big-endian height, 0x0102, and half of the second.
    WriteTile(dir / "short.HDR", header, std::string("\x01\x02\x03", 3));
    TerrainModel model;
    ASSERT_EQ(model.LoadTerrain(dir.path()), 1u);
    int32_t metres = 0;
    EXPECT_TRUE(model.TerrainElevation(180000000, 30600000, &metres));  // first cell is there
    EXPECT_EQ(metres, 0x0102);
    EXPECT_FALSE(model.TerrainElevation(180000000, 30690000, &metres));  // second is cut off
    EXPECT_EQ(metres, kUnknownTerrainElevation);
    fs::remove(dir / "short.DEM");
    // Once files are no longer kept open, the lookup must reopen the removed grid, and it fails.
    model.SetKeepFilesOpen(false);
    EXPECT_FALSE(model.TerrainElevation(180000000, 30600000, &metres));
    EXPECT_EQ(metres, kUnknownTerrainElevation);
}

}  // namespace
}  // namespace trelvo
