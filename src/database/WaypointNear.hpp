#pragma once
// The database point that names a position: flight-log places, and any other caller that turns
// a position into the aerodrome or point it lies at.
#include "database/Waypoint.hpp"

#include <cstdint>
#include <vector>

namespace trelvo {

// Aerodrome types: public, airport, ultralight, military, glider and other airfields.
constexpr bool IsAerodromeType(std::int32_t type) {
    return type == kTypePublicAirfield || type == kTypeAirport || type == kTypeUltralightAirfield ||
           type == kTypeMilitaryAirfield || type == kTypeGliderAirfield || type == kTypeOtherAirfield;
}

// Searches the points in array order for those inside the square of half-side `halfSide`
// (milliseconds of arc, edges included) around the position: the index of the first aerodrome
// found, otherwise of the last point found, otherwise -1.
int FindWaypointNear(const std::vector<Waypoint>& points, std::int32_t latitude, std::int32_t longitude,
                     std::int32_t halfSide);

}  // namespace trelvo
