/*
 * CdiStripRect places a strip centred at the top of the map, and DrawCdiStrip paints it black with
 * seven ticks. It then draws a green bar, or a red arrow when CdiBeyondScale rejects the offset
 * CdiBarOffset gives. The green centre mark comes last.
 */
#include "view/CdiLayer.hpp"

#include "navigation/CourseDeviation.hpp"

#include <array>

namespace trelvo {

namespace {
namespace colours = platform::colours;
constexpr platform::Colour kGreen = platform::Rgb(0, 255, 0);
constexpr int kTickHeight = 4;
constexpr int kBarTopGap = 5;
constexpr int kMarkWidth = 10;
constexpr int kMarkHeight = 5;
}  // namespace

// For example, a map from 0 to 800 at 96 dpi gives a strip from 350 to 450 and 20 high.
platform::Rect CdiStripRect(const platform::Rect& mapRect, int dpi) {
    const int width = platform::ScaleToDpi(100, dpi);
    const int height = platform::ScaleToDpi(20, dpi);
    const int left = (mapRect.left + mapRect.right) / 2 - width / 2;
    return {left, mapRect.top, left + width, mapRect.top + height};
}

void DrawCdiStrip(platform::Canvas& c, const platform::Rect& r, std::optional<double> deviation) {
    platform::CanvasStateSaver saver(c);
    c.FillRect(r, colours::kBlack);
    const int width = r.Width();
    const int half = width / 2;
    const int cx = r.left + half;
    // The scale: the centre and one, two and three eighths of the width each side.
    std::array<platform::Point, 14> ticks;
    // Seven ticks from i = −3 to 3 fill 14 points in pairs. Integer division truncates: with width
    // 100 they sit at cx − 37, −25, −12, 0, 12, 25 and 37.
    for (int i = -3, k = 0; i <= 3; ++i, k += 2) {
        const int x = cx + i * width / 8;
        ticks[static_cast<size_t>(k)] = {x, r.bottom - kTickHeight};
        ticks[static_cast<size_t>(k) + 1] = {x, r.bottom};
    }
    c.SetPen(platform::Pen::Solid(colours::kWhite, 3));
    c.Segments(ticks);

    // Without a deviation only the scale and the centre mark are drawn.
    if (deviation) {
        const int x = CdiBarOffset(*deviation, half);
        if (!CdiBeyondScale(x, half)) {
            c.SetPen(platform::Pen::Solid(kGreen, 3));
            c.Line({cx + x, r.top + kBarTopGap}, {cx + x, r.bottom});
        } else {
            // Off the scale: a red arrow on the side of the deviation, pointing outward.
            const int side = x > 0 ? 1 : -1;
            // For example, with width 100 the base is at cx ± 37 and the tip at cx ± 49.
            const int base = cx + side * (3 * half / 4);
            const int tip = base + side * (width / 8);
            const platform::Point arrow[3] = {{base, r.top}, {tip, (r.top + r.bottom) / 2}, {base, r.bottom}};
            c.SetPen(platform::Pen::Solid(colours::kRed));
            c.SetBrush(platform::Brush::Solid(colours::kRed));
            c.Polygon(arrow);
        }
    }

    // The centre mark at the top.
    const platform::Point mark[3] = {{cx - kMarkWidth / 2, r.top}, {cx + kMarkWidth / 2, r.top}, {cx, r.top + kMarkHeight}};
    c.SetPen(platform::Pen::Solid(kGreen));
    c.SetBrush(platform::Brush::Solid(kGreen));
    c.Polygon(mark);
}

}  // namespace trelvo
