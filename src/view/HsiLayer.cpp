/*
 * Draws the horizontal situation indicator on a canvas and returns where its parts landed. The
 * card, its N/E/S/W and number labels and the heading box all follow the heading, replaced by 0
 * when it is not finite. The course needle and deviation bar appear only when a bearing is given.
 * All sizes derive from half the shorter side of the rectangle. A state saver restores the
 * caller's pen, brush, font and clip on every return.
 */
#include "view/HsiLayer.hpp"

#include "foundation/Geometry.hpp"
#include "navigation/CourseDeviation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace trelvo {

namespace {
namespace colours = platform::colours;
// Turned by Escapement into tenths of a degree: for example a turn of 90 gives fmod(630, 360) =
// 270, so 2700; the 720 keeps the dividend positive for turns down to -720.
constexpr platform::Colour kYellow = platform::Rgb(255, 255, 0);
constexpr platform::Colour kGreen = platform::Rgb(0, 255, 0);
constexpr int kDots = 4;
constexpr int kDotRadius = 2;

// Turns a canvas point about the centre by going through the foundation point type that
// RotatePoint takes.
platform::Point Turn(platform::Point p, platform::Point centre, double degrees) {
    const trelvo::Point r = RotatePoint(trelvo::Point{p.x, p.y}, trelvo::Point{centre.x, centre.y}, degrees);
    return {r.x, r.y};
}

int Escapement(double turn) { return static_cast<int>(std::lround(std::fmod(720.0 - turn, 360.0) * 10)); }
}  // namespace

