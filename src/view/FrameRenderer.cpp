/*
 * Draws one frame of the map view in layers, either straight into the frame canvas or, in
 * heading-up, partly into a square canvas that the caller's `rotate` callback then turns into the
 * map rectangle. Render is the only path through the file: pages that fill the frame return early;
 * otherwise the map pass draws tiles, overlays, waypoints, route, track, airspaces, traffic and
 * aircraft clipped to the area the rotation reads, then come the rotation and compass, then
 * frame-space layers, panels, buttons, banners, the GPS warning and DrawFrameEnd. Across frames
 * the renderer keeps a few members: the aircraft tap box set by DrawAircraft, the cached plane
 * table and menu icon, the track run buffer and the blink counter.
 */
#include "view/FrameRenderer.hpp"

#include "foundation/Geometry.hpp"
#include "view/FrameGeometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace trelvo {

namespace {

using platform::Canvas;
using platform::Rect;
namespace colours = platform::colours;

// One knot for one minute is 1.852 / 60 km; e.g. 120 kt for 2 minutes gives 2 * 120 * 0.0308667 =
// 7.41 km.
constexpr double kMinutesToKm = 0.0308667;  // knots x minutes -> km
// The tap box is this square centred on the aircraft symbol, so it spans 20 pixels either way.
constexpr int kTapBoxSide = 40;
constexpr platform::Colour kHeliCrossColour = platform::Rgb(30, 30, 30);
constexpr platform::Colour kButtonFill = platform::Rgb(220, 220, 220);
constexpr platform::Colour kButtonPen = platform::Rgb(100, 100, 100);
constexpr platform::Colour kButtonText = platform::Rgb(100, 100, 200);

platform::Point Add(platform::Point p, platform::Point o) { return {p.x + o.x, p.y + o.y}; }

// A segment is drawn only when its bounding box, grown by one pixel, meets the clip.
bool SegmentVisible(platform::Point a, platform::Point b, const Rect& clip) {
    // For a = (10, 5) and b = (3, 8) the box is {2, 4, 12, 10}, one pixel beyond the segment on
    // each side.
    const Rect box{std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 2, std::max(a.y, b.y) + 2};
    return box.Intersects(clip);
}

platform::Point RotateAbout(platform::Point p, platform::Point centre, double degrees) {
    // Bridges platform points to the foundation RotatePoint, which sets the direction of rotation.
    const trelvo::Point r = RotatePoint(trelvo::Point{p.x, p.y}, trelvo::Point{centre.x, centre.y}, degrees);
    return {r.x, r.y};
}

}  // namespace

// The full waypoint array is walked only at useful scales.
constexpr double kWaypointsMaxScale = 12000.0;
// Chart labels are searched on disk per visible point: only at useful scales.
constexpr double kChartLabelMaxScale = 15000.0;

// Keeps the destination of each tile whose source lies wholly inside its bitmap, so the blit fills
// every destination pixel; null bitmaps and empty rectangles are skipped, duplicates kept.
std::vector<platform::Rect> OpaqueTileAreas(const std::vector<TileBlit>& tiles) {
    std::vector<platform::Rect> areas;
    for (const TileBlit& t : tiles) {
        if (t.bitmap == nullptr || t.source.IsEmpty() || t.destination.IsEmpty()) continue;
        if (t.source.Intersect(t.bitmap->Bounds()) != t.source) continue;
        areas.push_back(t.destination);
    }
    return areas;
}

platform::Colour BannerBackground(platform::Colour text) {
    // Integer luminance in thousandths (0.299, 0.587, 0.114): yellow (255, 255, 0) gives 225 and a
    // black banner, blue (0, 0, 255) gives 29 and a white one.
    const int luminance = (299 * platform::RedOf(text) + 587 * platform::GreenOf(text) + 114 * platform::BlueOf(text)) / 1000;
    return luminance >= 128 ? colours::kBlack : colours::kWhite;
}

