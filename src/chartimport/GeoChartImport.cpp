/*
 * Converts a georeferenced raster chart into a QMP chart laid out in latitude and longitude.
 * DetectChartFileKind picks the input's kind from its first 64 bytes. GeoTIFF and MBTiles files
 * open directly in GDAL. A calibration file is parsed instead: its datum and projection become
 * spatial references, and its points are fitted to a geotransform set on an in-memory VRT that
 * wraps the scan. ImportGeoChart then builds a GDAL transformer to WGS84, measures the extent
 * along the sampled outline, checks that the transform inverts, and derives the output pixel size
 * from the source pixel at the centre. Finally it streams the output through WriteQmpStreaming,
 * whose chunk callback asks a Warper to fill each chunk by inverse mapping and bilinear sampling.
 * ProgressBar draws a percentage bar on stderr.
 */
#include "chartimport/GeoChartImport.hpp"

#include <gdal.h>
#include <gdal_alg.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "charts/CalibrationFile.hpp"
#include "charts/QmpStreamImport.hpp"
#include "platform/Text.hpp"

namespace fs = std::filesystem;

namespace trelvo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- GDAL handles ---------------------------------------------------------------------------

struct DatasetCloser {
    // unique_ptr deleter for a GDAL dataset handle; the null check lets an empty pointer be reset
    // or destroyed without calling GDAL.
    void operator()(void* h) const {
        if (h) GDALClose(h);
    }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct SrsCloser {
    void operator()(void* h) const {
        if (h) OSRDestroySpatialReference(h);
    }
};
using Srs = std::unique_ptr<void, SrsCloser>;

struct CtCloser {
    void operator()(void* h) const {
        if (h) OCTDestroyCoordinateTransformation(h);
    }
};
using Ct = std::unique_ptr<void, CtCloser>;

// Registers the drivers once per process, even when several threads start imports, and silences
// GDAL's own printing. The last message stays readable through LastGdalError.
void EnsureGdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // Errors are reported by the import with the file's name; GDAL's own stderr lines would
        // only repeat them without it.
        CPLSetErrorHandler(CPLQuietErrorHandler);
    });
}

// Returns " (message)" ready to append to an error text, or an empty string when GDAL has recorded
// nothing since the last CPLErrorReset.
std::string LastGdalError() {
    const char* message = CPLGetLastErrorMsg();
    return message != nullptr && *message != '\0' ? std::string(" (") + message + ")" : std::string();
}

