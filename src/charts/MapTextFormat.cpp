/*
 * Parses and writes the key=value text of MAP sheet descriptions. ParseMapText splits the bytes
 * into lines and looks up each key on its own. It converts texts from Latin-1, and rejects
 * resolutions and geometry that fail PlausibleGeometry. WriteMapText emits the same keys with CRLF
 * line ends, and the parser's trimming strips the CR when reading the text back.
 */
#include "charts/MapTextFormat.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "charts/ChartTypes.hpp"
#include "foundation/CoordinateFormat.hpp"
#include "platform/Text.hpp"

namespace trelvo {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Trailing CR and LF are also cut, so CRLF files give clean values.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The first line that contains the key text and a '='; its value after the first '='.
std::optional<std::string> Lookup(const std::vector<std::string_view>& lines, std::string_view key) {
    // The key may appear anywhere in the line, including in a value, and the first line that
    // contains it and an '=' wins.
    for (auto line : lines) {
        if (line.find(key) == std::string_view::npos) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        return std::string(Trim(line.substr(eq + 1)));
    }
    return std::nullopt;
}

std::optional<double> ParseDouble(const std::string& text) {
    // Locale-free: the C locale is never changed by this program.
    char* end = nullptr;
    // Text after the number is ignored; only text with no number at its start fails.
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return std::nullopt;
    return v;
}

int32_t ParseInt(const std::optional<std::string>& text, int32_t fallback) {
    if (!text) return fallback;
    // The fallback applies only when the key is missing. Unparsable text gives 0, and so does a
    // value outside the int32 range.
    const long long v = std::strtoll(text->c_str(), nullptr, 10);
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return int32_t(v);
}

}  // namespace

MapTextResult ParseMapText(std::string_view bytes, MapTextDescription& out) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The <= means that a text ending in '\n' yields a final empty line, and empty input yields
    // one empty line.
    while (start <= bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    const auto name = Lookup(lines, "MapName");
    if (!name) return MapTextResult::NotAMap;
    // The output is reset only after a MapName is found, so NotAMap leaves it untouched.
    out = MapTextDescription{};
    out.mapName = platform::Latin1ToUtf8(*name);
    out.mapSet = platform::Latin1ToUtf8(Lookup(lines, "MapSet").value_or(""));
    if (auto v = Lookup(lines, "TopLatitude")) out.topLatitude = ParseDms(*v, true);
    if (auto v = Lookup(lines, "TopLongitude")) out.topLongitude = ParseDms(*v, true);
    const auto lon = Lookup(lines, "LongSecPerPixel");
    const auto lat = Lookup(lines, "LatSecPerPixel");
    const auto lonValue = lon ? ParseDouble(*lon) : std::nullopt;
    const auto latValue = lat ? ParseDouble(*lat) : std::nullopt;
    // Both resolutions must be present and numeric; the other numeric keys have defaults.
    if (!lonValue || !latValue) return MapTextResult::BadValues;
    out.longSecPerPixel = *lonValue;
    out.latSecPerPixel = *latValue;
    out.pixWidth = ParseInt(Lookup(lines, "PixWidth"), 1);
    out.pixHeight = ParseInt(Lookup(lines, "PixHeight"), 1);
    out.zOrder = ParseInt(Lookup(lines, "ZOrder"), 1);
    out.fileName = platform::Latin1ToUtf8(Lookup(lines, "FileName").value_or(""));
    // Seconds are multiplied by 1000 to get ms of arc. Sizes below 1 and non-positive resolutions
    // are rejected here.
    if (!PlausibleGeometry(out.topLatitude, out.topLongitude, out.pixWidth, out.pixHeight,
                           out.longSecPerPixel * 1000.0, out.latSecPerPixel * 1000.0))
        return MapTextResult::BadValues;
    return MapTextResult::Ok;
}

std::string WriteMapText(const MapTextDescription& d) {
    char number[64];
    std::string out;
    auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).append("=").append(value).append("\r\n");
    };
    line("MapName", platform::Utf8ToLatin1(d.mapName));
    line("MapSet", platform::Utf8ToLatin1(d.mapSet));
    line("TopLatitude", FormatFileCoordinate(d.topLatitude, true));
    line("TopLongitude", FormatFileCoordinate(d.topLongitude, true));
    // Nine fixed decimals, which strtod reads back.
    std::snprintf(number, sizeof number, "%.9f", d.longSecPerPixel);
    line("LongSecPerPixel", number);
    std::snprintf(number, sizeof number, "%.9f", d.latSecPerPixel);
    line("LatSecPerPixel", number);
    line("PixWidth", std::to_string(d.pixWidth));
    line("PixHeight", std::to_string(d.pixHeight));
    line("ZOrder", std::to_string(d.zOrder));
    line("FileName", platform::Utf8ToLatin1(d.fileName));
    return out;
}

}  // namespace trelvo