// Clearing the tap box first means a frame that draws no aircraft leaves it empty, and course-up
// only moves a box set during this frame.
void FrameRenderer::Render(const FrameInputs& in, Canvas& frame, Canvas* square, const std::function<void()>& rotate) {
    layers_.clear();
    tapBox_ = {};
    const ViewState& s = *in.state;
    // Without a square canvas the heading-up mode falls back to drawing straight into the frame,
    // and course-up is off with it.
    const bool headingUp = s.HeadingUpMovingMap() && square != nullptr;
    const bool courseUp = headingUp && s.CourseUp();
    // The map pass is left out while a static map is being dragged.
    const bool mapPass = !s.mapChanged || s.mode == MovingMap;

    // Pages that take the whole frame.
    if (s.mode == MovingMap && in.drawEnroutePage) {
        Layer("enroute page");
        in.drawEnroutePage(frame);
        // The enroute page takes the whole frame, so the menu icon is left off it.
        DrawFrameEnd(in, frame, false);
        return;
    }
    if (s.mode == MovingMap && in.drawAttitude) {
        // In heading-up the attitude is left out unless it is the only thing shown.
        if (!s.headingUp || in.attitudeOnly) {
            Layer("attitude");
            in.drawAttitude(frame);
        }
        // Attitude-only ends the frame here: no map, only panels, CDI and the frame end.
        if (in.attitudeOnly) {
            if (in.drawPanels) {
                Layer("panels");
                in.drawPanels(frame);
            }
            if (in.drawCdi) in.drawCdi(frame);
            DrawFrameEnd(in, frame);
            return;
        }
    }

    Canvas& c = headingUp ? *square : frame;
    // Heading-up draws only the part of the square that the rotation brings into the frame.
    const Rect clip = headingUp ? RotationReadArea(s.rotationSize, s.mapRect, s.RotationAngle()) : s.mapRect;
    // Tile destinations and GeoToPixel points are relative to the map rectangle: in the frame they
    // are shifted by its top-left, in the square they are used as they are.
    const platform::Point origin = headingUp ? platform::Point{0, 0} : s.mapRect.TopLeft();
    // ... and of that rectangle, row by row, only the turned map (about half of it at a slant).
    RotationReadRows made;
    // The caller may pass rows it has already made; otherwise they are made here, and `made` lives
    // for the whole call so the pointer stays valid.
    const RotationReadRows* readRows = headingUp ? in.rotationRead : nullptr;
    if (headingUp && readRows == nullptr) {
        made = RotationReadSpans(s.rotationSize, s.mapRect, s.RotationAngle());
        readRows = &made;
    }
    {
        // The saver restores the canvas state when the block ends, so the clip does not leak into
        // the frame layers.
        platform::CanvasStateSaver saver(c);
        c.SetClipRect(clip);
        if (readRows) c.LimitBitmapRows(readRows->top, readRows->spans);
        Layer("tiles");
        for (const TileBlit& t : in.tiles) {
            if (t.bitmap == nullptr) continue;
            const Rect d = t.destination.Offset(origin.x, origin.y);
            // Same size takes a plain copy from the source's top-left; any size difference takes a
            // stretch.
            if (d.Width() == t.source.Width() && d.Height() == t.source.Height())
                c.Blit(d, *t.bitmap, t.source.TopLeft());
            else
                c.StretchBlit(d, *t.bitmap, t.source);
        }
        if (mapPass && in.drawOverlays) {
            Layer("overlays");
            in.drawOverlays(c);
        }
        // Waypoints only below the scale limit, since the whole array is walked.
        if (mapPass && in.drawWaypoints && s.latScale < kWaypointsMaxScale) {
            Layer("waypoints");
            in.drawWaypoints(c);
        }
        // The route is drawn even while a static map is dragged, unlike the layers gated by
        // mapPass.
        Layer("route");
        if (in.drawRoute) in.drawRoute(c);
        if (mapPass) {
            if (in.settings.showTrack) DrawTrack(in, c, clip, origin);
            if (in.drawAirspaces) {
                Layer("airspaces");
                in.drawAirspaces(c);
            }
            // The static map draws both after its chart labels, below.
            if (s.mode == MovingMap && !headingUp && in.drawTraffic) {
                Layer("traffic");
                in.drawTraffic(c);
            }
            // Course-up draws the symbol into the square so it turns with the map; plain
            // heading-up draws it after the rotation instead.
            if (s.mode == MovingMap && (!headingUp || courseUp)) DrawAircraftLayer(in, c, false);
        }
        // An empty span list lifts the row limit before the block ends.
        c.LimitBitmapRows(0, {});
    }

    if (headingUp) {
        Layer("rotation");
        // With no callback the square is never copied into the frame.
        if (rotate) rotate();
        // In course-up the symbol was drawn into the square: its tap box goes where the
        // rotation put it.
        if (courseUp && !tapBox_.IsEmpty()) {
            const platform::Point at =
                SquareToFrame(tapBox_.Centre(), s.rotationSize, s.mapRect, s.RotationAngle());
            // The box keeps its 40-pixel side around the rotated centre.
            tapBox_ = {at.x - kTapBoxSide / 2, at.y - kTapBoxSide / 2, at.x + kTapBoxSide / 2, at.y + kTapBoxSide / 2};
        }
        // Drawn on the frame after the rotation, so the arc itself is not turned with the map.
        if (in.settings.showCompassArc != 0) DrawCompassArc(in, frame, s.mapRect);
    }

    {
        platform::CanvasStateSaver saver(frame);
        // Every frame-space map layer is clipped to the map rectangle.
        frame.SetClipRect(s.mapRect);
        // The CDI is drawn over the map only when the HSI is not shown.
        if (s.mode == MovingMap && in.drawCdi && !in.hsiShown) in.drawCdi(frame);
        if (mapPass) {
            const bool staticMap = s.mode == StaticMap;
            // Chart labels only on the static map, without an approach chart and below the scale
            // limit, since each visible point means a disk search.
            if (staticMap && !in.approachChartShown && s.latScale < kChartLabelMaxScale && in.drawChartLabels) {
                Layer("chart labels");
                in.drawChartLabels(frame);
            }
            // Traffic and the aircraft once per frame: here when not drawn in the map pass.
            if ((headingUp || staticMap) && in.drawTraffic) {
                Layer("traffic");
                in.drawTraffic(frame);
            }
            // Heading-up without course-up: the symbol is drawn upright at a fixed frame point.
            if (headingUp && !courseUp) DrawAircraftLayer(in, frame, true);
            if (staticMap) DrawAircraftLayer(in, frame, false);
            if (in.drawLegends) in.drawLegends(frame);
            // The scale bar gives way to the legends.
            if (in.settings.showScale && !in.legendsShown) DrawScaleBar(in, frame, s.mapRect);
        }
    }

    if (s.mode == MovingMap && in.drawPanels) {
        Layer("panels");
        in.drawPanels(frame);
    }
    if (s.mode == MovingMap && in.drawAirspaceSection) {
        Layer("airspace section");
        in.drawAirspaceSection(frame);
    }
    // The zoom buttons are left out while the horizon setting is on or the HSI is shown.
    if (!s.zoomButtonsHidden && !s.settings.showHorizont && !in.hsiShown) DrawZoomButtons(in, frame);
    for (const std::string& text : in.banners) DrawBanner(in, frame, text);
    if (in.drawWarningBanner) {
        Layer("airspace banner");
        in.drawWarningBanner(frame);
    }
    // Each banner fills the same strip, so a later banner paints over an earlier one; the traffic
    // alert goes last of them.
    if (!in.trafficAlert.empty()) DrawBanner(in, frame, in.trafficAlert);
    if (in.drawTrafficInset) {
        Layer("traffic inset");
        in.drawTrafficInset(frame);
    }

    // The warning shows with no valid fix (when its setting is on), with no GPS data arriving, or
    // with no position received.
    if (s.mode == MovingMap &&
        ((!in.fixValid && in.settings.gpsWarning) || !in.gpsArriving || !in.positionReceived)) {
        // The counter moves only while the condition holds, so the warning is drawn on every other
        // such frame.
        const bool show = blinkCounter_ % 2 != 0;
        ++blinkCounter_;
        if (show) {
            Layer("gps");
            platform::CanvasStateSaver saver(frame);
            frame.ClearClip();
            frame.SetFont(platform::Font::Points("Arial", 60));
            frame.SetTextColour(colours::kRed);
            frame.SetBackgroundMode(platform::BackgroundMode::Transparent);
            frame.DrawText("?GPS?", s.mapRect, platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
        }
    }
    if (s.mode == StaticMap && in.drawWaypointText) in.drawWaypointText(frame);
    DrawFrameEnd(in, frame);
}

// Soft keys are drawn unclipped, over everything drawn before.
void FrameRenderer::DrawFrameEnd(const FrameInputs& in, Canvas& frame, bool menuIcon) {
    if (in.drawSoftKeys) {
        Layer("softkeys");
        platform::CanvasStateSaver saver(frame);
        frame.ClearClip();
        in.drawSoftKeys(frame);
    }
    // After the keys, not before: the single "Menu" key would cover the corner it sits in.
    if (menuIcon && in.onlyMenuBar) DrawMenuIcon(in, frame);
}

// For side 32: bar = 5, gap = (32 - 15) / 4 = 4, bars at tops 4, 13 and 22 from x 4 to 28; for
// side 16: bar = 3, gap = 1, tops 1, 5 and 9.
platform::Bitmap MakeMenuIcon(int side) {
    // White is the colour DrawMenuIcon leaves transparent, so only the outlined yellow bars reach
    // the frame.
    platform::Bitmap icon(side, side, platform::colours::kWhite);
    platform::Canvas& c = icon.GetCanvas();
    c.SetPen(platform::Pen::Solid(platform::Rgb(40, 40, 40)));
    c.SetBrush(platform::Brush::Solid(platform::Rgb(255, 220, 0)));
    // Three bars, each a sixth of the side high, with a dark outline that keeps them visible
    // on any chart colour.
    const int bar = std::max(3, side / 6);
    const int gap = (side - 3 * bar) / 4;
    for (int i = 0; i < 3; ++i) {
        const int top = gap + i * (bar + gap);
        c.Rectangle({side / 8, top, side - side / 8, top + bar});
    }
    return icon;
}

void FrameRenderer::DrawMenuIcon(const FrameInputs& in, platform::Canvas& c) {
    Layer("menu icon");
    // The icon is rebuilt only when the dpi class changes its side; it sits in the client's
    // bottom-left corner.
    const int side = in.dpi < 130 ? 16 : 32;
    if (menuIcon_.Width() != side) menuIcon_ = MakeMenuIcon(side);
    platform::CanvasStateSaver saver(c);
    c.ClearClip();
    const platform::Rect dest{in.client.left, in.client.bottom - side, in.client.left + side, in.client.bottom};
    c.TransparentBlit(dest, menuIcon_, menuIcon_.Bounds(), platform::colours::kWhite);
}

void FrameRenderer::DrawTrack(const FrameInputs& in, Canvas& c, const Rect& clip, platform::Point o) {
    Layer("track");
    const ViewState& s = *in.state;
    const int width = in.settings.trackLineWidth;
    c.SetPen(platform::Pen::Solid(in.settings.trackColor, width));
    // A wide pen has round ends and round joins, so a connected run of segments stroked as one
    // path covers the same pixels as its segments stroked one by one, at a fraction of the cost
    // (a long track is hundreds of segments). A thin pen's square ends would differ from the
    // joins of a path at the bends: its segments stay separate.
    const bool joined = width > 1;
    // The member buffer keeps its capacity from frame to frame.
    std::vector<platform::Point>& run = trackRun_;
    run.clear();
    // Runs start with two points, so a run holds none or at least two; two take a single line.
    auto flush = [&] {
        if (run.size() == 2) c.Line(run[0], run[1]);
        else if (run.size() > 2) c.Polyline(run);
        run.clear();
    };
    bool have = false;
    platform::Point last;
    // A segment that misses the clip ends the current run: for A, B, C with B to C off-screen, A
    // to B is drawn as a line when C arrives.
    auto to = [&](platform::Point p) {
        if (have && SegmentVisible(last, p, clip)) {
            if (!joined) {
                c.Line(last, p);
            } else {
                if (run.empty()) run.push_back(last);
                run.push_back(p);
            }
        } else {
            flush();
        }
        last = p;
        have = true;
    };
    for (const GeoPos& g : in.track) to(Add(s.GeoToPixel(g), o));
    flush();
    // The live leg to the aircraft moves every frame: its own line.
    if (!in.replayingTrack && have) {
        const platform::Point at = Add(s.GeoToPixel(s.aircraftPos), o);
        if (SegmentVisible(last, at, clip)) c.Line(last, at);
    }
}

void FrameRenderer::DrawAircraftLayer(const FrameInputs& in, Canvas& c, bool afterRotation) {
    Layer("aircraft");
    const ViewState& s = *in.state;
    // The heading line's end: L km along the track.
    const double km = in.settings.headingLineUnit == 1 ? in.settings.headingLineLen
                                                        : in.settings.headingLineLen * s.groundSpeed * kMinutesToKm;
    // After the rotation the symbol sits at the map centre moved down by lookAhead, pointing
    // straight up (rotation 0).
    if (afterRotation) {
        const Rect& r = s.mapRect;
        const platform::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2 + static_cast<int>(s.lookAhead)};
        // The projected offset, turned so that the track points up.
        const platform::Point a = s.GeoToPixel(s.aircraftPos);
        const platform::Point e = s.GeoToPixel(RhumbDestination(s.aircraftPos, s.aircraftTrack, km));
        // Turning the projected heading offset by minus the track makes it point up like the
        // symbol.
        const platform::Point off = RotateAbout(platform::Point{e.x - a.x, e.y - a.y}, platform::Point{0, 0}, -static_cast<double>(s.aircraftTrack));
        DrawAircraft(in, c, at, 0, platform::Point{at.x + off.x, at.y + off.y}, r);
        return;
    }
    const bool square = s.HeadingUpMovingMap();
    const platform::Point o = square ? platform::Point{0, 0} : s.mapRect.TopLeft();
    // In heading-up the map pass draws in square coordinates, so the symbol may be anywhere in the
    // whole square.
    const Rect target = square ? Rect{0, 0, s.rotationSize, s.rotationSize} : s.mapRect;
    const platform::Point at = Add(s.GeoToPixel(s.aircraftPos), o);
    const platform::Point end = Add(s.GeoToPixel(RhumbDestination(s.aircraftPos, s.aircraftTrack, km)), o);
    DrawAircraft(in, c, at, s.aircraftTrack, end, target);
}