// Longitude/latitude in degrees, longitude first whatever the authority's axis order.
Srs Wgs84() {
    Srs srs(OSRNewSpatialReference(nullptr));
    OSRSetWellKnownGeogCS(srs.get(), "WGS84");
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// The WKT text is allocated by GDAL, so it is copied into a std::string and released with CPLFree;
// a failed export yields an empty string.
std::string Wkt(void* srs) {
    char* text = nullptr;
    OSRExportToWkt(srs, &text);
    std::string out = text ? text : "";
    CPLFree(text);
    return out;
}

// ---- Calibrated scans -----------------------------------------------------------------------

struct DatumName {
    const char* name;
    int epsg;
};
// The datum names calibration files use, and the geographic systems they stand for.
constexpr DatumName kDatums[] = {
    {"WGS 84", 4326},
    {"WGS 72", 4322},
    {"ETRS 89", 4258},
    {"NAD83", 4269},
    {"NAD27 CONUS", 4267},
    {"European 1950", 4230},
    {"European 1979", 4668},
    {"Ord Srvy Grt Britn", 4277},
    {"Potsdam Rauenberg DHDN", 4314},
    {"CH-1903", 4149},
    {"Pulkovo 1942 (1)", 4284},
    {"Pulkovo 1942 (2)", 4284},
    {"S42", 4284},
    {"Hermannskogel", 4312},
    {"Rome 1940", 4265},
    {"NTF France", 4275},
    {"Finland Hayford", 4123},
    {"RT 90", 4124},
    {"Ireland 1965", 4299},
    {"Tokyo", 4301},
    {"Geodetic Datum '49", 4272},
    {"Australian Geocentric 1994 (GDA94)", 4283},
};

// Fills geographic from the file's datum and projected from its projection. Returns a reason text
// on failure and nullopt on success. The datum name is matched ignoring case. For
// latitude/longitude, projected stays a clone of geographic, so OpenCalibrated then uses only the
// points given in latitude and longitude.
std::optional<std::string> CalibrationSrs(const CalibrationFile& file, Srs& geographic, Srs& projected) {
    int epsg = 0;
    for (const DatumName& d : kDatums)
        if (platform::EqualsNoCase(file.datum, d.name)) epsg = d.epsg;
    if (epsg == 0) return "its datum \"" + file.datum + "\" is not one this import knows";
    geographic.reset(OSRNewSpatialReference(nullptr));
    if (OSRImportFromEPSG(geographic.get(), epsg) != OGRERR_NONE) return "the datum \"" + file.datum + "\" cannot be set up";
    OSRSetAxisMappingStrategy(geographic.get(), OAMS_TRADITIONAL_GIS_ORDER);

    const auto& s = file.projectionSetup;
    // Parameters are read by position: 0 origin latitude, 1 central longitude, 2 scale, 3 false
    // easting, 4 false northing, 5 and 6 the standard parallels for the conic. Missing ones fall
    // back to 0, and a missing or zero scale becomes 1.
    auto value = [&](size_t i, double fallback) { return i < s.size() && s[i] ? *s[i] : fallback; };
    const double lat0 = value(0, 0), lon0 = value(1, 0), k = value(2, 1) != 0 ? value(2, 1) : 1.0;
    const double fe = value(3, 0), fn = value(4, 0), lat1 = value(5, 0), lat2 = value(6, 0);
    const std::string p = platform::ToLowerAscii(file.projection);
    projected.reset(OSRClone(geographic.get()));
    OGRErr err = OGRERR_NONE;
    if (p == "latitude/longitude") {
        return std::nullopt;
    } else if (p == "mercator") {
        err = OSRSetMercator(projected.get(), lat0, lon0, k, fe, fn);
    } else if (p == "transverse mercator") {
        err = OSRSetTM(projected.get(), lat0, lon0, k, fe, fn);
    } else if (p == "lambert conformal conic") {
        err = OSRSetLCC(projected.get(), lat1, lat2, lat0, lon0, fe, fn);
    } else if (p == "polyconic (american)") {
        err = OSRSetPolyconic(projected.get(), lat0, lon0, fe, fn);
    } else if (p == "(utm) universal transverse mercator") {
        // A zone given with a grid point is taken first; only when no grid point has one is the
        // zone derived from a latitude/longitude point.
        int zone = 0;
        bool south = false;
        for (const CalibrationPoint& pt : file.points) {
            if (pt.hasGrid && pt.zone > 0) {
                zone = pt.zone;
                south = pt.south;
                break;
            }
        }
        if (zone == 0) {
            // The zone of the first point given by latitude and longitude.
            for (const CalibrationPoint& pt : file.points) {
                if (pt.hasLatLon) {
                    // Six-degree zones are counted from 180 W: longitude 10.5 gives floor(190.5 /
                    // 6) + 1 = 32. The clamp keeps longitude 180 in zone 60 rather than 61.
                    zone = std::clamp(int(std::floor((pt.longitude + 180.0) / 6.0)) + 1, 1, 60);
                    south = pt.latitude < 0;
                    break;
                }
            }
        }
        if (zone == 0) return std::string("its UTM zone is not given");
        // OSRSetUTM's last argument is the northern-hemisphere flag, hence the inversion of south.
        err = OSRSetUTM(projected.get(), zone, south ? FALSE : TRUE);
    } else if (p == "(bng) british national grid") {
        // The British grid replaces the clone entirely with its EPSG definition instead of adding
        // a projection to the file's datum.
        projected.reset(OSRNewSpatialReference(nullptr));
        err = OSRImportFromEPSG(projected.get(), 27700);
    } else {
        return "its projection \"" + file.projection + "\" is not one this import knows";
    }
    if (err != OGRERR_NONE) return "its projection \"" + file.projection + "\" cannot be set up";
    // Axis order is reset after the projection is set, as for geographic above, so OCTTransform
    // takes easting or longitude first.
    OSRSetAxisMappingStrategy(projected.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return std::nullopt;
}

// Pixel -> projected coordinates: least squares over three or more points; two points give
// a north-up image without rotation.
std::optional<std::array<double, 6>> FitGeoTransform(const std::vector<std::array<double, 4>>& pts) {
    // Each point is {pixel x, pixel y, X, Y}. The result is in GDAL's order: X = gt[0] + gt[1]·x +
    // gt[2]·y and Y = gt[3] + gt[4]·x + gt[5]·y.
    std::array<double, 6> gt{};
    if (pts.size() == 2) {
        const auto& a = pts[0];
        const auto& b = pts[1];
        // Two points must differ by at least a pixel in both x and y to give both scales. For
        // example, (0, 0) at (1000, 5000) and (100, 200) at (2000, 3000) give gt[1] = 10, gt[5] =
        // -10, gt[0] = 1000 and gt[3] = 5000.
        if (std::fabs(b[0] - a[0]) < 1 || std::fabs(b[1] - a[1]) < 1) return std::nullopt;
        gt[1] = (b[2] - a[2]) / (b[0] - a[0]);
        gt[5] = (b[3] - a[3]) / (b[1] - a[1]);
        gt[0] = a[2] - gt[1] * a[0];
        gt[3] = a[3] - gt[5] * a[1];
        gt[2] = gt[4] = 0;
        return gt;
    }
    // Normal equations of [1 x y] against X and Y, centred for stability.
    double mx = 0, my = 0, mX = 0, mY = 0;
    for (const auto& p : pts) {
        mx += p[0];
        my += p[1];
        mX += p[2];
        mY += p[3];
    }
    const double n = double(pts.size());
    mx /= n, my /= n, mX /= n, mY /= n;
    double sxx = 0, sxy = 0, syy = 0, sxX = 0, syX = 0, sxY = 0, syY = 0;
    for (const auto& p : pts) {
        const double x = p[0] - mx, y = p[1] - my, X = p[2] - mX, Y = p[3] - mY;
        sxx += x * x, sxy += x * y, syy += y * y;
        sxX += x * X, syX += y * X, sxY += x * Y, syY += y * Y;
    }
    // The determinant vanishes when all points lie on one line. The negated comparison also
    // rejects a NaN determinant.
    const double det = sxx * syy - sxy * sxy;
    if (!(std::fabs(det) > 1e-9 * std::max(1.0, sxx * syy))) return std::nullopt;
    // Cramer's rule on the centred 2×2 system gives the x and y coefficients for X, then for Y.
    // The offsets then put each fitted plane through the means.
    gt[1] = (sxX * syy - syX * sxy) / det;
    gt[2] = (syX * sxx - sxX * sxy) / det;
    gt[4] = (sxY * syy - syY * sxy) / det;
    gt[5] = (syY * sxx - sxY * sxy) / det;
    gt[0] = mX - gt[1] * mx - gt[2] * my;
    gt[3] = mY - gt[4] * mx - gt[5] * my;
    return gt;
}

// The image a calibration file names: as written, or by its last path part (case ignored)
// beside the calibration file, which is where a scan copied from another machine lands.
std::optional<fs::path> FindCalibratedImage(const fs::path& calibration, const std::string& name) {
    // The error_code overloads keep a missing or unreadable directory from throwing, so such a
    // failure just moves on to the next try. The order is: the last path part beside the
    // calibration file, then any file there with that name ignoring case, then the name as written
    // (relative to the calibration file's folder) unless it holds a backslash.
    std::error_code ec;
    const fs::path dir = calibration.parent_path().empty() ? fs::path(".") : calibration.parent_path();
    std::string base = name;
    const size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    if (base.empty()) return std::nullopt;
    if (fs::is_regular_file(dir / base, ec)) return dir / base;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec) && platform::EqualsNoCase(entry.path().filename().string(), base))
            return entry.path();
    const fs::path given(name);
    if (name.find('\\') == std::string::npos && fs::is_regular_file(given.is_absolute() ? given : dir / given, ec))
        return given.is_absolute() ? given : dir / given;
    return std::nullopt;
}

