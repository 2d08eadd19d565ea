/*
 * Reads what the pilot typed on the waypoint keyboard either as a coordinate pair or as the start
 * of a name or locator. ParseTypedPosition upper-cases the text and splits it at the first
 * separator from the fifth character on. It reads each half through ReadPart (decimal degrees,
 * degrees and minutes, or dotted degrees, minutes and seconds), or as Swiss grid values when the
 * unit is 1. TypedPositionWaypoint turns the result into a user point. SearchWaypoints scans
 * names, then locators, with StartsWithFolded (Next decodes, Fold lowers) and ranks the matches by
 * rhumb distance; nothing keeps state between calls.
 */
#include "database/WaypointSearch.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/SwissGrid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace trelvo {

namespace {

// Milliseconds of arc per degree: 3600 seconds times 1000.
constexpr std::int64_t kMasDegree = 3600000;

// One code point of UTF-8 (a broken sequence reads as its first byte).
char32_t Next(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte in the last position cannot start a pair, so it is returned on its own.
    if (c < 0x80 || i + 1 >= s.size()) {
        ++i;
        return c;
    }
    const unsigned char d = static_cast<unsigned char>(s[i + 1]);
    // Only a two-byte sequence with a real continuation byte is decoded; for example C3 A4 gives
    // (0x03 << 6) | 0x24 = 0xE4.
    if ((c & 0xE0) == 0xC0 && (d & 0xC0) == 0x80) {
        i += 2;
        return (static_cast<char32_t>(c & 0x1F) << 6) | (d & 0x3F);
    }
    // Longer sequences compare byte by byte: no letters of ours live there.
    ++i;
    return c;
}

char32_t Fold(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is the multiplication sign, which has no small form, so it is skipped.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals
    return c;
}

// Only ASCII letters are raised, which is all that the separator search and Negative look for.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool Negative(std::string_view part) {
    // This runs on upper-cased text, so an S, W or minus anywhere in the half makes it negative.
    return part.find_first_of("-SW") != std::string_view::npos;
}

// Degrees with a fraction ("47.5", "8.25E").
std::int64_t DecimalDegrees(std::string_view part) {
    // Letters and signs are dropped here, so the sign comes from Negative alone; "8.25E" reads as
    // round(8.25 * 3600000) = 29700000.
    std::string digits;
    for (char c : part)
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    if (digits.empty()) return 0;
    const double v = std::strtod(digits.c_str(), nullptr);
    const std::int64_t mas = std::llround(v * kMasDegree);
    return Negative(part) ? -mas : mas;
}

// Degrees and minutes run together ("4730N", "00815.5E"): the two digits before the point (or
// the end of the digits) are the minutes.
std::int64_t DegreesMinutes(std::string_view part) {
    std::string whole, fraction;
    bool point = false;
    for (char c : part) {
        if (c >= '0' && c <= '9') (point ? fraction : whole) += c;
        else if (c == '.') point = true;
    }
    // With fewer than three whole digits there are no degrees in front of two minute digits; the 0
    // then makes ParseTypedPosition reject the text.
    if (whole.size() < 3) return 0;
    const std::int64_t degrees = std::atoll(whole.substr(0, whole.size() - 2).c_str());
    const std::int64_t minutes = std::atoll(whole.substr(whole.size() - 2).c_str());
    if (minutes >= 60) return 0;
    const double frac = fraction.empty() ? 0.0 : std::strtod(("0." + fraction).c_str(), nullptr);
    // For "4730.5N" this gives 47 * 3600000 + 30 * 60000 + round(0.5 * 60000) = 171030000.
    const std::int64_t mas = degrees * kMasDegree + minutes * 60000 + std::llround(frac * 60000);
    return Negative(part) ? -mas : mas;
}

std::int64_t ReadPart(std::string_view part, bool decimal) {
    // Two or more points mark degrees, minutes and seconds, which ParseDms reads.
    if (std::count(part.begin(), part.end(), '.') >= 2) return ParseDms(part, true);
    return decimal ? DecimalDegrees(part) : DegreesMinutes(part);
}

}  // namespace

// The comparison goes code point by code point; running out of text before the prefix ends means
// no match.
bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    std::size_t i = 0, j = 0;
    while (j < prefix.size()) {
        if (i >= text.size()) return false;
        if (Fold(Next(text, i)) != Fold(Next(prefix, j))) return false;
    }
    return true;
}

