/*
 * Reads and writes routes as XML-like text with one numbered RoutePoint block per point, and
 * imports text flight plans whose waypoint lines are matched against the database by identifier.
 * Reading is line-based rather than a full XML parse. BlockStarts finds each id's first block in
 * one pass, BlockReader pulls single tagged values from there, and ReadRoutePointText walks ids
 * from 1 upward until one has neither name nor key. WriteRouteFile numbers its blocks the same
 * way, starting at 1. Both readers report through RouteReadResult: opened tells whether bytes were
 * read, and message carries the text to show.
 */
#include "navigation/RouteFile.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/NumberText.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace trelvo {

namespace {
// Longer Coord values are cut to this many characters before parsing.
constexpr size_t kMaxCoordChars = 100;
// Only the first 80 characters of a plan's first line are compared with the header.
constexpr size_t kMaxHeaderChars = 80;

// Only text's ASCII capitals are lowered, so suffix must be given in lower case: "ROUTE.TXT"
// matches ".txt" but never ".TXT".
bool EndsWithNoCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = text[text.size() - suffix.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}
}  // namespace

std::filesystem::path ResolveRoutePath(const std::filesystem::path& routeFolder, const std::string& name) {
    // A name beginning with a slash or backslash is taken as a full path, with every backslash
    // turned into a slash, so \Routes\a.xml becomes /Routes/a.xml.
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        std::string path = name;
        for (char& c : path)
            if (c == '\\') c = '/';
        return std::filesystem::path(path);
    }
    // Any other name, including an empty one, goes to platform::ResolvePath under the route folder
    // with a backslash in front.
    return platform::ResolvePath(routeFolder, "\\" + name);
}

// A name ending in .txt, in any letter case, is taken as an import plan.
bool IsFliteStarName(const std::string& name) { return EndsWithNoCase(name, ".txt"); }

namespace {

// The values of one "RoutePoint" block as the path-addressed reader finds them: the block starts
// at the first line holding its opening tag; a value is on the first line from there that holds
// the element's tag, before a line with the block's closing tag. The reader walks the file's
// own bytes (no copy of its lines) and converts only the values it returns, from ISO-8859-1
// unless the file says it is UTF-8.
class BlockReader {
public:
    BlockReader(std::string_view text, size_t start, bool utf8) : text_(text), start_(start), utf8_(utf8) {}

