/*
 * Reads and writes the sheet description that maps.xml and XMP headers share, and writes whole XMP
 * files. ReadSheetBlock fills a MapSheet from the reader, turning per-pixel resolution from
 * seconds into milliseconds. It computes bounds only after the geometry passes the plausibility
 * check. The writers reverse the unit change and keep writing after a failed element, while
 * remembering the failure. PresentBlockIds scans the raw lines so that callers loop only over
 * blocks that are really there.
 */
#include "charts/XmpFormat.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/CoordinateFormat.hpp"

namespace trelvo {

// Dotted text goes to ParseDms. Other text is read as a base-10 integer, where empty or
// non-numeric text gives 0, and so does a value outside int32.
int32_t ReadCoordinateElement(XmlReader& reader, const char* key) {
    const std::string text = reader.GetString(key, XmlFile::kNoId, "");
    if (text.find('.') != std::string::npos) return ParseDms(text, true);
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return int32_t(v);
}

bool ReadSheetBlock(XmlReader& r, MapSheet& s) {
    s.mapName = r.GetString("MapName", XmlFile::kNoId, "");
    s.sourceNotice = r.GetString("Copyright", XmlFile::kNoId, "");
    s.date = r.GetString("Date", XmlFile::kNoId, "");
    s.mapSet = r.GetString("MapSet", XmlFile::kNoId, "");
    s.topLatitude = ReadCoordinateElement(r, "TopLatitude");
    s.topLongitude = ReadCoordinateElement(r, "TopLongitude");
    // The file holds seconds of arc per pixel and the sheet holds milliseconds, so 0.5 becomes
    // 500.
    s.longMsPerPixel = r.GetDouble("LongSecPerPixel", XmlFile::kNoId, 0.0) * 1000.0;
    s.latMsPerPixel = r.GetDouble("LatSecPerPixel", XmlFile::kNoId, 0.0) * 1000.0;
    s.pixWidth = r.GetInt("PixWidth", XmlFile::kNoId, 0);
    s.pixHeight = r.GetInt("PixHeight", XmlFile::kNoId, 0);
    s.zOrder = r.GetInt("ZOrder", XmlFile::kNoId, 0);
    // Layers and the scale range are set to defaults, not read from the file.
    s.layers = 1;
    s.minScale = kDefaultMinScale;
    s.maxScale = kDefaultMaxScale;
    if (!PlausibleGeometry(s.topLatitude, s.topLongitude, s.pixWidth, s.pixHeight, s.longMsPerPixel, s.latMsPerPixel))
        return false;
    ComputeSheetBounds(s);
    return true;
}

bool WriteSheetBlock(XmlWriter& w, const MapSheet& s) {
    bool ok = w.AddString("MapName", s.mapName);
    // The call comes before && ok so that one failure does not skip the remaining elements.
    ok = w.AddString("Copyright", s.sourceNotice) && ok;
    ok = w.AddString("Date", s.date) && ok;
    ok = w.AddString("MapSet", s.mapSet) && ok;
    ok = w.AddInt("TopLatitude", s.topLatitude) && ok;
    ok = w.AddInt("TopLongitude", s.topLongitude) && ok;
    ok = w.AddDouble("LongSecPerPixel", s.longMsPerPixel / 1000.0) && ok;
    ok = w.AddDouble("LatSecPerPixel", s.latMsPerPixel / 1000.0) && ok;
    ok = w.AddInt("PixWidth", s.pixWidth) && ok;
    ok = w.AddInt("PixHeight", s.pixHeight) && ok;
    ok = w.AddInt("ZOrder", s.zOrder) && ok;
    ok = w.AddInt("Layers", s.layers) && ok;
    return ok;
}

std::vector<int32_t> PresentBlockIds(const XmlReader& reader, std::string_view name) {
    const std::string open = "<" + std::string(name) + " id=\"";
    std::vector<int32_t> ids;
    for (const auto& line : reader.Lines()) {
        // Only the first opening on each line is found.
        const auto at = line.find(open);
        if (at == std::string::npos) continue;
        const long id = std::strtol(line.c_str() + at + open.size(), nullptr, 10);
        // Ids that are zero, negative, unparsed or at least INT32_MAX are dropped; lines holding
        // 3, 1 and 3 give {1, 3}.
        if (id > 0 && id < INT32_MAX) ids.push_back(int32_t(id));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool WriteXmp(const std::filesystem::path& path, const MapSheet& s, const std::vector<XmpTile>& tiles) {
    XmlWriter w;
    if (!w.Create(path)) return false;
    bool ok = w.OpenBlock("XMLMap");
    ok = w.OpenBlock("Header") && ok;
    ok = WriteSheetBlock(w, s) && ok;
    ok = w.AddInt("Format", kFormatXmp) && ok;
    ok = w.AddBool("Active", s.active) && ok;
    ok = w.AddInt("NumberOfTiles", int32_t(tiles.size())) && ok;
    ok = w.CloseBlock("Header") && ok;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const auto& t = tiles[i];
        // Tile ids start at 1, inside the range PresentBlockIds accepts.
        const int id = int(i + 1);
        ok = w.OpenBlock("Tile", id) && ok;
        ok = w.AddString("FileName", t.fileName) && ok;
        ok = w.AddInt("TopLatitude", t.topLatitude) && ok;
        ok = w.AddInt("TopLongitude", t.topLongitude) && ok;
        ok = w.AddInt("PixWidth", t.pixWidth) && ok;
        ok = w.AddInt("PixHeight", t.pixHeight) && ok;
        // Tile resolutions are already in seconds, so they are written without the header's
        // conversion.
        ok = w.AddDouble("LongSecPerPixel", t.longSecPerPixel) && ok;
        ok = w.AddDouble("LatSecPerPixel", t.latSecPerPixel) && ok;
        ok = w.CloseBlock("Tile") && ok;
    }
    ok = w.CloseBlock("XMLMap") && ok;
    // Close runs before ok is tested, so the file is closed even after a failed element.
    return w.Close() && ok;
}

}  // namespace trelvo
