/*
 * DrawChartLabels draws a cyan-on-black locator above each visible point that ChartLabelType
 * accepts and whose chart in.charts reports. It records each label's rectangle for HitChartLabel,
 * which returns the index of the first label containing a tap.
 */
#include "view/ChartLabelLayer.hpp"

namespace trelvo {

// Every other type, including unknown ones, is accepted.
bool ChartLabelType(std::int32_t type) {
    switch (type) {
        case kTypeVor:
        case kTypeNdb:
        case kTypeReporting:
        case kTypeMilitaryReport:
        case kTypeVorDme: return false;
        default: return true;
    }
}

void DrawChartLabels(platform::Canvas& c, const ChartLabelInput& in, std::vector<ChartLabel>& labels) {
    labels.clear();
    // in.state and in.points must be set. A null in.charts yields no labels.
    const ViewState& s = *in.state;
    platform::CanvasStateSaver saver(c);
    platform::Font font = platform::Font::Pixels("Arial", 0);
    // The size scales with dpi and is rounded: 120 at 96 dpi, 240 at 192.
    font.pointTenths = (in.dpi * 120 + 48) / 96;
    c.SetFont(font);
    c.SetBackgroundMode(platform::BackgroundMode::Opaque);
    c.SetBackgroundColour(platform::colours::kBlack);
    c.SetTextColour(platform::colours::kCyan);
    // Every label box has the size of "EDVKX", centred 16 pixels above its point.
    const platform::Size extent = c.TextExtent("EDVKX");
    const int w = extent.width / 2;
    const int h = extent.height / 2;
    for (const std::uint32_t i : in.visible) {
        const Waypoint& p = (*in.points)[i];
        if (p.locator.empty() || !ChartLabelType(p.type)) continue;
        if (in.charts == nullptr || !in.charts->HasChart(p.locator)) continue;
        const platform::Point at = s.GeoToPixel(GeoPos{p.latitude, p.longitude});
        const int x = at.x + in.origin.x;
        const int y = at.y + in.origin.y - 16;
        const platform::Rect r{x - w, y - h, x + w, y + h};
        labels.push_back(ChartLabel{p.locator, GeoPos{p.latitude, p.longitude}, r});
        c.DrawText(p.locator, r, platform::text::kCentre | platform::text::kSingleLine);
    }
}

// When boxes overlap, the earliest drawn wins.
int HitChartLabel(const std::vector<ChartLabel>& labels, platform::Point p) {
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i].rect.Contains(p)) return static_cast<int>(i);
    return -1;
}

}  // namespace trelvo
