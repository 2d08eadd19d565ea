/*
 * Converts OpenAir airspace text into the program's ".air" XML. ParseOpenAir walks the text line
 * by line and starts a new airspace at each AC record. It passes limit and position texts to
 * ParseOpenAirLimit and ParseOpenAirPosition, and keeps a V X= centre and V D= direction that
 * shape the circles and arcs after them. An airspace is collected only when it has no error, an
 * outline and both limits; each problem goes to the optional issue list with its line number.
 * WriteAirXml then turns the collected airspaces into ISO-8859-1 XML, with positions in
 * milliseconds of arc formatted by FormatFileCoordinate.
 */
#include "database/OpenAirConverter.hpp"

#include "database/AirspaceRhumb.hpp"
#include "foundation/CoordinateFormat.hpp"
#include "foundation/Rounding.hpp"
#include "platform/Text.hpp"

#include <charconv>
#include <cmath>
#include <optional>

namespace trelvo {

namespace {

// OpenAir circle and arc radii are in nautical miles; multiplied by this they become the
// kilometres kept in radiusKm, e.g. "DC 2.5" gives 4.63 km.
constexpr double kNauticalMileKm = 1.852;
// Metre limits are stored in feet: "600M" gives 600 x 3.2808334367 = 1968.5 feet before rounding
// to a whole number.
constexpr double kMetresToFeet = 3.2808334367;
// "UNL" upper limits: flight level 999.
constexpr int32_t kUnlimitedFlightLevelValue = 99900;
// Milliseconds of arc per degree, the unit Angle returns and ParseOpenAirPosition stores in
// AirspacePoint.
constexpr double kMasPerDegree = 3600000.0;

// Strips blanks, tabs and carriage returns at both ends, so CRLF line ends and indentation do not
// reach the parsers.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A decimal number filling the whole text (blanks around allowed; a decimal comma accepted).
std::optional<double> Number(std::string_view s) {
    s = Trim(s);
    std::string text(s);
    for (auto& c : text)
        if (c == ',') c = '.';
    // std::from_chars does not accept a leading plus sign, so it is dropped here; "+2.5" reads as
    // 2.5.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be consumed: "12abc" and an empty text both give nullopt, as do
    // infinities and NaN.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "DD:MM:SS.s", "DD:MM.mmm" or "DD.ddd" to milliseconds of arc; nullopt when out of range.
std::optional<int32_t> Angle(std::string_view s, double maxDegrees) {
    double parts[3] = {0, 0, 0};
    int n = 0;
    s = Trim(s);
    if (s.empty()) return std::nullopt;
    while (true) {
        const size_t colon = s.find(':');
        // A fourth colon-separated part is rejected; at most degrees, minutes and seconds are
        // read.
        if (n == 3) return std::nullopt;
        const auto v = Number(s.substr(0, colon));
        // Each part must be a non-negative number; the sign comes only from the N/S or E/W letter.
        if (!v || *v < 0) return std::nullopt;
        parts[n++] = *v;
        if (colon == std::string_view::npos) break;
        s.remove_prefix(colon + 1);
    }
    // Minutes and seconds must stay below 60, while the degree part is bounded only by the total
    // check below.
    if (parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
    const double degrees = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    if (degrees > maxDegrees) return std::nullopt;
    // Worked: "49:30:00" gives 49 x 3600000 + 30 x 60000 = 178200000, and "011:05:30" gives
    // 39600000 + 300000 + 30000 = 39930000.
    return RoundHalfUpTruncate(parts[0] * kMasPerDegree + parts[1] * 60000.0 + parts[2] * 1000.0);
}

std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters below 0x20, tabs and line ends included, are dropped; bytes of
            // 0x80 and above pass through to the Latin-1 conversion in WriteAirXml.
            if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
    return out;
}

std::string Decimal(double v) {
    char buffer[64];
    // Fixed notation with six decimals, e.g. 4.63 km is written "4.630000".
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return std::string(buffer, r.ptr);
}

std::string CoordElement(const AirspacePoint& p) {
    return "<Coord>" + FormatFileCoordinate(p.latitude, true) + "," + FormatFileCoordinate(p.longitude, true) +
           "</Coord>";
}

}  // namespace

bool ParseOpenAirPosition(std::string_view text, AirspacePoint* point) {
    // Upper-casing lets lower-case hemisphere letters match as well.
    const std::string upper = platform::ToUpperAscii(text);
    const size_t ns = upper.find_first_of("NS");
    if (ns == std::string::npos) return false;
    // The E/W letter is searched for only after the N/S letter, so the latitude must come first.
    const size_t ew = upper.find_first_of("EW", ns + 1);
    // Anything but blanks after the E/W letter rejects the whole position.
    if (ew == std::string::npos || !Trim(std::string_view(upper).substr(ew + 1)).empty()) return false;
    const auto latitude = Angle(std::string_view(upper).substr(0, ns), 90.0);
    const auto longitude = Angle(std::string_view(upper).substr(ns + 1, ew - ns - 1), 180.0);
    if (!latitude || !longitude) return false;
    // South and west turn the unsigned angles negative.
    point->latitude = upper[ns] == 'S' ? -*latitude : *latitude;
    point->longitude = upper[ew] == 'W' ? -*longitude : *longitude;
    return true;
}

bool ParseOpenAirLimit(std::string_view text, OpenAirLimit* limit) {
    std::string t;
    // Blanks are removed, so "2500 ft MSL" and "2500FTMSL" are handled alike.
    for (char c : platform::ToUpperAscii(Trim(text)))
        if (c != ' ' && c != '\t') t += c;
    if (t.empty()) return false;
    // A bare zero counts as the ground, as do GND and SFC.
    if (t == "GND" || t == "SFC" || t == "0") {
        *limit = {0, "GND"};
        return true;
    }
    // Any text starting with UNL counts as unlimited and is stored as flight level 999.
    if (t.rfind("UNL", 0) == 0) {
        *limit = {kUnlimitedFlightLevelValue, "FL"};
        return true;
    }
    if (t.rfind("FL", 0) == 0) {
        // "FL65" gives 6500; an unreadable flight level, or one above 999, fails.
        const auto level = Number(t.substr(2));
        if (!level || *level < 0 || *level > 999) return false;
        *limit = {RoundHalfUpTruncate(*level * 100.0), "FL"};
        return true;
    }
    size_t digits = 0;
    while (digits < t.size() && ((t[digits] >= '0' && t[digits] <= '9') || t[digits] == '.')) ++digits;
    const auto value = Number(t.substr(0, digits));
    if (!value || *value > 200000) return false;
    std::string rest = t.substr(digits);
    double feet = *value;
    if (rest.rfind("FT", 0) == 0) {
        rest.erase(0, 2);
    } else if (rest.rfind("MSL", 0) != 0 && rest.rfind("M", 0) == 0) {
        feet = *value * kMetresToFeet;
        rest.erase(0, 1);
    } else if (rest.rfind("F", 0) == 0) {
        rest.erase(0, 1);
    }
    std::string unit;
    // No reference means MSL. ALT and AMSL also count as MSL, and GND, SFC and ASFC count as AGL;
    // anything else fails the limit.
    if (rest.empty() || rest == "MSL" || rest == "AMSL" || rest == "ALT") unit = "MSL";
    else if (rest == "AGL" || rest == "GND" || rest == "SFC" || rest == "ASFC") unit = "AGL";
    else return false;
    const int32_t v = RoundHalfUpTruncate(feet);
    *limit = {v, (unit == "AGL" && v == 0) ? std::string("GND") : unit};
    return true;
}

std::vector<OpenAirAirspace> ParseOpenAir(std::string_view input, std::vector<OpenAirIssue>* issues) {
    // Text that is not valid UTF-8 is taken as Latin-1 and converted, so all later parsing and
    // names are UTF-8.
    const std::string text = platform::IsValidUtf8(input) ? std::string(input) : platform::Latin1ToUtf8(input);
    std::vector<OpenAirAirspace> out;
    std::optional<OpenAirAirspace> current;
    // Per-airspace state, reset at each AC: bad makes finish drop the airspace, clockwise and
    // centre come from V records and serve the later DA, DB and DC records, and the two flags note
    // whether AL and AH were seen.
    bool bad = false;
    bool clockwise = true;
    std::optional<AirspacePoint> centre;
    bool hasLower = false;
    bool hasUpper = false;

    const auto issue = [&](int line, std::string message) {
        if (issues) issues->push_back({line, std::move(message)});
    };
    const auto finish = [&]() {
        if (!current) return;
        if (!bad) {
            // Only an airspace without an error is judged here; one already marked bad was
            // reported when its error was found.
            if (current->elements.empty()) issue(current->line, "airspace \"" + current->name + "\" has no outline");
            else if (!hasLower || !hasUpper) issue(current->line, "airspace \"" + current->name + "\" lacks AL or AH");
            else out.push_back(std::move(*current));
        }
        current.reset();
    };

    int lineNumber = 0;
    size_t pos = 0;
    // The <= lets a last line without a newline be read; an empty text yields one empty line,
    // which is skipped below.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view raw = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        std::string_view line = Trim(raw);
        // Blank lines and lines starting with an asterisk are comments.
        if (line.empty() || line.front() == '*') continue;
        const size_t space = line.find_first_of(" \t");
        const std::string command = platform::ToUpperAscii(line.substr(0, space));
        const std::string_view rest = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));

