/*
 * Keeps the list of chart sheets and their tiles. The catalog file in the map directory is read at
 * start and each entry is handed to the reader for its format; when that file is missing or yields
 * nothing, the directory tree is searched and the catalog rewritten. Readers run in two passes:
 * with index -1 they add a sheet from its header and return its position, and with that position
 * they add the sheet's tiles to the tile store. Approach charts are found by a four-character
 * locator in the AIP and FPK folders and ordered coarsest first. Removing a sheet renumbers the
 * stored sheet indices.
 */
#include "charts/ChartCatalog.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "charts/ByteIo.hpp"
#include "charts/FmpFormat.hpp"
#include "charts/MapTextFormat.hpp"
#include "charts/QmpFormat.hpp"
#include "charts/XmpFormat.hpp"
#include "foundation/DebugLog.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/XmlFile.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

namespace trelvo {

namespace fs = std::filesystem;

namespace {

constexpr char kCatalogFile[] = "maps.xml";
constexpr char kAipDirectory[] = "AIP";
constexpr char kFpkDirectory[] = "FPK";
// MAP descriptions are a few lines; anything much larger is not one.
constexpr uint64_t kMaxMapTextSize = 1 << 20;
// Variants 0 to 5: the bare locator, then the locator followed by 1 to 5.
constexpr int kMaxApproachVariants = 5;

// Formats are the numbers 0 to kMaxCatalogFormat; anything outside that range is unknown.
bool IsUnknownFormat(int32_t format) { return format < 0 || format > kMaxCatalogFormat; }

// The size is checked before reading, so a large file is never loaded whole; a failed size lookup
// also gives nullopt.
std::optional<std::string> ReadSmallFile(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxMapTextSize) return std::nullopt;
    return platform::ReadFile(path);
}

// Variant 0 is the locator alone: "ABCD" with 0 and ".fmp" gives "ABCD.fmp", and with 2 gives
// "ABCD2.fmp".
std::string ApproachFileName(const std::string& locator, int variant, const char* extension) {
    return variant == 0 ? locator + extension : locator + std::to_string(variant) + extension;
}

}  // namespace

// A null reporter is replaced by the catalog's own silent one, so reporter_ is set whatever the
// caller passes.
ChartCatalog::ChartCatalog(ChartSettings settings, ChartReporter* reporter)
    : tiles(settings.tileCacheBudget), settings_(std::move(settings)), reporter_(reporter ? reporter : &silent_) {}

// Relative names are looked up under the map directory. Absolute ones are used as they stand when
// they exist; otherwise they are resolved component by component from the root.
fs::path ChartCatalog::ResolveMapFile(const std::string& fileName) const {
    const fs::path p(fileName);
    if (p.is_absolute()) {
        // A catalog written on a FAT card names files in any letter case; look each component
        // up as that file system did.
        std::error_code ec;
        if (fs::exists(p, ec)) return p;
        return platform::ResolvePath(p.root_path(), p.relative_path().generic_string());
    }
    return platform::ResolvePath(settings_.mapDirectory, fileName);
}

std::string ChartCatalog::StoredName(const fs::path& found) const {
    // Below the map directory the name is kept relative, so a map folder can be moved or
    // copied to another card as a whole.
    std::error_code ec;
    const fs::path rel = fs::relative(found, settings_.mapDirectory, ec);
    // A relative result that starts with ".." lies outside the map directory, so the full path is
    // kept: with /maps, /maps/alps/a.qmp gives "alps/a.qmp" while /other/b.qmp stays absolute.
    if (!ec && !rel.empty() && *rel.begin() != "..") return rel.generic_string();
    return found.string();
}

// Approach and package tiles are named relative to their AIP or FPK folder, and everything else as
// a map file; a tile whose sheet index is out of range is treated as XMP.
fs::path ChartCatalog::TileImagePath(const TileRecord& tile) const {
    const int32_t format = tile.mapIndex >= 0 && size_t(tile.mapIndex) < sheets.size()
                               ? sheets[size_t(tile.mapIndex)].format
                               : kFormatXmp;
    switch (format) {
        case kFormatFmpAipBmp:
        case kFormatFmpAipJpeg:
            return platform::ResolvePath(settings_.mapDirectory, std::string(kAipDirectory) + "/" + tile.path);
        case kFormatFpkJpeg:
        case kFormatFpkBmp:
            return platform::ResolvePath(settings_.mapDirectory, std::string(kFpkDirectory) + "/" + tile.path);
        default:
            return ResolveMapFile(tile.path);
    }
}

