/*
 * Turns route points into screen pixels through ViewState, hit-tests route points and legs, and
 * draws the route layer. DrawRouteLayer takes either the plain route points or precomputed segment
 * vertices and draws the legs in alternating pens with direction arrows. It then circles the route
 * points and adds the rubber band to the active point. Everything is clipped to the given
 * rectangle, and the function returns counts of what it drew.
 */
#include "view/RouteLayer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace trelvo {

namespace {
using platform::Point;
using platform::Rect;

Point Add(Point p, Point o) { return {p.x + o.x, p.y + o.y}; }

// A piece is drawn only when its bounding box, grown by one pixel, meets the clip rectangle.
bool PieceVisible(Point a, Point b, const Rect& clip) {
    // The one-pixel margin gives horizontal and vertical pieces a box of non-zero area.
    const Rect box{std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
    return box.Intersects(clip);
}

struct Vertex {
    GeoPos pos;
    bool isRoutePoint = false;
    int routeIndex = 0;
};

// A filled triangle with its tip at `tip`, pointing along from -> tip.
bool DrawArrow(platform::Canvas& c, Point from, Point tip, int width) {
    const double dx = tip.x - from.x;
    const double dy = tip.y - from.y;
    const double length = std::hypot(dx, dy);
    // Legs no longer than five widths get no arrow, and the negated test also rejects NaN; with
    // width 2, legs up to 10 pixels stay bare.
    if (!(length > 5.0 * width)) return false;
    const double ux = dx / length, uy = dy / length;
    const double back = 5.0 * width, side = 1.5 * width;
    // The base centre lies `back` pixels behind the tip, and the two corners sit `side` pixels to
    // each side of it, perpendicular to the leg.
    const double bx = tip.x - ux * back, by = tip.y - uy * back;
    const std::array<Point, 3> triangle{
        tip, Point{static_cast<int>(std::lround(bx - uy * side)), static_cast<int>(std::lround(by + ux * side))},
        Point{static_cast<int>(std::lround(bx + uy * side)), static_cast<int>(std::lround(by - ux * side))}};
    c.Polygon(triangle);
    return true;
}
}  // namespace

Point RoutePointPixel(const ViewState& state, const RoutePoint& p, Point origin) {
    return Add(state.GeoToPixel(GeoPos{p.latitude, p.longitude}), origin);
}

int HitRoutePoint(const ViewState& state, const std::vector<RoutePoint>& points, Point at, int selDist) {
    // The test is a square of half-side 2·selDist, and the first point in list order wins.
    const int box = 2 * selDist;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point p = RoutePointPixel(state, points[i]);
        if (std::abs(p.x - at.x) <= box && std::abs(p.y - at.y) <= box) return static_cast<int>(i);
    }
    return -1;
}

int HitRouteLeg(const ViewState& state, const std::vector<RoutePoint>& points, Point at, int selDist) {
    const double tolerance = 2.0 * selDist;
    // A leg is reported by the index of its end point, so the result is 1 or more.
    for (size_t i = 1; i < points.size(); ++i) {
        const Point a = RoutePointPixel(state, points[i - 1]);
        const Point b = RoutePointPixel(state, points[i]);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // Legs of zero length have no direction and are skipped.
        if (len2 <= 0.0) continue;
        const double t = ((at.x - a.x) * dx + (at.y - a.y) * dy) / len2;
        // t is the projection onto the leg; a=(0,0), b=(10,0), at=(5,3) gives t=0.5 and a distance
        // of 3. Points beyond either end do not count.
        if (t < 0.0 || t > 1.0) continue;
        const double px = a.x + t * dx - at.x, py = a.y + t * dy - at.y;
        if (std::hypot(px, py) <= tolerance) return static_cast<int>(i);
    }
    return -1;
}

