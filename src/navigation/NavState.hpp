#pragma once
// The values of the active leg, read by the panels, the map and the NMEA output.
#include "navigation/Route.hpp"

#include <cstdint>

namespace trelvo {

inline constexpr std::int32_t kNoActiveLeg = -1;
// Automatic switching: a point closer than this is passed; the passed aerodrome's area ends here.
inline constexpr double kWaypointPassedKm = 2.0;
inline constexpr double kAerodromeAreaKm = 3.0;

struct NavState {
    RoutePoint activePoint;
    std::int32_t activeIndex = kNoActiveLeg;
    RoutePoint nextAerodrome;
    std::int32_t nextAerodromeIndex = kNoActiveLeg;
    double bearingToNext = 0.0;    // degrees true
    double legCourse = 0.0;        // degrees true, previous point to activePoint
    double legDistance = 0.0;      // km
    double distanceToNext = 0.0;   // km
    std::int32_t eteNext = 0;      // s, 0 = unknown
    double distanceToDestination = 0.0;  // km
    std::int32_t eteDestination = 0;     // s, 0 = unknown
    double crossTrackError = 0.0;  // nm, right of the leg positive
    bool waypointPassed = false;
    bool aerodromeRefreshPending = false;

    bool HasActiveLeg() const { return activeIndex >= 0; }
};

}  // namespace trelvo