// Exactly four ASCII letters or digits, in any case.
bool ChartCatalog::IsValidLocator(std::string_view locator) {
    if (locator.size() != 4) return false;
    return std::all_of(locator.begin(), locator.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

bool ChartCatalog::InApproachList(int mapIndex) const {
    return std::find(approachCharts.begin(), approachCharts.end(), mapIndex) != approachCharts.end();
}

// Returns the new sheet's index, which the second reader pass and the approach list refer to.
int ChartCatalog::AddSheet(MapSheet sheet) {
    sheets.push_back(std::move(sheet));
    return int(sheets.size() - 1);
}

// Out-of-range indices are ignored. References to the removed sheet become -1 and later ones move
// down by one: removing 2 turns 2 into -1 and 5 into 4, and leaves 1 alone.
void ChartCatalog::RemoveSheet(int index) {
    if (index < 0 || size_t(index) >= sheets.size()) return;
    sheets.erase(sheets.begin() + index);
    auto shift = [index](int32_t& i) {
        if (i == index) i = -1;
        else if (i > index) --i;
    };
    shift(CurrentMapIndex);
    shift(LastAutoChart);
    // Positions in the approach list move when an entry before them goes.
    const auto at = std::find(approachCharts.begin(), approachCharts.end(), index);
    if (at != approachCharts.end()) {
        const int32_t position = int32_t(at - approachCharts.begin());
        approachCharts.erase(at);
        // These marks hold positions in approachCharts, not sheet indices. Negative marks and the
        // near-first-chart value are left alone, and a mark on the erased position is cleared.
        for (int32_t* mark : {&ApproachChartMark, &ApproachHandOver}) {
            if (*mark == kHandOverNearFirstChart || *mark < 0) continue;
            if (*mark == position) *mark = kNoApproachChart;
            else if (*mark > position) --*mark;
        }
    }
    // The remaining approach entries are sheet indices and shift like the others.
    for (auto& i : approachCharts)
        if (i > index) --i;
    // The tile store is told of the removal too, and the draw list is marked for rebuilding.
    tiles.RemoveSheet(index);
    drawListReady = false;
}

// snprintf cuts the message to the buffer when the file name is very long.
void ChartCatalog::ReportUnknownFormat(const std::string& fileName, int32_t format) {
    char text[1200];
    std::snprintf(text, sizeof text, "Unknown Map Format (%s:%d)", fileName.c_str(), format);
    reporter_->ShowMessage(text);
    DebugLog::Log().Format("CMovingMapDoc::ReadMapConfig %s", text);
}

// Starts from an empty state each time, so it can be called again to reload.
bool ChartCatalog::ReadMapConfig() {
    tiles.Clear();
    approachCharts.clear();
    ApproachChartMark = kNoApproachChart;
    drawListReady = false;
    sheets.clear();
    CurrentMapIndex = -1;
    badTileCount = 0;

    XmlReader reader;
    const fs::path catalogPath = platform::ResolvePath(settings_.mapDirectory, kCatalogFile);
    // With no catalog file, the map directory is searched and a catalog written from what is
    // found.
    if (!reader.Open(catalogPath)) {
        DiscoverMaps();
        WriteMapConfig();
    } else {
        bool changed = false;
        reader.CurrentPath = "/Maps/";
        const int32_t count = reader.GetInt("NumberOfMaps", XmlFile::kNoId, 0);
        // Blocks 1..count, of those the file holds.
        for (const int32_t i : PresentBlockIds(reader, "Map")) {
            if (i > count) break;
            reader.SetCurrentPath("/Maps/Map id=\"%d\"/", i);
            const std::string fileName = reader.GetString("FileName", XmlFile::kNoId, "");
            // Entries without a file name are skipped and do not count as a change.
            if (fileName.empty()) continue;
            const int32_t format = reader.GetInt("Format", XmlFile::kNoId, 0);
            const bool active = reader.GetBool("Active", XmlFile::kNoId, false);
            if (IsUnknownFormat(format)) {
                ReportUnknownFormat(fileName, format);
                continue;
            }
            // XMP and MAP entries carry their geometry in the catalog block, QMP headers are read
            // from the file now, and the other formats go to the FMP reader. Only XMP/MAP refusals
            // and QMP failures mark the catalog for rewriting.
            if (format == kFormatXmp || format == kFormatMap) {
                MapSheet sheet;
                sheet.fileName = fileName;
                sheet.format = format;
                sheet.active = active;
                if (ReadSheetBlock(reader, sheet)) {
                    AddSheet(std::move(sheet));
                } else {
                    DebugLog::Log().Format("CMovingMapDoc::ReadMapConfig: Bad Mapfile (%s)", fileName.c_str());
                    changed = true;
                }
            } else if (format == kFormatQmpBmp || format == kFormatQmpJpeg) {
                if (ReadQMPMap(fileName, -1, active) < 0) changed = true;
            } else {
                ReadFMPMap(fileName, -1);
            }
        }
        // The rewrite leaves out the entries that could not be read, because they were never added
        // to sheets.
        if (changed) WriteMapConfig();
    }
    // A catalog that yields no sheets is treated like a missing one and rebuilt from the
    // directory.
    if (sheets.empty()) {
        DiscoverMaps();
        WriteMapConfig();
    }
    // With the headers in, the second reader pass adds the tiles of the active sheets.
    LoadTilesOfActiveSheets();
    drawListReady = false;
    return !sheets.empty();
}

void ChartCatalog::LoadTilesOfActiveSheets() {
    ActiveChartCount = 0;
    // The index only moves on when the entry stays: a removed entry's successor takes its
    // place and must not be skipped.
    for (size_t j = 0; j < sheets.size();) {
        const MapSheet& sheet = sheets[j];
        if (!sheet.active) {
            ++j;
            continue;
        }
        // kFormatFpkBmp passes here even when IsUnknownFormat calls it unknown.
        if (IsUnknownFormat(sheet.format) && sheet.format != kFormatFpkBmp) {
            ReportUnknownFormat(sheet.fileName, sheet.format);
            RemoveSheet(int(j));
            continue;
        }
        // Approach charts are not counted in ActiveChartCount.
        if (!sheet.aipChart) ++ActiveChartCount;
        const std::string fileName = sheet.fileName;
        // Each reader gets index j, so it adds tiles to this sheet rather than a new one; FMP and
        // FPK formats share the default branch.
        switch (sheet.format) {
            case kFormatXmp: ReadXMLMap(fileName, int(j)); break;
            case kFormatQmpBmp:
            case kFormatQmpJpeg: ReadQMPMap(fileName, int(j)); break;
            case kFormatMap: ReadMAPMap(fileName, int(j)); break;
            default: ReadFMPMap(fileName, int(j)); break;
        }
        ++j;
    }
}

// NumberOfMaps is sheets.size() although approach sheets are skipped, and block ids are index plus
// one. Ids can therefore have gaps, and ReadMapConfig reads only the ids present, up to that
// count.
bool ChartCatalog::WriteMapConfig() {
    XmlWriter writer;
    const fs::path catalogPath = platform::ResolvePath(settings_.mapDirectory, kCatalogFile);
    // Each call comes before the && with ok, so every later step still runs after one has failed.
    bool ok = writer.Create(catalogPath);
    if (ok) {
        ok = writer.OpenBlock("Maps");
        ok = writer.AddInt("NumberOfMaps", int32_t(sheets.size())) && ok;
        for (size_t i = 0; i < sheets.size(); ++i) {
            const MapSheet& s = sheets[i];
            if (s.aipChart) continue;
            const int id = int(i + 1);
            ok = writer.OpenBlock("Map", id) && ok;
            ok = writer.AddString("FileName", s.fileName) && ok;
            ok = writer.AddInt("Format", s.format) && ok;
            ok = writer.AddBool("Active", s.active) && ok;
            // Only XMP and MAP sheets keep their geometry in the catalog; QMP and FMP headers are
            // read again from their files.
            if (s.format == kFormatXmp || s.format == kFormatMap) ok = WriteSheetBlock(writer, s) && ok;
            ok = writer.CloseBlock("Map") && ok;
        }
        ok = writer.CloseBlock("Maps") && ok;
        ok = writer.Close() && ok;
    }
    if (!ok) DebugLog::Log().Format("CMovingMapDoc::WriteMapConfig: Cannot create maps.xml");
    return ok;
}

// Clears the catalog and collects the files of the map tree. It then runs only the first reader
// pass, reading the headers of QMP, XMP and MAP files.
void ChartCatalog::DiscoverMaps() {
    reporter_->BeginWait();
    sheets.clear();
    approachCharts.clear();
    ApproachChartMark = kNoApproachChart;
    tiles.Clear();
    CurrentMapIndex = -1;

    // Depth first, subdirectories before the files of a directory, "AIP" (any case) left out:
    // approach charts are loaded per aerodrome, never as part of the catalog.
    std::vector<fs::path> files;
    // Linked folders are followed (a chart folder on a memory card linked in), each real folder
    // once: a link back up the tree would otherwise list the same charts again and again.
    std::set<fs::path> visited;
    auto walk = [&](auto&& self, const fs::path& dir) -> void {
        std::error_code ec;
        const fs::path real = fs::canonical(dir, ec);
        // canonical resolves links, so two paths to one folder share one entry in visited; a
        // folder that cannot be resolved is skipped.
        if (ec || !visited.insert(real).second) return;
        std::vector<fs::path> subdirs, here;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const auto name = it->path().filename().string();
            // A separate error code, so an entry whose type cannot be read is skipped without
            // ending the listing loop.
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                if (!platform::EqualsNoCase(name, kAipDirectory)) subdirs.push_back(it->path());
            } else if (it->is_regular_file(typeError)) {
                here.push_back(it->path());
            }
        }
        // Sorting gives the same order on every run, whatever order the file system lists in.
        std::sort(subdirs.begin(), subdirs.end());
        std::sort(here.begin(), here.end());
        for (const auto& sub : subdirs) self(self, sub);
        for (const auto& f : here) files.push_back(f);
    };
    std::error_code ec;
    if (fs::is_directory(settings_.mapDirectory, ec)) walk(walk, settings_.mapDirectory);

    // Every QMP file is read before any XMP file, and MAP files come last, so the catalog order
    // goes by format first and path second.
    for (const char* extension : {"qmp", "xmp", "map"}) {
        for (const auto& file : files) {
            // The extension is compared in lower case, so "A.QMP" counts as qmp.
            std::string ext = platform::ToLowerAscii(file.extension().string());
            if (ext != std::string(".") + extension) continue;
            const std::string stored = StoredName(file);
            // "maps.xml" holds Latin-1 only: a name beyond it would come back as another name
            // on the next start, and the chart would be dropped from the catalog for good.
            if (platform::Latin1ToUtf8(platform::Utf8ToLatin1(stored)) != stored) {
                DebugLog::Log().Format("CMovingMapDoc::DiscoverMaps: %s left out: rename it with Latin-1 letters only",
                                       stored.c_str());
                continue;
            }
            // Only headers are read here (index -1); tiles come later from
            // LoadTilesOfActiveSheets. QMP files found this way are active.
            if (ext == ".xmp") ReadXMLMap(stored, -1);
            else if (ext == ".map") ReadMAPMap(stored, -1);
            else ReadQMPMap(stored, -1, true);
        }
    }
    reporter_->EndWait();
}