void FrameRenderer::DrawAircraft(const FrameInputs& in, Canvas& c, platform::Point at, double symbolRotation, platform::Point headingEnd,
                                 const Rect& target) {
    // Off the target nothing is drawn and the tap box stays as it was.
    if (!target.Contains(at)) return;
    tapBox_ = {at.x - kTapBoxSide / 2, at.y - kTapBoxSide / 2, at.x + kTapBoxSide / 2, at.y + kTapBoxSide / 2};
    const FrameSettings& fs = in.settings;
    const int dpi = in.dpi;
    if (fs.showHeadingLine == 1) {
        c.SetPen(platform::Pen::Solid(fs.headingColor, platform::ScaleToDpi(fs.headingLineWidth, dpi)));
        c.Line(at, headingEnd);
    }
    if (fs.planeSize == kPlaneHaircross) {
        c.SetPen(platform::Pen::Solid(fs.planeColor, platform::ScaleToDpi(fs.headingLineWidth, dpi)));
        // The hair cross spans the whole target in both directions.
        c.Line({target.left, at.y}, {target.right, at.y});
        c.Line({at.x, target.top}, {at.x, target.bottom});
    } else {
        // The scaled table is rebuilt only when the symbol or the dpi changes.
        if (fs.planeSize != tablePlaneSize_ || dpi != tableDpi_) {
            planeTable_ = ScaledPlaneTable(fs.planeSize, dpi);
            tablePlaneSize_ = fs.planeSize;
            tableDpi_ = dpi;
        }
        // Outline width grows with dpi: 96 gives 120 * 2 / 96 = 2, 192 gives 4.
        c.SetPen(platform::Pen::Solid(colours::kBlack, (dpi + 24) * 2 / 96));
        c.SetBrush(platform::Brush::Solid(fs.planeColor));
        const auto polygon = AircraftPolygon(planeTable_, at, symbolRotation);
        c.Polygon(polygon);
        if (fs.planeSize == kPlaneHeli) {
            const int h = platform::ScaleToDpi(20, dpi);
            c.SetPen(platform::Pen::Solid(kHeliCrossColour, platform::ScaleToDpi(3, dpi)));
            platform::Point ends[4] = {{at.x - h, at.y - h}, {at.x + h, at.y + h}, {at.x + h, at.y - h}, {at.x - h, at.y + h}};
            // The rotor cross turns with the symbol.
            for (platform::Point& p : ends) p = RotateAbout(p, at, symbolRotation);
            c.Line(ends[0], ends[1]);
            c.Line(ends[2], ends[3]);
        }
    }
    // Marks the exact position pixel on top of the symbol.
    c.SetPixel(at, colours::kBlack);
}

