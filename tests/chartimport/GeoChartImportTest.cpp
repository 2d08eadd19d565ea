// trelvo-chart import of the charts pilots have: a Lambert GeoTIFF, a scan with its calibration
// file and an MBTiles tile set, each made here with GDAL, marked at its corners and centre; the
// marks must land where GDAL's own transform puts them. Bad input is refused by name and
// reason with nothing left in the map folder.
#include "charts/ChartTestSupport.hpp"
#include "chartimport/GeoChartImport.hpp"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sys/wait.h>

namespace trelvo {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMercatorHalf = 20037508.342789244;
const char* const kLambert = "+proj=lcc +lat_1=48.67 +lat_2=53.67 +lat_0=51 +lon_0=10.5 +datum=WGS84 +units=m";

fs::path ToolPath() { return fs::path(TRELVO_BINARY_DIR) / "tools/trelvo-chart/trelvo-chart"; }
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct ToolRun {
    int status = -1;
    std::string output;  // standard output and error
};

ToolRun RunTool(const std::string& arguments) {
    ToolRun run;
    std::FILE* pipe = ::popen((Quoted(ToolPath()) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Marker {
    int x, y;  // centre pixel of a 7 x 7 block
    std::array<uint8_t, 3> colour;
};

// Corners and centre of a w x h image, each its own colour.
std::vector<Marker> Markers(int w, int h) {
    return {{10, 10, {220, 20, 20}},
            {w - 11, 10, {20, 20, 220}},
            {10, h - 11, {200, 0, 200}},
            {w - 11, h - 11, {0, 0, 0}},
            {w / 2, h / 2, {0, 190, 190}}};
}

struct SrsHandle {
    SrsHandle() { OSRSetAxisMappingStrategy(h, OAMS_TRADITIONAL_GIS_ORDER); }
    OGRSpatialReferenceH h = OSRNewSpatialReference(nullptr);
    ~SrsHandle() { OSRDestroySpatialReference(h); }
};

// Projected X/Y <-> longitude/latitude with GDAL's own transform.
std::array<double, 2> Transform(const char* from, const char* to, double x, double y) {
    SrsHandle a, b;
    OSRSetFromUserInput(a.h, from);
    OSRSetFromUserInput(b.h, to);
    OSRSetAxisMappingStrategy(a.h, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(b.h, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH t = OCTNewCoordinateTransformation(a.h, b.h);
    EXPECT_NE(t, nullptr);
    EXPECT_TRUE(OCTTransform(t, 1, &x, &y, nullptr));
    OCTDestroyCoordinateTransformation(t);
    return {x, y};
}
std::array<double, 2> ToLonLat(const char* srs, double x, double y) { return Transform(srs, "EPSG:4326", x, y); }
std::array<double, 2> FromLonLat(const char* srs, double lon, double lat) {
    return Transform("EPSG:4326", srs, lon, lat);
}

// A w x h RGB image (light background, the markers) in memory, georeferenced by gt in srs.
GDALDatasetH MarkedImage(int w, int h, const double gt[6], const char* srs) {
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, 3, GDT_Byte, nullptr);
    std::vector<uint8_t> band(size_t(w) * size_t(h));
    const std::vector<Marker> markers = Markers(w, h);
    for (int b = 0; b < 3; ++b) {
        std::fill(band.begin(), band.end(), uint8_t(b == 2 ? 190 : 240));
        for (const Marker& m : markers)
            for (int y = m.y - 3; y <= m.y + 3; ++y)
                for (int x = m.x - 3; x <= m.x + 3; ++x) band[size_t(y) * size_t(w) + size_t(x)] = m.colour[size_t(b)];
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, 0, w, h, band.data(), w, h, GDT_Byte, 0, 0),
                  CE_None);
    }
    if (gt != nullptr) {
        GDALSetGeoTransform(ds, const_cast<double*>(gt));
        SrsHandle s;
        OSRSetFromUserInput(s.h, srs);
        OSRSetAxisMappingStrategy(s.h, OAMS_TRADITIONAL_GIS_ORDER);
        GDALSetSpatialRef(ds, s.h);
    }
    return ds;
}

void CopyTo(GDALDatasetH ds, const char* driver, const fs::path& path, std::vector<const char*> options = {}) {
    options.push_back(nullptr);
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), ds, FALSE,
                                      const_cast<char**>(options.data()), nullptr, nullptr);
    ASSERT_NE(out, nullptr) << CPLGetLastErrorMsg();
    GDALClose(out);
}

// The centre of the pixels of the marker's colour, in pixel coordinates (0 = west edge).
std::optional<std::array<double, 2>> FindMarker(const TileImage& image, const std::array<uint8_t, 3>& c) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const uint32_t v = image.Row(y)[x];
            const int d = std::abs(int((v >> 16) & 0xff) - c[0]) + std::abs(int((v >> 8) & 0xff) - c[1]) +
                          std::abs(int(v & 0xff) - c[2]);
            if (d < 60) sx += x + 0.5, sy += y + 0.5, n += 1;
        }
    if (n < 4) return std::nullopt;
    return std::array<double, 2>{sx / n, sy / n};
}

class GeoChartImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(ToolPath())) GTEST_SKIP() << "trelvo-chart is not built";
        GDALAllRegister();
        // Scans and samples carry their georeference in the files made for them, never in
        // side files GDAL would add.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        fs::create_directories(maps_);
    }

    // Imports `input` (BMP tiles, so colours stay exact) and checks every marker of the w x h
    // source against the longitude/latitude GDAL gives for its centre.
    void ExpectMarkersInPlace(const fs::path& input, int w, int h,
                              const std::function<std::array<double, 2>(double, double)>& pixelToLonLat,
                              bool collar = true) {
        const fs::path out = maps_ / (input.stem().string() + ".qmp");
        const ToolRun run = RunTool("import " + Quoted(input) + " -o " + Quoted(out) + " --bmp --tile 64");
        ASSERT_EQ(run.status, 0) << run.output;
        QmpHeader header;
        const TileImage image = test::ReadQmpLayerImage(out, 0, &header);
        ASSERT_FALSE(image.IsEmpty());
        // Ground-square pixels at the chart's middle latitude.
        const double middle = (header.topLatitudeSec - header.height * header.latSecPerPixel / 2) / 3600.0;
        EXPECT_NEAR(header.longSecPerPixel * std::cos(middle * kPi / 180), header.latSecPerPixel, 1e-9);
        // The collar outside the source stays white.
        if (collar) EXPECT_EQ(image.Row(0)[0] & 0xffffff, 0xffffffu);
        for (const Marker& m : Markers(w, h)) {
            SCOPED_TRACE(testing::Message() << "marker at " << m.x << "," << m.y);
            const auto lonLat = pixelToLonLat(m.x + 0.5, m.y + 0.5);
            const double ex = (lonLat[0] * 3600 - header.leftLongitudeSec) / header.longSecPerPixel;
            const double ey = (header.topLatitudeSec - lonLat[1] * 3600) / header.latSecPerPixel;
            const auto found = FindMarker(image, m.colour);
            ASSERT_TRUE(found.has_value());
            EXPECT_NEAR((*found)[0], ex, 1.0);
            EXPECT_NEAR((*found)[1], ey, 1.0);
        }
    }

    test::TempDir dir_;
    fs::path maps_ = dir_ / "Maps";
};