// ---- readers --------------------------------------------------------------------------------

int ChartCatalog::ReadXMLMap(const std::string& fileName, int index) {
    // With index -1 only the header block is read and a sheet added. With a sheet index, tile
    // blocks 1 to NumberOfTiles are read, and each plausible tile is added with bounds from its
    // own corner and resolution.
    XmlReader reader;
    const fs::path path = ResolveMapFile(fileName);
    if (!reader.Open(path)) {
        DebugLog::Log().Format("CMovingMapDoc::ReadXMLMap: Cannot load Map (%s)", fileName.c_str());
        return -1;
    }
    if (index < 0) {
        reader.CurrentPath = "/XMLMap/Header/";
        MapSheet sheet;
        sheet.fileName = fileName;
        sheet.format = kFormatXmp;
        sheet.active = reader.GetBool("Active", XmlFile::kNoId, false);
        if (!ReadSheetBlock(reader, sheet)) {
            DebugLog::Log().Format("CMovingMapDoc::ReadXMLMap: Bad Mapfile (%s)", fileName.c_str());
            return -1;
        }
        return AddSheet(std::move(sheet));
    }
    // An index beyond the list gives -1 without adding tiles.
    if (size_t(index) >= sheets.size()) return -1;
    reader.CurrentPath = "/XMLMap/Header/";
    const int32_t count = reader.GetInt("NumberOfTiles", XmlFile::kNoId, 0);
    // Tile file names are relative to the XMP file's folder, and are then stored like sheet names.
    const fs::path directory = path.parent_path();
    const MapSheet& sheet = sheets[size_t(index)];
    for (const int32_t n : PresentBlockIds(reader, "Tile")) {
        if (n > count) break;
        reader.SetCurrentPath("/XMLMap/Tile id=\"%d\"/", n);
        const std::string tileFile = reader.GetString("FileName", XmlFile::kNoId, "");
        if (tileFile.empty()) continue;
        // A scratch sheet carries the tile's geometry so the plausibility check and bounds
        // computation can be reused.
        MapSheet t;
        t.topLatitude = ReadCoordinateElement(reader, "TopLatitude");
        t.topLongitude = ReadCoordinateElement(reader, "TopLongitude");
        t.pixWidth = reader.GetInt("PixWidth", XmlFile::kNoId, 0);
        t.pixHeight = reader.GetInt("PixHeight", XmlFile::kNoId, 0);
        // The catalog works in milliseconds of arc while the file gives seconds: 1.5 s per pixel
        // becomes 1500 ms.
        t.longMsPerPixel = reader.GetDouble("LongSecPerPixel", XmlFile::kNoId, 0.0) * 1000.0;
        t.latMsPerPixel = reader.GetDouble("LatSecPerPixel", XmlFile::kNoId, 0.0) * 1000.0;
        if (!PlausibleGeometry(t.topLatitude, t.topLongitude, t.pixWidth, t.pixHeight, t.longMsPerPixel,
                               t.latMsPerPixel)) {
            DebugLog::Log().Format("CMovingMapDoc::ReadXMLMap: Bad Mapfile (%s) Tile %d", fileName.c_str(), n);
            continue;
        }
        ComputeSheetBounds(t);
        TileRecord tile;
        tile.path = StoredName(platform::ResolvePath(directory, tileFile));
        tile.mapIndex = index;
        tile.factor = 1;
        tile.bounds = t.bounds;
        // XMP and MAP tiles get offset 1 and size 0, with their path naming a separate image file;
        // QMP and FMP tiles carry a position within the chart file.
        tile.dataOffset = 1;
        tile.dataSize = 0;
        tile.zOrder = sheet.zOrder;
        tiles.Add(std::move(tile));
    }
    return index;
}