    std::string String(std::string_view key, std::string_view fallback) const {
        char item[32];
        // The tag "<key>" must fit the 32-byte buffer with room to spare. A key of 30 or more
        // characters returns the fallback without searching.
        if (key.size() + 2 >= sizeof item) return std::string(fallback);
        item[0] = '<';
        key.copy(item + 1, key.size());
        item[key.size() + 1] = '>';
        const std::string_view tag(item, key.size() + 2);
        // When start_ equals text_.size(), which BlockStarts uses for an id with no block, the
        // loop does not run and the fallback is returned.
        for (size_t at = start_; at < text_.size();) {
            size_t eol = text_.find('\n', at);
            if (eol == std::string_view::npos) eol = text_.size();
            std::string_view line = text_.substr(at, eol - at);
            at = eol + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // The block's closing tag ends the search, so a missing element never picks up a value
            // from the next block. Because this check comes first, a value on the closing tag's
            // own line is not read.
            if (line.find("</RoutePoint>") != std::string_view::npos) break;
            if (line.find(tag) == std::string_view::npos) continue;
            // The value lies between the line's first '>' and first "</", so "  <Name>Bern</Name>"
            // gives "Bern". A line with the tag but no closing part returns an empty string, which
            // the typed readers treat like a missing element.
            const size_t begin = line.find('>');
            const size_t end = line.find("</");
            if (begin == std::string_view::npos || end == std::string_view::npos || end <= begin) return {};
            const std::string_view value = line.substr(begin + 1, end - begin - 1);
            // ISO-8859-1 bytes are converted to UTF-8 first, and the XML escapes are decoded after
            // that.
            return DecodeXmlText(utf8_ ? std::string(value) : platform::Latin1ToUtf8(value));
        }
        return std::string(fallback);
    }
    std::int32_t Int(std::string_view key, std::int32_t fallback) const {
        const std::string text = String(key, "");
        // Empty or missing text gives the fallback; any other text goes to LeadingInt32.
        return text.empty() ? fallback : LeadingInt32(text);
    }
    bool Bool(std::string_view key, bool fallback) const {
        const std::string text = String(key, "");
        // Only a leading value of exactly 1 is true, so "1" gives true and "0" or "2" give false.
        return text.empty() ? fallback : LeadingInt32(text) == 1;
    }
    double Double(std::string_view key, double fallback) const {
        std::string text = String(key, "");
        if (text.empty()) return fallback;
        // Only the first comma becomes a point, so "113,25" reads as 113.25.
        if (const size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
        return LeadingDecimal(text);
    }

private:
    std::string_view text_;
    size_t start_;
    bool utf8_;
};

// Where the line of every block "<RoutePoint id="N">" starts, by its id (1 to 999, written as
// the block path writes it: no sign, no leading zero), found in one pass over the file: looking
// each block up from the first line again would take time growing with the square of the
// route's length.
std::vector<size_t> BlockStarts(std::string_view text) {
    static constexpr std::string_view kOpening = "<RoutePoint id=\"";
    // Index 0 is unused. A slot holding text.size() means no block has that id.
    std::vector<size_t> starts(static_cast<size_t>(kMaxRoutePoints) + 1, text.size());
    for (size_t at = text.find(kOpening); at != std::string_view::npos; at = text.find(kOpening, at + 1)) {
        const size_t idStart = at + kOpening.size();
        // If no newline follows the tag, the line runs to the end of the text.
        const size_t lineEnd = std::min(text.find('\n', at), text.size());
        // The closing quote and '>' must be on the tag's own line; cutting the view at lineEnd
        // keeps the search there.
        const size_t idEnd = text.substr(0, lineEnd).find("\">", idStart);
        // Empty ids and ids with a leading zero, such as "0" or "07", are skipped here. The next
        // check also rejects "+5", "5a" and any value outside 1 to 999.
        if (idEnd == std::string_view::npos || idEnd == idStart || text[idStart] == '0') continue;
        int id = 0;
        const auto r = std::from_chars(text.data() + idStart, text.data() + idEnd, id);
        if (r.ec != std::errc() || r.ptr != text.data() + idEnd || id < 1 || id > kMaxRoutePoints) continue;
        size_t& start = starts[static_cast<size_t>(id)];
        // A later block with the same id is ignored. The start is the beginning of the tag's line;
        // with no newline before it, rfind gives npos, and npos + 1 wraps to 0.
        if (start == text.size()) start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // the first block of an id
    }
    return starts;
}

std::vector<RoutePoint> ReadRoutePointText(std::string_view text, bool utf8) {
    const std::vector<size_t> starts = BlockStarts(text);
    std::vector<RoutePoint> points;
    // Reserves one entry per id found; skipped points may leave the result shorter.
    points.reserve(static_cast<size_t>(std::count_if(starts.begin() + 1, starts.end(),
                                                     [&](size_t s) { return s != text.size(); })));
    for (int id = 1; id <= kMaxRoutePoints; ++id) {
        const BlockReader xml(text, starts[static_cast<size_t>(id)], utf8);
        RoutePoint p;
        p.name = xml.String("Name", "");
        p.pointType = xml.Int("PointType", 0);
        p.key = xml.String("Key", "");
        // A block with neither name nor key, including a missing id, ends the route, so ids after
        // a gap are never read.
        if (p.name.empty() && p.key.empty()) break;
        p.cruiseAltitude = xml.Int("CruiseAltitude", 0);
        p.landing = xml.Bool("Landing", false);
        p.tas = xml.Int("TAS", 0);
        p.variation = xml.Double("Variation", 0.0);
        p.windDirection = xml.Int("WindDirection", 0);
        p.windSpeed = xml.Int("WindSpeed", 0);
        p.frequency = xml.Double("Frequency", 0.0);
        p.callsign = xml.String("Callsign", "");
        p.symbol = xml.Int("Symbol", 0);
        // An absent Elevation element gives kRouteElevationUnknown; a present one is taken as
        // written, -1 included.
        p.elevation = xml.Int("Elevation", kRouteElevationUnknown);
        std::string coord = xml.String("Coord", "");
        if (coord.size() > kMaxCoordChars) coord.resize(kMaxCoordChars);
        const size_t comma = coord.find(',');
        if (comma == std::string::npos) continue;  // the id still counts
        // The parts before and after the first comma are the latitude and the longitude.
        p.latitude = ParseDms(std::string_view(coord).substr(0, comma), true);
        p.longitude = ParseDms(std::string_view(coord).substr(comma + 1), true);
        points.push_back(std::move(p));
    }
    return points;
}

}  // namespace

std::vector<RoutePoint> ReadRoutePoints(const std::vector<std::string>& lines) {
    std::string text;
    // Each line gets its newline back so the line-based reader sees the same layout as in a file;
    // these lines are always read as UTF-8.
    for (const std::string& line : lines) (text += line) += '\n';
    return ReadRoutePointText(text, true);
}

RouteReadResult ReadRouteFile(const std::filesystem::path& file) {
    RouteReadResult result;
    const auto bytes = platform::ReadFile(file);
    // A file that cannot be read gives an empty result with opened left false.
    if (!bytes) return result;
    result.opened = true;
    std::string_view text = *bytes;
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    // Only the first line is checked, ignoring ASCII case, for encoding="utf-8"; any other file is
    // read as ISO-8859-1.
    const bool utf8 = platform::ToLowerAscii(firstLine).find("encoding=\"utf-8\"") != std::string::npos;
    // The three-byte prefix is dropped only from files declared UTF-8.
    if (utf8 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    result.points = ReadRoutePointText(text, utf8);
    return result;
}

std::string RouteCoordText(std::int32_t latitude, std::int32_t longitude) {
    char text[64];
    // %10.10s pads each coordinate on the left to ten characters and cuts longer text, then
    // ".0000" is appended. The whole text is at most 31 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%10.10s.0000,%10.10s.0000", FormatFileCoordinate(latitude, false).c_str(),
                  FormatFileCoordinate(longitude, false).c_str());
    return text;
}

bool WriteRouteFile(XmlFile& xml, const std::filesystem::path& file, const std::vector<RoutePoint>& points) {
    bool ok = xml.Create(file);
    ok = ok && xml.OpenBlock("Route");
    // Ids start at 1 and follow route order, matching what BlockStarts accepts, so up to 999
    // points read back.
    int id = 1;
    for (const RoutePoint& p : points) {
        if (!ok) break;
        // Only name, type, key, frequency, callsign, coordinate and elevation are written. Cruise
        // altitude, landing, TAS, variation, wind and symbol therefore read back as their
        // fallbacks. The && chain stops at the first failed call, and ok stays false for the
        // remaining points.
        ok = xml.OpenBlock("RoutePoint", id++) && xml.AddString("Name", std::string_view(p.name)) &&
             xml.AddInt("PointType", p.pointType) && xml.AddString("Key", std::string_view(p.key)) &&
             xml.AddDouble("Frequency", p.frequency) && xml.AddString("Callsign", std::string_view(p.callsign)) &&
             xml.AddString("Coord", std::string_view(RouteCoordText(p.latitude, p.longitude))) &&
             xml.AddInt("Elevation", p.elevation) && xml.CloseBlock("RoutePoint");
    }
    ok = ok && xml.CloseBlock("Route");
    // Close also reports a failure of any write above, and keeps the old file then.
    return xml.Close() && ok;
}

namespace {

// Splits on spaces, tabs and carriage returns; runs of them never give empty fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool WholeInt(std::string_view text, int& value) {
    // The whole field must parse. from_chars takes no leading '+' or blank, and any trailing
    // character makes the check fail.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool WholeDouble(std::string_view text, double& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

}  // namespace

RouteReadResult ParseFliteStarPlan(std::string_view text, const std::vector<Waypoint>& waypoints) {
    RouteReadResult result;
    // opened is true even when the header does not match; message then tells the caller why
    // nothing was read.
    result.opened = true;
    size_t end = text.find('\n');
    std::string_view header = text.substr(0, end);
    if (header.size() > kMaxHeaderChars) header = header.substr(0, kMaxHeaderChars);
    // Trailing blanks and a carriage return on the first line are ignored before the comparison
    // with kFliteStarHeader.
    if (TrimLineEnd(header) != kFliteStarHeader) {
        result.message = "Wrong File Format!";
        return result;
    }
    std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!rest.empty()) {
        end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Fields: three words, the identifier, latitude hemisphere, degrees, decimal minutes,
        // longitude hemisphere, degrees, decimal minutes, and a number that is not used.
        const std::vector<std::string_view> f = SplitFields(line);
        // Lines with fewer than 11 fields, or whose first field does not start with FWP, are
        // skipped silently. Lines whose numbers do not parse are skipped too; the eleventh field
        // must be a whole number even though its value is unused.
        if (f.size() < 11 || f[0].substr(0, 3) != "FWP") continue;
        int latDegrees = 0, lonDegrees = 0, unused = 0;
        double latMinutes = 0, lonMinutes = 0;
        if (f[4].size() != 1 || f[7].size() != 1 || !WholeInt(f[5], latDegrees) || !WholeDouble(f[6], latMinutes) ||
            !WholeInt(f[8], lonDegrees) || !WholeDouble(f[9], lonMinutes) || !WholeInt(f[10], unused))
            continue;
        RoutePoint p;
        p.name = std::string(f[3]);
        p.key = p.name;
        p.elevation = kRouteElevationUnknown;
        // The first database waypoint whose locator equals the identifier fills name, type,
        // frequency, callsign and elevation. Without a match, the identifier serves as both name
        // and key.
        for (const Waypoint& w : waypoints) {
            if (w.locator != p.key) continue;
            p.name = w.name;
            p.pointType = w.type;
            p.frequency = w.frequency;
            p.callsign = w.callsign;
            p.elevation = w.elevation;
            break;
        }
        // The magnitude is rounded before the hemisphere's sign: rounding half up after it would
        // move every point south or west of the equator or meridian by a millisecond, and the
        // whole seconds of the route file (cut, not rounded) by a full second.
        p.latitude = DegreesToMas(latDegrees + latMinutes / 60.0);
        p.longitude = DegreesToMas(lonDegrees + lonMinutes / 60.0);
        // Any hemisphere letter other than S or W counts as north or east.
        if (f[4][0] == 'S') p.latitude = -p.latitude;
        if (f[7][0] == 'W') p.longitude = -p.longitude;
        // Waypoint lines beyond the 999th are dropped without a message.
        if (result.points.size() < static_cast<size_t>(kMaxRoutePoints)) result.points.push_back(std::move(p));
    }
    return result;
}

RouteReadResult ImportFliteStarFile(const std::filesystem::path& file, const std::vector<Waypoint>& waypoints) {
    const auto bytes = platform::ReadFile(file);
    // opened stays false, and the message names the file.
    if (!bytes) {
        RouteReadResult result;
        result.message = "Cannot Open\n" + file.string();
        return result;
    }
    return ParseFliteStarPlan(*bytes, waypoints);
}

}  // namespace trelvo
