/*
 * Reads waypoint XML files with expat and merges their points into the caller's waypoint and
 * country arrays. The start, end and text handlers build one Waypoint per outermost point element
 * in a ParserState. They fill in the name, coordinates, frequency and runway flag from child
 * elements and hand the point to WaypointMerger when the element closes. WaypointMerger indexes
 * the held waypoints by a hash of type, name and locator, so a point equal in those three
 * overwrites the one already held, and it gives each country code one entry. FrequencyReplaces and
 * ApplyFrequency decide which of several frequencies a point keeps.
 */
#include "database/PointFileParser.hpp"

#include <utility>

#include "database/WaypointText.hpp"
#include "foundation/CoordinateFormat.hpp"

namespace trelvo {

// The merger keeps references to both arrays and changes them in place, so they must outlive it.
WaypointMerger::WaypointMerger(std::vector<Waypoint>& waypoints, std::vector<CountryEntry>& countries)
    : waypoints_(waypoints), countries_(countries) {
    pointIndex_.reserve(waypoints_.size() + 64);
    for (std::size_t i = 0; i < waypoints_.size(); ++i) {
        const std::uint64_t hash = KeyHash(waypoints_[i]);
        // With equal records already held, the first is the one a new point overwrites.
        if (Find(waypoints_[i], hash) == std::string::npos) pointIndex_.emplace(hash, i);
    }
    // Existing countries are indexed by code, so CountryIndex reuses their positions.
    for (std::size_t i = 0; i < countries_.size(); ++i)
        countryIndex_.emplace(countries_[i].code, static_cast<std::int32_t>(i));
}

std::uint64_t WaypointMerger::KeyHash(const Waypoint& point) {
    std::uint64_t h = std::hash<std::string_view>{}(point.name);
    h ^= std::hash<std::string_view>{}(point.locator) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    // Adding one before multiplying keeps type 0 from leaving the hash unchanged.
    h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(point.type)) + 1) * 0x9e3779b97f4a7c15ULL;
    return h;
}

// Equal hashes are only candidates; type, name and locator are compared to rule out collisions,
// and std::string::npos serves as the not-found index.
std::size_t WaypointMerger::Find(const Waypoint& point, std::uint64_t hash) const {
    const auto [begin, end] = pointIndex_.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
        const Waypoint& held = waypoints_[it->second];
        if (held.type == point.type && held.name == point.name && held.locator == point.locator) return it->second;
    }
    return std::string::npos;
}

std::int32_t WaypointMerger::CountryIndex(std::string_view attribute) {
    // The code field keeps three characters, so the comparison must use the same three: a
    // longer attribute would otherwise never match its own entry and add one per point.
    std::string code = TruncateToUtf16Units(attribute, kCountryCodeChars);
    if (const auto it = countryIndex_.find(code); it != countryIndex_.end()) return it->second;
    // The new entry's index is the array size before it is appended.
    const auto index = static_cast<std::int32_t>(countries_.size());
    CountryEntry entry;
    entry.countryName = TruncateToUtf16Units(CountryNameForCode(code), kCountryNameChars);
    entry.code = code;
    countries_.push_back(std::move(entry));
    countryIndex_.emplace(std::move(code), index);
    return index;
}

void WaypointMerger::Merge(Waypoint&& point) {
    const std::uint64_t hash = KeyHash(point);
    // A point equal in type, name and locator replaces the held one in place and keeps its index,
    // so a later point overrides an earlier one.
    if (const std::size_t index = Find(point, hash); index != std::string::npos) {
        waypoints_[index] = std::move(point);
        return;
    }
    // The index is recorded before the append, because the current size is the new point's
    // position.
    pointIndex_.emplace(hash, waypoints_.size());
    waypoints_.push_back(std::move(point));
}