// Reads the QMP header. With index -1 it adds a sheet from the header; with a sheet index it also
// reads the layer tables and adds one tile for each used entry.
int ChartCatalog::ReadQMPMap(const std::string& fileName, int index, bool active) {
    FileSource source;
    if (!source.Open(ResolveMapFile(fileName))) {
        DebugLog::Log().Format("CMovingMapDoc::ReadQMPMap: Cannot load Map(%s)", fileName.c_str());
        return -1;
    }
    // Logs the error code and returns -1, so each failure path reads return bad(code).
    auto bad = [&](int error) {
        DebugLog::Log().Format("CMovingMapDoc::ReadQMPMap: Bad Mapfile (%s) Error = %d", fileName.c_str(), error);
        return -1;
    };
    QmpHeader h;
    if (int error = ReadQmpHeader(source, h)) return bad(error);
    MapSheet s;
    s.fileName = fileName;
    s.mapName = h.mapName;
    s.mapSet = h.mapSet;
    s.date = h.date;
    s.sourceNotice = h.sourceNotice;
    s.longMsPerPixel = h.longSecPerPixel * 1000.0;
    s.latMsPerPixel = h.latSecPerPixel * 1000.0;
    // Checked in double before rounding to the integer milliseconds that the sheet stores.
    if (!PlausibleGeometry(h.topLatitudeSec * 1000.0, h.leftLongitudeSec * 1000.0, h.width, h.height,
                           s.longMsPerPixel, s.latMsPerPixel))
        return bad(kQmpBadValues);
    s.topLatitude = RoundHalfUpTruncate(h.topLatitudeSec * 1000.0);
    s.topLongitude = RoundHalfUpTruncate(h.leftLongitudeSec * 1000.0);
    s.pixWidth = h.width;
    s.pixHeight = h.height;
    s.format = h.format;
    s.layers = h.lastLayer;

    if (index < 0) {
        s.active = active;
        s.aipChart = false;
        s.zOrder = kQmpDefaultZOrder;
        s.minScale = 0;
        s.maxScale = kQmpOpenMaxScale;
        // Without scale info the QMP defaults apply: the default z-order and scales 0 to
        // kQmpOpenMaxScale. With it the file's z-order is used, and its scales, multiplied by
        // 1000, only when the settings allow.
        if (h.scaleInfo != 0) {
            s.zOrder = h.zOrder;
            if (settings_.useScaleInfo) {
                s.minScale = h.minScale * 1000.0;
                s.maxScale = h.maxScale * 1000.0;
            }
        }
        ComputeSheetBounds(s);
        return AddSheet(std::move(s));
    }
    if (size_t(index) >= sheets.size()) return -1;
    std::vector<QmpLayer> layers;
    if (int error = ReadQmpLayers(source, h, layers)) return bad(error);
    const int32_t top = s.topLatitude;
    const int32_t left = s.topLongitude;
    // Tiles take the z-order of the sheet already in the catalog, not one from this header.
    const int32_t zOrder = sheets[size_t(index)].zOrder;
    // Pixel counts in double and sums in 64 bits: a corrupt table entry (a row of two billion)
    // is refused instead of wrapping into some other place on the globe.
    auto msOf = [](double pixels, double msPerPixel) { return int64_t(RoundHalfUpTruncate(pixels * msPerPixel)); };
    auto onGlobe = [](int64_t v) { return v >= -kPlausibleLimitMs && v <= kPlausibleLimitMs; };
    std::vector<TileRecord> found;
    for (const auto& layer : layers) {
        // Tile extent in source pixels: a layer with 256-pixel tiles and factor 4 covers 1024
        // pixels per tile.
        const double tileW = double(layer.tileWidth) * layer.factor, tileH = double(layer.tileHeight) * layer.factor;
        for (const auto& e : layer.tiles) {
            // Entries at position 0 hold no tile and are skipped.
            if (e.position == 0) continue;
            // Rows and columns count from 1, and latitude falls downwards. With top 180000000 ms,
            // 1024-pixel tiles and 100 ms per pixel, row 2 spans from 180000000 - 102400 =
            // 179897600 down to 179795200.
            const int64_t rTop = top - msOf(tileH * (e.row - 1.0), s.latMsPerPixel);
            const int64_t rBottom = rTop - msOf(tileH, s.latMsPerPixel);
            const int64_t rLeft = left + msOf(tileW * (e.column - 1.0), s.longMsPerPixel);
            const int64_t rRight = rLeft + msOf(tileW, s.longMsPerPixel);
            if (!onGlobe(rTop) || !onGlobe(rBottom) || !onGlobe(rLeft) || !onGlobe(rRight)) return bad(kQmpBadLayer);
            GeoRect r;
            r.top = int32_t(rTop);
            r.bottom = int32_t(rBottom);
            r.left = int32_t(rLeft);
            r.right = int32_t(rRight);
            TileRecord tile;
            tile.path = fileName;
            tile.mapIndex = index;
            tile.factor = layer.factor;
            tile.bounds = Normalised(r);
            tile.dataOffset = e.position;
            tile.dataSize = e.size;
            tile.zOrder = zOrder;
            found.push_back(std::move(tile));
        }
    }
    // All or nothing: a sheet refused halfway leaves no tiles behind.
    for (auto& tile : found) tiles.Add(std::move(tile));
    return index;
}

