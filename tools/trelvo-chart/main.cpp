// trelvo-chart: the chart catalog as the program reads it, a rendering of what the draw list
// selects, and the import of georeferenced images as QMP charts.
//
//   trelvo-chart list DIR
//   trelvo-chart render DIR --area W,S,E,N --scale LATMS --size WxH -o OUT.png
//   trelvo-chart import FILE -o OUT.qmp [--name TEXT] [--zoom N] [--max-memory MB]
//   trelvo-chart import IMAGE -o OUT.qmp (--corner LAT,LON --pixel LONSEC[,LATSEC] | --world FILE)
//                [--name TEXT] [--set TEXT] [--date TEXT] [--copyright TEXT] [--zorder N]
//                [--tile N] [--quality N] [--scale MINSEC,MAXSEC] [--layers N] [--bmp]
#include <cairo.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Json.hpp"
#include "charts/ChartCatalog.hpp"
#include "charts/ChartImport.hpp"
#include "charts/DrawList.hpp"
#include "charts/TileDecoder.hpp"
#include "chartimport/GeoChartImport.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

namespace fs = std::filesystem;
using namespace trelvo;

namespace {

// Exit status 2, used for every malformed command line.
int Usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  trelvo-chart list DIR\n"
                 "  trelvo-chart render DIR --area W,S,E,N --scale LATMS --size WxH -o OUT.png\n"
                 "  trelvo-chart import FILE -o OUT.qmp [--name TEXT] [--zoom N] [--max-memory MB]\n"
                 "               (FILE: a GeoTIFF, a calibration file of a scan or an MBTiles tile set)\n"
                 "  trelvo-chart import IMAGE -o OUT.qmp (--corner LAT,LON --pixel LONSEC[,LATSEC] | --world FILE)\n"
                 "               [--name TEXT] [--set TEXT] [--date TEXT] [--copyright TEXT] [--zorder N]\n"
                 "               [--tile N] [--quality N] [--scale MINSEC,MAXSEC] [--layers N] [--bmp]\n");
    return 2;
}


// JSON has no NaN or infinity, so non-finite values become null; 17 significant digits let the
// printed text read back as the same double.
std::string JsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Numbers separated by commas; false unless exactly `count` parse completely.
bool ParseList(const std::string& text, size_t count, std::vector<double>& out) {
    // Clearing first lets a caller retry with another count on the same vector, as Import does for
    // --pixel.
    out.clear();
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        // An empty item as in "1,,2", trailing text such as "3x", or an inf or nan value fails the
        // whole list; strtod still skips leading spaces.
        if (item.empty() || *end != '\0' || !std::isfinite(v)) return false;
        out.push_back(v);
    }
    return out.size() == count;
}

// --key value pairs after the positional arguments.
bool ParseOptions(int argc, char** argv, int first, std::map<std::string, std::string>& options) {
    // --bmp is the only bare flag; every other argument must start with "-" and be followed by a
    // value, taken whatever it looks like, so "--corner -33.9,151.2" works. A repeated key keeps
    // its last value, and unknown keys are accepted here and simply never read.
    for (int i = first; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--bmp") {
            options[key] = "1";
            continue;
        }
        if (key.rfind("-", 0) != 0 || i + 1 >= argc) return false;
        options[key] = argv[++i];
    }
    return true;
}

// The directory is made absolute before the catalog reads its map configuration, which fills the
// sheets and tiles that List and Render use.
ChartCatalog LoadCatalog(const std::string& dir) {
    ChartSettings settings;
    settings.mapDirectory = fs::absolute(dir);
    ChartCatalog catalog(settings);
    catalog.ReadMapConfig();
    return catalog;
}

// One JSON line per sheet, then a final line with the number of tiles.
int List(const std::string& dir) {
    ChartCatalog catalog = LoadCatalog(dir);
    for (const MapSheet& s : catalog.sheets) {
        const GeoRect& b = s.bounds;
        std::printf("{\"file\":%s,\"format\":%d,\"name\":%s,\"set\":%s,\"bounds\":[%d,%d,%d,%d],"
                    "\"longMsPerPixel\":%s,\"latMsPerPixel\":%s,\"width\":%d,\"height\":%d,\"zOrder\":%d,"
                    "\"layers\":%d,\"minScale\":%s,\"maxScale\":%s,\"active\":%s,\"aip\":%s}\n",
                    JsonString(s.fileName).c_str(), s.format, JsonString(s.mapName).c_str(),
                    JsonString(s.mapSet).c_str(), b.left, b.top, b.right, b.bottom,
                    JsonNumber(s.longMsPerPixel).c_str(), JsonNumber(s.latMsPerPixel).c_str(), s.pixWidth,
                    s.pixHeight, s.zOrder, s.layers, JsonNumber(s.minScale).c_str(), JsonNumber(s.maxScale).c_str(),
                    s.active ? "true" : "false", s.aipChart ? "true" : "false");
    }
    std::printf("{\"tiles\":%zu}\n", catalog.tiles.Size());
    return 0;
}

