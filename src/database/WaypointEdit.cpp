/*
 * Converts waypoints to and from the texts of the edit page, and stores or deletes points in a
 * WaypointDatabase. FormFromWaypoint and WaypointFromForm turn a point into position texts and
 * back, in Swiss grid (unit 1) or degrees, minutes and seconds. Fields the form does not hold are
 * taken from the point passed in. StoreEditedWaypoint and DeleteWaypoint change the array, then
 * write "User.pts" and the cache.
 */
#include "database/WaypointEdit.hpp"

#include "database/WaypointDatabase.hpp"
#include "foundation/CoordinateFormat.hpp"
#include "foundation/SwissGrid.hpp"

#include <algorithm>

namespace trelvo {

namespace {

// Keeps the first `characters` code points of UTF-8 text: each step passes one lead byte and its
// continuation bytes (top bits 10). "Zürich" cut to 2 gives "Zü", which is 3 bytes.
std::string CutCharacters(const std::string& text, std::size_t characters) {
    std::size_t i = 0, n = 0;
    while (i < text.size() && n < characters) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++n;
    }
    return text.substr(0, i);
}

// Zero is not in the set, so a text of only zeros has no digit and a parsed 0 from it is accepted
// as a real zero.
bool HasDigit(const std::string& s) { return s.find_first_of("123456789") != std::string::npos; }

}  // namespace

// Page choices 1 to 15 map to types 3 to 17 (choice 1 gives type 3); anything else becomes a user
// point.
std::int32_t WaypointPageChoiceToType(std::int32_t choice) {
    if (choice <= 0 || choice > 15) return kTypeUserpoint;
    return choice + 2;
}

// The inverse: types outside 3 to 17 have no page choice and give 0.
std::int32_t WaypointTypeToPageChoice(std::int32_t type) {
    if (type < 3 || type > 17) return 0;
    return type - 2;
}

// Names of types 0 to 17 in type order, joined by '|', so position equals type.
std::string AllWaypointTypeNames() {
    std::string out;
    for (std::int32_t t = 0; t <= 17; ++t) {
        if (t > 0) out += '|';
        out += std::string(WaypointTypeDisplayName(t));
    }
    return out;
}

WaypointForm FormFromWaypoint(const Waypoint& w, int positionUnit, bool separateHemisphere) {
    WaypointForm f;
    f.name = w.name;
    f.locator = w.locator;
    f.type = w.type;
    f.frequency = w.frequency;
    if (positionUnit == 1) {
        const SwissGridText grid = GeoToSwissGrid(w.latitude, w.longitude);
        f.latitude = grid.north;
        f.longitude = grid.east;
        if (separateHemisphere) {
            f.latitude = f.latitude.substr(0, 9);
            f.longitude = f.longitude.substr(0, 9);
        }
    } else {
        f.latitude = FormatDms(w.latitude, true, false);
        f.longitude = FormatDms(w.longitude, false, false);
        // The text is cut before its first space; the sign travels in the south and west flags
        // instead.
        if (separateHemisphere) {
            f.latitude = f.latitude.substr(0, f.latitude.find(' '));
            f.longitude = f.longitude.substr(0, f.longitude.find(' '));
        }
    }
    f.south = w.latitude < 0;
    f.west = w.longitude < 0;
    return f;
}

Waypoint WaypointFromForm(const WaypointForm& f, Waypoint w, int positionUnit, bool separateHemisphere,
                          std::vector<std::string>* problems) {
    w.name = CutCharacters(f.name, kWaypointNameChars);
    w.locator = CutCharacters(f.locator, kWaypointLocatorChars);
    // Keeps the type inside 0 to 17, the range AllWaypointTypeNames lists.
    w.type = std::clamp<std::int32_t>(f.type, 0, 17);
    w.frequency = f.frequency;
    std::int32_t lat = 0, lon = 0;
    if (positionUnit == 1) {
        const GeoPos g = SwissGridToGeo(f.latitude, f.longitude);
        lat = g.latitude;
        lon = g.longitude;
        // A grid value that reads as 0 zeroes both coordinates, which the digit check below then
        // rejects.
        if (ParseSwissGridValue(f.latitude) == 0 || ParseSwissGridValue(f.longitude) == 0) lat = lon = 0;
    } else {
        lat = ParseDms(f.latitude, true);
        lon = ParseDms(f.longitude, true);
    }
    if (separateHemisphere) {
        if (f.south) lat = -std::abs(lat);
        if (f.west) lon = -std::abs(lon);
    }
    // A text that reads as nothing (no two points, a typing slip) must not move the point to
    // the equator or the prime meridian.
    const bool latOk = lat != 0 || !HasDigit(f.latitude);
    const bool lonOk = lon != 0 || !HasDigit(f.longitude);
    // The limits are degrees times 3 600 000. A value out of range or not understood keeps the old
    // coordinate and adds a problem text.
    if (latOk && std::abs(static_cast<std::int64_t>(lat)) <= 90LL * 3600000) w.latitude = lat;
    else if (problems) problems->push_back("Latitude \"" + f.latitude + "\" not understood");
    if (lonOk && std::abs(static_cast<std::int64_t>(lon)) <= 180LL * 3600000) w.longitude = lon;
    else if (problems) problems->push_back("Longitude \"" + f.longitude + "\" not understood");
    return w;
}

Waypoint NewUserWaypoint(std::int32_t latitude, std::int32_t longitude) {
    Waypoint w;
    w.name = "User WP";
    w.latitude = latitude;
    w.longitude = longitude;
    w.userPoint = true;
    return w;
}

bool StoreEditedWaypoint(WaypointDatabase& db, std::optional<std::size_t> index, Waypoint point) {
    auto& points = db.Waypoints();
    // A missing or out-of-range index adds a new user point, with country, elevation, frequency
    // type and callsign reset.
    if (index && *index < points.size()) {
        points[*index] = std::move(point);
    } else {
        point.userPoint = true;
        point.country = 0;
        point.elevation = 0;
        point.frequencyType.clear();
        point.callsign.clear();
        points.push_back(std::move(point));
    }
    // Sorting moves points, so an index held from before no longer names the same point.
    db.SortWaypoints();
    const bool user = db.XMLSaveUserWaypoints();
    const bool cache = db.SaveWaypointCache();
    return user && cache;
}

bool DeleteWaypoint(WaypointDatabase& db, std::size_t index) {
    auto& points = db.Waypoints();
    if (index >= points.size()) return false;
    const bool userPoint = points[index].userPoint;
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
    // "User.pts" is rewritten only when a user point was removed; erasing keeps the sort order.
    const bool user = !userPoint || db.XMLSaveUserWaypoints();
    const bool cache = db.SaveWaypointCache();
    return user && cache;
}

}  // namespace trelvo
