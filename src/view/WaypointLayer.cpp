/*
 * Draws the waypoint overlay onto a canvas. For each visible index whose point type the overlay
 * flags allow, it projects the point to pixels and blits that type's cell from the symbol strip,
 * or draws a small circle when no cell fits. At low latScale it also writes a label, and it adds a
 * glide ring where GlideRange yields a distance. FindPositionReport then picks the reference point
 * from the same visible indices, and that point is covered with a disc drawn with an AND raster
 * op. WaypointSymbols holds the two strips, and ForDpi picks one by the screen's cell size.
 */
#include "view/WaypointLayer.hpp"

#include "foundation/DebugLog.hpp"
#include "foundation/Geometry.hpp"
#include "navigation/Navigation.hpp"
#include "platform/ProgramDirectory.hpp"

namespace trelvo {

namespace {

using platform::Canvas;
using Px = platform::Point;
using platform::Rect;

constexpr platform::Colour kReferenceColour = platform::Rgb(255, 140, 255);
constexpr int kReferenceRadius = 25;
constexpr double kRingCourse = 45.0;

// GeoToPixel gives projection coordinates, so the surface origin is added to place the point on
// the canvas being drawn.
Px Project(const ViewState& s, std::int32_t lat, std::int32_t lon, Px o) {
    const Px p = s.GeoToPixel(GeoPos{lat, lon});
    return {p.x + o.x, p.y + o.y};
}

}  // namespace

// The two strips load independently. If either is missing, the log says so, and ForDpi returns
// nullptr for that size, so points of that size are drawn as circles.
void WaypointSymbols::Load(const std::filesystem::path& dataDirectory) {
    small_ = platform::Bitmap::LoadBmp(platform::FindProgramFile(dataDirectory, "\\WaypointSymbols16.bmp"));
    large_ = platform::Bitmap::LoadBmp(platform::FindProgramFile(dataDirectory, "\\WaypointSymbols32.bmp"));
    if (!small_ || !large_)
        DebugLog::Log().Format("WaypointSymbols: symbol pictures missing, points are drawn as circles");
}

void WaypointSymbols::Set(platform::Bitmap small, platform::Bitmap large) {
    small_ = std::move(small);
    large_ = std::move(large);
}

// There is no fallback to the other size. At 144 dpi CellSize is 32, so only large_ is used; if it
// failed to load, the result is nullptr even when small_ is present.
const platform::Bitmap* WaypointSymbols::ForDpi(int dpi) const {
    const auto& b = CellSize(dpi) == 32 ? large_ : small_;
    return b ? &*b : nullptr;
}

PositionReport DrawWaypointOverlay(Canvas& c, const WaypointLayerInput& in) {
    const ViewState& s = *in.state;
    const std::vector<Waypoint>& points = *in.points;
    platform::CanvasStateSaver saver(c);
    const platform::Pen green = platform::Pen::Solid(platform::colours::kGreen, platform::ScaleToDpi(3, in.dpi));
    c.SetPen(green);
    c.SetBrush(platform::Brush::Null());
    c.SetBackgroundMode(platform::BackgroundMode::Opaque);
    c.SetBackgroundColour(platform::colours::kBlack);
    c.SetTextColour(platform::colours::kWhite);
    c.SetFont(platform::Font::Points("Arial", 8));
    // The extent of a sample text serves as the half-width and half-height of every label
    // rectangle, whatever the label's actual length.
    const platform::Size box = c.TextExtent("EDVKX");
    const int cell = WaypointSymbols::CellSize(in.dpi);
    const int half = cell / 2;
    const platform::Bitmap* symbols = in.symbols != nullptr ? in.symbols->ForDpi(in.dpi) : nullptr;
    const bool labels = s.latScale < kWaypointLabelMaxScale;

    for (const std::uint32_t i : in.visible) {
        const Waypoint& w = points[i];
        if (!WaypointTypeShown(in.wpOvFlags, w.type)) continue;
        const Px at = Project(s, w.latitude, w.longitude, in.origin);
        // The type's cell must lie wholly inside the strip. With 16-pixel cells, type 5 needs a
        // strip at least 96 pixels wide. Otherwise a circle of diameter half (8 pixels) is drawn
        // instead.
        if (symbols != nullptr && (w.type + 1) * cell <= symbols->Width()) {
            c.TransparentBlit(Rect{at.x - half, at.y - half, at.x + half, at.y + half}, *symbols,
                              Rect{w.type * cell, 0, (w.type + 1) * cell, cell}, platform::colours::kWhite);
        } else {
            c.Ellipse(Rect{at.x - half / 2, at.y - half / 2, at.x + half / 2, at.y + half / 2});
        }
        // Points without a locator get a label only when they are intersections, which then show
        // their name.
        if (labels && (!w.locator.empty() || w.type == kTypeIntersection)) {
            // The rectangle is centred on the top edge of the symbol (at.y - half), so the label
            // straddles it.
            const Rect r{at.x - box.width, at.y - half - box.height, at.x + box.width, at.y - half + box.height};
            c.DrawText(w.locator.empty() ? w.name : w.locator, r, platform::text::kCentre | platform::text::kSingleLine);
        }
        if (const auto range = GlideRange(in.glidefactor, s.latScale, w.type, w.elevation, in.altitudeMetres)) {
            // The ring is sized by projecting the point range away at 45 degrees and mirroring it
            // through the centre. For example, at=(100,100) and e=(120,80) give corners (80,120)
            // and (121,81).
            const GeoPos p = RhumbDestination(GeoPos{w.latitude, w.longitude}, kRingCourse, *range);
            const Px e = Project(s, p.latitude, p.longitude, in.origin);
            c.Ellipse(Rect{2 * at.x - e.x, 2 * at.y - e.y, e.x + 1, e.y + 1});
        }
    }

    PositionReport report = FindPositionReport(points, in.visible, s.aircraftPos, in.kilometres);
    if (report.found) {
        const Waypoint& w = points[report.index];
        const Px at = Project(s, w.latitude, w.longitude, in.origin);
        c.SetPen(platform::Pen::Solid(kReferenceColour, 1));
        c.SetBrush(platform::Brush::Solid(kReferenceColour));
        // The previous raster mode is saved and restored right after the disc, so later drawing is
        // not combined with AND. The +1 makes the disc 51 pixels across for radius 25.
        const platform::RasterOp before = c.SetDrawMode(platform::RasterOp::And);
        c.Ellipse(Rect{at.x - kReferenceRadius, at.y - kReferenceRadius, at.x + kReferenceRadius + 1,
                       at.y + kReferenceRadius + 1});
        c.SetDrawMode(before);
    }
    return report;
}

}  // namespace trelvo
