/*
 * Checks the terrain tools end to end: SRTM tile names and byte counts, and header text written
 * for a tile and parsed back as a grid. It also checks conversion of a raw big-endian tile into a
 * directory that TerrainModel loads, known heights of the demo tiles, and relief rendering with
 * its tints, shading and georeference texts. Coordinates are in units of 3,600,000 per degree, so
 * a 1201-sample tile has a 3000-unit cell. Every test that loads terrain first points
 * platform::SetProgramDirectory at a fresh temporary directory.
 */
#include "charts/TerrainModel.hpp"
#include "charts/TerrainRelief.hpp"
#include "charts/TerrainTileWriter.hpp"
#include "platform/ProgramDirectory.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

namespace fs = std::filesystem;

// Lower-case hemisphere letters count as S and W and give negative degrees, and the .hgt extension
// is optional in either case. Rejected names have an unknown hemisphere letter, a non-digit, a
// two-digit longitude, latitude 91, or extra characters after the longitude.
TEST(SrtmTiles, Names) {
    const struct {
        const char* name;
        bool ok;
        int lat;
        int lon;
    } cases[] = {{"N49E011.hgt", true, 49, 11}, {"s12w077.HGT", true, -12, -77}, {"N00E000", true, 0, 0},
                 {"N49E011", true, 49, 11},    {"X49E011.hgt", false, 0, 0},  {"N4xE011.hgt", false, 0, 0},
                 {"N49E01.hgt", false, 0, 0},  {"N91E011.hgt", false, 0, 0},  {"N49E011x.hgt", false, 0, 0}};
    for (const auto& c : cases) {
        const auto name = ParseSrtmTileName(c.name);
        ASSERT_EQ(name.has_value(), c.ok) << c.name;
        if (!name) continue;
        EXPECT_EQ(name->latitude, c.lat) << c.name;
        EXPECT_EQ(name->longitude, c.lon) << c.name;
    }
    // The argument is a byte count of square 2-byte samples, so 1201 × 1201 × 2 = 2,884,802 bytes
    // gives 1201 per side, and 1000 bytes fits no size and gives 0.
    EXPECT_EQ(SrtmSamplesPerSide(1201u * 1201u * 2u), 1201);
    EXPECT_EQ(SrtmSamplesPerSide(3601u * 3601u * 2u), 3601);
    EXPECT_EQ(SrtmSamplesPerSide(1000), 0);
}

// Expected corners follow from the tile name: N49E011 has west 11 × 3,600,000 = 39,600,000 and
// north (49 + 1) × 3,600,000 = 180,000,000. The cell is one degree over the gaps between samples,
// 3,600,000 / 1200 = 3000, or / 3600 = 1000 for 3601 samples.
TEST(SrtmTiles, HeadersReadBackAsTheGrid) {
    // Arc seconds for most tiles; degrees next to Greenwich, where a small ULXMAP means degrees.
    const struct {
        SrtmTileName tile;
        int samples;
        double west;
        double north;
        double cell;
    } cases[] = {{{49, 11}, 1201, 39600000, 180000000, 3000},
                 {{-34, -59}, 1201, -212400000, -118800000, 3000},
                 {{51, 0}, 1201, 0, 187200000, 3000},
                 {{51, -1}, 3601, -3600000, 187200000, 1000}};
    for (const auto& c : cases) {
        // The header text written for a tile must parse back to the same grid.
        const auto tile = ParseTerrainHeader(SrtmHeaderText(c.tile, c.samples));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->rows, c.samples);
        EXPECT_EQ(tile->columns, c.samples);
        EXPECT_EQ(tile->rowBytes, c.samples * 2);
        EXPECT_FALSE(tile->intelByteOrder);
        EXPECT_EQ(tile->noData, kSrtmVoid);
        EXPECT_NEAR(tile->west, c.west, 1e-3);
        EXPECT_NEAR(tile->north, c.north, 1e-3);
        EXPECT_NEAR(tile->cellWidth, c.cell, 1e-6);
        EXPECT_NEAR(tile->cellHeight, c.cell, 1e-6);
    }
}

TEST(SrtmTiles, ConvertedTileAnswersAtItsSamples) {
    test::TempDir dir;
    platform::SetProgramDirectory(dir.path());
    std::string grid(1201u * 1201u * 2u, '\0');
    const auto put = [&](int row, int column, int16_t v) {
        // High byte first, row 0 at the north edge; row 600, column 300 starts at (600 × 1201 +
        // 300) × 2 = 1,441,800.
        const size_t at = (size_t(row) * 1201 + size_t(column)) * 2;
        grid[at] = static_cast<char>((v >> 8) & 0xFF);
        grid[at + 1] = static_cast<char>(v & 0xFF);
    };
    put(0, 0, 1234);
    put(600, 300, -12);
    put(1200, 1200, 777);
    // The void marker must come back as kUnknownTerrainElevation, not as a height.
    put(10, 10, kSrtmVoid);
    test::WriteFileBytes(dir / "N49E011.hgt", grid);
    fs::create_directories(dir / "out");
    ASSERT_EQ(ConvertSrtmTile(dir / "N49E011.hgt", dir / "out"), "");
    EXPECT_NE(ConvertSrtmTile(dir / "tile.hgt", dir / "out"), "");

    TerrainModel model;
    ASSERT_EQ(model.LoadTerrain(dir / "out"), 1u);
    const int32_t north = 50 * 3600000;
    const int32_t west = 11 * 3600000;
    // The second point sits 1400 units north and west of row 600, column 300, less than half of a
    // 3000-unit cell, and must still read −12, so lookup takes the nearest sample.
    const struct {
        int32_t lat, lon, metres;
    } cases[] = {{north, west, 1234},
                 {north - 600 * 3000 + 1400, west + 300 * 3000 - 1400, -12},
                 {north - 1200 * 3000, west + 1200 * 3000, 777},
                 {north - 10 * 3000, west + 10 * 3000, kUnknownTerrainElevation}};
    for (const auto& c : cases) {
        int32_t metres = 0;
        // The return value is ignored because the void case must still write
        // kUnknownTerrainElevation.
        model.TerrainElevation(c.lat, c.lon, &metres);
        EXPECT_EQ(metres, c.metres) << c.lat << " " << c.lon;
    }
}