TEST_F(GeoChartImportTest, LambertGeoTiffLandsWhereGdalPutsItsCornersAndCentre) {
    const int w = 300, h = 240;
    const auto centre = FromLonLat(kLambert, 11.8, 50.1);
    const double gt[6] = {centre[0] - w / 2 * 100.0, 100.0, 0, centre[1] + h / 2 * 100.0, 0, -100.0};
    GDALDatasetH ds = MarkedImage(w, h, gt, kLambert);
    CopyTo(ds, "GTiff", dir_ / "lambert.tif");
    GDALClose(ds);
    ExpectMarkersInPlace(dir_ / "lambert.tif", w, h, [&](double px, double py) {
        return ToLonLat(kLambert, gt[0] + px * gt[1], gt[3] + py * gt[5]);
    });
}

TEST_F(GeoChartImportTest, CalibratedScanLandsWhereItsPointsSay) {
    // A scan in UTM zone 32 with its corners calibrated by latitude and longitude, one in
    // degrees and minutes like the files other programs write.
    const int w = 260, h = 200;
    const char* utm = "EPSG:32632";
    const auto centre = FromLonLat(utm, 11.5, 50.0);
    const double gt[6] = {centre[0] - w / 2 * 80.0, 80.0, 0, centre[1] + h / 2 * 80.0, 0, -80.0};
    GDALDatasetH ds = MarkedImage(w, h, nullptr, nullptr);
    CopyTo(ds, "PNG", dir_ / "Scan Image.png");
    GDALClose(ds);
    auto lonLatOf = [&](double px, double py) { return ToLonLat(utm, gt[0] + px * gt[1], gt[3] + py * gt[5]); };
    std::string text =
        "OziExplorer Map Data File Version 2.2\r\nFranconia scan\r\nC:\\Charts\\SCAN IMAGE.PNG\r\n1 ,Map Code,\r\n"
        "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\nMagnetic Variation,,,E\r\n"
        "Map Projection,(UTM) Universal Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
    const double points[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        const auto ll = lonLatOf(points[i][0], points[i][1]);
        char line[256];
        const double lat = std::floor(ll[1]), lon = std::floor(ll[0]);
        std::snprintf(line, sizeof line,
                      "Point%02d,xy,%5d,%5d,in, deg,%4d,%10.6f,N,%4d,%10.6f,E, grid,   ,           ,           ,N\r\n",
                      i + 1, int(points[i][0]), int(points[i][1]), int(lat), (ll[1] - lat) * 60, int(lon),
                      (ll[0] - lon) * 60);
        text += line;
    }
    text += "Point05,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           ,N\r\n"
            "Projection Setup,,,,,,,,,,\r\nMM0,Yes\r\nMMPNUM,4\r\n";
    text += "IWH,Map Image Width/Height," + std::to_string(w) + "," + std::to_string(h) + "\r\n";
    test::WriteFileBytes(dir_ / "scan.map", text);
    ExpectMarkersInPlace(dir_ / "scan.map", w, h, lonLatOf);
    // The calibration file's title names the chart.
    EXPECT_NE(RunTool("list " + Quoted(maps_)).output.find("\"name\":\"Franconia scan\""), std::string::npos);
}

TEST_F(GeoChartImportTest, MBTilesSetLandsOnItsTileGrid) {
    // Two by two tiles of level 12 around 11.5E 50N, so the set holds the image unresampled.
    const int z = 12, w = 512, h = 512;
    const double res = 2 * kMercatorHalf / (256.0 * (1 << z));
    const auto p = FromLonLat("EPSG:3857", 11.5, 50.0);
    const double tx = std::floor((p[0] + kMercatorHalf) / (256 * res)), ty = std::floor((kMercatorHalf - p[1]) / (256 * res));
    const double gt[6] = {-kMercatorHalf + tx * 256 * res, res, 0, kMercatorHalf - ty * 256 * res, 0, -res};
    GDALDatasetH ds = MarkedImage(w, h, gt, "EPSG:3857");
    CopyTo(ds, "MBTiles", dir_ / "set.mbtiles", {"TILE_FORMAT=PNG", "RESAMPLING=NEAREST", "NAME=Tile set"});
    GDALClose(ds);
    ExpectMarkersInPlace(dir_ / "set.mbtiles", w, h, [&](double px, double py) {
        return ToLonLat("EPSG:3857", gt[0] + px * gt[1], gt[3] + py * gt[5]);
    }, false);  // a Mercator rectangle is a latitude/longitude rectangle: no collar
    // A level the set does not hold is refused by name.
    const ToolRun other = RunTool("import " + Quoted(dir_ / "set.mbtiles") + " -o " + Quoted(maps_ / "z.qmp") + " --zoom 5");
    EXPECT_NE(other.status, 0);
    EXPECT_NE(other.output.find("has no level 5"), std::string::npos) << other.output;
}

