#pragma once
// The horizontal situation indicator: a compass card turned to the reference heading, the
// course needle to the active point with its deviation bar, the heading box and the aircraft.
#include "platform/Canvas.hpp"

#include <optional>

namespace trelvo {

struct HsiInput {
    platform::Rect rect;
    int dpi = 96;
    // Drawn below the attitude display: on its background. Alone, the rectangle is painted
    // black and its top moved down by the soft-key bar's height.
    bool belowAttitude = false;
    int softKeyBarHeight = 0;
    // The card's reference: the attitude heading when known, else the GPS track (degrees).
    double heading = 0.0;
    // With an active leg: the bearing to the active point and the leg's course.
    std::optional<double> bearing;
    double legCourse = 0.0;
};

// What was drawn where (tests).
struct HsiGeometry {
    platform::Point centre;
    int cardRadius = 0;
    int barOffset = 0;  // the deviation bar's offset across the needle, pixels
};

HsiGeometry DrawHsi(platform::Canvas& c, const HsiInput& in);

}  // namespace trelvo
