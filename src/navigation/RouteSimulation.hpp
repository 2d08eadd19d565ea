#pragma once
// The simulated flight along the route: every route point, then one point per kilometre of
// its leg, at the present altitude and 100 knots.
#include "navigation/Route.hpp"

#include <cstdint>
#include <vector>

namespace trelvo {

inline constexpr std::int32_t kRouteSimulationSpeed = 100;  // knots

struct RouteSimulationPoint {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::int32_t altitude = 0;  // metres
    std::int32_t speed = 0;     // knots
    std::int32_t course = 0;    // degrees true

    friend bool operator==(const RouteSimulationPoint&, const RouteSimulationPoint&) = default;
};

// Empty for an empty route.
std::vector<RouteSimulationPoint> BuildRouteSimulation(const std::vector<RoutePoint>& points, std::int32_t altitude);

}  // namespace trelvo
