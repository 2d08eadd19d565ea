#pragma once
// Editing one point of the database as the pilot sees it: the texts of the waypoint page of the
// tap-and-hold menu and of the "User WP" dialog, read back into a point, and storing a new or
// changed point through the user-point path ("User.pts" and the cache). Pure apart from
// StoreEditedWaypoint, so the conversions are tested without a window.
#include "database/Waypoint.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

class WaypointDatabase;

// The type choice of the waypoint page: every type but "Begin Descend" and "End Climb".
inline constexpr const char* kWaypointPageTypes =
    "Userpoint|Airfield|VOR|NDB|Reportingpoint|Military Report.|Intersection|Airport|Ultralightfield|Militaryfield|"
    "Helicopter Airfield|Gliderfield|VOR/DME|Localizer|Special Airfield|Misc. Point";
// Choice 0 is type 0, choice k >= 1 type k + 2 (and back; types 1 and 2 show as choice 0).
std::int32_t WaypointPageChoiceToType(std::int32_t choice);
std::int32_t WaypointTypeToPageChoice(std::int32_t type);
// All 18 display names, for the "User WP" dialog (the position in the list is the type).
std::string AllWaypointTypeNames();

// What the pilot edits. Positions are texts: "51.24.10 N" (the page) or, with separate
// hemisphere choices (the dialog), "51.24.10" and south/west flags; Swiss grid texts when the
// position unit is 1.
struct WaypointForm {
    std::string name;
    std::string locator;
    std::int32_t type = 0;
    double frequency = 0.0;
    std::string latitude;
    std::string longitude;
    bool south = false;  // the dialog's hemisphere choices
    bool west = false;
};

// The form for a point; `separateHemisphere`: the dialog's form (texts of 9 characters without
// the letter, the letter as the flags).
WaypointForm FormFromWaypoint(const Waypoint& w, int positionUnit, bool separateHemisphere);

// The point the form describes, on top of `base` (the edited point, or a new one). Names are cut
// to 31 characters and locators to 9 (characters, not bytes). A position text that cannot be
// read leaves that coordinate as it was and is named in `problems`.
Waypoint WaypointFromForm(const WaypointForm& form, Waypoint base, int positionUnit, bool separateHemisphere,
                          std::vector<std::string>* problems = nullptr);

// A new point as both editors start it at a position: "User WP", empty locator, type 0.
Waypoint NewUserWaypoint(std::int32_t latitude, std::int32_t longitude);

// Stores the point: `index` replaces that entry (when it is still inside the array), otherwise
// the point is appended as a user point (country 0, elevation 0, no frequency type or
// callsign). The array is sorted again, "User.pts" and the cache written. False when a file
// could not be written (the point stays in the array).
bool StoreEditedWaypoint(WaypointDatabase& db, std::optional<std::size_t> index, Waypoint point);

// Removes the entry at `index` (nothing when the index is stale) and writes the cache. A user
// point is also dropped from "User.pts", which is rewritten from the array's user points: left
// there, it would come back with the next rebuild. False when nothing was removed or a file could
// not be written.
bool DeleteWaypoint(WaypointDatabase& db, std::size_t index);

}  // namespace trelvo