HsiGeometry DrawHsi(platform::Canvas& c, const HsiInput& in) {
    HsiGeometry g;
    platform::CanvasStateSaver saver(c);
    platform::Rect r = in.rect;
    if (!in.belowAttitude) {
        c.FillRect(r, colours::kBlack);
        // Alone, the soft-key bar's strip is kept out of the card; the min keeps top from passing
        // bottom when the bar is taller than the rectangle.
        r.top = std::min(r.bottom, r.top + in.softKeyBarHeight);
    }
    const int dpi = in.dpi;
    const platform::Point m{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // Worked example for a 240 by 320 rectangle: s = 120, radius = 109, p = 9, thin = 6, tickPen =
    // 4 and the aircraft's length = 36.
    const int s = std::min(r.Width(), r.Height()) / 2;
    const int radius = 10 * s / 11;
    g.centre = m;
    g.cardRadius = radius;
    // Too small to draw: the caller still gets centre and radius, with barOffset left at 0.
    if (radius < 8) return g;
    const int p = std::max(1, std::min(10 * s / 121, 10));
    const int thin = std::max(1, p * 5 / 7);
    const int tickPen = std::max(1, thin * 2 / 3);
    const double h = std::isfinite(in.heading) ? in.heading : 0.0;

    // The card: a tick every 10 degrees, longer at multiples of 30, turned to the heading.
    const int tick = platform::ScaleToDpi(10, dpi);
    const int longTick = tick + platform::ScaleToDpi(3, dpi);
    // Two end points per tick, 36 ticks for 360 degrees in steps of 10, so k steps by 2 and the
    // array holds 72 points.
    std::array<platform::Point, 72> ticks;
    for (int deg = 0, k = 0; deg < 360; deg += 10, k += 2) {
        const double turn = deg - h;
        const int len = deg % 30 == 0 ? longTick : tick;
        ticks[static_cast<size_t>(k)] = Turn({m.x, m.y - radius}, m, turn);
        ticks[static_cast<size_t>(k) + 1] = Turn({m.x, m.y - radius + len}, m, turn);
    }
    c.SetBrush(platform::Brush::Null());
    c.SetPen(platform::Pen::Solid(colours::kWhite, tickPen));
    c.Ellipse({m.x - radius, m.y - radius, m.x + radius, m.y + radius});
    c.Segments(ticks);
    c.SetTextColour(colours::kWhite);
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    c.SetTextAlign(platform::textalign::kCentre | platform::textalign::kTop);
    {
        platform::CanvasStateSaver unclipped(c);
        // Labels near the card's edge may reach past the clip; clearing it lasts only to the end
        // of this block, where the inner saver restores it.
        c.ClearClip();
        for (int deg = 0; deg < 360; deg += 30) {
            char text[16];
            switch (deg) {
                case 0: std::snprintf(text, sizeof text, "N"); break;
                case 90: std::snprintf(text, sizeof text, "E"); break;
                case 180: std::snprintf(text, sizeof text, "S"); break;
                case 270: std::snprintf(text, sizeof text, "W"); break;
                default: std::snprintf(text, sizeof text, "%d", deg); break;
            }
            const double turn = deg - h;
            platform::Font font = platform::Font::Pixels("Arial", 0, platform::weights::kBold, Escapement(turn));
            // Label size follows the card's radius, capped at 120, so small cards get small
            // labels.
            font.pointTenths = std::min(radius, 120);
            c.SetFont(font);
            c.TextOut(Turn({m.x, m.y - radius + longTick + 2}, m, turn), text);
        }
    }

    // The course needle to the active point, its deviation bar and the dots across it.
    if (in.bearing) {
        const double turn = *in.bearing - h;
        const int head = platform::ScaleToDpi(5, dpi);
        const int inner = radius / 2;
        // The bar's pixel offset comes from the angle between the bearing and the leg's course,
        // scaled to the radius by HsiBarOffset.
        g.barOffset = HsiBarOffset(CourseDeviation(*in.bearing, in.legCourse), radius);
        const int d = g.barOffset;
        // Three segments before turning: the shaft from inner to just below the arrow head, the
        // lower shaft to near the card's edge, and the deviation bar shifted by d across the
        // needle.
        std::array<platform::Point, 6> lines = {platform::Point{m.x, m.y - inner}, platform::Point{m.x, m.y - radius + 2 * head},
                                      platform::Point{m.x, m.y + inner}, platform::Point{m.x, m.y + radius - 2},
                                      platform::Point{m.x + d, m.y - inner + 2}, platform::Point{m.x + d, m.y + inner - 2}};
        for (platform::Point& pt : lines) pt = Turn(pt, m, turn);
        std::array<platform::Point, 3> arrow = {platform::Point{m.x, m.y - radius + 2}, platform::Point{m.x + head, m.y - radius + 2 * head},
                                      platform::Point{m.x - head, m.y - radius + 2 * head}};
        for (platform::Point& pt : arrow) pt = Turn(pt, m, turn);
        c.SetPen(platform::Pen::Solid(kGreen, thin));
        c.Segments(lines);
        c.SetBrush(platform::Brush::Solid(kGreen));
        c.Polygon(arrow);
        c.SetPen(platform::Pen::Solid(colours::kWhite));
        c.SetBrush(platform::Brush::Solid(colours::kWhite));
        // Four dots each side at radius/6 spacing, 18, 36, 54 and 72 pixels for radius 109; i = 0
        // is skipped because the needle lies there.
        for (int i = -kDots; i <= kDots; ++i) {
            if (i == 0) continue;
            const platform::Point dot = Turn({m.x + i * radius / 6, m.y}, m, turn);
            c.Ellipse({dot.x - kDotRadius, dot.y - kDotRadius, dot.x + kDotRadius + 1, dot.y + kDotRadius + 1});
        }
    }

    // The heading box at the top of the card.
    {
        c.SetFont(platform::Font::Points("Arial", 12, platform::weights::kBold));
        const platform::Size size = c.TextExtent("360");
        const int half = size.width / 2 + 3;
        const int bottom = m.y - radius - 1;
        const int top = bottom - size.height - 2;
        // A pentagon whose lower point reaches 4 pixels below bottom, onto the card's top just
        // above the circle.
        const platform::Point box[5] = {{m.x - half, top}, {m.x + half, top}, {m.x + half, bottom}, {m.x, bottom + 4}, {m.x - half, bottom}};
        c.SetPen(platform::Pen::Solid(colours::kWhite));
        c.SetBrush(platform::Brush::Solid(colours::kBlack));
        c.Polygon(box);
        char text[16];
        // Rounded and wrapped into 0..359: 359.6 rounds to 360 and shows 0, and -10 becomes 350.
        int shown = static_cast<int>(std::lround(h)) % 360;
        if (shown < 0) shown += 360;
        std::snprintf(text, sizeof text, "%d", shown);
        c.SetTextAlign(platform::textalign::kLeft | platform::textalign::kTop);
        c.DrawText(text, {m.x - half, top, m.x + half, bottom}, platform::text::kCentre | platform::text::kVCentre |
                                                                  platform::text::kSingleLine | platform::text::kNoClip);
    }

    // The aircraft at the centre.
    const int length = 10 * s / 33;
    c.SetPen(platform::Pen::Solid(kYellow, thin));
    c.Line({m.x, m.y - length / 2}, {m.x, m.y + length / 2});
    // Tail bar two fifths of the length below the centre, wings a quarter above it, drawn with the
    // thicker pen p.
    const int tailY = m.y + length * 2 / 5;
    c.Line({m.x - length / 4, tailY}, {m.x + length / 4, tailY});
    c.SetPen(platform::Pen::Solid(kYellow, p));
    c.Line({m.x - length / 2, m.y - length / 4}, {m.x + length / 2, m.y - length / 4});
    return g;
}

}  // namespace trelvo