void FrameRenderer::DrawCompassArc(const FrameInputs& in, Canvas& c, const Rect& r) {
    Layer("compass");
    const ViewState& s = *in.state;
    const int dpi = in.dpi;
    const CompassCircle circle = ComputeCompassCircle(r);
    const platform::Point m = circle.centre;
    const int d = circle.radius;
    platform::CanvasStateSaver saver(c);
    c.SetClipRect(r);
    c.SetBrush(platform::Brush::Null());
    const Rect box{m.x - d, m.y - d, m.x + d, m.y + d};
    // A wide black ring, then a thin white one over it, so the circle shows on dark and light
    // charts.
    c.SetPen(platform::Pen::Solid(colours::kBlack, platform::ScaleToDpi(5, dpi)));
    c.Ellipse(box);
    c.SetPen(platform::Pen::Solid(colours::kWhite, platform::ScaleToDpi(1, dpi)));
    c.Ellipse(box);
    // Subtracting the reference turns the scale so the bearing equal to the reference lands at the
    // top.
    const double reference = s.CentreBearing();
    const int len = platform::ScaleToDpi(10, dpi);
    // All black ticks in one stroke, then all white ones: the ticks lie apart, so this paints
    // what a black and a white stroke per tick did, with two strokes instead of 144.
    std::array<platform::Point, 144> black, white;
    // 72 ticks at 5-degree steps, two points each, fill the 144 entries; every third tick is set
    // in by 5 pixels.
    for (int tick = 0, k = 0; tick < 360; tick += 5, k += 2) {
        const int inset = tick % 15 == 0 ? 5 : 0;
        const double turn = tick - reference;
        const platform::Point from = RotateAbout({m.x, m.y - d + inset}, m, turn);
        black[k] = white[k] = from;
        black[k + 1] = RotateAbout({m.x, m.y - d + inset + len}, m, turn);
        // The white tick stops 2 pixels short, leaving the black tip showing.
        white[k + 1] = RotateAbout({m.x, m.y - d + inset + len - 2}, m, turn);
    }
    c.SetPen(platform::Pen::Solid(colours::kBlack, platform::ScaleToDpi(3, dpi)));
    c.Segments(black);
    c.SetPen(platform::Pen::Solid(colours::kWhite, 1));
    c.Segments(white);
    // Labels may reach past the rectangle, so each is drawn only when its anchor lies inside it.
    c.ClearClip();
    c.SetTextColour(colours::kWhite);
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    c.SetTextAlign(platform::textalign::kCentre | platform::textalign::kTop);
    for (int tick = 0; tick < 360; tick += 15) {
        char text[16];
        switch (tick) {
            case 0: std::snprintf(text, sizeof text, " N "); break;
            case 90: std::snprintf(text, sizeof text, " E "); break;
            case 180: std::snprintf(text, sizeof text, " S "); break;
            case 270: std::snprintf(text, sizeof text, " W "); break;
            default: std::snprintf(text, sizeof text, " %d ", tick); break;
        }
        const double turn = tick - reference;
        // Escapement is in tenths of a degree: tick 90 with reference 30 gives turn 60, fmod(660,
        // 360) = 300, so 3000; for turns below 720 the result stays in [0, 360).
        const int escapement = static_cast<int>(std::lround(std::fmod(720.0 - turn, 360.0) * 10));
        c.SetFont(platform::Font::Points("Arial", 15, platform::weights::kNormal, escapement));
        // Each label sits just inside the end of its tick.
        const platform::Point at = RotateAbout({m.x, m.y - d + 5 + len + 2}, m, turn);
        if (r.Contains(at)) c.TextOut(at, text);
    }
    if (in.bearingToActive) {
        // The pointer to the active point, turned like the scale (so it reads against the
        // ticks in course-up too), then the fixed lubber mark above the arc.
        Layer("bearing pointer");
        const int hw = platform::ScaleToDpi(3, dpi);
        const int length = platform::ScaleToDpi(80, dpi);
        const int head = 4 * hw;
        const int top = m.y - d;
        // Arrow tip on the circle, a head 4 hw deep and 4 hw wide, a shaft 2 hw wide reaching
        // `length` down.
        platform::Point pointer[7] = {{m.x, top},
                                      {m.x + 2 * hw, top + head},
                                      {m.x + hw, top + head},
                                      {m.x + hw, top + length},
                                      {m.x - hw, top + length},
                                      {m.x - hw, top + head},
                                      {m.x - 2 * hw, top + head}};
        const double turn = *in.bearingToActive - reference;
        for (platform::Point& p : pointer) p = RotateAbout(p, m, turn);
        // Re-clips, since the labels cleared the clip.
        c.SetClipRect(r);
        c.SetPen(platform::Pen::Solid(colours::kBlack, 3));
        c.SetBrush(platform::Brush::Solid(colours::kWhite));
        c.Polygon(pointer);
        const int half = platform::ScaleToDpi(10, dpi) / 2;
        const int above = platform::ScaleToDpi(7, dpi);
        // The lubber mark is not turned: a pentagon above the circle whose point touches its top.
        const platform::Point lubber[5] = {{m.x - half, top - above}, {m.x + half, top - above}, {m.x + half, top - above / 2},
                                           {m.x, top}, {m.x - half, top - above / 2}};
        c.SetPen(platform::Pen::Solid(colours::kBlack, 1));
        c.Polygon(lubber);
    }
}