// Runs the same two passes for the small text description. The first adds a sheet with its
// geometry and default scales, marking it an approach chart when its path has an AIP folder. The
// second adds the one image tile, named relative to the description's folder.
int ChartCatalog::ReadMAPMap(const std::string& fileName, int index) {
    const fs::path path = ResolveMapFile(fileName);
    const auto bytes = ReadSmallFile(path);
    if (!bytes) {
        DebugLog::Log().Format("CMovingMapDoc::ReadMAPMap: Cannot load Map (%s)", fileName.c_str());
        return -1;
    }
    MapTextDescription d;
    switch (ParseMapText(*bytes, d)) {
        // Text that is not a map description gives -1 without a log line; bad values are logged.
        case MapTextResult::NotAMap: return -1;
        case MapTextResult::BadValues:
            DebugLog::Log().Format("CMovingMapDoc::ReadMAPMap: Bad Mapfile (%s)", fileName.c_str());
            return -1;
        case MapTextResult::Ok: break;
    }
    if (index < 0) {
        MapSheet s;
        s.fileName = fileName;
        s.mapName = d.mapName;
        s.mapSet = d.mapSet;
        s.topLatitude = d.topLatitude;
        s.topLongitude = d.topLongitude;
        s.longMsPerPixel = d.longSecPerPixel * 1000.0;
        s.latMsPerPixel = d.latSecPerPixel * 1000.0;
        s.pixWidth = d.pixWidth;
        s.pixHeight = d.pixHeight;
        s.zOrder = d.zOrder;
        s.format = kFormatMap;
        s.layers = 1;
        s.active = true;
        s.minScale = kDefaultMinScale;
        s.maxScale = kDefaultMaxScale;
        // The leading "/" lets "AIP/x.map" match "/aip/" as well as deeper paths do, in any letter
        // case.
        const std::string lower = platform::ToLowerAscii("/" + fs::path(fileName).generic_string());
        s.aipChart = lower.find("/aip/") != std::string::npos;
        ComputeSheetBounds(s);
        const int added = AddSheet(std::move(s));
        if (sheets[size_t(added)].aipChart) approachCharts.push_back(added);
        return added;
    }
    if (size_t(index) >= sheets.size()) return -1;
    TileRecord tile;
    tile.path = StoredName(platform::ResolvePath(path.parent_path(), d.fileName));
    tile.mapIndex = index;
    tile.factor = 1;
    tile.bounds = sheets[size_t(index)].bounds;
    tile.dataOffset = 1;
    tile.dataSize = 0;
    tile.zOrder = sheets[size_t(index)].zOrder;
    tiles.Add(std::move(tile));
    return index;
}

