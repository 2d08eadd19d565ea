#include "database/WaypointNear.hpp"

#include <cstdlib>

namespace trelvo {

int FindWaypointNear(const std::vector<Waypoint>& points, std::int32_t latitude, std::int32_t longitude,
                     std::int32_t halfSide) {
    int last = -1;
    const std::int64_t side = halfSide < 0 ? 0 : halfSide;
    for (size_t i = 0; i < points.size(); ++i) {
        const Waypoint& w = points[i];
        // 64-bit differences: positions on both sides of the date line never overflow.
        if (std::llabs(std::int64_t(w.latitude) - latitude) > side) continue;
        if (std::llabs(std::int64_t(w.longitude) - longitude) > side) continue;
        if (IsAerodromeType(w.type)) return static_cast<int>(i);
        last = static_cast<int>(i);
    }
    return last;
}

}  // namespace trelvo