        if (command == "AC") {
            finish();
            current = OpenAirAirspace{};
            current->typ = std::string(rest);
            current->line = lineNumber;
            bad = false;
            clockwise = true;
            centre.reset();
            hasLower = hasUpper = false;
            continue;
        }
        if (!current) {
            // Outside an airspace, short commands other than the style and label records SP, SB,
            // TO and TC are reported; longer words are passed over silently.
            if (command.size() <= 2 && command != "SP" && command != "SB" && command != "TO" && command != "TC")
                issue(lineNumber, "\"" + command + "\" before the first AC record");
            continue;
        }
        const auto fail = [&](const std::string& what) {
            // Reading goes on after an error, so later errors in the same airspace are reported
            // too; the name shown is the one known so far, which is empty before AN.
            issue(lineNumber, what + ": \"" + std::string(line) + "\"; airspace \"" + current->name + "\" left out");
            bad = true;
        };
        if (command == "AN") {
            current->name = std::string(rest);
        } else if (command == "AL" || command == "AH") {
            OpenAirLimit limit;
            if (!ParseOpenAirLimit(rest, &limit)) {
                fail("unknown limit");
                continue;
            }
            (command == "AL" ? current->lower : current->upper) = limit;
            (command == "AL" ? hasLower : hasUpper) = true;
        } else if (command == "AF") {
            const auto f = Number(rest);
            if (f) current->frequency = *f;
            else fail("bad frequency");
        } else if (command == "AG") {
            current->callsign = std::string(rest);
        } else if (command == "V") {
            const std::string v = platform::ToUpperAscii(rest);
            const size_t eq = v.find('=');
            // Without '=' the key is empty and the record fails as a bad variable.
            const std::string key(Trim(std::string_view(v).substr(0, eq == std::string::npos ? 0 : eq)));
            const std::string_view value = eq == std::string::npos ? std::string_view() : Trim(std::string_view(v).substr(eq + 1));
            AirspacePoint p;
            // An X= value that does not parse as a position is reported as a bad variable and
            // leaves the earlier centre in place.
            if (key == "X" && ParseOpenAirPosition(value, &p)) centre = p;
            else if (key == "D" && (value == "+" || value == "-")) clockwise = value == "+";
            else if (key == "W" || key == "Z") {
                // airway width and zoom: not used
            } else fail("bad variable");
        } else if (command == "DP") {
            OpenAirElement e;
            if (!ParseOpenAirPosition(rest, &e.point)) {
                fail("bad position");
                continue;
            }
            current->elements.push_back(e);
        } else if (command == "DC") {
            const auto radius = Number(rest);
            // Circles need a centre from an earlier V X= in the same airspace, because AC clears
            // it.
            if (!centre || !radius || *radius <= 0) {
                fail(centre ? "bad radius" : "circle without V X= centre");
                continue;
            }
            OpenAirElement e;
            e.kind = OpenAirElement::Kind::Circle;
            e.centre = *centre;
            e.radiusKm = *radius * kNauticalMileKm;
            current->elements.push_back(e);
        } else if (command == "DA") {
            // DA holds radius, start bearing and end bearing separated by commas; a missing comma
            // makes all three values empty.
            const size_t c1 = rest.find(',');
            const size_t c2 = c1 == std::string_view::npos ? c1 : rest.find(',', c1 + 1);
            const auto radius = c1 == std::string_view::npos ? std::nullopt : Number(rest.substr(0, c1));
            const auto a1 = c2 == std::string_view::npos ? std::nullopt : Number(rest.substr(c1 + 1, c2 - c1 - 1));
            const auto a2 = c2 == std::string_view::npos ? std::nullopt : Number(rest.substr(c2 + 1));
            if (!centre || !radius || !a1 || !a2 || *radius <= 0) {
                fail(centre ? "bad arc" : "arc without V X= centre");
                continue;
            }
            OpenAirElement e;
            e.kind = OpenAirElement::Kind::Arc;
            e.centre = *centre;
            e.radiusKm = *radius * kNauticalMileKm;
            e.clockwise = clockwise;
            // Both end points are projected from the centre along a rhumb line at the given
            // bearing and radius.
            e.start = AirspaceRhumbDestination(*centre, *a1, e.radiusKm);
            e.end = AirspaceRhumbDestination(*centre, *a2, e.radiusKm);
            current->elements.push_back(e);
        } else if (command == "DB") {
            const size_t comma = rest.find(',');
            OpenAirElement e;
            if (!centre || comma == std::string_view::npos || !ParseOpenAirPosition(rest.substr(0, comma), &e.start) ||
                !ParseOpenAirPosition(rest.substr(comma + 1), &e.end)) {
                fail(centre ? "bad arc" : "arc without V X= centre");
                continue;
            }
            e.kind = OpenAirElement::Kind::Arc;
            e.centre = *centre;
            e.clockwise = clockwise;
            // The radius is measured to the start point only; the end point is stored as given.
            e.radiusKm = AirspaceRhumbDistanceKm(*centre, e.start);
            // The negated test also catches NaN.
            if (!(e.radiusKm > 0)) {
                fail("arc starting at its centre");
                continue;
            }
            current->elements.push_back(e);
        }
        // Other records (SP, SB, AT, AY, TO, TC, ...) only style or label the drawing.
    }
    // Stores the last airspace, which no further AC record closes.
    finish();
    return out;
}