// The demo region's real SRTM tiles, read through the program's model, against the heights
// given for them at the nearest sample.
TEST(DemoTerrain, ReferenceHeightsOfTheRealTiles) {
    test::TempDir log;
    platform::SetProgramDirectory(log.path());
    TerrainModel model;
    ASSERT_EQ(model.LoadTerrain(test::SourcePath("data/demo")), 3u);
    const struct {
        const char* place;
        int32_t lat, lon, metres;
    } cases[] = {{"Bayreuth market square", 179800920, 41679000, 341},
                 {"Bayreuth aerodrome EDQD", 179944920, 41904000, 488},
                 {"Nuremberg airport EDDN", 178195320, 39881160, 311}};
    for (const auto& c : cases) {
        int32_t metres = 0;
        EXPECT_TRUE(model.TerrainElevation(c.lat, c.lon, &metres)) << c.place;
        EXPECT_EQ(metres, c.metres) << c.place;
    }
}

// −5 shares the tint of 0 and 5000 that of 2500, so the scale clamps at both ends.
TEST(Relief, TintsAndLighting) {
    EXPECT_EQ(HypsometricTint(kUnknownTerrainElevation), PixelWord(200, 200, 200));
    EXPECT_EQ(HypsometricTint(-5), HypsometricTint(0));
    EXPECT_EQ(HypsometricTint(5000), HypsometricTint(2500));
    EXPECT_NE(HypsometricTint(300), HypsometricTint(900));

    // A pyramid: its north-west face must come out brighter than its south-east face.
    test::TempDir dir;
    platform::SetProgramDirectory(dir.path());
    const int n = 41;
    std::string grid(size_t(n) * n * 2, '\0');
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // The pyramid peaks at 1000 on sample (20, 20) and drops 20 per ring, down to 600 at
            // the border.
            const int16_t h = static_cast<int16_t>(1000 - 20 * std::max(std::abs(r - 20), std::abs(c - 20)));
            grid[(size_t(r) * n + c) * 2] = static_cast<char>(h & 0xFF);
            grid[(size_t(r) * n + c) * 2 + 1] = static_cast<char>(h >> 8);
        }
    }
    // Header values are in arc seconds: ULXMAP 39600 becomes 39,600,000 units and XDIM 3 a
    // 3000-unit cell.
    test::WriteFileBytes(dir / "p.HDR", "BYTEORDER I NROWS 41 NCOLS 41 TOTALROWBYTES 82 ULXMAP 39600 ULYMAP 180000 XDIM 3 YDIM 3");
    test::WriteFileBytes(dir / "p.DEM", grid);
    TerrainModel model;
    ASSERT_EQ(model.LoadTerrain(dir.path()), 1u);
    // West, south, east, north, then cell sizes. The edges lie 1500 outside the outer sample
    // centres, so each span is 40 × 3000 + 3000 = 123,000 units, 41 pixels.
    ReliefArea area{39600000 - 1500, 180000000 - 41 * 3000 + 1500, 39600000 + 40 * 3000 + 1500, 180000000 + 1500, 3000, 3000};
    const TileImage image = RenderRelief(model, area);
    ASSERT_EQ(image.Width(), 41);
    ASSERT_EQ(image.Height(), 41);
    const auto brightness = [&](int x, int y) {
        const uint32_t p = image.GetPixel(x, y);
        return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
    };
    // Pixel (10, 10) lies on the north-west face and (30, 30) on the south-east one.
    EXPECT_GT(brightness(10, 10), brightness(30, 30) + 60);
    EXPECT_TRUE(RenderRelief(model, ReliefArea{0, 0, 0, 0, 3000, 3000}).IsEmpty());

    // North is printed in arc seconds: (180,000,000 + 1500) / 1000 = 180001.5.
    const std::string geo = ReliefGeoreferenceText(area, 41, 41);
    EXPECT_NE(geo.find("north 180001.500000"), std::string::npos) << geo;
    EXPECT_NE(geo.find("longSecPerPixel 3.000000"), std::string::npos) << geo;
    // The world file opens with the pixel width in degrees: 3 / 3600 = 0.000833333333.
    EXPECT_EQ(ReliefWorldFileText(area).substr(0, 15), "0.000833333333\n");
}

}  // namespace
}  // namespace trelvo