int Render(const std::string& dir, const std::map<std::string, std::string>& o) {
    std::vector<double> area, scale, size;
    int width = 0, height = 0;
    // All four options are required; a missing one is a usage error.
    if (!o.count("--area") || !o.count("--scale") || !o.count("--size") || !o.count("-o")) return Usage();
    // The !(x > 0) form also rejects NaN; sides are capped at 16384 pixels, the area needs
    // positive width and height, and every coordinate must lie within kPlausibleLimitMs.
    if (!ParseList(o.at("--area"), 4, area) || !ParseList(o.at("--scale"), 1, scale) ||
        std::sscanf(o.at("--size").c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
        width > 16384 || height > 16384 || !(scale[0] > 0) || !(area[2] > area[0]) || !(area[3] > area[1]) ||
        std::any_of(area.begin(), area.end(), [](double v) { return !(std::fabs(v) <= double(kPlausibleLimitMs)); })) {
        std::fprintf(stderr, "trelvo-chart render: bad --area, --scale or --size\n");
        return 2;
    }
    ChartCatalog catalog = LoadCatalog(dir);
    DrawListView view;
    // Coordinates are truncated toward zero to whole units.
    view.visibleArea = GeoRect{int32_t(area[0]), int32_t(area[1]), int32_t(area[2]), int32_t(area[3])};
    view.latScale = scale[0];
    // The area fills the image's width; the latitude scale sets how much of its height shows.
    view.lonScale = (area[2] - area[0]) / width;
    // The overview scales equal the view's own, and the view is not a moving map.
    view.overviewLatScale = view.latScale;
    view.overviewLonScale = view.lonScale;
    view.movingMap = false;
    DrawListNavigation navigation;
    std::vector<DrawListEntry> list;
    if (!SetupDrawList(catalog, view, navigation, list)) {
        // A tile could not be decoded this time; the program would try again on the next tick.
        if (!SetupDrawList(catalog, view, navigation, list)) {
            // A second failure ends the command with status 1.
            std::fprintf(stderr, "trelvo-chart render: tiles could not be decoded\n");
            return 1;
        }
    }
    platform::Bitmap image(width, height, platform::colours::kWhite);
    int painted = 0;
    // Entries are painted in draw-list order, so a later tile covers an earlier one where they
    // overlap; tiles that ShouldPaintTile rejects are skipped and not counted.
    for (const DrawListEntry& e : list) {
        const TileRecord& tile = catalog.tiles[size_t(e.tileIndex)];
        if (!ShouldPaintTile(catalog, tile)) continue;
        // The copy rectangles come from the same area and scales the draw list was built with.
        const TileCopy copy = ComputeTileCopy(tile, catalog.sheets[size_t(tile.mapIndex)], view.visibleArea,
                                              view.lonScale, view.latScale);
        DrawTile(image, copy.destination, *tile.bitmap, copy.source);
        ++painted;
    }
    if (!image.SavePng(o.at("-o"))) {
        std::fprintf(stderr, "trelvo-chart render: cannot write %s\n", o.at("-o").c_str());
        return 1;
    }
    // The summary gives the draw-list length, the tiles painted and the catalog's current map
    // index.
    std::printf("{\"drawList\":%zu,\"painted\":%d,\"currentMap\":%d}\n", list.size(), painted, catalog.CurrentMapIndex);
    return 0;
}

// Reads a PNG through cairo into a white bitmap of 0xRRGGBB pixels; nothing is returned for a read
// failure, a side outside 1..kMaxBitmapSide, a pixel format other than RGB24 or ARGB32, or a
// bitmap that comes out empty.
std::optional<platform::Bitmap> LoadPng(const fs::path& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // cairo returns a surface in an error state rather than null on failure, and that surface
    // still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    // The flush completes pending drawing so the data pointer holds the final pixels.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::optional<platform::Bitmap> out;
    const bool fits = w >= 1 && h >= 1 && w <= platform::kMaxBitmapSide && h <= platform::kMaxBitmapSide;
    if (!fits)
        std::fprintf(stderr, "trelvo-chart import: %s is %dx%d pixels; at most %d a side (cut it into sheets)\n",
                     path.c_str(), w, h, platform::kMaxBitmapSide);
    if (data && fits && (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32)) {
        out.emplace(w, h, platform::colours::kWhite);
        if (out->IsEmpty()) out.reset();
    }
    if (out) {
        for (int y = 0; y < h; ++y) {
            // Rows are stride bytes apart, which may exceed four bytes per pixel, so each row is
            // located from the stride.
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < w; ++x) {
                uint32_t v = row[x];
                if (format == CAIRO_FORMAT_ARGB32) {
                    // Premultiplied alpha over white: a transparent chart border stays white.
                    const uint32_t a = v >> 24;
                    uint32_t c[3] = {(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff};
                    // Adding 255 − a composites over white: a = 0 gives 255, and a = 128 with a
                    // stored channel of 64 gives 64 + 127 = 191; min keeps each result within a
                    // byte.
                    for (auto& k : c) k = k + (255 - a);
                    v = (std::min(c[0], 255u) << 16) | (std::min(c[1], 255u) << 8) | std::min(c[2], 255u);
                }
                // The mask drops the top byte, which RGB24 leaves unused.
                out->Row(y)[x] = v & 0xffffff;
            }
        }
    }
    // The surface owns the pixel data, so it is destroyed only after the copy.
    cairo_surface_destroy(surface);
    return out;
}

// A scanned chart is a whole sheet, far larger than a tile: up to the bitmap's side limit.
constexpr int64_t kMaxSourcePixels = int64_t(platform::kMaxBitmapSide) * platform::kMaxBitmapSide;

// The lower-cased extension picks the decoder: .png and .bmp by name, anything else is tried as
// JPEG; the BMP and JPEG decoders refuse images above kMaxSourcePixels.
std::optional<platform::Bitmap> LoadImage(const fs::path& path) {
    const std::string ext = platform::ToLowerAscii(path.extension().string());
    if (ext == ".png") return LoadPng(path);
    if (ext == ".bmp") {
        DecodeResult r = ReadDIBFile(path, {}, kMaxSourcePixels);
        if (r.ok()) return std::move(*r.image);
        return std::nullopt;
    }
    // The file is closed right after decoding, whether it succeeded or not.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    DecodeResult r = DecodeJpeg(f, {}, kMaxSourcePixels);
    std::fclose(f);
    if (r.ok()) return std::move(*r.image);
    return std::nullopt;
}

// A world file: x pixel size, two rotation terms, y pixel size, then the centre of the
// top-left pixel, in degrees.
bool ReadWorldFile(const fs::path& path, QmpImportOptions& o) {
    std::ifstream in(path);
    double v[6];
    for (double& x : v)
        if (!(in >> x) || !std::isfinite(x)) return false;
    // Any non-zero rotation term is refused, since only north-up grids are imported.
    if (v[1] != 0 || v[2] != 0) {
        std::fprintf(stderr, "trelvo-chart import: the image is rotated; warp it to north-up plate carree first\n");
        return false;
    }
    // The x size must be positive and the y size negative, so columns run east and rows run south.
    if (v[0] <= 0 || v[3] >= 0) return false;
    // Degrees become arc seconds, and half a pixel comes off the top-left centre to reach the
    // outer edge: with 0.001° pixels centred at 10°E, 50°N, the left edge is (10 − 0.0005) × 3600
    // = 35998.2 s and the top (50 + 0.0005) × 3600 = 180001.8 s.
    o.longSecPerPixel = v[0] * 3600.0;
    o.latSecPerPixel = -v[3] * 3600.0;
    o.leftLongitudeSec = (v[4] - v[0] / 2) * 3600.0;
    o.topLatitudeSec = (v[5] - v[3] / 2) * 3600.0;
    return true;
}

// The options every import form shares; false on a malformed value.
bool CommonOptions(const std::map<std::string, std::string>& o, QmpImportOptions& options) {
    // Text options default to empty; numeric options go through atoi, so a non-numeric value
    // becomes 0 without an error, and quality is clamped to 1..100. Only a malformed --scale
    // returns false.
    std::vector<double> values;
    auto text = [&](const char* key) { return o.count(key) ? o.at(key) : std::string(); };
    options.mapName = text("--name");
    options.mapSet = text("--set");
    options.date = text("--date");
    options.sourceNotice = text("--copyright");
    if (o.count("--zorder")) options.zOrder = std::atoi(o.at("--zorder").c_str());
    if (o.count("--tile")) options.tileSize = std::atoi(o.at("--tile").c_str());
    if (o.count("--quality")) options.quality = std::clamp(std::atoi(o.at("--quality").c_str()), 1, 100);
    if (o.count("--layers")) options.layers = std::atoi(o.at("--layers").c_str());
    if (o.count("--scale")) {
        if (!ParseList(o.at("--scale"), 2, values)) return false;
        options.scaleInfo = true;
        options.minScale = values[0];
        options.maxScale = values[1];
    }
    // JPEG tiles unless --bmp is present.
    options.jpeg = !o.count("--bmp");
    return true;
}

// Set by the SIGINT and SIGTERM handler and read through request.cancel; a volatile sig_atomic_t
// is what a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void OnInterrupt(int) { interrupted = 1; }

// GeoTIFF, calibrated scan or MBTiles: warped to plate carree through GDAL.
int ImportGeoreferenced(const std::string& input, const std::map<std::string, std::string>& o) {
    GeoImportRequest request;
    request.input = input;
    request.output = o.at("-o");
    // The shared options are checked before --zoom and --max-memory.
    if (!CommonOptions(o, request.options)) return Usage();
    if (o.count("--zoom")) {
        char* end = nullptr;
        const long zoom = std::strtol(o.at("--zoom").c_str(), &end, 10);
        // The level must be a whole number with nothing after it.
        if (*end != '\0' || zoom < 0 || zoom > 30) {
            std::fprintf(stderr, "trelvo-chart import: --zoom needs a level from 0 to 30\n");
            return 2;
        }
        request.zoom = int(zoom);
    }
    if (o.count("--max-memory")) {
        char* end = nullptr;
        const long mb = std::strtol(o.at("--max-memory").c_str(), &end, 10);
        // The lower bound is kMinImportMemoryBytes in whole megabytes, the upper 1 << 20
        // megabytes; the value is shifted back to bytes, so 512 becomes 536870912.
        if (*end != '\0' || mb < long(kMinImportMemoryBytes >> 20) || mb > (1L << 20)) {
            std::fprintf(stderr, "trelvo-chart import: --max-memory needs megabytes, at least %zu\n",
                         kMinImportMemoryBytes >> 20);
            return 2;
        }
        request.maxMemoryBytes = size_t(mb) << 20;
    }
    // Ctrl-C during a long import stops it between chunks, so the scratch and temporary files
    // are removed instead of left in the map folder.
    request.cancel = &interrupted;
    // The handlers are installed only on this import path and stay in place until the process
    // exits.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    GeoImportResult result;
    {
        // The bar lives only in this block, so it is destroyed before the result or error line is
        // printed.
        ProgressBar bar("trelvo-chart import: " + fs::path(input).filename().string());
        request.progress = [&](double f) { bar.Update(f); };
        result = ImportGeoChart(request);
    }
    if (!result.ok) {
        std::fprintf(stderr, "trelvo-chart import: %s: %s\n", input.c_str(), result.error.c_str());
        return 1;
    }
    std::printf("{\"file\":%s,\"width\":%d,\"height\":%d,\"bytes\":%" PRIu64
                ",\"west\":%s,\"south\":%s,\"east\":%s,\"north\":%s,\"longSecPerPixel\":%s,\"latSecPerPixel\":%s}\n",
                JsonString(o.at("-o")).c_str(), result.width, result.height, result.bytes,
                JsonNumber(result.west).c_str(), JsonNumber(result.south).c_str(), JsonNumber(result.east).c_str(),
                JsonNumber(result.north).c_str(), JsonNumber(result.longSecPerPixel).c_str(),
                JsonNumber(result.latSecPerPixel).c_str());
    return 0;
}

// Without --world or --corner the file's detected kind decides, and georeferenced kinds go to
// ImportGeoreferenced; with either option the image is placed from the given georeference. --world
// wins when both are given, and --corner without --pixel is a usage error.
int Import(const std::string& imagePath, const std::map<std::string, std::string>& o) {
    if (!o.count("-o")) return Usage();
    if (!o.count("--world") && !o.count("--corner")) {
        std::string why;
        const ChartFileKind kind = DetectChartFileKind(imagePath, &why);
        // An unknown kind exits 1 with the detector's reason; a plain image without a georeference
        // exits 2.
        if (kind == ChartFileKind::Unknown) {
            std::fprintf(stderr, "trelvo-chart import: %s: %s\n", imagePath.c_str(), why.c_str());
            return 1;
        }
        if (kind != ChartFileKind::PlainImage) return ImportGeoreferenced(imagePath, o);
        std::fprintf(stderr, "trelvo-chart import: %s: is an image without georeference: give --world FILE or "
                     "--corner LAT,LON and --pixel SECONDS\n", imagePath.c_str());
        return 2;
    }
    QmpImportOptions options;
    std::vector<double> values;
    if (o.count("--world")) {
        if (!ReadWorldFile(o.at("--world"), options)) {
            std::fprintf(stderr, "trelvo-chart import: cannot use world file %s\n", o.at("--world").c_str());
            return 2;
        }
    } else if (o.count("--corner") && o.count("--pixel")) {
        if (!ParseList(o.at("--corner"), 2, values)) return Usage();
        // --corner is latitude first, then longitude, in degrees converted to seconds.
        options.topLatitudeSec = values[0] * 3600.0;
        options.leftLongitudeSec = values[1] * 3600.0;
        // A single --pixel value serves both axes, so "2.5" gives 2.5 seconds per pixel in each
        // direction; otherwise exactly two values are required, longitude first.
        if (ParseList(o.at("--pixel"), 1, values)) values.push_back(values[0]);
        else if (!ParseList(o.at("--pixel"), 2, values)) return Usage();
        options.longSecPerPixel = values[0];
        options.latSecPerPixel = values[1];
    } else {
        return Usage();
    }
    if (!CommonOptions(o, options)) return Usage();
    // With no --name, the file's stem names the chart: "chart.png" becomes "chart".
    if (options.mapName.empty()) options.mapName = fs::path(imagePath).stem().string();
    auto image = LoadImage(imagePath);
    if (!image) {
        std::fprintf(stderr, "trelvo-chart import: cannot read image %s (PNG, JPEG or BMP)\n", imagePath.c_str());
        return 1;
    }
    std::string why;
    // MakeGroundSquare works on both the image and the options before the build, and its reason is
    // printed when it fails.
    if (!MakeGroundSquare(*image, options, &why)) {
        std::fprintf(stderr, "trelvo-chart import: %s: %s\n", imagePath.c_str(), why.c_str());
        return 1;
    }
    // BuildQmp yields no bytes when the image and georeference do not form a chart.
    const auto qmp = BuildQmp(*image, options);
    if (!qmp) {
        std::fprintf(stderr,
                     "trelvo-chart import: the image and georeference do not make a chart (or it would pass 2 GB)\n");
        return 1;
    }
    std::string error;
    // The chart file is written atomically, and any write error is printed.
    if (!platform::WriteFileAtomically(o.at("-o"), *qmp, &error)) {
        std::fprintf(stderr, "trelvo-chart import: cannot write %s: %s\n", o.at("-o").c_str(), error.c_str());
        return 1;
    }
    // The size printed is that of the image after MakeGroundSquare, together with the final pixel
    // sizes.
    std::printf("{\"file\":%s,\"width\":%d,\"height\":%d,\"bytes\":%zu,\"longSecPerPixel\":%s,\"latSecPerPixel\":%s}\n",
                JsonString(o.at("-o")).c_str(), image->Width(), image->Height(), qmp->size(),
                JsonNumber(options.longSecPerPixel).c_str(), JsonNumber(options.latSecPerPixel).c_str());
    return 0;
}

}  // namespace

// Options are parsed from the third argument on for every command, so a malformed option list ends
// in Usage before dispatch; list must have no options, while render and import check their own.
int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    std::map<std::string, std::string> options;
    if (!ParseOptions(argc, argv, 3, options)) return Usage();
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "render") return Render(argv[2], options);
    if (command == "import") return Import(argv[2], options);
    return Usage();
}
