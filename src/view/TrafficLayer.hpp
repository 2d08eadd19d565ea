#pragma once
// The traffic layers of the frame: the targets on the map (arrows, or distance rings for targets
// without direction, with their relative altitude) and the radar inset that shows the alarm
// target relative to the nose. The alert banner is the generic banner with the alert's text.
#include "platform/Canvas.hpp"
#include "sensors/Traffic.hpp"
#include "sensors/TrafficAlert.hpp"
#include "view/ViewState.hpp"

#include <array>
#include <vector>

namespace trelvo {

inline constexpr int kTrafficInsetSide = 120;

// 0 green, 1 orange, 2 and above red.
platform::Colour AlarmColour(std::int32_t alarmLevel);

// Pixels per metre east and north at the aircraft's latitude and the view's scales.
struct TrafficScale {
    double xPerMetre = 0;
    double yPerMetre = 0;
};
TrafficScale TrafficPixelScale(const ViewState& s);

// Where the own aircraft is on the surface the traffic is drawn on: after the rotation in
// heading-up moving map (the map's centre, lowered by the look-ahead), else its projection in the
// map rectangle.
platform::Point TrafficOwnPosition(const ViewState& s);

// The target's point on that surface (heading-up: turned with the map).
platform::Point TrafficTargetPoint(const ViewState& s, const TrafficTarget& t, const TrafficScale& scale,
                                   platform::Point own);

// The arrow of a target at `at`, pointing along `rotationDegrees` (0 = up).
std::array<platform::Point, 6> TrafficArrow(platform::Point at, double rotationDegrees);

// Draws every target of the copy `targets` (nothing when it is empty), clipped to `clip`.
void DrawTrafficTargets(platform::Canvas& c, const ViewState& s, const std::vector<TrafficTarget>& targets,
                        const platform::Rect& clip, int dpi);

// The radar inset's square: at the left edge, its bottom `lift` pixels above `bottom`.
platform::Rect TrafficInsetRect(int bottom, int lift);

// Draws the inset for `alarm` into `box` (120 x 120 pixels).
void DrawTrafficInset(platform::Canvas& c, const TrafficAlarm& alarm, const platform::Rect& box, int dpi);

}  // namespace trelvo
