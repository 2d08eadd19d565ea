#pragma once
// The search behind the waypoint keyboard: what the pilot has typed so far is either a position
// (typed coordinates become a point of their own) or the beginning of a name or locator, and the
// matches are offered nearest first. Pure, so the ranking is testable and measurable.
#include "database/Waypoint.hpp"
#include "foundation/GeoPos.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

// At most this many matches are collected (the scan stops after one more).
inline constexpr std::size_t kWaypointSearchLimit = 100;

// Typed coordinates: a separator (blank, comma, "N" or "S") at the fifth character or later
// splits latitude from longitude. Accepted: decimal degrees ("47.5 8.25", "47.5N 8.25E",
// "-33.9,18.4"), degrees and minutes ("4730N 00815E", "4730.5 815.2"), degrees, minutes and
// seconds ("47.30.00N 8.15.00E"), and with positionUnit 1 the Swiss grid ("600'000 200'000", in
// either order). "S", "W" or "-" make a value negative. nullopt for anything else, for a value
// of 0 and for latitudes beyond 90 or longitudes beyond 180 degrees.
std::optional<GeoPos> ParseTypedPosition(std::string_view typed, int positionUnit);

// The typed point as the keyboard offers it: a user point named by its two coordinates (one per
// line), empty locator, elevation unknown.
Waypoint TypedPositionWaypoint(GeoPos position, int positionUnit);

// Case-insensitive prefix test (ASCII and the Latin-1 letters: "ä" matches "Ä").
bool StartsWithFolded(std::string_view text, std::string_view prefix);

// Database indices whose name, then whose locator, begins with `typed`, nearest to `from` first
// (ties by index, so the order is always the same); the exact match (a name or locator equal to
// the typed text, the locator winning) in front. Each point appears once.
std::vector<int> SearchWaypoints(std::string_view typed, const std::vector<Waypoint>& waypoints, GeoPos from);

}  // namespace trelvo