struct OpenedSource {
    // Declared before dataset, so it is destroyed after it, because members are destroyed in
    // reverse order and the VRT in dataset refers to this image.
    Dataset image;    // the calibrated scan's own image (the warped dataset refers to it)
    Dataset dataset;  // what is warped
    std::string title;
    std::vector<std::pair<double, double>> border;  // source pixels; empty = the whole image
};

// Returns a reason text on failure. It returns nullopt once out.dataset holds the scan wrapped in
// a VRT with the fitted geotransform and projected coordinate system.
std::optional<std::string> OpenCalibrated(const fs::path& path, OpenedSource& out) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    // At most 1 MiB of the calibration file is read; the string is then cut to the bytes actually
    // read.
    text.resize(1 << 20);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    std::string error;
    const auto file = ParseCalibrationFile(text, error);
    if (!file) return error;
    const auto imagePath = FindCalibratedImage(path, file->imageName);
    if (!imagePath) return "its image \"" + file->imageName + "\" is missing";
    // Only these drivers may open the scan, so a file of another format under the image's name
    // fails to open.
    const char* const drivers[] = {"PNG", "JPEG", "BMP", "GTiff", "GIF", "OZI", nullptr};
    out.image.reset(GDALOpenEx(imagePath->c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    if (!out.image) return "its image " + imagePath->string() + " cannot be read" + LastGdalError();

    Srs geographic, projected;
    if (auto why = CalibrationSrs(*file, geographic, projected)) return why;
    Ct toProjected(OCTNewCoordinateTransformation(geographic.get(), projected.get()));
    if (!toProjected) return "its projection cannot be set up" + LastGdalError();
    std::vector<std::array<double, 4>> points;
    // Points with latitude and longitude are projected from the file's datum. Grid points are used
    // as given only when the projection is not geographic. Points with neither are skipped.
    for (const CalibrationPoint& p : file->points) {
        double X = 0, Y = 0;
        if (p.hasLatLon) {
            X = p.longitude;
            Y = p.latitude;
            if (!OCTTransform(toProjected.get(), 1, &X, &Y, nullptr)) return std::string("a calibration point cannot be projected");
        } else if (p.hasGrid && !OSRIsGeographic(projected.get())) {
            X = p.easting;
            Y = p.northing;
        } else {
            continue;
        }
        points.push_back({p.x, p.y, X, Y});
    }
    if (points.size() < 2) return std::string("fewer than two of its calibration points can be used");
    const auto gt = FitGeoTransform(points);
    if (!gt) return std::string("its calibration points lie on one line and cannot place the image");

    GDALDriverH vrt = GDALGetDriverByName("VRT");
    // An empty name keeps the VRT copy in memory, so setting the geotransform and reference on it
    // does not write to the scan's file.
    out.dataset.reset(vrt ? GDALCreateCopy(vrt, "", out.image.get(), FALSE, nullptr, nullptr, nullptr) : nullptr);
    if (!out.dataset) return "its image cannot be wrapped" + LastGdalError();
    std::array<double, 6> g = *gt;
    GDALSetGeoTransform(out.dataset.get(), g.data());
    GDALSetSpatialRef(out.dataset.get(), projected.get());
    out.title = file->title;
    // A border of fewer than three vertices cannot enclose an area and is ignored, leaving the
    // whole image in use.
    if (file->border.size() >= 3) out.border = file->border;
    return std::nullopt;
}

// ---- Warping --------------------------------------------------------------------------------

struct Transformer {
    // approx wraps exact, so the destructor tears approx down first.
    void* exact = nullptr;
    void* approx = nullptr;
    ~Transformer() {
        if (approx) GDALDestroyApproxTransformer(approx);
        if (exact) GDALDestroyGenImgProjTransformer(exact);
    }
    // Source pixel -> longitude/latitude (forward) or back.
    bool Exact(bool toSource, int n, double* x, double* y, int* ok) const {
        // z holds a zero height per point. Coordinates are transformed in place, ok gets a flag
        // per point, and the return is false only when the call as a whole fails.
        std::vector<double> z(size_t(n), 0.0);
        return GDALGenImgProjTransform(exact, toSource ? TRUE : FALSE, n, x, y, z.data(), ok) != 0;
    }
    void Approx(bool toSource, int n, double* x, double* y, double* z, int* ok) const {
        GDALApproxTransform(approx, toSource ? TRUE : FALSE, n, x, y, z, ok);
    }
};

// Even-odd crossing test: each edge crossing the horizontal line through y to the right of x
// toggles the result. Edges with yi == yj fail the first test, so the division never sees zero.
// poly must not be empty, since j starts at size() - 1.
bool InsidePolygon(const std::vector<std::pair<double, double>>& poly, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// How the source's bands make colour and coverage.
struct BandLayout {
    // Band numbers read for red, green and blue; all 1 means grey taken from the first band.
    int red = 1, green = 1, blue = 1;
    bool palette = false;
    std::vector<std::array<uint8_t, 4>> colours;  // palette entries
    int alphaBand = 0;                              // 0 = use the mask of band 1
    bool allValid = false;
};

// A palette is used only for a single band with a colour table. Its entries fill a 256-slot table
// whose unset slots are transparent white, so an index past the table reads as uncovered. Three or
// more bands read as red, green and blue from bands 1 to 3. One or two bands without a palette
// read as grey from band 1. The last band after the first marked as alpha becomes the alpha band.
BandLayout LayoutOf(GDALDatasetH ds) {
    BandLayout l;
    const int bands = GDALGetRasterCount(ds);
    GDALRasterBandH first = GDALGetRasterBand(ds, 1);
    if (GDALColorTableH table = GDALGetRasterColorTable(first); table != nullptr && bands == 1) {
        l.palette = true;
        const int n = GDALGetColorEntryCount(table);
        l.colours.assign(256, {255, 255, 255, 0});
        for (int i = 0; i < std::min(n, 256); ++i) {
            const GDALColorEntry* e = GDALGetColorEntry(table, i);
            l.colours[size_t(i)] = {uint8_t(std::clamp<int>(e->c1, 0, 255)), uint8_t(std::clamp<int>(e->c2, 0, 255)),
                                    uint8_t(std::clamp<int>(e->c3, 0, 255)), uint8_t(std::clamp<int>(e->c4, 0, 255))};
        }
    } else if (bands >= 3) {
        l.red = 1, l.green = 2, l.blue = 3;
    }
    for (int b = 1; b <= bands; ++b)
        if (GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, b)) == GCI_AlphaBand && b != 1) l.alphaBand = b;
    const int flags = GDALGetMaskFlags(first);
    // Without an alpha band, a mask that GDAL reports as all valid is never read, and Fill keeps
    // full coverage.
    l.allValid = l.alphaBand == 0 && (flags & GMF_ALL_VALID) != 0;
    return l;
}