void FrameRenderer::DrawScaleBar(const FrameInputs& in, Canvas& c, const Rect& r) {
    const ViewState& s = *in.state;
    // Summing in 64 bits keeps two large latitudes from overflowing before the halving.
    const int32_t mid = static_cast<int32_t>((int64_t(s.viewExtent.top) + s.viewExtent.bottom) / 2);
    const auto bar = ComputeScaleBar(s.lonScale, mid, in.settings.kilometres, in.dpi);
    // With no bar from ComputeScaleBar nothing is drawn and no layer is named.
    if (!bar) return;
    Layer("scalebar");
    const int x = r.left + platform::ScaleToDpi(10, in.dpi);
    const int h = platform::ScaleToDpi(8, in.dpi);
    int top = r.bottom - (platform::ScaleToDpi(10, in.dpi) + h);
    // Raised above the menu bar when it is shown.
    if (in.onlyMenuBar) top -= in.menuBarHeight;
    const int len = bar->pixels;
    // The black fill makes a one-pixel frame and the black cells.
    c.FillRect({x - 1, top - 1, x + len + 1, top + h + 1}, colours::kBlack);
    // Four alternating cells; leftover pixels stay black, e.g. len 103 gives cells of 25 and 3
    // black pixels at the right end.
    const int cell = len / 4;
    for (int i = 0; i < 4; ++i)
        c.FillRect({x + i * cell, top, x + (i + 1) * cell, top + h}, i % 2 == 0 ? colours::kWhite : colours::kBlack);
    c.SetPen(platform::Pen::Solid(colours::kBlack, 1));
    // End ticks run from h above the bar to h below it.
    c.Line({x, top - h}, {x, top + 2 * h});
    c.Line({x + len, top - h}, {x + len, top + 2 * h});
    c.SetFont(platform::Font::Pixels("Tahoma", platform::ScaleToDpi(13, in.dpi), platform::weights::kBold));
    c.SetTextColour(colours::kWhite);
    c.SetBackgroundColour(colours::kBlack);
    c.SetBackgroundMode(platform::BackgroundMode::Opaque);
    const int th = c.LineHeight();
    // The label sits in a one-line box just above the ticks, centred over the bar.
    c.DrawText(bar->label, Rect{x, top - h - th, x + len, top - h},
               platform::text::kCentre | platform::text::kSingleLine | platform::text::kBottom);
}

