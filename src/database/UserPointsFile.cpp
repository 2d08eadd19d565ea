/*
 * Serialises the user points into the ISO-8859-1 point-file text that the point-file reader parses
 * back. EncodeUserPointsValue walks the UTF-8 input one code point at a time through NextCodePoint
 * and maps each code point to a Latin-1 byte, an entity, a numeric reference or a replacement
 * character. FormatUserPointsFile writes one "WP" element per user point, holding its name,
 * coordinates, elevation and frequency, and ends every line with CR LF.
 */
#include "database/UserPointsFile.hpp"

#include <charconv>
#include <cstdio>

#include "foundation/CoordinateFormat.hpp"

namespace trelvo {
namespace {

constexpr const char* kLineEnd = "\r\n";

// Decodes one UTF-8 character; malformed bytes give U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The sequence length comes from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
    // gives 4, and a continuation byte or a byte from F8 upward gives 0.
    std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits. Worked example: "é" is C3 A9; 0xC3 & 0x1F = 3,
    // and (3 << 6) | 0x29 = 0xE9.
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded again
            // as a new character.
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

void AppendReference(std::string& out, char32_t cp) {
    out += "&#";
    // For example, U+20AC is written as "&#8364;".
    out += std::to_string(static_cast<unsigned long>(cp));
    out += ';';
}

std::string FixedCoordinate(std::int32_t value) {
    // FormatFileCoordinate with thousandths has 15 characters; the file keeps the first 14.
    return FormatFileCoordinate(value, true).substr(0, 14);
}

std::string FrequencyText(double frequency) {
    char buffer[64];
    // Fixed notation with three decimals, e.g. 122.5 becomes "122.500" and 0 becomes "0.000"; the
    // padding below then makes it "  0.000".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, frequency, std::chars_format::fixed, 3);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000");
    if (text.size() < 7) text.insert(0, 7 - text.size(), ' ');  // "%7.3f"
    return text;
}

}  // namespace

std::string EncodeUserPointsValue(std::string_view utf8, bool attribute) {
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, pos);
        switch (cp) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '\'':  // the file's apostrophe rule: written as a double quote
            case '"': out += attribute ? "&quot;" : "\""; continue;
            // These four are written as references even though ISO-8859-1 could hold them as
            // single bytes.
            case 0xE4: case 0xF6: case 0xFC: case 0xDF: AppendReference(out, cp); continue;
            default: break;
        }
        if (cp < 0x20) {
            out += ' ';  // control characters cannot appear in XML, not even as references
        } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
        } else if (cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out += '?';
        } else {
            AppendReference(out, cp);
        }
    }
    return out;
}

std::string FormatUserPointsFile(const std::vector<Waypoint>& waypoints) {
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    out += kLineEnd;
    out += "<Points>";
    out += kLineEnd;
    for (const auto& p : waypoints) {
        // Points without userPoint are skipped, so the file keeps the array order of the user
        // points only.
        if (!p.userPoint) continue;
        std::string_view subtype = WaypointTypeName(p.type);
        // An out-of-range type is written with the misc point subtype, so the element still names
        // a known subtype.
        if (subtype.empty()) subtype = WaypointTypeName(kTypeMiscPoint);
        out += "<WP locator=\"" + EncodeUserPointsValue(p.locator, true) + "\" subtype=\"" +
               EncodeUserPointsValue(subtype, true) + "\">";
        out += kLineEnd;
        out += "<name>" + EncodeUserPointsValue(p.name, false) + "</name>";
        out += kLineEnd;
        // Without "alt" the reader stores the unknown elevation, so only that value is written
        // without it: every other elevation, -1 ft included, reads back as it was.
        if (IsKnownWaypointElevation(p.elevation)) {
            out += "<Coord alt=\"" + std::to_string(p.elevation) + "\">";
        } else {
            out += "<Coord>";
        }
        // Latitude, then longitude, separated by a comma, each cut to 14 characters.
        out += FixedCoordinate(p.latitude) + "," + FixedCoordinate(p.longitude) + "</Coord>";
        out += kLineEnd;
        // The frequency is always written, with 0 as "  0.000".
        out += "<frequency>" + FrequencyText(p.frequency) + "</frequency>";
        out += kLineEnd;
        out += "</WP>";
        out += kLineEnd;
    }
    out += "</Points>";
    out += kLineEnd;
    return out;
}

}  // namespace trelvo