class Warper {
public:
    // Holds ds and a reference to t without owning them, so both must outlive the Warper. west and
    // north give the output's top-left corner, and lonDeg and latDeg its pixel size in degrees.
    Warper(GDALDatasetH ds, const Transformer& t, double west, double north, double lonDeg, double latDeg,
           std::vector<std::pair<double, double>> border)
        : ds_(ds), t_(t), west_(west), north_(north), lonDeg_(lonDeg), latDeg_(latDeg), border_(std::move(border)),
          layout_(LayoutOf(ds)), srcW_(GDALGetRasterXSize(ds)), srcH_(GDALGetRasterYSize(ds)) {}

    // Fills the w×h chunk whose top-left output pixel is (x0, y0). Each output pixel centre
    // becomes a longitude and latitude, then source pixel coordinates through the approximate
    // inverse, written in place into sx and sy. The bounding box of the valid points decides one
    // windowed read per band, and each output pixel is then sampled from that buffer. Returns
    // false, with error set, only when a read fails.
    bool Fill(int x0, int y0, TileImage& chunk, std::string& error) {
        const int w = chunk.Width(), h = chunk.Height();
        std::vector<double> sx(size_t(w) * size_t(h)), sy(size_t(w) * size_t(h)), z(static_cast<size_t>(w));
        std::vector<int> ok(size_t(w) * h);
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (int j = 0; j < h; ++j) {
            double* rx = &sx[size_t(j) * w];
            double* ry = &sy[size_t(j) * w];
            const double lat = north_ - (y0 + j + 0.5) * latDeg_;
            for (int i = 0; i < w; ++i) {
                rx[i] = west_ + (x0 + i + 0.5) * lonDeg_;
                ry[i] = lat;
            }
            std::fill(z.begin(), z.end(), 0.0);
            // One call per output row; ok marks the points the transform could place.
            t_.Approx(true, w, rx, ry, z.data(), &ok[size_t(j) * w]);
            for (int i = 0; i < w; ++i) {
                if (!ok[size_t(j) * w + i] || !std::isfinite(rx[i]) || !std::isfinite(ry[i])) {
                    ok[size_t(j) * w + i] = 0;
                    continue;
                }
                minX = std::min(minX, rx[i]), maxX = std::max(maxX, rx[i]);
                minY = std::min(minY, ry[i]), maxY = std::max(maxY, ry[i]);
            }
        }
        if (maxX < minX) return true;  // nothing of the chart here
        // The source window the chunk needs, with a pixel for the interpolation.
        const int wx0 = std::max(0, int(std::floor(std::clamp(minX, -1e9, 1e9))) - 1);
        const int wy0 = std::max(0, int(std::floor(std::clamp(minY, -1e9, 1e9))) - 1);
        const int wx1 = std::min(srcW_, int(std::ceil(std::clamp(maxX, -1e9, 1e9))) + 2);
        const int wy1 = std::min(srcH_, int(std::ceil(std::clamp(maxY, -1e9, 1e9))) + 2);
        if (wx1 <= wx0 || wy1 <= wy0) return true;  // all collar
        const int ww = wx1 - wx0, wh = wy1 - wy0;
        // Far from the centre a chart may be finer than the output: read it reduced then, so
        // the window stays about the chunk's size.
        const double limit = 4.0 * double(w) * double(h);
        // For example, a 256×256 chunk allows 262144 source pixels. A 2048×2048 window holds
        // 4194304, so f = sqrt(16) = 4 and the window is read into a 512×512 buffer with
        // averaging. Otherwise f is 1 and the buffer matches the window.
        const double f = double(ww) * double(wh) > limit ? std::sqrt(double(ww) * double(wh) / limit) : 1.0;
        const int bw = std::max(1, int(std::ceil(ww / f))), bh = std::max(1, int(std::ceil(wh / f)));
        const double scaleX = double(bw) / ww, scaleY = double(bh) / wh;

        const size_t n = size_t(bw) * size_t(bh);
        // a starts fully opaque and stays so when neither an alpha band nor a mask is read. g and
        // b stay empty for grey and palette sources.
        std::vector<uint8_t> r(n), g, b, a(n, 255);
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        extra.eResampleAlg = f > 1.0 ? GRIORA_Average : GRIORA_NearestNeighbour;
        auto read = [&](GDALRasterBandH band, std::vector<uint8_t>& into) {
            return GDALRasterIOEx(band, GF_Read, wx0, wy0, ww, wh, into.data(), bw, bh, GDT_Byte, 0, 0, &extra) ==
                   CE_None;
        };
        bool good = read(GDALGetRasterBand(ds_, layout_.red), r);
        // A palette source reads only its index band; its coverage then comes from the palette's
        // alpha, not from a mask.
        if (!layout_.palette) {
            if (layout_.green != layout_.red) {
                g.resize(n), b.resize(n);
                good = good && read(GDALGetRasterBand(ds_, layout_.green), g) &&
                       read(GDALGetRasterBand(ds_, layout_.blue), b);
            }
            if (layout_.alphaBand != 0)
                good = good && read(GDALGetRasterBand(ds_, layout_.alphaBand), a);
            else if (!layout_.allValid)
                good = good && read(GDALGetMaskBand(GDALGetRasterBand(ds_, 1)), a);
        }
        if (!good) {
            error = "its pixels cannot be read" + LastGdalError();
            return false;
        }
        // Colour and coverage of buffer pixel k; a grey source repeats r in all three channels.
        auto pixel = [&](size_t k, double out[3], double& cover) {
            if (layout_.palette) {
                const auto& c = layout_.colours[r[k]];
                out[0] = c[0], out[1] = c[1], out[2] = c[2];
                cover = c[3] / 255.0;
                return;
            }
            out[0] = r[k];
            out[1] = g.empty() ? r[k] : g[k];
            out[2] = b.empty() ? r[k] : b[k];
            cover = a[k] / 255.0;
        };

        for (int j = 0; j < h; ++j) {
            uint32_t* row = chunk.Row(j);
            for (int i = 0; i < w; ++i) {
                const size_t k = size_t(j) * w + i;
                const double px = sx[k], py = sy[k];
                // Output pixels whose source point is unplaced, off the image or outside the
                // border keep whatever the chunk already holds.
                if (!ok[k] || px < 0 || py < 0 || px > srcW_ || py > srcH_) continue;
                if (!border_.empty() && !InsidePolygon(border_, px, py)) continue;
                // Bilinear between the four buffer pixels around the point, each laid over white
                // by its coverage, so a collar, no-data or transparent area stays white.
                const double u = (px - wx0) * scaleX - 0.5, v = (py - wy0) * scaleY - 0.5;
                const int ix = int(std::floor(u)), iy = int(std::floor(v));
                const double fx = u - ix, fy = v - iy;
                double sum[3] = {0, 0, 0};
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
                        if (weight <= 0) continue;
                        // Neighbours past the buffer's edge reuse the edge pixel.
                        const int cx = std::clamp(ix + dx, 0, bw - 1), cy = std::clamp(iy + dy, 0, bh - 1);
                        double c[3], cover = 0;
                        pixel(size_t(cy) * bw + cx, c, cover);
                        // Over white, coverage 0 gives 255 whatever the colour, and coverage 1
                        // gives the colour itself. The four weights sum to 1, so the sum stays
                        // within 0 to 255.
                        for (int q = 0; q < 3; ++q) sum[q] += weight * (cover * c[q] + (1 - cover) * 255.0);
                    }
                }
                row[i] = PixelWord(uint8_t(std::clamp(std::lround(sum[0]), 0L, 255L)),
                                   uint8_t(std::clamp(std::lround(sum[1]), 0L, 255L)),
                                   uint8_t(std::clamp(std::lround(sum[2]), 0L, 255L)));
            }
        }
        return true;
    }