// FMP and FPK charts live in the AIP or FPK folder under the map directory and are named relative
// to it; an "fpk" ending, in any case, chooses both the folder and the format.
int ChartCatalog::ReadFMPMap(const std::string& name, int index) {
    const std::string lower = platform::ToLowerAscii(name);
    const bool package = lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "fpk") == 0;
    const fs::path path = platform::ResolvePath(settings_.mapDirectory,
                                                std::string(package ? kFpkDirectory : kAipDirectory) + "/" + name);
    FileSource source;
    if (!source.Open(path)) return -1;
    FmpHeader h;
    if (int error = ReadFmpHeader(source, h)) {
        DebugLog::Log().Format("CMovingMapDoc::ReadFMPMap: Bad Mapfile (%s) Error = %d", name.c_str(), error);
        return -1;
    }
    // The format number comes from the header's kind: an FMP of kind 0 gives 2 and kind 1 gives 3,
    // while an FPK of kind 0 gives 8 and kind 1 gives 7.
    const int32_t format = package ? 8 - int32_t(h.kind) : int32_t(h.kind) + 2;
    MapSheet s;
    s.fileName = name;
    s.mapName = h.mapName;
    s.mapSet = h.mapSet;
    s.date = h.date;
    s.sourceNotice = h.sourceNotice;
    s.longMsPerPixel = double(h.longSecPerPixel) * 1000.0;
    s.latMsPerPixel = double(h.latSecPerPixel) * 1000.0;
    s.pixWidth = h.Width();
    s.pixHeight = h.Height();
    if (!PlausibleGeometry(double(h.topLatitudeSec) * 1000.0, double(h.leftLongitudeSec) * 1000.0, s.pixWidth,
                           s.pixHeight, s.longMsPerPixel, s.latMsPerPixel)) {
        DebugLog::Log().Format("CMovingMapDoc::ReadFMPMap: Bad Mapfile (%s) Error = %d", name.c_str(), int(kFmpBadValues));
        return -1;
    }
    s.topLatitude = RoundHalfUpTruncate(double(h.topLatitudeSec) * 1000.0);
    s.topLongitude = RoundHalfUpTruncate(double(h.leftLongitudeSec) * 1000.0);
    // Origin offsets are taken only from large-size headers; otherwise the sheet keeps its
    // defaults.
    if (h.largeSize) {
        s.originX = h.originX;
        s.originY = h.originY;
    }
    s.format = format;
    ComputeSheetBounds(s);
    if (index < 0) {
        s.zOrder = package ? h.zOrder : h.zOrder + 2;
        s.layers = 1;
        s.active = true;
        s.aipChart = true;
        s.minScale = 0;
        // Package sheets get a maximum scale of three times their latitude resolution (2000 ms per
        // pixel gives 6000), and FMP sheets get the default; LoadApproachCharts may overwrite it
        // later.
        s.maxScale = package ? 3.0 * s.latMsPerPixel : kDefaultMaxScale;
        const int added = AddSheet(std::move(s));
        approachCharts.push_back(added);
        return added;
    }
    if (size_t(index) >= sheets.size()) return -1;
    TileRecord tile;
    tile.path = name;
    tile.mapIndex = index;
    tile.factor = 1;
    tile.bounds = sheets[size_t(index)].bounds;
    tile.dataSize = h.imageSize;
    // For the two bitmap formats the data offset is one past imagePosition; the JPEG ones use it
    // as it is.
    tile.dataOffset = (format == kFormatFmpAipBmp || format == kFormatFpkBmp) ? h.imagePosition + 1 : h.imagePosition;
    tile.zOrder = sheets[size_t(index)].zOrder;
    tiles.Add(std::move(tile));
    return index;
}

