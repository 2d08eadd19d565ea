/*
 * Projects airspace outlines from the database to screen pixels and draws them with a colour and
 * fill chosen by class. The normal pass can be limited to the vertical band of the warning state.
 * The warned airspace is then drawn on top with a wide pen, with a circle at the warning point.
 * Usable checks the point range of each outline before Project reads its points.
 */
#include "view/AirspaceLayer.hpp"

#include <vector>

namespace trelvo {

namespace {

namespace colours = platform::colours;

constexpr platform::Colour kBlue = platform::Rgb(0, 22, 165);
constexpr platform::Colour kCtrFill = platform::Rgb(255, 180, 150);
constexpr platform::Colour kFFill = platform::Rgb(149, 202, 255);
constexpr platform::Colour kGrey = platform::Rgb(75, 75, 75);
constexpr platform::Colour kRed = platform::Rgb(255, 50, 50);
constexpr int kPenWidth = 3;
constexpr int kHighlightPenWidth = 7;
constexpr int kWarningCircleRadius = 16;
constexpr int kWarningCirclePen = 3;

// Each outline point goes through the view's geo-to-pixel mapping and is then shifted by the layer
// origin; the caller must first have checked the outline with Usable.
std::vector<platform::Point> Project(const AirspaceLayerInputs& in, const Airspace& a) {
    std::vector<platform::Point> out;
    out.reserve(static_cast<size_t>(a.pointCount));
    const AirspacePoint* p = in.db->Outline(a);
    for (int32_t i = 0; i < a.pointCount; ++i) {
        const platform::Point at = in.state->GeoToPixel(GeoPos{p[i].latitude, p[i].longitude});
        out.push_back({at.x + in.origin.x, at.y + in.origin.y});
    }
    return out;
}

// Rejects an airspace whose first point plus point count would run past the shared point array.
bool Usable(const AirspaceDatabase& db, const Airspace& a) {
    return a.HasOutline() && a.firstPoint >= 0 &&
           static_cast<size_t>(a.firstPoint) + static_cast<size_t>(a.pointCount) <= db.points.size();
}

void DrawOne(platform::Canvas& c, const AirspaceLayerInputs& in, const Airspace& a, bool highlighted) {
    const AirspaceStyle style = AirspaceStyleFor(a);
    const std::vector<platform::Point> points = Project(in, a);
    // An outline that projects to fewer than two points draws nothing.
    if (points.size() < 2) return;
    if (style.filled && in.fillsAllowed && !highlighted) {
        // Masked: the map below stays visible through the fill colour.
        c.SetPen(platform::Pen::Null());
        c.SetBrush(platform::Brush::Solid(style.fill));
        c.SetDrawMode(platform::RasterOp::And);
        c.Polygon(points);
        c.SetDrawMode(platform::RasterOp::Copy);
    }
    // The brush is cleared so the outline pass only strokes; the highlighted airspace gets no
    // fill, just the wider warning pen.
    c.SetBrush(platform::Brush::Null());
    c.SetPen(platform::Pen::Solid(highlighted ? kWarnedAirspaceColour : style.pen,
                                  highlighted ? kHighlightPenWidth : kPenWidth));
    c.Polygon(points);
}

}  // namespace

AirspaceStyle AirspaceStyleFor(const Airspace& a) {
    AirspaceStyle s;
    // "Other" and "TMZ" are grey and unfilled before any letter check. A type that is not exactly
    // one character, or any letter other than C, D or F, falls to red.
    if (SameClass(a.typ, "Other") || SameClass(a.typ, "TMZ")) {
        s.pen = kGrey;
        return s;
    }
    const char letter = a.typ.size() == 1 ? a.typ[0] : '\0';
    switch (letter) {
        case 'C': s.pen = kBlue; break;
        case 'D':
            s.pen = kBlue;
            if (a.name.find("CTR") != std::string::npos) {
                s.filled = true;
                s.fill = kCtrFill;
            }
            break;
        case 'F':
            s.pen = kBlue;
            s.filled = true;
            s.fill = kFFill;
            break;
        default: s.pen = kRed; break;
    }
    return s;
}

int DrawAirspaceLayer(platform::Canvas& c, const AirspaceLayerInputs& in) {
    // Without a database or a view state nothing is drawn and 0 is returned.
    if (in.db == nullptr || in.state == nullptr) return 0;
    platform::CanvasStateSaver saver(c);
    int drawn = 0;
    const GeoRect& view = in.state->viewExtent;
    const WarningState* w = in.warnings;
    if (in.showAirspace) {
        for (const Airspace& a : in.db->airspaces) {
            // Unusable outlines and "FIS" airspaces are never drawn in the normal pass.
            if (!Usable(*in.db, a) || SameClass(a.typ, "FIS")) continue;
            if (a.maxLongitude < view.left || a.minLongitude > view.right || a.maxLatitude < view.top ||
                a.minLatitude > view.bottom)
                continue;
            // Altitude selection needs the warning heights. With AsAltSelective on and a warning
            // state present, class E is skipped altogether and the others must lie within the band
            // plus the safety margin. Without a warning state every class is drawn.
            if (in.altSelective && w != nullptr && !SameClass(a.typ, "E") &&
                !WithinVerticalBand(a, w->heights, in.safetyMargin))
                continue;
            if (in.altSelective && w != nullptr && SameClass(a.typ, "E")) continue;
            DrawOne(c, in, a, false);
            ++drawn;
        }
    }
    // Drawn even when ShowAirspace is off, and after the normal pass so it lies on top. The index
    // is bounds-checked, and the circle is drawn even when the outline itself is unusable.
    if (w != nullptr && w->airspaceWarning && w->warnedAirspaceIndex >= 0 &&
        static_cast<size_t>(w->warnedAirspaceIndex) < in.db->airspaces.size()) {
        const Airspace& a = in.db->airspaces[static_cast<size_t>(w->warnedAirspaceIndex)];
        if (Usable(*in.db, a)) {
            DrawOne(c, in, a, true);
            ++drawn;
        }
        const platform::Point at = in.state->GeoToPixel(w->warningPoint);
        // The circle's radius and pen width follow the screen dpi.
        const int r = platform::ScaleToDpi(kWarningCircleRadius, in.dpi);
        c.SetBrush(platform::Brush::Null());
        c.SetPen(platform::Pen::Solid(kWarningPointColour, platform::ScaleToDpi(kWarningCirclePen, in.dpi)));
        const int x = at.x + in.origin.x, y = at.y + in.origin.y;
        c.Ellipse({x - r, y - r, x + r, y + r});
    }
    return drawn;
}

}  // namespace trelvo