// Decides whether a new frequency may replace a point's stored one. For example, a stored Tower
// 118.5 gives way to a Tower 118.1 with a callsign other than GLD, but not to a Tower 119.0 or to
// any other type.
bool FrequencyReplaces(const Waypoint& stored, double frequency, std::string_view type, std::string_view callsign) {
    const bool hasStored = stored.frequency != 0.0;
    if (stored.frequencyType == "Tower" && !(type == "Tower" && frequency <= stored.frequency)) return false;
    // Only an empty type, Tower, Info or Aproach, spelled as here, is accepted.
    if (!type.empty() && type != "Tower" && type != "Info" && type != "Aproach") return false;
    if (stored.frequencyType == "Aproach" && type != "Tower") return false;
    // A stored frequency below kVhfFrequencyLimit is not displaced by one above it.
    if (stored.frequency > 0.0 && stored.frequency < kVhfFrequencyLimit && frequency > kVhfFrequencyLimit) return false;
    // An untyped frequency, like one with callsign GLD, only fills a point that has none.
    if (type.empty() && hasStored) return false;
    if (hasStored && callsign == "GLD") return false;
    return true;
}

bool ApplyFrequency(Waypoint& point, double frequency, std::string_view type, std::string_view callsign) {
    if (!FrequencyReplaces(point, frequency, type, callsign)) return false;
    std::string newType(type);
    std::string newCallsign(callsign);
    const bool aerodrome = point.type == kTypePublicAirfield || point.type == kTypeAirport ||
                           point.type == kTypeMilitaryAirfield || point.type == kTypeOtherAirfield;
    if (aerodrome) {
        // Aerodromes always end up with a type and a callsign: an empty type becomes Info, and an
        // empty callsign is built from the name; other points keep what was given.
        if (newType.empty()) newType = "Info";
        if (newCallsign.empty()) {
            // Name (25 characters), a blank and the type; the result is cut to its field.
            newCallsign = UpperCaseText(TruncateToUtf16Units(point.name, 25) + " " + newType);
            newCallsign = TruncateToUtf16Units(newCallsign, kWaypointCallsignChars);
        }
    }
    point.frequency = frequency;
    point.callsign = std::move(newCallsign);
    point.frequencyType = std::move(newType);
    return true;
}