// ---- approach charts ------------------------------------------------------------------------

bool ChartCatalog::LoadApproachCharts(std::string_view locatorText) {
    // The approach list is rebuilt on each call. Sheets already in the catalog are reused, and
    // files are read only when none match: FMP or else MAP for each variant, then one FPK.
    approachCharts.clear();
    if (locatorText.empty()) return false;
    // The locator becomes part of file names: only the four-character form is accepted.
    if (!IsValidLocator(locatorText)) {
        DebugLog::Log().Format("LoadApproachCharts: invalid locator ignored");
        return false;
    }
    const std::string locator = platform::ToUpperAscii(locatorText);
    bool loaded = false;
    // Charts loaded before are recognised by the base name of their file, whichever reader
    // (FMP by name, MAP by path) put them into the catalog.
    for (size_t j = 0; j < sheets.size(); ++j) {
        if (!sheets[j].aipChart) continue;
        const std::string base = platform::ToUpperAscii(fs::path(sheets[j].fileName).filename().string());
        // Compares the first four characters of the file name with the locator: "ABCD2.FMP"
        // matches "ABCD".
        if (base.compare(0, 4, locator) == 0) {
            approachCharts.push_back(int32_t(j));
            loaded = true;
        }
    }
    if (!loaded) {
        // The mark is reset only when charts are read anew; it is kept when existing sheets match.
        ApproachChartMark = kNoApproachChart;
        // Once an FMP variant is found, the MAP of the same variant is skipped. A MAP is read only
        // when its file exists, so missing variants produce no log line.
        for (int d = 0; d <= kMaxApproachVariants; ++d) {
            const std::string fmp = ApproachFileName(locator, d, ".fmp");
            int index = ReadFMPMap(fmp, -1);
            if (index >= 0) {
                ReadFMPMap(fmp, index);
                continue;
            }
            const std::string map = std::string(kAipDirectory) + "/" + ApproachFileName(locator, d, ".map");
            if (!fs::exists(ResolveMapFile(map))) continue;
            index = ReadMAPMap(map, -1);
            if (index >= 0) ReadMAPMap(map, index);
        }
        const std::string fpk = locator + ".fpk";
        const int index = ReadFMPMap(fpk, -1);
        if (index >= 0) ReadFMPMap(fpk, index);
        // The readers push onto approachCharts themselves, so a non-empty list means something was
        // loaded.
        loaded = !approachCharts.empty();
    }
    // Coarsest first; each finer chart takes over half-way between its resolution and the
    // next coarser one.
    std::stable_sort(approachCharts.begin(), approachCharts.end(), [this](int32_t a, int32_t b) {
        return sheets[size_t(a)].latMsPerPixel > sheets[size_t(b)].latMsPerPixel;
    });
    for (size_t k = 1; k < approachCharts.size(); ++k) {
        MapSheet& s = sheets[size_t(approachCharts[k])];
        // Latitude resolutions of 4000, 2000 and 1000 ms give a maxScale of 3000 to the 2000 chart
        // and 1500 to the 1000 chart; the coarsest keeps its own.
        s.maxScale = (s.latMsPerPixel + sheets[size_t(approachCharts[k - 1])].latMsPerPixel) / 2.0;
    }
    drawListReady = false;
    return loaded;
}

