#pragma once
// The route slot of the frame: the route as a segmented line in two alternating colours with
// direction arrows, circles at its points (the active one doubled), and with the rubber band the
// line from the aircraft to the active point. Reads a snapshot of the route; draws only.
#include "navigation/Route.hpp"
#include "platform/Canvas.hpp"
#include "view/ViewState.hpp"

#include <vector>

namespace trelvo {

struct RouteLayerInput {
    const ViewState* state = nullptr;  // projection
    const std::vector<RoutePoint>* points = nullptr;
    const std::vector<RouteSegmentPoint>* segments = nullptr;
    int activeIndex = -1;
    // The point list instead of the segment list: while the route is edited on screen, with the
    // rubber band, and while the map is being moved (mapChanged).
    bool editing = false;
    bool showRubberband = false;
    bool mapChanged = false;
    platform::Colour colour1 = 0x0000ff;  // RouteColor1
    platform::Colour colour2 = 0;         // RouteColor2
    int lineWidth = 5;                     // RouteLineWidth
    int selDist = 10;                      // SelDist: circle radius, pixels
    GeoPos aircraft;
    // Offset of the drawing surface against the projection, and its clip rectangle.
    platform::Point origin;
    platform::Rect clip;
};

// What the layer drew, for tests: pieces of line, direction arrows, circles (with the active one).
struct RouteLayerStats {
    int pieces = 0;
    int arrows = 0;
    int circles = 0;
    platform::Rect activeCircle;
};

RouteLayerStats DrawRouteLayer(const RouteLayerInput& in, platform::Canvas& c);

// The pixel position of a route point (screen coordinates of the surface), for hit tests.
platform::Point RoutePointPixel(const ViewState& state, const RoutePoint& p, platform::Point origin = {});
// The first route point whose box of +-2 x SelDist pixels contains the screen point; -1 when none.
int HitRoutePoint(const ViewState& state, const std::vector<RoutePoint>& points, platform::Point at, int selDist);
// Whether the screen point lies within +-2 x SelDist pixels of a leg; the leg's end index.
int HitRouteLeg(const ViewState& state, const std::vector<RoutePoint>& points, platform::Point at, int selDist);

}  // namespace trelvo