private:
    GDALDatasetH ds_;
    const Transformer& t_;
    double west_, north_, lonDeg_, latDeg_;
    std::vector<std::pair<double, double>> border_;
    BandLayout layout_;
    int srcW_, srcH_;
};

}  // namespace

// Tests the first 64 bytes in a fixed order: the SQLite header that MBTiles sets start with, then
// the calibration text test, then TIFF and BigTIFF in both byte orders, then the PNG, JPEG and BMP
// signatures. A file shorter than a signature does not match it. error is written only when the
// caller passes one.
ChartFileKind DetectChartFileKind(const fs::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot be opened";
        return ChartFileKind::Unknown;
    }
    char head[64] = {};
    in.read(head, sizeof head);
    const std::string_view b(head, size_t(in.gcount()));
    auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    if (starts(std::string_view("SQLite format 3\0", 16))) return ChartFileKind::MBTiles;
    if (LooksLikeCalibrationFile(b)) return ChartFileKind::Calibration;
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
        starts(std::string_view("II+\0", 4)) || starts(std::string_view("MM\0+", 4)))
        return ChartFileKind::GeoTiff;
    if (starts("\x89PNG") || starts("\xFF\xD8") || starts("BM")) return ChartFileKind::PlainImage;
    if (error) *error = "is neither a GeoTIFF, a calibration file, an MBTiles tile set nor a PNG, JPEG or BMP image";
    return ChartFileKind::Unknown;
}