namespace {

bool IsPointElement(const XML_Char* name) {
    return pointfile::NameIs(name, "AFL") || pointfile::NameIs(name, "WP") || pointfile::NameIs(name, "MiscPoint") ||
           pointfile::NameIs(name, "NavAid");
}

struct ParserState {
    WaypointMerger* merger = nullptr;
    bool userPoints = false;
    int pointDepth = 0;  // > 0 inside a point element
    // The point being built; it is moved to the merger and reset when its outermost element ends.
    Waypoint point;
    std::string pendingType;
    std::string pendingCallsign;
    // Character data since the last start tag; every start tag clears it.
    pointfile::TextBuffer text;
    // Points handed to the merger, overwrites included.
    std::size_t completed = 0;
};

void ReadPointAttributes(ParserState& s, const XML_Char* element, const XML_Char** attributes) {
    if (const XML_Char* locator = pointfile::FindAttribute(attributes, "locator"))
        s.point.locator = TruncateToUtf16Units(locator, kWaypointLocatorChars);
    if (const XML_Char* subtype = pointfile::FindAttribute(attributes, "subtype")) {
        // A negative result means the subtype name is unknown. Hospital then maps to a helicopter
        // airfield, and other unknown names map to other airfield for AFL elements and to misc
        // point for the rest.
        const std::int32_t type = WaypointTypeFromName(subtype);
        if (type >= 0) {
            s.point.type = type;
        } else if (std::string_view(subtype) == "Hospital") {
            s.point.type = kTypeHelicopterAirfield;
        } else {
            s.point.type = pointfile::NameIs(element, "AFL") ? kTypeOtherAirfield : kTypeMiscPoint;
        }
    }
    if (const XML_Char* country = pointfile::FindAttribute(attributes, "country"))
        s.point.country = s.merger->CountryIndex(country);
}

// "lat,lon": the comma is looked for from index 8 to 19; without one the latitude is the first
// 20 characters and the longitude what follows the 21st.
void ReadCoordinates(Waypoint& point, const std::string& text) {
    // Worked: in "4930.000N,01105.500E" the comma is at 9, so the latitude is the first 9
    // characters and the longitude starts at 10; a 15-character text without a comma becomes all
    // latitude with an empty longitude.
    std::size_t comma = 20;
    for (std::size_t i = 8; i < 20 && i < text.size(); ++i) {
        if (text[i] == ',') {
            comma = i;
            break;
        }
    }
    const std::string_view all(text);
    const std::string_view lat = all.substr(0, std::min(comma, all.size()));
    const std::string_view lon = comma + 1 < all.size() ? all.substr(comma + 1) : std::string_view();
    point.latitude = ParseDms(lat, true);
    point.longitude = ParseDms(lon, true);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<ParserState*>(data);
    s.text.Clear();
    if (IsPointElement(name)) {
        // Only the outermost point element sets the user flag; nested point elements add their
        // attributes to the same point.
        if (s.pointDepth == 0) s.point.userPoint = s.userPoints;
        ++s.pointDepth;
        ReadPointAttributes(s, name, attributes);
        return;
    }
    if (s.pointDepth == 0) return;
    if (pointfile::NameIs(name, "Coord")) {
        // The elevation stays unknown unless the Coord element carries an alt attribute.
        s.point.elevation = kWaypointElevationUnknown;
        if (const XML_Char* alt = pointfile::FindAttribute(attributes, "alt"))
            s.point.elevation = pointfile::ParseLeadingInt(alt);
    } else if (pointfile::NameIs(name, "frequency")) {
        // Type and callsign are held until the end tag, where the frequency text is complete.
        s.pendingType.clear();
        s.pendingCallsign.clear();
        if (const XML_Char* type = pointfile::FindAttribute(attributes, "type"))
            s.pendingType = TruncateToUtf16Units(type, kWaypointFrequencyTypeChars);
        if (const XML_Char* callsign = pointfile::FindAttribute(attributes, "callsign"))
            s.pendingCallsign = TruncateToUtf16Units(callsign, kWaypointCallsignChars);
    } else if (pointfile::NameIs(name, "runways")) {
        s.point.hasRunways = true;
    }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
    auto& s = *static_cast<ParserState*>(data);
    if (s.pointDepth == 0) return;
    if (IsPointElement(name)) {
        // A nested point element closing does not end the outer point.
        if (--s.pointDepth > 0) return;
        s.merger->Merge(std::move(s.point));
        s.point = Waypoint{};
        ++s.completed;
    } else if (pointfile::NameIs(name, "name")) {
        s.point.name = TruncateToUtf16Units(s.text.Text(), kWaypointNameChars);
    } else if (pointfile::NameIs(name, "Coord")) {
        ReadCoordinates(s.point, s.text.Text());
    } else if (pointfile::NameIs(name, "frequency")) {
        // A decimal comma is accepted: "122,5" is read as 122.5.
        std::string number = s.text.Text();
        for (char& c : number) {
            if (c == ',') c = '.';
        }
        // The result is ignored; a rejected frequency leaves the stored one as it was.
        ApplyFrequency(s.point, pointfile::ParseLeadingDouble(number), s.pendingType, s.pendingCallsign);
    }
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    // Expat can deliver one text in several pieces, so each piece is appended.
    static_cast<ParserState*>(data)->text.Append(text, length);
}

}  // namespace

PointFileResult ParsePointFile(std::string_view bytes, bool userPoints, WaypointMerger& merger) {
    PointFileResult result;
    // A null encoding lets expat take the encoding from the document's own declaration.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        result.error.failed = true;
        result.error.message = "out of memory";
        return result;
    }
    ParserState state;
    state.merger = &merger;
    state.userPoints = userPoints;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    // Points merged before a parse error stay in the caller's arrays; only the error is reported.
    result.error = pointfile::FeedInChunks(parser, bytes);
    XML_ParserFree(parser);
    // Counts every merged point, including those that overwrote a held one.
    result.points = state.completed;
    return result;
}

}  // namespace trelvo