TEST_F(GeoChartImportTest, BadInputIsRefusedByNameAndReasonWithNothingLeft) {
    // No georeference at all.
    GDALDatasetH plain = MarkedImage(40, 30, nullptr, nullptr);
    CopyTo(plain, "GTiff", dir_ / "plain.tif");
    CopyTo(plain, "PNG", dir_ / "scan.png");
    // A projection PROJ can only run forward: there is no way back from latitude/longitude.
    const double gt[6] = {-2000, 100, 0, 1500, 0, -100};
    GDALDatasetH airy = MarkedImage(40, 30, gt, "+proj=airy +datum=WGS84");
    // GeoTIFF keys cannot hold this projection: GDAL keeps it in its side file.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "YES");
    CopyTo(airy, "GTiff", dir_ / "airy.tif");
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALClose(plain);
    GDALClose(airy);
    const std::string head =
        "OziExplorer Map Data File Version 2.2\nScan\nscan.png\n1 ,Map Code,\nWGS 84,WGS 84,0,0,WGS 84\n"
        "Reserved 1\nReserved 2\nMagnetic Variation,,,E\nMap Projection,Latitude/Longitude,PolyCal,No\n";
    const std::string point1 = "Point01,xy,0,0,in, deg,50,0,N,11,0,E, grid, , , ,N\n";
    const std::string point2 = "Point02,xy,40,30,in, deg,49,59,N,11,1,E, grid, , , ,N\n";
    test::WriteFileBytes(dir_ / "one-point.map", head + point1);
    std::string missing = head + point1 + point2;
    missing.replace(missing.find("scan.png"), 8, "gone.png");
    test::WriteFileBytes(dir_ / "missing-image.map", missing);
    test::WriteFileBytes(dir_ / "corrupt.mbtiles", std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a'));
    test::WriteFileBytes(dir_ / "notes.txt", "just some text\n");

    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"plain.tif", "has no georeference"},
        {"airy.tif", "GDAL cannot invert its projection"},
        {"one-point.map", "has 1 calibration point; at least two are needed"},
        {"missing-image.map", "its image \"gone.png\" is missing"},
        {"corrupt.mbtiles", "is not a readable MBTiles tile set"},
        {"notes.txt", "is neither a GeoTIFF"},
        {"scan.png", "is an image without georeference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = RunTool("import " + Quoted(dir_ / c.file) + " -o " + Quoted(maps_ / "out.qmp"));
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find((dir_ / c.file).string() + ": "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_empty(maps_));
    }
    // A good calibration with two points (north-up, no rotation) is accepted.
    test::WriteFileBytes(dir_ / "two-points.map", head + point1 + point2);
    const ToolRun two = RunTool("import " + Quoted(dir_ / "two-points.map") + " -o " + Quoted(maps_ / "two.qmp"));
    EXPECT_EQ(two.status, 0) << two.output;
}