std::optional<GeoPos> ParseTypedPosition(std::string_view typed, int positionUnit) {
    const std::string t = Upper(typed);
    std::size_t p = std::string::npos;
    // Separators in the first four characters are ignored, so those characters always belong to
    // the latitude.
    for (std::size_t i = 4; i < t.size(); ++i) {
        if (t[i] == ' ' || t[i] == ',' || t[i] == 'N' || t[i] == 'S') {
            p = i;
            break;
        }
    }
    if (p == std::string::npos) return std::nullopt;
    // A comma is left out of the latitude half, but a blank, N or S stays in it, so Negative still
    // sees an S.
    const std::string first = t.substr(0, t[p] == ',' ? p : p + 1);
    const std::string second = t.substr(p + 1);
    // A longitude half without digits, such as after "4730N ", is not read as a position yet.
    if (second.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    std::int64_t lat = 0, lon = 0;
    if (positionUnit == 1) {
        const std::int64_t a = ParseSwissGridValue(first), b = ParseSwissGridValue(second);
        // A zero from either grid value rejects the text.
        if (a == 0 || b == 0) return std::nullopt;
        // East values are the larger ones (480 km and more), so either order reads right.
        const GeoPos g = std::llabs(a) >= std::llabs(b) ? SwissGridMetresToGeo(b, a) : SwissGridMetresToGeo(a, b);
        lat = g.latitude;
        lon = g.longitude;
    } else {
        const std::size_t dot = t.find('.');
        // The first point anywhere in the text chooses the form for both halves. At index 1 to 3
        // ("47.5", "-33.9") it is decimal degrees; at index 4 or later, or with no point at all
        // ("4730.5", "4730N"), it is degrees and minutes.
        const bool decimal = dot >= 1 && dot <= 3;
        lat = ReadPart(first, decimal);
        lon = ReadPart(second, decimal);
    }
    if (lat == 0 || lon == 0) return std::nullopt;
    if (std::llabs(lat) > 90 * kMasDegree || std::llabs(lon) > 180 * kMasDegree) return std::nullopt;
    return GeoPos{static_cast<std::int32_t>(lat), static_cast<std::int32_t>(lon)};
}

Waypoint TypedPositionWaypoint(GeoPos position, int positionUnit) {
    Waypoint w;
    if (positionUnit == 1) {
        const SwissGridText grid = GeoToSwissGrid(position);
        w.name = grid.east + "\n" + grid.north;
    } else {
        w.name = FormatDms(position.latitude, true, false) + "\n" + FormatDms(position.longitude, false, false);
    }
    w.latitude = position.latitude;
    w.longitude = position.longitude;
    w.elevation = kWaypointElevationUnknown;
    w.userPoint = true;
    return w;
}

std::vector<int> SearchWaypoints(std::string_view typed, const std::vector<Waypoint>& waypoints, GeoPos from) {
    std::vector<int> found;
    // An empty text would match every point as a prefix.
    if (typed.empty()) return found;
    int exact = -1;
    const std::size_t n = typed.size();
    auto scan = [&](bool locator) {
        for (std::size_t i = 0; i < waypoints.size(); ++i) {
            const std::string& field = locator ? waypoints[i].locator : waypoints[i].name;
            // The byte-length test rejects short fields before any decoding; a folded prefix match
            // of equal byte length counts as exact.
            if (field.size() < n || !StartsWithFolded(field, typed)) continue;
            const int index = static_cast<int>(i);
            if (field.size() == n) {
                // Names are scanned first, so an exact locator match replaces an exact name match.
                exact = index;  // the last one found wins
                continue;
            }
            // Only the locator scan needs this check, because the name scan sees each index once.
            if (locator && std::find(found.begin(), found.end(), index) != found.end()) continue;
            found.push_back(index);
            // Returning false after the 101st match also keeps the locator scan from running.
            if (found.size() > kWaypointSearchLimit) return false;
        }
        return true;
    };
    if (scan(false)) scan(true);
    // The exact index is taken out of the ranked list so it appears only once, at the front; an
    // exact of -1 removes nothing.
    found.erase(std::remove(found.begin(), found.end(), exact), found.end());

    // Distances once per match; ties by index keep the ordering strict (a comparison that calls
    // points less than a kilometre apart equal would not be one).
    std::vector<std::pair<double, int>> ranked;
    ranked.reserve(found.size());
    for (int index : found) {
        const Waypoint& w = waypoints[static_cast<std::size_t>(index)];
        ranked.emplace_back(RhumbDistanceCourse(from, GeoPos{w.latitude, w.longitude}), index);
    }
    // The pairs sort by distance first, then by index.
    std::sort(ranked.begin(), ranked.end());
    std::vector<int> result;
    result.reserve(ranked.size() + 1);
    if (exact >= 0) result.push_back(exact);
    for (const auto& r : ranked) result.push_back(r.second);
    return result;
}

}  // namespace trelvo