RouteLayerStats DrawRouteLayer(const RouteLayerInput& in, platform::Canvas& c) {
    RouteLayerStats stats;
    if (in.state == nullptr || in.points == nullptr || in.points->empty()) return stats;
    const ViewState& s = *in.state;
    // The plain point list is used while editing, with the rubber band, after a map change, or
    // without segments. Otherwise the segments are used, which may hold vertices that are not
    // route points.
    const bool pointList = in.editing || in.showRubberband || in.mapChanged || in.segments == nullptr;
    std::vector<Vertex> list;
    if (pointList) {
        for (size_t i = 0; i < in.points->size(); ++i) {
            const RoutePoint& p = (*in.points)[i];
            list.push_back({GeoPos{p.latitude, p.longitude}, true, static_cast<int>(i)});
        }
    } else {
        for (const RouteSegmentPoint& p : *in.segments) list.push_back({GeoPos{p.latitude, p.longitude}, p.isRoutePoint, p.routeIndex});
    }

    // At least 1, so the arrow has a size even when lineWidth is 0.
    const int w = std::max(in.lineWidth, 1);
    const platform::Pen pen1 = platform::Pen::Solid(in.colour1, in.lineWidth);
    const platform::Pen pen2 = platform::Pen::Solid(in.colour2, in.lineWidth);
    const platform::Pen thin = platform::Pen::Solid(in.colour1, 1);
    const platform::Pen dashed{in.colour1, 1, platform::PenStyle::Dash};
    // The saver restores the pen, brush and clip when the function returns.
    platform::CanvasStateSaver saver(c);
    c.SetClipRect(in.clip);

    // The line: pieces alternate between the two pens.
    Point last;
    // parity counts every piece, including skipped ones, so each leg keeps its colour however much
    // is clipped.
    int parity = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const Point p = Add(s.GeoToPixel(list[k].pos), in.origin);
        if (k > 0) {
            // With the rubber band, the legs up to the active point are moved over (the band and
            // the dashed previous leg stand for them).
            const bool passed = in.showRubberband && list[k - 1].routeIndex < in.activeIndex;
            if (!passed && PieceVisible(last, p, in.clip)) {
                c.SetPen(parity % 2 == 0 ? pen1 : pen2);
                c.Line(last, p);
                ++stats.pieces;
                // Arrows are left out while editing.
                if (!in.editing) {
                    c.SetPen(thin);
                    c.SetBrush(platform::Brush::Solid(in.colour1));
                    if (DrawArrow(c, last, p, w)) ++stats.arrows;
                }
            }
            ++parity;
        }
        last = p;
    }

    // The marks at the route points.
    c.SetBrush(platform::Brush::Null());
    c.SetPen(pen1);
    for (const Vertex& v : list) {
        if (!v.isRoutePoint) continue;
        if (in.showRubberband && v.routeIndex < in.activeIndex) continue;  // passed
        // The active point is circled at twice the radius.
        const int r = v.routeIndex == in.activeIndex ? 2 * in.selDist : in.selDist;
        const Point p = Add(s.GeoToPixel(v.pos), in.origin);
        const Rect circle{p.x - r, p.y - r, p.x + r, p.y + r};
        if (!circle.Intersects(in.clip)) continue;
        c.Ellipse(circle);
        ++stats.circles;
        if (v.routeIndex == in.activeIndex) stats.activeCircle = circle;
    }

    // The rubber band: aircraft to the active point, and the previous leg dashed.
    if (in.showRubberband && in.activeIndex >= 0 && static_cast<size_t>(in.activeIndex) < in.points->size()) {
        const Point active = RoutePointPixel(s, (*in.points)[static_cast<size_t>(in.activeIndex)], in.origin);
        c.SetPen(pen2);
        c.Line(Add(s.GeoToPixel(in.aircraft), in.origin), active);
        // The dashed previous leg needs a point before the active one.
        if (in.activeIndex >= 1) {
            c.SetPen(dashed);
            c.Line(RoutePointPixel(s, (*in.points)[static_cast<size_t>(in.activeIndex - 1)], in.origin), active);
        }
    }
    return stats;
}

}  // namespace trelvo
