/*
 * Maps waypoint type numbers to the subtype names used in the point files and to the names shown
 * to the pilot, reads a subtype back into a type, and turns a country code into a country name.
 * Both type tables are indexed by type number, so their order must follow the type numbers. A type
 * that fails IsValidWaypointType gives an empty view.
 */
#include "database/Waypoint.hpp"

#include <array>

namespace trelvo {
namespace {

// "subtype" values of the point files, in type order.
constexpr std::array<std::string_view, kWaypointTypeCount> kTypeNames = {
    "Userpoint",       "Begin Descend",     "End Climb",           "Public Airfield",
    "VOR",             "NDB",               "Reporting",           "Military Report.",
    "Intersection",    "Airport",           "Ultralight Airfield", "Military Airfield",
    "Helicopter Airfield", "Glider Airfield", "VOR/DME",           "Localizer",
    "Other Airfield",  "Misc. Point",
};

// This table is in the same order as kTypeNames but several entries differ; for example, type 3 is
// shown as "Airfield" but stored as "Public Airfield".
constexpr std::array<std::string_view, kWaypointTypeCount> kTypeDisplayNames = {
    "Userpoint",   "Begin Descend",   "End Climb",     "Airfield",          "VOR",
    "NDB",         "Reportingpoint",  "Military Report.", "Intersection",   "Airport",
    "Ultralightfield", "Militaryfield", "Helicopter Airfield", "Gliderfield", "VOR/DME",
    "Localizer",   "Special Airfield", "Misc. Point",
};

struct CountryName {
    std::string_view prefix;
    std::string_view name;
};

constexpr std::array<CountryName, 41> kCountries = {{
    {"LO", "Austria"},       {"EB", "Belgium"},       {"EL", "Luxembourg"},
    {"EH", "Netherlands"},   {"LD", "Croatia"},       {"LK", "Czech"},
    {"EK", "Denmark"},       {"EE", "Estonia"},       {"EF", "Finland"},
    {"LF", "France"},        {"ED", "Germany"},       {"LG", "Greece"},
    {"LH", "Hungary"},       {"BI", "Iceland"},       {"EI", "Ireland"},
    {"LI", "Italy"},         {"EN", "Norway"},        {"EP", "Poland"},
    {"LP", "Portugal"},      {"LR", "Romania"},       {"UR", "Russia"},
    {"LZ", "Slovakia"},      {"LJ", "Slovenia"},      {"LE", "Spain"},
    {"ES", "Sweden"},        {"LS", "Switzerland"},   {"LT", "Turkey"},
    {"UK", "Ukraine"},       {"EG", "UnitedKingdom"}, {"LY", "Yugoslavia"},
    {"LA", "Albania"},       {"EV", "Lettland"},      {"EY", "Littauen"},
    {"GC", "Canary Islands"}, {"GE", "Melilla/Ceuta"}, {"LB", "Bulgaria"},
    {"LC", "Cypria"},        {"LM", "Malta"},         {"LU", "Moldowa"},
    {"LW", "Macedonia"},     {"LX", "Gibraltar"},
}};

}  // namespace

std::string_view WaypointTypeName(std::int32_t type) {
    return IsValidWaypointType(type) ? kTypeNames[static_cast<std::size_t>(type)] : std::string_view();
}

std::string_view WaypointTypeDisplayName(std::int32_t type) {
    return IsValidWaypointType(type) ? kTypeDisplayNames[static_cast<std::size_t>(type)] : std::string_view();
}

// The match is exact and case-sensitive, so only the file spelling is accepted; a display name
// such as "Airfield" gives -1.
std::int32_t WaypointTypeFromName(std::string_view subtype) {
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == subtype) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::string CountryNameForCode(std::string_view code) {
    // Codes hold up to three characters of the "country" attribute; the table knows the
    // two-letter ICAO prefixes they begin with.
    if (code.size() >= 2) {
        // The first entry whose prefix equals the code's first two characters wins; for example,
        // "LSZ" gives "Switzerland".
        for (const auto& entry : kCountries) {
            if (code.substr(0, 2) == entry.prefix) return std::string(entry.name);
        }
    }
    // Codes that are unknown, empty or one character long come back unchanged.
    return std::string(code);
}

}  // namespace trelvo
