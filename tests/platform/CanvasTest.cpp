// Pixel probes of the cairo canvas (antialiasing off, so every probe is exact).
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"
#include "platform/RecordingCanvas.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace trelvo::platform {
namespace {

// Fixed target and source colours whose And, Or and Xor results differ in each channel.
const Colour kDest = Rgb(100, 150, 200);
const Colour kSource = Rgb(60, 200, 15);

// The smallest rectangle holding every pixel that differs from `background`.
Rect InkBox(const Bitmap& b, Colour background) {
    // The box starts inverted (left = width, right = 0), so the first differing pixel sets it. If
    // no pixel differs it stays inverted, and callers test that with IsEmpty.
    Rect box{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (b.GetPixel(x, y) == background) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

// Expected result in Colour form. Xor is masked to 24 bits so the unused byte of the expected
// Colour stays 0, matching what GetPixel gives.
Colour Bitwise(Colour a, Colour b, RasterOp op) {
    switch (op) {
        case RasterOp::Copy: return b;
        case RasterOp::And: return a & b;
        case RasterOp::Or: return a | b;
        case RasterOp::Xor: return (a ^ b) & 0xFFFFFF;
    }
    return b;
}

// Checks that a fill, a shape and a blit all apply the same raster operation to the same colours.
// The white Xor row is 255 minus each channel of kDest: 255 − 100 = 155, 255 − 150 = 105, 255 −
// 200 = 55.
TEST(CanvasRasterOps, FillShapeAndBlitCombineWithTheDestination) {
    struct Case {
        Colour source;
        RasterOp op;
        Colour expected;
    };
    const Case cases[] = {
        {colours::kWhite, RasterOp::And, kDest},           // masking with white keeps the map
        {colours::kBlack, RasterOp::And, colours::kBlack},  // and with black blackens it
        {kSource, RasterOp::And, Bitwise(kDest, kSource, RasterOp::And)},
        {colours::kBlack, RasterOp::Xor, kDest},
        {colours::kWhite, RasterOp::Xor, Rgb(155, 105, 55)},
        {kSource, RasterOp::Or, Bitwise(kDest, kSource, RasterOp::Or)},
        {kSource, RasterOp::Copy, kSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(RasterOpName(c.op)) + " " + ColourText(c.source));
        // FillRect (PatBlt style).
        Bitmap b(20, 20, kDest);
        // Right and bottom are exclusive: pixels 5..9 change, while 10 and 4 keep kDest.
        b.GetCanvas().FillRect({5, 5, 10, 10}, c.source, c.op);
        EXPECT_EQ(b.GetPixel(5, 5), c.expected);
        EXPECT_EQ(b.GetPixel(9, 9), c.expected);
        EXPECT_EQ(b.GetPixel(10, 10), kDest);
        EXPECT_EQ(b.GetPixel(4, 5), kDest);

        // A shape in the draw mode: the brush is the source, the pen is off.
        Bitmap s(20, 20, kDest);
        Canvas& sc = s.GetCanvas();
        sc.SetDrawMode(c.op);
        sc.SetPen(Pen::Null());
        sc.SetBrush(Brush::Solid(c.source));
        // The box spans 2..18, so the centre (10,10) is inside the ellipse and the box corner
        // (2,2) lies outside the curve.
        sc.Ellipse({2, 2, 18, 18});
        EXPECT_EQ(s.GetPixel(10, 10), c.expected);
        EXPECT_EQ(s.GetPixel(0, 0), kDest);
        EXPECT_EQ(s.GetPixel(2, 2), kDest);  // a corner of the box is outside the ellipse

        // A blit with the raster operation.
        Bitmap src(4, 4, c.source);
        Bitmap d(20, 20, kDest);
        // The 4 x 4 source placed at (3,3) covers 3..6, so (7,7) is left alone.
        d.GetCanvas().Blit(Point{3, 3}, src, c.op);
        EXPECT_EQ(d.GetPixel(3, 3), c.expected);
        EXPECT_EQ(d.GetPixel(6, 6), c.expected);
        EXPECT_EQ(d.GetPixel(7, 7), kDest);
    }
}

TEST(CanvasRasterOps, XorTwiceRestoresEveryPixel) {
    Bitmap b(40, 30, colours::kWhite);
    Canvas& c = b.GetCanvas();
    // A varied background.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) b.SetPixel(x, y, Rgb(static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 77));
    // The varied background is kept so the final loop can compare every pixel. The largest
    // channels, 39·6 = 234 and 29·8 = 232, fit in a byte.
    const Bitmap before = b.Clone();

    c.SetDrawMode(RasterOp::Xor);
    c.SetPen(Pen::Solid(Rgb(255, 0, 255), 3));
    c.SetBrush(Brush::Solid(Rgb(0, 255, 0)));
    const std::array<Point, 4> polygon{{{5, 5}, {35, 8}, {20, 25}, {3, 20}}};
    // Xor is its own inverse, so drawing the same polygon and line twice must give back the
    // original pixels. The pass-0 check proves the first pass changed something, so a restore by
    // doing nothing cannot pass.
    for (int pass = 0; pass < 2; ++pass) {
        c.Polygon(polygon);
        c.Line({0, 0}, {39, 29});
        if (pass == 0) {
            EXPECT_NE(b.GetPixel(20, 12), before.GetPixel(20, 12));
        }
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(b.GetPixel(x, y), before.GetPixel(x, y)) << x << "," << y;
}

TEST(CanvasBlit, StretchHitsTheExpectedPixels) {
    Bitmap src(2, 2);
    src.SetPixel(0, 0, colours::kRed);
    src.SetPixel(1, 0, colours::kGreen);
    src.SetPixel(0, 1, colours::kBlue);
    src.SetPixel(1, 1, colours::kYellow);
    Bitmap b(20, 20, colours::kWhite);
    // Each source pixel covers 4 x 4 target pixels: red covers 4..7 on both axes, green covers x
    // 8..11, and the exclusive edge 12 stays white.
    b.GetCanvas().StretchBlit({4, 4, 12, 12}, src, src.Bounds(), RasterOp::Copy);
    EXPECT_EQ(b.GetPixel(4, 4), colours::kRed);
    EXPECT_EQ(b.GetPixel(7, 7), colours::kRed);
    EXPECT_EQ(b.GetPixel(8, 4), colours::kGreen);
    EXPECT_EQ(b.GetPixel(11, 7), colours::kGreen);
    EXPECT_EQ(b.GetPixel(4, 8), colours::kBlue);
    EXPECT_EQ(b.GetPixel(11, 11), colours::kYellow);
    EXPECT_EQ(b.GetPixel(12, 12), colours::kWhite);
    EXPECT_EQ(b.GetPixel(3, 4), colours::kWhite);

    // A 1-pixel-wide strip stretched over a key, as the soft-key faces are drawn.
    Bitmap strip(1, 4);
    // Strip values are 0, 60, 120 and 180. Stretching 4 rows over 8 gives each source row two
    // target rows: y = 2 samples (5·4)/16 = 1, which is 60, and y = 7 samples (15·4)/16 = 3, which
    // is 180.
    for (int y = 0; y < 4; ++y) strip.SetPixel(0, y, Rgb(0, 0, static_cast<uint8_t>(60 * y)));
    Bitmap key(30, 8, colours::kWhite);
    key.GetCanvas().StretchBlit(key.Bounds(), strip, strip.Bounds(), RasterOp::Copy);
    EXPECT_EQ(key.GetPixel(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(key.GetPixel(29, 1), Rgb(0, 0, 0));
    EXPECT_EQ(key.GetPixel(15, 2), Rgb(0, 0, 60));
    EXPECT_EQ(key.GetPixel(15, 7), Rgb(0, 0, 180));

    // Shrinking a part of the source, with AND: white leaves the target unchanged.
    Bitmap overlay(8, 8, colours::kWhite);
    // The overlay is white apart from a cyan 4 x 4 corner. Shrinking 8 to 4, target x samples (2x
    // + 1)·8/8 = 2x + 1, so x = 0 reads white and keeps kDest, while x = 3 reads cyan and is Anded
    // with kDest.
    overlay.GetCanvas().FillRect({4, 4, 8, 8}, Rgb(0, 255, 255));
    Bitmap map(4, 4, kDest);
    map.GetCanvas().StretchBlit(map.Bounds(), overlay, overlay.Bounds(), RasterOp::And);
    EXPECT_EQ(map.GetPixel(0, 0), kDest);
    EXPECT_EQ(map.GetPixel(3, 3), kDest & Rgb(0, 255, 255));
}

TEST(CanvasBlit, TransparentColourIsLeftOut) {
    Bitmap symbol(4, 4, colours::kWhite);
    symbol.SetPixel(1, 1, colours::kRed);
    symbol.SetPixel(2, 2, colours::kBlack);
    Bitmap b(20, 20, kDest);
    // Twice the size: each source pixel covers 2 x 2.
    b.GetCanvas().TransparentBlit({10, 10, 18, 18}, symbol, symbol.Bounds(), colours::kWhite);
    EXPECT_EQ(b.GetPixel(10, 10), kDest);
    EXPECT_EQ(b.GetPixel(12, 12), colours::kRed);
    EXPECT_EQ(b.GetPixel(13, 13), colours::kRed);
    EXPECT_EQ(b.GetPixel(14, 14), colours::kBlack);
    EXPECT_EQ(b.GetPixel(17, 17), kDest);
    // A cell of an image list.
    Bitmap list(8, 4, colours::kWhite);
    list.SetPixel(5, 0, colours::kBlue);
    Bitmap t(10, 10, kDest);
    // The source rectangle picks the cell 4..8. Target x = 1 samples 4 + (3·4)/8 = 5, the blue
    // pixel; x = 0 samples 4 + 4/8 = 4, which is white and left out.
    t.GetCanvas().TransparentBlit({0, 0, 4, 4}, list, {4, 0, 8, 4}, colours::kWhite);
    EXPECT_EQ(t.GetPixel(1, 0), colours::kBlue);
    EXPECT_EQ(t.GetPixel(0, 0), kDest);
}

TEST(CanvasBlit, ClippingAndSourceEdgesAreRespected) {
    Bitmap src(10, 10, colours::kRed);
    Bitmap b(20, 20, colours::kWhite);
    Canvas& c = b.GetCanvas();
    // The clip's right and bottom are exclusive, so the 10 x 10 blit at the origin lands only on
    // 5..7.
    c.SetClipRect({5, 5, 8, 8});
    c.Blit(Point{0, 0}, src);
    EXPECT_EQ(b.GetPixel(4, 4), colours::kWhite);
    EXPECT_EQ(b.GetPixel(5, 5), colours::kRed);
    EXPECT_EQ(b.GetPixel(7, 7), colours::kRed);
    EXPECT_EQ(b.GetPixel(8, 8), colours::kWhite);
    c.ClearClip();
    // A destination larger than what the source has: the rest stays.
    c.Blit({12, 12, 20, 20}, src, Point{6, 6}, RasterOp::Copy);
    EXPECT_EQ(b.GetPixel(15, 15), colours::kRed);
    EXPECT_EQ(b.GetPixel(16, 16), colours::kWhite);
    // Off the target entirely: nothing happens, nothing breaks.
    c.Blit(Point{-50, 100}, src);
    // This stretched blit starts off the target; only its on-target part 0..2 is drawn, so (0,0)
    // turns red and (3,3), at the exclusive edge, stays white.
    c.StretchBlit({-5, -5, 3, 3}, src, {0, 0, 10, 10}, RasterOp::Copy);
    EXPECT_EQ(b.GetPixel(0, 0), colours::kRed);
    EXPECT_EQ(b.GetPixel(3, 3), colours::kWhite);
}

TEST(CanvasShapes, OutlinesAndFillsLandOnThePixels) {
    Bitmap b(30, 30, colours::kWhite);
    Canvas& c = b.GetCanvas();
    c.SetPen(Pen::Solid(colours::kRed));
    c.SetBrush(Brush::Solid(colours::kBlue));
    // The outline takes the border pixels 5 and 14 across and 5 and 11 down, the brush fills the
    // inside, and 15 and 12 lie outside.
    c.Rectangle({5, 5, 15, 12});
    EXPECT_EQ(b.GetPixel(5, 5), colours::kRed);
    EXPECT_EQ(b.GetPixel(14, 11), colours::kRed);
    EXPECT_EQ(b.GetPixel(10, 8), colours::kBlue);
    EXPECT_EQ(b.GetPixel(15, 12), colours::kWhite);
    EXPECT_EQ(b.GetPixel(4, 4), colours::kWhite);

    // A line leaves its end point out, as GDI does.
    c.SetPen(Pen::Solid(colours::kBlack));
    // The line is drawn as a thin row of pixels: y 19 and 21 stay white.
    c.Line({2, 20}, {8, 20});
    EXPECT_EQ(b.GetPixel(2, 20), colours::kBlack);
    EXPECT_EQ(b.GetPixel(7, 20), colours::kBlack);
    EXPECT_EQ(b.GetPixel(8, 20), colours::kWhite);
    EXPECT_EQ(b.GetPixel(5, 19), colours::kWhite);
    EXPECT_EQ(b.GetPixel(5, 21), colours::kWhite);

    // A hollow brush leaves the inside alone.
    c.SetBrush(Brush::Null());
    // With no brush only the outline is drawn: the top point (22,16) is black and the centre stays
    // white.
    c.Ellipse({16, 16, 28, 28});
    EXPECT_EQ(b.GetPixel(22, 22), colours::kWhite);
    EXPECT_EQ(b.GetPixel(22, 16), colours::kBlack);

    // A wide pen.
    c.SetPen(Pen::Solid(colours::kGreen, 5));
    // A 5-pixel pen centred on y = 3 covers rows 1 to 5, so row 7 stays white.
    c.Line({20, 3}, {28, 3});
    EXPECT_EQ(b.GetPixel(24, 1), colours::kGreen);
    EXPECT_EQ(b.GetPixel(24, 5), colours::kGreen);
    EXPECT_EQ(b.GetPixel(24, 7), colours::kWhite);
}

// Distance from a pixel's centre to the segment between two pixel centres.
double DistanceToSegment(Point p, Point a, Point b) {
    // Projects p onto the segment and clamps t to [0, 1], so points beyond an end measure to that
    // end. A zero-length segment gives length2 = 0 and t = 0, the distance to a.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The track is stroked as one path when its pen is wide: it must cover the pixels of its
// segments stroked one by one (round ends and round joins), bends, doubling back, very short
// and zero-length segments, clipped or not, up to pixels whose centres lie on the stroke's
// edge (where the two tessellations of the round parts may round either way).
TEST(CanvasShapes, WidePolylineCoversThePixelsOfItsSegments) {
    std::mt19937 random(23);
    int inked = 0, edge = 0;
    for (int trial = 0; trial < 60; ++trial) {
        // Pen widths cycle from 2 to 10.
        const int width = 2 + trial % 9;
        std::vector<Point> points;
        // Every third trial uses steps of at most 3, which give very short, zero-length and
        // doubling-back segments; the others take long steps.
        std::uniform_int_distribution<int> step(trial % 3 == 0 ? -3 : -40, trial % 3 == 0 ? 3 : 40);
        Point p{100, 100};
        for (int i = 0; i < 40; ++i) {
            points.push_back(p);
            // Points are clamped to -20..220, so the path also leaves the 200 x 200 bitmap.
            p = {std::clamp(p.x + step(random), -20, 220), std::clamp(p.y + step(random), -20, 220)};
        }
        Bitmap joined(200, 200, colours::kWhite), separate(200, 200, colours::kWhite);
        const Rect clip{30, 20, 170, 190};
        for (Bitmap* b : {&joined, &separate}) {
            Canvas& c = b->GetCanvas();
            // Every fourth trial, starting at 1, sets the same clip on both bitmaps.
            if (trial % 4 == 1) c.SetClipRect(clip);
            c.SetPen(Pen::Solid(colours::kRed, width));
        }
        joined.GetCanvas().Polyline(points);
        for (size_t i = 1; i < points.size(); ++i) separate.GetCanvas().Line(points[i - 1], points[i]);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                const bool a = joined.GetPixel(x, y) == colours::kRed;
                const bool b = separate.GetPixel(x, y) == colours::kRed;
                // inked counts the pixels painted by the separate strokes and edge counts
                // disagreements; the final check keeps disagreements under one percent of inked
                // pixels.
                inked += b;
                if (a == b) continue;
                ++edge;
                double nearest = 1e9;
                for (size_t i = 1; i < points.size(); ++i)
                    nearest = std::min(nearest, DistanceToSegment({x, y}, points[i - 1], points[i]));
                // A disagreeing pixel must lie within one pixel of the nominal stroke edge, half
                // the width from the nearest segment. For width 4 that is a distance between 1 and
                // 3.
                EXPECT_NEAR(nearest, width / 2.0, 1.0) << "trial " << trial << " at " << x << "," << y;
                // With a clip, disagreements may only appear inside it, so neither drawing may
                // paint outside the clip.
                if (trial % 4 == 1) EXPECT_TRUE(clip.Contains({x, y}));
            }
        }
    }
    EXPECT_LT(edge * 100, inked) << "more than one pixel in a hundred differs";
}

// Segments are stroked as one path: the pixels of their lines drawn one by one, up to pixels
// whose centres lie on a stroke's edge, thin and wide pens, apart or crossing, clipped or not.
TEST(CanvasShapes, SegmentsPaintThePixelsOfTheirLines) {
    std::mt19937 random(29);
    std::uniform_int_distribution<int> coordinate(-20, 220), shortStep(-12, 12);
    int inked = 0, edge = 0;
    for (int trial = 0; trial < 40; ++trial) {
        // Widths cycle from 1 to 6, including the thin pen.
        const int width = 1 + trial % 6;
        std::vector<Point> ends;
        for (int i = 0; i < 30; ++i) {
            const Point a{coordinate(random), coordinate(random)};
            ends.push_back(a);
            // Even trials use short segments near their start; odd trials use long ones that cross
            // the bitmap and each other.
            ends.push_back(trial % 2 == 0 ? Point{a.x + shortStep(random), a.y + shortStep(random)}
                                          : Point{coordinate(random), coordinate(random)});
        }
        ends.push_back({5, 5});  // an odd last point draws nothing
        Bitmap joined(200, 200, colours::kWhite), separate(200, 200, colours::kWhite);
        const Rect clip{30, 20, 170, 190};
        for (Bitmap* b : {&joined, &separate}) {
            Canvas& c = b->GetCanvas();
            if (trial % 4 == 1) c.SetClipRect(clip);
            c.SetPen(Pen::Solid(colours::kRed, width));
        }
        joined.GetCanvas().Segments(ends);
        // ends has 61 points, so the last full pair ends at ends[59], which is ends[size − 2]. The
        // current position must be that end point, not the unpaired last point.
        EXPECT_EQ(joined.GetCanvas().State().current, ends[ends.size() - 2]);
        for (size_t i = 1; i < ends.size(); i += 2) separate.GetCanvas().Line(ends[i - 1], ends[i]);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                const bool a = joined.GetPixel(x, y) == colours::kRed;
                const bool b = separate.GetPixel(x, y) == colours::kRed;
                inked += b;
                if (a == b) continue;
                ++edge;
                double nearest = 1e9;
                for (size_t i = 1; i < ends.size(); i += 2)
                    nearest = std::min(nearest, DistanceToSegment({x, y}, ends[i - 1], ends[i]));
                EXPECT_NEAR(nearest, width / 2.0, 1.0) << "trial " << trial << " at " << x << "," << y;
                if (trial % 4 == 1) EXPECT_TRUE(clip.Contains({x, y}));
            }
        }
    }
    EXPECT_LT(edge * 100, inked) << "more than one pixel in a hundred differs";
    // A RecordingCanvas without a target logs the call with each point as x,y.
    RecordingCanvas log;
    const Point two[] = {{1, 2}, {3, 4}};
    log.Segments(two);
    EXPECT_EQ(log.Calls().back(), "Segments 1,2 3,4");
}

TEST(CanvasShapes, DashedPenLeavesGapsAndRoundRectCornersStayFree) {
    Bitmap b(60, 30, colours::kWhite);
    Canvas& c = b.GetCanvas();
    c.SetPen({colours::kBlack, 1, PenStyle::Dash});
    c.Line({0, 2}, {60, 2});
    int ink = 0;
    for (int x = 0; x < 60; ++x) ink += b.GetPixel(x, 2) == colours::kBlack;
    // The dashed line must leave gaps, but not most of the line: between 21 and 54 of its 60
    // pixels are inked.
    EXPECT_GT(ink, 20);
    EXPECT_LT(ink, 55);

    c.SetPen(Pen::Solid(colours::kBlack));
    c.SetBrush(Brush::Solid(Rgb(220, 220, 220)));
    c.RoundRect({10, 8, 50, 28}, 12, 12);
    // The corner radius of 12 leaves the box corner (10,8) outside the rounded outline.
    EXPECT_EQ(b.GetPixel(10, 8), colours::kWhite);  // the rounded corner
    EXPECT_EQ(b.GetPixel(30, 8), colours::kBlack);  // the top edge
    EXPECT_EQ(b.GetPixel(30, 18), Rgb(220, 220, 220));
}

TEST(CanvasShapes, AntialiasingIsASetting) {
    // Counts the distinct colours after drawing a slanted wide line and text. With antialiasing
    // off exactly two colours may appear; with it on, blended edge pixels add more.
    auto distinctColours = [](bool antialias) {
        Bitmap b(40, 40, colours::kWhite);
        Canvas& c = b.GetCanvas();
        c.SetAntialias(antialias);
        c.SetPen(Pen::Solid(colours::kBlack, 2));
        c.Line({0, 3}, {39, 30});
        c.SetFont(Font::Pixels("Tahoma", 16));
        c.TextOut({2, 20}, "Ag");
        std::vector<Colour> seen;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (std::find(seen.begin(), seen.end(), b.GetPixel(x, y)) == seen.end()) seen.push_back(b.GetPixel(x, y));
        return seen.size();
    };
    EXPECT_FALSE(DefaultAntialias());
    EXPECT_EQ(distinctColours(false), 2u);
    EXPECT_GT(distinctColours(true), 2u);
}

TEST(CanvasText, FontsMapToInstalledFamiliesAndHeightsAreKept) {
    // Unknown families resolve to DejaVu Sans, while an installed family keeps its name.
    EXPECT_EQ(ResolveFontFamily("Tahoma"), "DejaVu Sans");
    EXPECT_EQ(ResolveFontFamily("arial"), "DejaVu Sans");
    EXPECT_EQ(ResolveFontFamily("Comic Sans MS"), "DejaVu Sans");
    EXPECT_EQ(ResolveFontFamily("DejaVu Serif"), "DejaVu Serif");

    Bitmap b(200, 100);
    Canvas& c = b.GetCanvas();
    // A pixel-height font keeps its height: the line height stays within 1 of the requested
    // pixels.
    for (int height : {13, 16, 20, 24}) {
        c.SetFont(Font::Pixels("Tahoma", height, weights::kBold));
        EXPECT_NEAR(c.LineHeight(), height, 1) << height;
    }
    // Point sizes follow the dpi: 60 pt at 96 dpi is an em of 80 pixels, so the cell is larger.
    c.SetFont(Font::Points("Arial", 60));
    const int at96 = c.LineHeight();
    EXPECT_GT(at96, 80);
    // Doubling the dpi about doubles the line height of a point-sized font, within 2 pixels; a dpi
    // of 0 falls back to kDefaultDpi.
    c.SetDpi(192);
    EXPECT_NEAR(c.LineHeight(), 2 * at96, 2);
    c.SetDpi(0);
    EXPECT_EQ(c.Dpi(), kDefaultDpi);

    // Bold is wider than normal.
    c.SetFont(Font::Pixels("Tahoma", 20, weights::kNormal));
    const int normal = c.TextExtent("Moving Map").width;
    c.SetFont(Font::Pixels("Tahoma", 20, weights::kBold));
    EXPECT_GT(c.TextExtent("Moving Map").width, normal);
}

TEST(CanvasText, DrawTextAlignsInTheRectangle) {
    const Rect r{20, 10, 180, 70};
    struct Case {
        unsigned format;
        const char* what;
    };
    const Case cases[] = {
        {text::kCentre | text::kVCentre | text::kSingleLine, "centre"},
        {text::kLeft | text::kTop | text::kSingleLine, "top-left"},
        {text::kRight | text::kBottom | text::kSingleLine, "bottom-right"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bitmap b(200, 80, colours::kWhite);
        Canvas& c = b.GetCanvas();
        c.SetFont(Font::Pixels("Tahoma", 16, weights::kBold));
        c.SetTextColour(Rgb(0, 0, 150));
        c.SetBackgroundMode(BackgroundMode::Transparent);
        // With kSingleLine the returned height is one line height. The ink must stay inside the
        // rectangle and, for each alignment, lie within a few pixels of the edges or centre asked
        // for.
        const int height = c.DrawText("Exit Trelvo ?", r, k.format);
        EXPECT_EQ(height, c.LineHeight());
        const Rect ink = InkBox(b, colours::kWhite);
        ASSERT_FALSE(ink.IsEmpty());
        EXPECT_TRUE(r.Intersect(ink) == ink);
        if (k.format & text::kCentre) {
            EXPECT_NEAR(ink.Centre().x, r.Centre().x, 2);
            EXPECT_NEAR(ink.Centre().y, r.Centre().y, 3);
        } else if (k.format & text::kRight) {
            EXPECT_GE(ink.right, r.right - 3);
            EXPECT_GE(ink.bottom, r.bottom - 6);
        } else {
            EXPECT_LE(ink.left, r.left + 2);
            EXPECT_LE(ink.top, r.top + 6);
        }
    }
}

TEST(CanvasText, LinesBreaksWordWrapAndOpaqueBackground) {
    Bitmap b(200, 200, colours::kWhite);
    Canvas& c = b.GetCanvas();
    c.SetFont(Font::Pixels("Tahoma", 16));
    const int line = c.LineHeight();
    // Without kSingleLine each newline starts a line, giving four line heights; kSingleLine keeps
    // the whole text on one line.
    EXPECT_EQ(c.MeasureText("one\ntwo\nthree\nfour", 200, 0).height, 4 * line);
    EXPECT_EQ(c.MeasureText("one\ntwo", 200, text::kSingleLine).height, line);
    // Word wrap: every line fits, and a narrow box needs several lines.
    const Size wrapped = c.MeasureText("Do you want to exit Trelvo ?", 80, text::kWordBreak);
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GE(wrapped.height, 3 * line);
    // A word longer than the width is broken rather than overflowing.
    EXPECT_LE(c.MeasureText("Flugplatzverkehrsinformation", 40, text::kWordBreak).width, 40);

    // Opaque background fills behind the text; the text is clipped to its rectangle.
    c.SetBackgroundMode(BackgroundMode::Opaque);
    c.SetBackgroundColour(colours::kBlack);
    c.SetTextColour(colours::kCyan);
    // Twenty W's overflow the 10..60 box. The opaque background fills behind the text, and nothing
    // is drawn at the exclusive edge x = 60 or beyond.
    c.DrawText("WWWWWWWWWWWWWWWWWWWW", {10, 10, 60, 40}, text::kLeft | text::kSingleLine);
    EXPECT_EQ(b.GetPixel(11, 11), colours::kBlack);
    EXPECT_EQ(b.GetPixel(60, 12), colours::kWhite);
    EXPECT_EQ(b.GetPixel(100, 12), colours::kWhite);
}

TEST(CanvasText, EscapementTurnsTextAboutItsReferencePoint) {
    Bitmap flat(200, 200, colours::kWhite);
    flat.GetCanvas().SetFont(Font::Points("Arial", 15));
    flat.GetCanvas().SetBackgroundMode(BackgroundMode::Transparent);
    flat.GetCanvas().TextOut({100, 100}, " 120 ");
    const Rect a = InkBox(flat, colours::kWhite);
    EXPECT_GT(a.Width(), a.Height());

    Bitmap turned(200, 200, colours::kWhite);
    // An escapement of 900 turns the text 90 degrees, so the ink box becomes taller than wide.
    turned.GetCanvas().SetFont(Font::Points("Arial", 15, weights::kNormal, 900));
    turned.GetCanvas().SetBackgroundMode(BackgroundMode::Transparent);
    turned.GetCanvas().TextOut({100, 100}, " 120 ");
    const Rect b = InkBox(turned, colours::kWhite);
    EXPECT_GT(b.Height(), b.Width());
    // Counter-clockwise by 90 degrees: the text runs upwards from the reference point.
    EXPECT_LE(b.bottom, 101);
    // The ink lies above the reference row and to its right, so the text runs upwards from
    // (100,100).
    EXPECT_GE(b.left, 100);

    // Centred alignment puts the reference point in the middle of the text.
    Bitmap centred(200, 60, colours::kWhite);
    Canvas& c = centred.GetCanvas();
    // With centred alignment the reference x is the middle of the text, so the ink centre sits
    // within 2 pixels of 100.
    c.SetTextAlign(textalign::kCentre | textalign::kTop);
    c.SetBackgroundMode(BackgroundMode::Transparent);
    c.SetFont(Font::Pixels("Arial", 20));
    c.TextOut({100, 10}, "N");
    EXPECT_NEAR(InkBox(centred, colours::kWhite).Centre().x, 100, 2);
}

TEST(CanvasText, MalformedTextDoesNotBreakLaterDrawing) {
    Bitmap b(60, 40, colours::kWhite);
    Canvas& c = b.GetCanvas();
    // Invalid UTF-8 bytes and an embedded NUL are passed by explicit length. The rectangle drawn
    // afterwards must still appear.
    c.DrawText(std::string("\xff\xfe\xc3", 3), {0, 0, 60, 20}, 0);
    c.TextOut({0, 0}, std::string("a\0b", 3));
    c.SetBrush(Brush::Solid(colours::kRed));
    c.SetPen(Pen::Null());
    c.Rectangle({30, 25, 40, 35});
    EXPECT_EQ(b.GetPixel(35, 30), colours::kRed);
}

TEST(CanvasPixels, GetAndSetPixelAndState) {
    Bitmap b(5, 5, colours::kWhite);
    Canvas& c = b.GetCanvas();
    c.SetPixel({2, 3}, colours::kMagenta);
    EXPECT_EQ(c.GetPixel({2, 3}), colours::kMagenta);
    // Coordinates outside 0..4 give kInvalidColour; x = 5 is already one past the right edge.
    EXPECT_EQ(c.GetPixel({5, 0}), kInvalidColour);
    EXPECT_EQ(c.GetPixel({-1, 0}), kInvalidColour);
    c.SetPixel({9, 9}, colours::kRed);  // ignored

    // Draw3dRect: a raised edge.
    Bitmap e(10, 10, colours::kBlack);
    // The first colour takes the top and left edges and the second the right and bottom ones. The
    // top-right corner (9,0) belongs to the right edge.
    e.GetCanvas().Draw3dRect(e.Bounds(), Rgb(240, 240, 240), Rgb(64, 64, 64));
    EXPECT_EQ(e.GetPixel(0, 0), Rgb(240, 240, 240));
    EXPECT_EQ(e.GetPixel(9, 9), Rgb(64, 64, 64));
    EXPECT_EQ(e.GetPixel(9, 0), Rgb(64, 64, 64));
    EXPECT_EQ(e.GetPixel(5, 5), colours::kBlack);

    // Save/Restore brings the clip back.
    {
        // The saver restores the canvas state when the block ends. Inside it the clip {0,0,1,1}
        // lets the fill reach only (0,0).
        CanvasStateSaver saver(c);
        c.SetClipRect({0, 0, 1, 1});
        c.SetPen(Pen::Solid(colours::kRed, 4));
        c.FillRect(b.Bounds(), colours::kGreen);
    }
    // After the block the clip is gone and the pen is back to the default Pen{}.
    EXPECT_FALSE(c.State().clipped);
    EXPECT_EQ(c.State().pen, Pen{});
    EXPECT_EQ(b.GetPixel(0, 0), colours::kGreen);
    EXPECT_EQ(b.GetPixel(1, 1), colours::kWhite);
}

TEST(CanvasColours, StoredFormHasRedInTheLowestByte) {
    // A Colour keeps red in the lowest byte, while a pixel keeps red highest of the three.
    // ColourFromPixel drops the top byte. ScaleToDpi rounds: 30·130/96 = 40.6 gives 41.
    EXPECT_EQ(Rgb(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(RedOf(0x00563412u), 0x12);
    EXPECT_EQ(BlueOf(0x00563412u), 0x56);
    EXPECT_EQ(PixelFromColour(Rgb(0x12, 0x34, 0x56)), 0x00123456u);
    EXPECT_EQ(ColourFromPixel(0xFF123456u), Rgb(0x12, 0x34, 0x56));
    EXPECT_EQ(ScaleToDpi(34, 96), 34);
    EXPECT_EQ(ScaleToDpi(30, 192), 60);
    EXPECT_EQ(ScaleToDpi(30, 130), 41);
}

TEST(RecordingCanvas, LogsCallsInOrderAndForwards) {
    Bitmap b(50, 50, colours::kWhite);
    // Built with a size and a target canvas, the recorder logs each call as a line and also passes
    // it on to the target.
    RecordingCanvas rec({50, 50}, &b.GetCanvas());
    rec.SetPen(Pen::Solid(Rgb(100, 100, 100)));
    rec.SetBrush(Brush::Solid(Rgb(220, 220, 220)));
    rec.SetDrawMode(RasterOp::And);
    rec.RoundRect({1, 2, 30, 40}, 5, 5);
    const std::array<Point, 3> tri{{{1, 1}, {10, 1}, {5, 8}}};
    rec.Polygon(tri);
    rec.DrawText("+", {0, 0, 20, 20}, text::kCentre | text::kVCentre | text::kSingleLine);
    Bitmap icon(16, 16);
    rec.TransparentBlit({0, 0, 16, 16}, icon, icon.Bounds(), colours::kWhite);

    // 0x64 is 100 and 0xDC is 220. The DrawText flags log as 0x25, the value of kCentre | kVCentre
    // | kSingleLine.
    const std::vector<std::string> expected = {
        "Pen #646464 w=1 Solid",
        "Brush #DCDCDC",
        "DrawMode And",
        "RoundRect 1,2,30,40 5,5",
        "Polygon 1,1 10,1 5,8",
        "DrawText 0,0,20,20 0x25 \"+\"",
        "TransparentBlit 0,0,16,16 from 0,0,16,16 of 16x16 #FFFFFF",
    };
    EXPECT_EQ(rec.Calls(), expected);
    EXPECT_EQ(rec.CallsStartingWith("Polygon").size(), 1u);
    // Forwarded: the masked fill of (220,220,220) darkened the white target.
    EXPECT_EQ(b.GetPixel(15, 20), Rgb(220, 220, 220));

    // A recorder with no target measures 4 characters at a 20-pixel font as 40 wide and reads
    // every pixel as invalid.
    RecordingCanvas alone;
    alone.SetFont(Font::Pixels("Tahoma", 20));
    EXPECT_EQ(alone.TextExtent("abcd").width, 40);
    EXPECT_EQ(alone.GetPixel({0, 0}), kInvalidColour);
}

TEST(BitmapPng, SavesAFileWithThePngSignature) {
    test::TempDir dir;
    Bitmap b(7, 3, colours::kRed);
    // A saved file starts with the 8-byte PNG signature. Saving into a missing directory fails,
    // and so does saving an empty bitmap.
    ASSERT_TRUE(b.SavePng(dir / "frame.png"));
    const std::string bytes = test::ReadFileBytes(dir / "frame.png");
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(b.SavePng(dir / "missing-dir" / "frame.png"));
    EXPECT_FALSE(Bitmap().SavePng(dir / "empty.png"));
}

}  // namespace
}  // namespace trelvo::platform
