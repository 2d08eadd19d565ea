#include "navigation/RouteFile.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/NumberText.hpp"
#include "platform/Files.hpp"

#include <charconv>
#include <cstdio>
#include <unordered_map>

namespace trelvo {

namespace {
constexpr size_t kMaxCoordChars = 100;
constexpr size_t kMaxHeaderChars = 80;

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
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        std::string path = name;
        for (char& c : path)
            if (c == '\\') c = '/';
        return std::filesystem::path(path);
    }
    return platform::ResolvePath(routeFolder, "\\" + name);
}

bool IsFliteStarName(const std::string& name) { return EndsWithNoCase(name, ".txt"); }

namespace {

// The values of one "RoutePoint" block as the path-addressed reader finds them: the block starts
// at the first line holding its opening tag; a value is on the first line from there that holds
// the element's tag, before a line with the block's closing tag.
class BlockReader {
public:
    BlockReader(const std::vector<std::string>& lines, size_t start) : lines_(lines), start_(start) {}

    std::string String(std::string_view key, std::string_view fallback) const {
        if (start_ >= lines_.size()) return std::string(fallback);
        const std::string item = "<" + std::string(key) + ">";
        for (size_t i = start_; i < lines_.size(); ++i) {
            const std::string& line = lines_[i];
            if (line.find("</RoutePoint>") != std::string::npos) break;
            if (line.find(item) == std::string::npos) continue;
            const size_t begin = line.find('>');
            const size_t end = line.find("</");
            if (begin == std::string::npos || end == std::string::npos || end <= begin) return {};
            return DecodeXmlText(std::string_view(line).substr(begin + 1, end - begin - 1));
        }
        return std::string(fallback);
    }
    std::int32_t Int(std::string_view key, std::int32_t fallback) const {
        const std::string text = String(key, "");
        return text.empty() ? fallback : LeadingInt32(text);
    }
    bool Bool(std::string_view key, bool fallback) const {
        const std::string text = String(key, "");
        return text.empty() ? fallback : LeadingInt32(text) == 1;
    }
    double Double(std::string_view key, double fallback) const {
        std::string text = String(key, "");
        if (text.empty()) return fallback;
        if (const size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
        return LeadingDecimal(text);
    }

private:
    const std::vector<std::string>& lines_;
    size_t start_;
};

// The first line of every block "<RoutePoint id="N">" by its id text, found in one pass over
// the file: looking each block up from the first line again would take time growing with the
// square of the route's length.
std::unordered_map<std::string, size_t> BlockStarts(const std::vector<std::string>& lines) {
    static constexpr std::string_view kOpening = "<RoutePoint id=\"";
    std::unordered_map<std::string, size_t> starts;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        for (size_t at = line.find(kOpening); at != std::string::npos; at = line.find(kOpening, at + 1)) {
            const size_t idStart = at + kOpening.size();
            const size_t idEnd = line.find("\">", idStart);
            if (idEnd == std::string::npos) continue;
            starts.emplace(line.substr(idStart, idEnd - idStart), i);
        }
    }
    return starts;
}

}  // namespace

std::vector<RoutePoint> ReadRoutePoints(const std::vector<std::string>& lines) {
    const std::unordered_map<std::string, size_t> starts = BlockStarts(lines);
    std::vector<RoutePoint> points;
    for (int id = 1; id <= kMaxRoutePoints; ++id) {
        const auto found = starts.find(std::to_string(id));
        const BlockReader xml(lines, found == starts.end() ? lines.size() : found->second);
        RoutePoint p;
        p.name = xml.String("Name", "");
        p.pointType = xml.Int("PointType", 0);
        p.key = xml.String("Key", "");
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
        p.elevation = xml.Int("Elevation", kRouteElevationUnknown);
        std::string coord = xml.String("Coord", "");
        if (coord.size() > kMaxCoordChars) coord.resize(kMaxCoordChars);
        const size_t comma = coord.find(',');
        if (comma == std::string::npos) continue;  // the id still counts
        p.latitude = ParseDms(std::string_view(coord).substr(0, comma), true);
        p.longitude = ParseDms(std::string_view(coord).substr(comma + 1), true);
        points.push_back(std::move(p));
    }
    return points;
}

RouteReadResult ReadRouteFile(const std::filesystem::path& file) {
    RouteReadResult result;
    XmlFile xml;
    if (!xml.Open(file)) return result;
    result.opened = true;
    result.points = ReadRoutePoints(xml.Lines());
    return result;
}

std::string RouteCoordText(std::int32_t latitude, std::int32_t longitude) {
    char text[64];
    std::snprintf(text, sizeof text, "%10.10s.0000,%10.10s.0000", FormatFileCoordinate(latitude, false).c_str(),
                  FormatFileCoordinate(longitude, false).c_str());
    return text;
}

bool WriteRouteFile(XmlFile& xml, const std::filesystem::path& file, const std::vector<RoutePoint>& points) {
    bool ok = xml.Create(file);
    ok = ok && xml.OpenBlock("Route");
    int id = 1;
    for (const RoutePoint& p : points) {
        if (!ok) break;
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
    result.opened = true;
    size_t end = text.find('\n');
    std::string_view header = text.substr(0, end);
    if (header.size() > kMaxHeaderChars) header = header.substr(0, kMaxHeaderChars);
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
        if (f[4][0] == 'S') p.latitude = -p.latitude;
        if (f[7][0] == 'W') p.longitude = -p.longitude;
        if (result.points.size() < static_cast<size_t>(kMaxRoutePoints)) result.points.push_back(std::move(p));
    }
    return result;
}

RouteReadResult ImportFliteStarFile(const std::filesystem::path& file, const std::vector<Waypoint>& waypoints) {
    const auto bytes = platform::ReadFile(file);
    if (!bytes) {
        RouteReadResult result;
        result.message = "Cannot Open\n" + file.string();
        return result;
    }
    return ParseFliteStarPlan(*bytes, waypoints);
}

}  // namespace trelvo
