/*
 * Builds the simulated track for a route: each route point, followed by points spaced one distance
 * unit apart along the rhumb line to the next route point. All points share the given altitude and
 * kRouteSimulationSpeed.
 */
#include "navigation/RouteSimulation.hpp"

#include "foundation/Geometry.hpp"

namespace trelvo {

std::vector<RouteSimulationPoint> BuildRouteSimulation(const std::vector<RoutePoint>& points, std::int32_t altitude) {
    std::vector<RouteSimulationPoint> track;
    for (size_t i = 0; i < points.size(); ++i) {
        const RoutePoint& p = points[i];
        track.push_back({p.latitude, p.longitude, altitude, kRouteSimulationSpeed, 0});
        if (i + 1 == points.size()) break;
        const RoutePoint& next = points[i + 1];
        double course = 0.0;
        const double leg = RhumbDistanceCourse(p.latitude, p.longitude, next.latitude, next.longitude, &course);
        // Only whole units strictly inside the leg are added. A leg of 3.4 gives d = 1, 2, 3, and
        // a leg of 1 or less adds none. Intermediate points carry the leg's course truncated to
        // whole degrees, while the route points themselves carry 0.
        for (int d = 1; d < leg; ++d) {
            const GeoPos at = RhumbDestination(p.latitude, p.longitude, course, d);
            track.push_back({at.latitude, at.longitude, altitude, kRouteSimulationSpeed, static_cast<std::int32_t>(course)});
        }
    }
    return track;
}

}  // namespace trelvo
