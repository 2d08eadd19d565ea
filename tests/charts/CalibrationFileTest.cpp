// Calibration files of scanned charts as other programs write them: points in degrees and
// minutes in every hemisphere, grid points, empty slots, the map outline; and the refusals.
#include "charts/CalibrationFile.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// Shared header of every calibration text here: signature line, title, image path, a map-code
// line, datum line, two reserved lines, magnetic variation and the projection line, all with CRLF
// endings. It holds no calibration points.
const std::string kHead =
    "OziExplorer Map Data File Version 2.2\r\nAlps\r\nD:\\Scans\\alps.jpg\r\n1 ,Map Code,\r\n"
    "European 1950,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\nMagnetic Variation,,,E\r\n"
    "Map Projection,Lambert Conformal Conic,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";

TEST(CalibrationFile, PointsProjectionAndOutlineAreRead) {
    // Minutes are divided by 60, and south or west negates: 47 30.0 N gives 47.5 and 70 6.0 W
    // gives -70.1. Point03 has only a grid position and Point04 has neither pixels nor a position,
    // so three points remain.
    const std::string text =
        kHead +
        "Point01,xy,  100,  200,in, deg,  47, 30.0000,N,   8, 15.0000,E, grid,   ,           ,           ,N\r\n"
        "Point02,xy,  900,  200,in, deg,  33, 52.2000,S,  70,  6.0000,W, grid,   ,           ,           ,N\r\n"
        "Point03,xy,  500,  800,in, deg,    ,        ,N,    ,        ,E, grid, 32,   500000.0,  5200000.0,N\r\n"
        "Point04,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N\r\n"
        "Projection Setup,    46.000000000,    10.000000000,     1.000000000,        0.00,    50000.00,    45.000000000,    47.500000000,,,\r\n"
        "MMPXY,1,10,20\r\nMMPXY,2,990,20\r\nMMPXY,3,990,980\r\nMMPLL,1, 8.0, 48.0\r\n"
        "IWH,Map Image Width/Height,1000,1000\r\n";
    std::string error;
    const auto file = ParseCalibrationFile(text, error);
    ASSERT_TRUE(file.has_value()) << error;
    EXPECT_EQ(file->title, "Alps");
    EXPECT_EQ(file->imageName, "D:\\Scans\\alps.jpg");
    EXPECT_EQ(file->datum, "European 1950");
    EXPECT_EQ(file->projection, "Lambert Conformal Conic");
    ASSERT_EQ(file->points.size(), 3u);
    EXPECT_DOUBLE_EQ(file->points[0].latitude, 47.5);
    EXPECT_DOUBLE_EQ(file->points[0].longitude, 8.25);
    EXPECT_DOUBLE_EQ(file->points[1].latitude, -(33 + 52.2 / 60));
    EXPECT_DOUBLE_EQ(file->points[1].longitude, -70.1);
    EXPECT_FALSE(file->points[2].hasLatLon);
    ASSERT_TRUE(file->points[2].hasGrid);
    EXPECT_EQ(file->points[2].zone, 32);
    EXPECT_DOUBLE_EQ(file->points[2].northing, 5200000.0);
    // Seven numbers come before the trailing empty fields of the Projection Setup line, so the
    // empty fields add no entries.
    ASSERT_EQ(file->projectionSetup.size(), 7u);
    EXPECT_EQ(file->projectionSetup[0], 46.0);
    EXPECT_EQ(file->projectionSetup[4], 50000.0);
    EXPECT_EQ(file->projectionSetup[6], 47.5);
    // Three MMPXY pixel corners give the outline; the single MMPLL line does not change this
    // count.
    EXPECT_EQ(file->border.size(), 3u);
    EXPECT_EQ(file->imageWidth, 1000);
}

// Each refusal leaves the result empty and names its cause in the error text. The point count is
// spelled in the singular for one point.
TEST(CalibrationFile, RefusalsSayWhy) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"OziExplorer Map Data File Version 2.2\nx\n", "the calibration file ends before its datum line"},
        {"OziExplorer Map Data File Version 2.2\nx\n\n1\nWGS 84\n", "the calibration file names no image"},
        {kHead, "the calibration file has 0 calibration points; at least two are needed"},
        {kHead + "Point01,xy,1,2,in, deg,47,0,N,8,0,E, grid, , , ,N\n",
         "the calibration file has 1 calibration point; at least two are needed"},
        {"Not a calibration\n", "not a calibration file"},
    };
    for (const auto& c : cases) {
        // Declared anew for each case, so the comparison sees only that case's message.
        std::string error;
        EXPECT_FALSE(ParseCalibrationFile(c.text, error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace trelvo