// The samples the README's chart section imports, made from the demo relief: a GeoTIFF in
// Lambert conformal conic, a scan in UTM with its calibration file, and a small MBTiles set.
// They are written into the build directory ("chart-samples"), imported and rendered there.
TEST_F(GeoChartImportTest, ReadmeSamplesFromTheDemoReliefImportAndRender) {
    const fs::path samples = fs::path(TRELVO_BINARY_DIR) / "chart-samples";
    fs::create_directories(samples);
    // The relief between 11.2E and 11.8E, 49.8N and 50.3N, in plate carree.
    // From a copy: reading a map folder may write its catalog there.
    fs::create_directories(dir_ / "demo");
    for (const char* chart : {"relief-franconia.qmp", "bmng-overview.qmp"})
        fs::copy_file(test::SourcePath("data/demo/Maps") / chart, dir_ / "demo" / chart);
    const ToolRun render = RunTool("render " + Quoted(dir_ / "demo") +
                                   " --area 40320000,179280000,42480000,181080000 --scale 3000 --size 720x600 -o " +
                                   Quoted(dir_ / "relief.png"));
    ASSERT_EQ(render.status, 0) << render.output;
    GDALDatasetH relief = GDALOpen((dir_ / "relief.png").c_str(), GA_ReadOnly);
    ASSERT_NE(relief, nullptr);
    GDALDatasetH source = GDALCreateCopy(GDALGetDriverByName("MEM"), "", relief, FALSE, nullptr, nullptr, nullptr);
    GDALClose(relief);
    const double gt[6] = {11.2, 0.6 / 720, 0, 50.3, 0, -0.5 / 600};
    GDALSetGeoTransform(source, const_cast<double*>(gt));
    SrsHandle wgs84;
    OSRSetFromUserInput(wgs84.h, "EPSG:4326");
    OSRSetAxisMappingStrategy(wgs84.h, OAMS_TRADITIONAL_GIS_ORDER);
    GDALSetSpatialRef(source, wgs84.h);

    auto warp = [&](const fs::path& out, std::vector<const char*> args) {
        args.push_back(nullptr);
        GDALWarpAppOptions* o = GDALWarpAppOptionsNew(const_cast<char**>(args.data()), nullptr);
        int usageError = 0;
        GDALDatasetH result = GDALWarp(out.c_str(), nullptr, 1, &source, o, &usageError);
        GDALWarpAppOptionsFree(o);
        EXPECT_NE(result, nullptr) << CPLGetLastErrorMsg();
        return result;
    };
    const std::string lambert = std::string(kLambert);
    GDALClose(warp(samples / "relief-lambert.tif",
                   {"-overwrite", "-t_srs", lambert.c_str(), "-r", "bilinear", "-dstalpha", "-co", "COMPRESS=DEFLATE"}));
    // The scan: UTM zone 32 as a PNG, with the outline of the printed map (inside the collar)
    // and its corners in the calibration file.
    GDALDatasetH utm = warp(dir_ / "utm.tif", {"-overwrite", "-t_srs", "EPSG:32632", "-r", "bilinear", "-dstalpha"});
    ASSERT_NE(utm, nullptr);
    CopyTo(utm, "PNG", samples / "relief-scan.png");
    double ugt[6];
    GDALGetGeoTransform(utm, ugt);
    const int uw = GDALGetRasterXSize(utm), uh = GDALGetRasterYSize(utm);
    GDALClose(utm);
    std::string map =
        "OziExplorer Map Data File Version 2.2\r\nRelief scan (UTM 32)\r\nrelief-scan.png\r\n1 ,Map Code,\r\n"
        "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\nMagnetic Variation,,,E\r\n"
        "Map Projection,Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
    const int corners[4][2] = {{0, 0}, {uw, 0}, {uw, uh}, {0, uh}};
    for (int i = 0; i < 4; ++i) {
        const auto ll = ToLonLat("EPSG:32632", ugt[0] + corners[i][0] * ugt[1], ugt[3] + corners[i][1] * ugt[5]);
        char line[256];
        std::snprintf(line, sizeof line,
                      "Point%02d,xy,%5d,%5d,in, deg,%4d,%10.6f,N,%4d,%10.6f,E, grid,   ,           ,           ,N\r\n",
                      i + 1, corners[i][0], corners[i][1], int(ll[1]), (ll[1] - int(ll[1])) * 60, int(ll[0]),
                      (ll[0] - int(ll[0])) * 60);
        map += line;
    }
    map += "Projection Setup,     0.000000000,     9.000000000,     0.999600000,       500000.00,            0.00,,,,,\r\n";
    test::WriteFileBytes(samples / "relief-scan.map", map);
    GDALDatasetH merc = warp(dir_ / "merc.tif", {"-overwrite", "-t_srs", "EPSG:3857", "-r", "bilinear", "-dstalpha"});
    ASSERT_NE(merc, nullptr);
    fs::remove(samples / "relief.mbtiles");
    CopyTo(merc, "MBTiles", samples / "relief.mbtiles", {"TILE_FORMAT=JPEG", "NAME=Relief tiles"});
    GDALClose(merc);
    GDALClose(source);

    for (const char* name : {"relief-lambert.tif", "relief-scan.map", "relief.mbtiles"}) {
        SCOPED_TRACE(name);
        const fs::path out = samples / "Maps" / (fs::path(name).stem().string() + ".qmp");
        fs::create_directories(out.parent_path());
        const ToolRun run = RunTool("import " + Quoted(samples / name) + " -o " + Quoted(out));
        ASSERT_EQ(run.status, 0) << run.output;
        // Each holds the relief's own place, 11.2E..11.8E and 49.8N..50.3N (within a pixel),
        // and the warp's collar around it, nothing far beyond.
        QmpHeader h;
        ASSERT_FALSE(test::ReadQmpLayerImage(out, 0, &h).IsEmpty());
        const double west = h.leftLongitudeSec / 3600, north = h.topLatitudeSec / 3600;
        const double east = west + h.width * h.longSecPerPixel / 3600, south = north - h.height * h.latSecPerPixel / 3600;
        const double px = h.longSecPerPixel / 3600, py = h.latSecPerPixel / 3600;
        EXPECT_LE(west, 11.2 + px);
        EXPECT_GE(east, 11.8 - px);
        EXPECT_GE(north, 50.3 - py);
        EXPECT_LE(south, 49.8 + py);
        EXPECT_GT(west, 11.1);
        EXPECT_LT(east, 11.9);
        EXPECT_LT(north, 50.35);
        EXPECT_GT(south, 49.75);
        const fs::path one = dir_ / fs::path(name).stem();
        fs::create_directories(one);
        fs::copy_file(out, one / out.filename());
        const ToolRun view = RunTool("render " + Quoted(one) +
                                     " --area 40230000,179200000,42570000,181160000 --scale 2500 --size 780x784 -o " +
                                     Quoted(samples / (fs::path(name).stem().string() + "-render.png")));
        EXPECT_EQ(view.status, 0) << view.output;
        EXPECT_NE(view.output.find("\"painted\":"), std::string::npos);
    }
}

TEST(GeoChartDetect, KindComesFromTheContentNotTheName) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        ChartFileKind kind;
    } cases[] = {
        {"a.jpg", std::string("II*\0", 4) + "rest", ChartFileKind::GeoTiff},
        {"b.tif", std::string("MM\0+", 4) + "rest", ChartFileKind::GeoTiff},
        {"c.dat", std::string("SQLite format 3\0", 16), ChartFileKind::MBTiles},
        {"d.txt", "\xEF\xBB\xBFOziExplorer Map Data File Version 2.2\n", ChartFileKind::Calibration},
        {"e.map", "\x89PNG\r\n\x1a\n", ChartFileKind::PlainImage},
        {"f.tif", "", ChartFileKind::Unknown},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(dir / c.name, c.bytes);
        EXPECT_EQ(DetectChartFileKind(dir / c.name), c.kind) << c.name;
    }
    std::string why;
    EXPECT_EQ(DetectChartFileKind(dir / "missing", &why), ChartFileKind::Unknown);
    EXPECT_EQ(why, "cannot be opened");
}

}  // namespace
}  // namespace trelvo