// For each valid route-point locator, lists the bounds and resolution of approach charts found on
// disk without adding them to the catalog; the point index ties each entry to its route point.
void ChartCatalog::BuildRouteChartList(const std::vector<std::string>& routePointLocators) {
    routeCharts.clear();
    // Returns false only when the file cannot be opened, so the caller then tries the MAP variant.
    // A file whose header or geometry is refused still counts as found and adds nothing.
    auto addFrom = [&](const fs::path& path, const std::string& locator, int32_t point, bool logMissing) {
        FileSource source;
        if (!source.Open(path)) {
            if (logMissing) DebugLog::Log().Format("Cannot load Map (%s)", path.c_str());
            return false;
        }
        FmpHeader h;
        if (ReadFmpHeader(source, h) != kFmpOk) return true;
        MapSheet s;
        s.topLatitude = RoundHalfUpTruncate(double(h.topLatitudeSec) * 1000.0);
        s.topLongitude = RoundHalfUpTruncate(double(h.leftLongitudeSec) * 1000.0);
        s.pixWidth = h.Width();
        s.pixHeight = h.Height();
        s.longMsPerPixel = double(h.longSecPerPixel) * 1000.0;
        s.latMsPerPixel = double(h.latSecPerPixel) * 1000.0;
        // The values passed are the already rounded integer milliseconds, whereas the catalog
        // readers check before rounding.
        if (!PlausibleGeometry(s.topLatitude, s.topLongitude, s.pixWidth, s.pixHeight, s.longMsPerPixel,
                               s.latMsPerPixel))
            return true;
        ComputeSheetBounds(s);
        routeCharts.push_back(RouteChart{s.bounds, locator, point, s.latMsPerPixel});
        return true;
    };
    for (size_t p = 0; p < routePointLocators.size(); ++p) {
        const std::string& locatorText = routePointLocators[p];
        if (!IsValidLocator(locatorText)) continue;
        const std::string locator = platform::ToUpperAscii(locatorText);
        for (int d = 0; d <= kMaxApproachVariants; ++d) {
            const std::string aip = std::string(kAipDirectory) + "/";
            if (!addFrom(platform::ResolvePath(settings_.mapDirectory, aip + ApproachFileName(locator, d, ".fmp")),
                         locator, int32_t(p), false))
                addFrom(platform::ResolvePath(settings_.mapDirectory, aip + ApproachFileName(locator, d, ".map")),
                        locator, int32_t(p), false);
        }
        // Only a missing package file is logged; absent variants are expected.
        addFrom(platform::ResolvePath(settings_.mapDirectory, std::string(kFpkDirectory) + "/" + locator + ".fpk"),
                locator, int32_t(p), true);
    }
}

}  // namespace trelvo