void FrameRenderer::DrawBanner(const FrameInputs& in, Canvas& c, const std::string& text) {
    Layer("banner");
    const ViewState& s = *in.state;
    const int h = platform::ScaleToDpi(34, in.dpi);
    Rect strip{s.mapRect.left, s.mapRect.bottom - h, s.mapRect.right, s.mapRect.bottom};
    // Moved right past the menu bar so the bar is not covered.
    if (in.onlyMenuBar) strip.left += in.menuBarWidth;
    platform::CanvasStateSaver saver(c);
    c.ClearClip();
    // By the text colour: InfoColor1 0 with white text would otherwise paint white on white.
    c.FillRect(strip, BannerBackground(in.settings.infoColor2));
    int height = platform::ScaleToDpi(24, in.dpi);
    c.SetFont(platform::Font::Pixels("Tahoma", height, platform::weights::kBold));
    const int width = c.TextExtent(text).width;
    if (width > strip.Width() && width > 0) {
        // Shrinks the font in proportion: text 300 wide in a 200 strip takes height 24 down to 16,
        // at least 1.
        height = height * strip.Width() / width;
        c.SetFont(platform::Font::Pixels("Tahoma", std::max(1, height), platform::weights::kBold));
    }
    c.SetTextColour(in.settings.infoColor2);
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    c.DrawText(text, strip, platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
}

void FrameRenderer::DrawZoomButtons(const FrameInputs& in, Canvas& c) {
    Layer("zoombuttons");
    const ViewState& s = *in.state;
    platform::CanvasStateSaver saver(c);
    for (int i = 0; i < 2; ++i) {
        const Rect r = i == 0 ? s.zoomButtonPlus : s.zoomButtonMinus;
        if (r.IsEmpty()) continue;
        c.SetPen(platform::Pen::Solid(kButtonPen, 1));
        c.SetBrush(platform::Brush::Solid(kButtonFill));
        // The light fill is ANDed with the pixels below, so the chart shows through, darkened,
        // before drawing returns to plain copies.
        c.SetDrawMode(platform::RasterOp::And);
        c.RoundRect(r, r.Width() / 6, r.Width() / 6);
        c.SetDrawMode(platform::RasterOp::Copy);
        c.SetTextColour(kButtonText);
        c.SetBackgroundMode(platform::BackgroundMode::Transparent);
        // The sign's font height equals the button's width.
        c.SetFont(platform::Font::Pixels("Tahoma", r.Width(), platform::weights::kBold));
        c.DrawText(i == 0 ? "+" : "-", r.Offset(1, -4), platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
    }
}

}  // namespace trelvo