std::string WriteAirXml(const std::vector<OpenAirAirspace>& airspaces) {
    std::string xml = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<Airspaces>\n";
    for (const auto& a : airspaces) {
        xml += "<Airspace typ='" + Escape(a.typ) + "' name='" + Escape(a.name) + "'>\n";
        xml += "<lowerLimit typ='" + Escape(a.lower.unit) + "'>" + std::to_string(a.lower.value) + "</lowerLimit>\n";
        xml += "<upperLimit typ='" + Escape(a.upper.unit) + "'>" + std::to_string(a.upper.value) + "</upperLimit>\n";
        // A frequency element is written when there is a frequency or a callsign; with only a
        // callsign it shows 0.000000.
        if (a.frequency > 0 || !a.callsign.empty())
            xml += "<frequency callsign='" + Escape(a.callsign) + "'>" + Decimal(a.frequency) + "</frequency>\n";
        // Runs of consecutive points share one POLYGON element; a circle or arc closes the open
        // run, and a point after it opens a new one.
        bool inPolygon = false;
        for (const auto& e : a.elements) {
            if (e.kind == OpenAirElement::Kind::Point) {
                if (!inPolygon) xml += "<Element typ='POLYGON'>\n";
                inPolygon = true;
                xml += CoordElement(e.point) + "\n";
                continue;
            }
            if (inPolygon) xml += "</Element>\n";
            inPolygon = false;
            if (e.kind == OpenAirElement::Kind::Circle) {
                xml += "<Element typ='CIRCLE'>\n<center>" + CoordElement(e.centre) + "</center>\n";
            } else {
                xml += std::string("<Element typ='ARC' clockwise='") + (e.clockwise ? "TRUE" : "FALSE") + "'>\n";
                xml += "<center>" + CoordElement(e.centre) + "</center>\n";
                xml += "<start>" + CoordElement(e.start) + "</start>\n";
                xml += "<end>" + CoordElement(e.end) + "</end>\n";
            }
            xml += "<radius unit='km'>" + Decimal(e.radiusKm) + "</radius>\n</Element>\n";
        }
        if (inPolygon) xml += "</Element>\n";
        xml += "</Airspace>\n";
    }
    xml += "</Airspaces>\n";
    // The XML is built in UTF-8 and converted so that it matches its ISO-8859-1 declaration.
    return platform::Utf8ToLatin1(xml);
}

}  // namespace trelvo
