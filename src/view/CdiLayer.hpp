#pragma once
// The course-deviation strip at the top of the map: a scale of eight degrees each side, the bar
// at the deviation, or a red triangle on its side once it is off the scale.
#include "platform/Canvas.hpp"

#include <optional>

namespace trelvo {

// The strip: 100 x 20 at 96 dpi, centred at the top of the map.
platform::Rect CdiStripRect(const platform::Rect& mapRect, int dpi);

// deviation: bearing to the active point minus the leg's course (degrees), none without a leg.
void DrawCdiStrip(platform::Canvas& c, const platform::Rect& strip, std::optional<double> deviation);

}  // namespace trelvo