const char* ChartFileKindName(ChartFileKind kind) {
    switch (kind) {
        case ChartFileKind::GeoTiff: return "GeoTIFF";
        case ChartFileKind::Calibration: return "calibrated scan";
        case ChartFileKind::MBTiles: return "MBTiles tile set";
        case ChartFileKind::PlainImage: return "image";
        case ChartFileKind::Unknown: break;
    }
    // Unknown leaves the switch and gets the same "unknown" as any value outside the enumeration.
    return "unknown";
}

GeoImportResult ImportGeoChart(const GeoImportRequest& request) {
    GeoImportResult result;
    // Every early return goes through fail, which stores the reason in result and returns it.
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    if (request.maxMemoryBytes < kMinImportMemoryBytes) return fail("--max-memory is below 16 MB");
    EnsureGdal();
    CPLErrorReset();
    // GDAL's block cache is part of the memory the import may use.
    GDALSetCacheMax64(GIntBig(request.maxMemoryBytes / 4));

    std::string error;
    const ChartFileKind kind = DetectChartFileKind(request.input, &error);
    OpenedSource source;
    switch (kind) {
        case ChartFileKind::GeoTiff: {
            const char* const drivers[] = {"GTiff", nullptr};
            source.dataset.reset(
                GDALOpenEx(request.input.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
            if (!source.dataset) return fail("is not a readable GeoTIFF" + LastGdalError());
            break;
        }
        case ChartFileKind::MBTiles: {
            const char* const drivers[] = {"MBTiles", nullptr};
            CPLStringList options;
            // Without a zoom, the MBTiles driver picks the level itself.
            if (request.zoom >= 0) options.SetNameValue("ZOOM_LEVEL", std::to_string(request.zoom).c_str());
            source.dataset.reset(GDALOpenEx(request.input.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers,
                                            options.List(), nullptr));
            if (!source.dataset)
                return fail((request.zoom >= 0 ? "has no level " + std::to_string(request.zoom) + " or " : std::string()) +
                            "is not a readable MBTiles tile set" + LastGdalError());
            if (const char* name = GDALGetMetadataItem(source.dataset.get(), "NAME", nullptr)) source.title = name;
            break;
        }
        case ChartFileKind::Calibration:
            if (auto why = OpenCalibrated(request.input, source)) return fail(*why);
            break;
        case ChartFileKind::PlainImage:
            return fail("is an image without georeference: give --world FILE or --corner and --pixel");
        case ChartFileKind::Unknown:
            return fail(error);
    }
    GDALDatasetH ds = source.dataset.get();
    const int srcW = GDALGetRasterXSize(ds), srcH = GDALGetRasterYSize(ds);
    if (srcW < 1 || srcH < 1 || GDALGetRasterCount(ds) < 1) return fail("has no image");

    double gt[6];
    const bool hasGeoTransform = GDALGetGeoTransform(ds, gt) == CE_None;
    // A dataset needs either a geotransform or at least two control points, and in either case a
    // coordinate system for them.
    if (!hasGeoTransform && GDALGetGCPCount(ds) < 2)
        return fail("has no georeference (neither a geotransform nor control points)");
    if ((hasGeoTransform ? GDALGetSpatialRef(ds) : GDALGetGCPSpatialRef(ds)) == nullptr)
        return fail("has a georeference but no coordinate system");

    Srs wgs84 = Wgs84();
    const std::string wgs84Wkt = Wkt(wgs84.get());
    CPLStringList options;
    options.SetNameValue("DST_SRS", wgs84Wkt.c_str());
    Transformer t;
    // Maps source pixels to WGS84 longitude and latitude in degrees, longitude first as set by
    // Wgs84.
    t.exact = GDALCreateGenImgProjTransformer2(ds, nullptr, options.List());
    if (!t.exact) return fail("GDAL cannot invert its projection into latitude and longitude" + LastGdalError());

    // The chart's extent: its outline sampled densely, since straight edges of a conformal
    // chart are curves in latitude and longitude.
    constexpr int kSamples = 64;
    std::vector<double> ex, ey;
    // 65 steps along each edge give 260 points, interleaved as top (y = 0), bottom (y = srcH),
    // left (x = 0) and right (x = srcW). Every one must transform.
    for (int i = 0; i <= kSamples; ++i) {
        const double fx = double(srcW) * i / kSamples, fy = double(srcH) * i / kSamples;
        ex.insert(ex.end(), {fx, fx, 0.0, double(srcW)});
        ey.insert(ey.end(), {0.0, double(srcH), fy, fy});
    }
    std::vector<int> ok(ex.size());
    if (!t.Exact(false, int(ex.size()), ex.data(), ey.data(), ok.data()) ||
        std::find(ok.begin(), ok.end(), 0) != ok.end())
        return fail("GDAL cannot invert its projection into latitude and longitude" + LastGdalError());
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
    for (size_t i = 0; i < ex.size(); ++i) {
        if (!std::isfinite(ex[i]) || !std::isfinite(ey[i]))
            return fail("its projection gives no latitude and longitude for its edges");
        west = std::min(west, ex[i]), east = std::max(east, ex[i]);
        south = std::min(south, ey[i]), north = std::max(north, ey[i]);
    }
    if (south < -90 || north > 90 || west < -180 - 1e-9 || east > 180 + 1e-9)
        return fail("lies (partly) off the globe");
    // A chart crossing the date line has points near both -180 and 180, so its span exceeds 180
    // degrees and it is refused here along with really wide charts.
    if (east - west > 180) return fail("spans more than half the globe or crosses the date line");

    // The warp runs from latitude/longitude back into the chart: it must invert, and both ways
    // must agree.
    {
        // The four corner pixel centres and the image centre go to longitude and latitude and
        // back. Each must return within half a pixel, because the warp only runs backwards.
        std::vector<double> px = {0.5, srcW - 0.5, 0.5, srcW - 0.5, srcW / 2.0};
        std::vector<double> py = {0.5, 0.5, srcH - 0.5, srcH - 0.5, srcH / 2.0};
        std::vector<double> bx = px, by = py;
        std::vector<int> okf(px.size()), okb(px.size());
        const bool forward = t.Exact(false, int(bx.size()), bx.data(), by.data(), okf.data());
        const bool back = forward && t.Exact(true, int(bx.size()), bx.data(), by.data(), okb.data());
        bool agree = back;
        for (size_t i = 0; agree && i < px.size(); ++i)
            agree = okf[i] && okb[i] && std::isfinite(bx[i]) && std::isfinite(by[i]) &&
                    std::hypot(bx[i] - px[i], by[i] - py[i]) < 0.5;
        if (!agree) return fail("its projection cannot be inverted (GDAL finds no way back from latitude and longitude)");
    }

    // Pixel size: the finer of the two ground lengths of a source pixel at the chart's centre,
    // in arc of latitude; the longitude arc makes the pixel square on the ground at the middle
    // latitude.
    double cx[3] = {srcW / 2.0, srcW / 2.0 + 1, srcW / 2.0}, cy[3] = {srcH / 2.0, srcH / 2.0, srcH / 2.0 + 1};
    int cok[3] = {0, 0, 0};
    if (!t.Exact(false, 3, cx, cy, cok) || !cok[0] || !cok[1] || !cok[2])
        return fail("its centre has no latitude and longitude");
    const double cosCentre = std::cos(cy[0] * kPi / 180.0);
    const double l1 = std::hypot((cx[1] - cx[0]) * cosCentre, cy[1] - cy[0]);
    const double l2 = std::hypot((cx[2] - cx[0]) * cosCentre, cy[2] - cy[0]);
    // For example, at a centre latitude of 60 degrees cos is 0.5. If one pixel right moves 0.0002
    // degrees of longitude, l1 = 0.0001; if one pixel down moves 0.00015 of latitude, l2 =
    // 0.00015. So latDeg = 0.0001, at least as fine as the source both ways.
    const double latDeg = std::min(l1, l2);
    if (!(latDeg > 1e-9)) return fail("has no usable pixel size at its centre");
    // The 1e-6 keeps a span that is an exact multiple of the pixel size from gaining a row through
    // rounding error.
    const double outH = std::ceil((north - south) / latDeg - 1e-6);
    const double middle = north - outH * latDeg / 2.0;
    if (std::fabs(middle) > 89) return fail("lies too near a pole");
    // Longitude pixels widen by 1/cos of the output's middle latitude to stay square on the ground
    // there: latDeg 0.0001 at 60 degrees gives lonDeg 0.0002.
    const double lonDeg = latDeg / std::cos(middle * kPi / 180.0);
    const double outW = std::ceil((east - west) / lonDeg - 1e-6);
    // Both sides must be from 1 to 1e6 pixels, and the area at most 4e10.
    if (!(outW >= 1 && outH >= 1) || outW > 1e6 || outH > 1e6 || outW * outH > 4e10)
        return fail("would make a chart of more than a million pixels a side");

    // Interpolates between exactly transformed points along each batch; Fill uses only this one.
    // It wraps t.exact, so both are released together by Transformer.
    t.approx = GDALCreateApproxTransformer(GDALGenImgProjTransform, t.exact, 0.125);
    if (!t.approx) return fail("its projection cannot be approximated" + LastGdalError());

    QmpImportOptions o = request.options;
    if (o.mapName.empty()) o.mapName = !source.title.empty() ? source.title : request.input.stem().string();
    // QMP placement is in arc seconds: the top-left corner and the size of one pixel.
    o.topLatitudeSec = north * 3600.0;
    o.leftLongitudeSec = west * 3600.0;
    o.latSecPerPixel = latDeg * 3600.0;
    o.longSecPerPixel = lonDeg * 3600.0;

    Warper warper(ds, t, west, north, lonDeg, latDeg, source.border);
    const QmpStreamResult written = WriteQmpStreaming(
        request.output, int(outW), int(outH), o, request.maxMemoryBytes,
        [&](int x, int y, TileImage& chunk, std::string& why) {
            // The cancel flag is checked before each chunk, and any nonzero value stops the write.
            if (request.cancel != nullptr && *request.cancel != 0) {
                why = "interrupted; nothing was written";
                return false;
            }
            return warper.Fill(x, y, chunk, why);
        },
        request.progress);
    if (!written.ok) return fail(written.error);
    result.ok = true;
    result.width = int(outW);
    result.height = int(outH);
    result.bytes = written.bytes;
    result.west = west;
    // east and south come from the whole output grid, so they can lie up to one pixel past the
    // measured extent.
    result.east = west + outW * lonDeg;
    result.north = north;
    result.south = north - outH * latDeg;
    result.longSecPerPixel = o.longSecPerPixel;
    result.latSecPerPixel = o.latSecPerPixel;
    return result;
}

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)) {}

// Ends the bar's line only when Update has set shown_ to a percent of 0 or more.
ProgressBar::~ProgressBar() {
    if (shown_ >= 0) std::fputc('\n', stderr);
}

void ProgressBar::Update(double fraction) {
    const int percent = std::clamp(int(fraction * 100.0), 0, 100);
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kWidth - filled), '.').c_str(), percent);
    std::fflush(stderr);
}

}  // namespace trelvo
