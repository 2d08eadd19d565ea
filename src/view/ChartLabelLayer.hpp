#pragma once
// The chart label slot of the static map: the location indicator, in cyan on black, of every
// visible point with an aerodrome chart in the chart folder. The labels drawn are kept so a tap
// on one can load that point's charts.
#include "charts/ChartLabels.hpp"
#include "database/Waypoint.hpp"
#include "platform/Canvas.hpp"
#include "view/ViewState.hpp"

#include <span>
#include <string>
#include <vector>

namespace trelvo {

struct ChartLabel {
    std::string identifier;
    GeoPos position;
    platform::Rect rect;  // client pixels
};

struct ChartLabelInput {
    const ViewState* state = nullptr;
    const std::vector<Waypoint>* points = nullptr;
    std::span<const std::uint32_t> visible;  // inside viewExtent, array order
    const ChartFolderListing* charts = nullptr;
    int dpi = 96;
    platform::Point origin;  // the map rectangle's corner
};

// Empties `labels`, then draws and appends one per point with a chart.
void DrawChartLabels(platform::Canvas& c, const ChartLabelInput& in, std::vector<ChartLabel>& labels);

// The first label whose rectangle contains p; -1 when none.
int HitChartLabel(const std::vector<ChartLabel>& labels, platform::Point p);

// Navaids and reporting points have no aerodrome charts.
bool ChartLabelType(std::int32_t type);

}  // namespace trelvo
