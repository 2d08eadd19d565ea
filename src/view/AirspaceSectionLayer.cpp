/*
 * Draws the vertical section strip in layers: a sky panel with a white frame, the airspace boxes
 * crossed by the line ahead of the aircraft, and the terrain profile over them. A dotted altitude
 * line with a side view of the aircraft and the scale labels come last. The vertical scale comes
 * from the current altitude and from the highest terrain of the previous call's profile, which the
 * caller passes back as previousMaxProfileHeight. One section frame feeds the terrain profile, the
 * section line and the box geometry, so they line up.
 */
#include "view/AirspaceSectionLayer.hpp"

#include <algorithm>
#include <cstdio>

namespace trelvo {

namespace {
namespace colours = platform::colours;
constexpr platform::Colour kSky = platform::Rgb(130, 170, 254);
constexpr platform::Colour kTerrain = platform::Rgb(165, 48, 0);
constexpr platform::Colour kAltitudeLine = platform::Rgb(255, 0, 255);
constexpr double kFeetPerMetre = 3.2808334367;
constexpr double kMetresPerFoot = 0.3048;
// The aircraft seen from the side, nose to the right.
constexpr int kSidePlane[13][2] = {{0, 1},  {0, 10}, {5, 9},  {6, 4},  {22, 7}, {25, 7}, {29, 4},
                                   {32, 3}, {32, 8}, {32, -3}, {32, 2}, {29, 1}, {25, 0}};
}  // namespace

// Example: a map 0..320 wide with 60 x 38 panels gives {60, 0, 320, 76}. With the attitude display
// hidden, the right edge moves in by 59 to 261. With two bars and a 40 px soft-key bar it moves in
// by 19 to 301 instead.
platform::Rect SectionRect(const platform::Rect& mapRect, const SectionLayout& l) {
    platform::Rect r{mapRect.left + l.panelWidth, mapRect.top, mapRect.right, mapRect.top + 2 * l.panelHeight};
    if (!l.attitudeShown) {
        if (l.twoBars && l.softKeyWidth < l.panelWidth)
            r.right -= l.panelWidth - l.softKeyWidth - 1;
        else
            r.right -= l.panelWidth - 1;
    }
    return r;
}

// Uses the same class tests as AirspaceStyleFor, but with its own colours and a fill for every
// class.
platform::Colour SectionFill(const Airspace& a) {
    if (SameClass(a.typ, "Other") || SameClass(a.typ, "TMZ")) return platform::Rgb(95, 95, 95);
    const char letter = a.typ.size() == 1 ? a.typ[0] : '\0';
    switch (letter) {
        case 'C': return platform::Rgb(50, 72, 215);
        case 'D': return platform::Rgb(255, 150, 150);
        case 'F': return platform::Rgb(149, 202, 255);
        default: return platform::Rgb(255, 50, 50);
    }
}

SectionResult DrawAirspaceSection(platform::Canvas& c, const platform::Rect& rect, const SectionInputs& in,
                                  int previousMaxProfileHeight) {
    SectionResult result;
    // An empty rectangle returns the default result, which reports no terrain and zero boxes.
    if (rect.IsEmpty()) return result;
    platform::CanvasStateSaver saver(c);
    c.SetClipRect(rect);
    const SectionFrame frame{rect.left, rect.top, rect.right, rect.bottom};
    // Truncated to whole feet; this one value sets both the vertical scale and the altitude line.
    const int altitudeFeet = static_cast<int>(in.altitudeMetres * kFeetPerMetre);
    result.topFeet = SectionTopFeet(altitudeFeet, previousMaxProfileHeight);
    const double topMetres = result.topFeet * kMetresPerFoot;
    const TerrainProfile profile =
        ComputeTerrainProfile(frame, in.aircraft, in.track, in.scaleNm, topMetres, in.height);
    result.noTerrain = profile.noTerrain;
    result.maxProfileHeight = profile.maxHeight;

    // Sky.
    c.FillRect({rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2}, kSky);
    c.SetBrush(platform::Brush::Null());
    c.SetPen(platform::Pen::Solid(colours::kWhite, 2));
    c.Rectangle({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});

    // Airspace boxes.
    if (in.db != nullptr) {
        const SectionLine line = ComputeSectionLine(frame, in.aircraft, in.track, in.scaleNm);
        const auto boxes = ComputeSectionBoxes(*in.db, frame, line, profile, result.topFeet);
        result.boxes = static_cast<int>(boxes.size());
        c.SetFont(platform::Font::Pixels("Tahoma", platform::ScaleToDpi(12, in.dpi)));
        c.SetBackgroundMode(platform::BackgroundMode::Transparent);
        c.SetTextColour(colours::kBlack);
        for (const SectionBox& box : boxes) {
            const Airspace& a = in.db->airspaces[static_cast<size_t>(box.index)];
            std::vector<platform::Point> points;
            // These start inverted so that the min and max below give the polygon's vertical
            // extent, which is then clamped to the strip for the label.
            int top = rect.bottom, bottom = rect.top;
            for (const Point& p : box.polygon) {
                points.push_back({p.x, p.y});
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
            c.SetPen(platform::Pen::Solid(colours::kBlack, 1));
            c.SetBrush(platform::Brush::Solid(SectionFill(a)));
            c.Polygon(points);
            std::string name = a.name;
            const int boxWidth = box.x1 - box.x0;
            // Example: a 120 px box with a 6 px "x" keeps 120 / 6 - 4 = 16 characters plus "..".
            // When fewer than 8 characters would remain, the label is dropped.
            if (c.TextExtent(name).width > boxWidth) {
                const int average = std::max(1, c.TextExtent("x").width);
                const int keep = boxWidth / average - 4;
                name = keep >= 8 ? name.substr(0, static_cast<size_t>(keep)) + ".." : std::string();
            }
            if (!name.empty())
                c.DrawText(name, {box.x0, std::max(top, rect.top), box.x1, std::min(bottom, rect.bottom)},
                           platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
        }
    }

    // Terrain.
    std::vector<platform::Point> ground;
    // Drawn after the boxes so the ground covers any part of a box that lies below the terrain.
    for (const Point& p : profile.polygon) ground.push_back({p.x, p.y});
    c.SetPen(platform::Pen::Solid(kTerrain, 1));
    c.SetBrush(platform::Brush::Solid(kTerrain));
    c.Polygon(ground);

    // The aircraft's altitude and its side view.
    const int altitudeY = rect.bottom - static_cast<int>(double(altitudeFeet) * rect.Height() / result.topFeet);
    c.SetPen(platform::Pen{kAltitudeLine, 1, platform::PenStyle::Dot});
    c.Line({rect.left, altitudeY}, {rect.right, altitudeY});
    std::vector<platform::Point> plane;
    // The table's y grows upward, so it is subtracted from the altitude row.
    for (const auto& p : kSidePlane) plane.push_back({rect.left + p[0], altitudeY + 3 - p[1]});
    c.SetPen(platform::Pen::Solid(colours::kBlack, 1));
    c.SetBrush(platform::Brush::Solid(in.planeColor));
    c.Polygon(plane);

    // Labels.
    char text[48];
    // The kilometre figure is truncated: 50 nm shows as 92 km.
    if (in.kilometres)
        std::snprintf(text, sizeof text, "%d km>", static_cast<int>(in.scaleNm * 1.852));
    else
        std::snprintf(text, sizeof text, "%d nm>", in.scaleNm);
    c.SetFont(platform::Font::Pixels("Tahoma", platform::ScaleToDpi(12, in.dpi), platform::weights::kBold));
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    c.SetTextColour(colours::kWhite);
    c.DrawText(text, {rect.left, rect.top, rect.right - 4, rect.bottom - 2},
               platform::text::kRight | platform::text::kBottom | platform::text::kSingleLine);
    std::snprintf(text, sizeof text, "^%d ft", result.topFeet);
    c.SetTextColour(colours::kBlack);
    c.DrawText(text, {rect.left + 4, rect.top + 2, rect.right, rect.bottom},
               platform::text::kLeft | platform::text::kSingleLine);
    // Written last, centred over the whole strip, so it sits above everything else.
    if (profile.noTerrain) {
        c.SetTextColour(colours::kRed);
        c.DrawText("No Terrain Data !", rect, platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
    }
    return result;
}

}  // namespace trelvo
