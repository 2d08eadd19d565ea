/*
 * Turns lists of OutPoint into point-file text and writes one file for each entry of a PointFiles
 * map. WritePointFiles calls FormatPointFile for each file, which builds XML with CRLF line ends
 * and passes every free-text field through Xml. Xml reads its UTF-8 input one code point at a time
 * with Next and emits either ISO-8859-1 bytes or character references.
 */
#include "PointFileWriter.hpp"

#include <cstdio>

#include "foundation/CoordinateFormat.hpp"
#include "platform/Files.hpp"

namespace trelvo::points {
namespace {

// Decodes the code point at pos and moves pos past it; the lead byte sets the length, e.g. C3 A9
// gives length 2 and ((0xC3 & 0x1F) << 6) | 0x29 = 0xE9. A bad lead byte, or a sequence running
// past the end, yields U+FFFD and skips just that one byte.
char32_t Next(const std::string& s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    const std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    pos += len;
    return cp;
}

// XML text in ISO-8859-1: markup characters and everything outside Latin-1 as references.
std::string Xml(const std::string& text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = Next(text, pos);
        switch (cp) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\'': out += "&apos;"; continue;
            default: break;
        }
        // Control characters, including tab and line breaks, become a space.
        if (cp < 0x20) {
            out += ' ';
        } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
        } else {
            // Code points 0x80 to 0x9F and everything above 0xFF become decimal references, e.g.
            // U+20AC gives "&#8364;".
            out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        }
    }
    return out;
}

// Keeps at most the first 14 characters of the FormatFileCoordinate text.
std::string Coordinate(std::int32_t value) { return FormatFileCoordinate(value, true).substr(0, 14); }

// Always three decimals, e.g. 122.5 gives "122.500".
std::string Number(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

}  // namespace

std::string FormatPointFile(const std::vector<OutPoint>& points) {
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Points>\r\n";
    for (const OutPoint& p : points) {
        out += "<" + p.element + " locator=\"" + Xml(p.locator) + "\" subtype=\"" + Xml(p.subtype) + "\" country=\"" +
               Xml(p.country) + "\">\r\n";
        out += "<name>" + Xml(p.name) + "</name>\r\n";
        // The alt attribute is written only when an elevation is known.
        out += p.elevation ? "<Coord alt=\"" + std::to_string(*p.elevation) + "\">" : std::string("<Coord>");
        out += Coordinate(p.latitude) + "," + Coordinate(p.longitude) + "</Coord>\r\n";
        for (const OutFrequency& f : p.frequencies) {
            out += "<frequency type=\"" + Xml(f.type) + "\" callsign=\"" + Xml(f.callsign) + "\" remarks=\"" +
                   Xml(f.remarks) + "\">" + Number(f.value) + "</frequency>\r\n";
        }
        // A runways element is written, possibly empty, when the source had a runway row for the
        // point even if that row produced no runway.
        if (p.hasRunwayElement || !p.runways.empty()) {
            out += "<runways>\r\n";
            for (const OutRunway& r : p.runways) {
                out += "<Runway locator=\"" + Xml(r.designator) + "\"><length>" + std::to_string(r.length) +
                       "</length><width>" + std::to_string(r.width) + "</width><tora>" + std::to_string(r.tora) +
                       "</tora><lda>" + std::to_string(r.lda) + "</lda><magnetic>" + std::to_string(r.magnetic) +
                       "</magnetic><strength>" + std::to_string(r.strength) + "</strength><runwaysurface>" +
                       Xml(r.surface) + "</runwaysurface></Runway>\r\n";
            }
            out += "</runways>\r\n";
        }
        out += "</" + p.element + ">\r\n";
    }
    out += "</Points>\r\n";
    return out;
}

// Each file is formatted and written on its own; a failed write is reported and the remaining
// files are still written, and the result is false if any write failed.
bool WritePointFiles(const std::filesystem::path& dir, const PointFiles& files) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    for (const auto& [name, points] : files) {
        std::string error;
        if (!platform::WriteFileAtomically(dir / name, FormatPointFile(points), &error)) {
            std::fprintf(stderr, "trelvo-points: cannot write %s: %s\n", (dir / name).c_str(), error.c_str());
            ok = false;
            continue;
        }
        std::fprintf(stderr, "%s: %zu points\n", (dir / name).c_str(), points.size());
    }
    return ok;
}

}  // namespace trelvo::points
