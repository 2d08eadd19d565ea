#include "view/FrameGeometry.hpp"

#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"
#include "view/ViewState.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trelvo {

namespace {

constexpr int kRowsPerPause = 50;

constexpr std::array<int, 14> kPlaneDx{2, 4, 4, 25, 27, 27, 25, 4, 4, 10, 12, 12, 10, 4};
constexpr std::array<int, 14> kPlaneDy{-17, -15, -5, -5, -2, 2, 5, 5, 26, 26, 28, 31, 33, 33};
constexpr std::array<int, 14> kHeliDx{2, 6, 8, 9, 10, 10, 9, 3, 3, 8, 10, 10, 8, 3};
constexpr std::array<int, 14> kHeliDy{-17, -15, -7, -5, -3, 2, 5, 10, 28, 28, 30, 31, 33, 33};
constexpr std::array<int, 14> kCanardDx{0, 2, 12, 12, 3, 4, 5, 9, 25, 27, 25, 2, 2, 12};
constexpr std::array<int, 14> kCanardDy{-21, -17, -17, -13, -13, -9, -2, 8, 15, 20, 19, 17, 20, 21};

constexpr double kMetresPerKmToNm = 0.5399568035;
constexpr double kNmPixelFactor = 1.851999999848136;
constexpr double kMaxScaleBarLonScale = 85000000.0;
constexpr int32_t kScaleBarLatitudeLimit = 300000000;

// (v - 1) / 2 toward zero, the "- 1" left out for values of 0 or less.
int HalfOffset(int v) { return v > 0 ? (v - 1) / 2 : v / 2; }

}  // namespace

std::optional<platform::Point> RotationSource(int x, int y, int w, int h, int side, double s, double c) {
    const int X = 2 * x - w + 1;
    const int Y = 2 * y - h + 1;
    const int u = RoundHalfUpTruncate(X * c - Y * s);
    const int v = RoundHalfUpTruncate(X * s + Y * c);
    const int col = HalfOffset(u) + side / 2;
    const int row = HalfOffset(v) + side / 2;
    if (col < 0 || row < 0 || col >= side || row >= side) return std::nullopt;
    return platform::Point{col, row};
}

platform::Point SquareToFrame(platform::Point inSquare, int side, const platform::Rect& mapRect, double angleDegrees) {
    const double a = -angleDegrees * kPi / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    // Doubled coordinates about the centres, as RotationSource uses them.
    const double u = 2.0 * (inSquare.x - side / 2) + 0.5;
    const double v = 2.0 * (inSquare.y - side / 2) + 0.5;
    const double X = u * c + v * s;
    const double Y = -u * s + v * c;
    return {mapRect.left + static_cast<int>(std::floor((X + mapRect.Width() - 1) / 2.0 + 0.5)),
            mapRect.top + static_cast<int>(std::floor((Y + mapRect.Height() - 1) / 2.0 + 0.5))};
}

bool RotateIntoFrame(const platform::Bitmap& square, platform::Bitmap& frame, const platform::Rect& mapRect,
                     double angleDegrees, const std::function<bool()>& busy, const std::function<void()>& pause) {
    const platform::Rect r = mapRect.Intersect(frame.Bounds());
    if (r.IsEmpty() || square.IsEmpty()) return true;
    const int side = std::min(square.Width(), square.Height());
    const double a = -angleDegrees * kPi / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    const int w = mapRect.Width();
    const int h = mapRect.Height();
    const uint32_t outside = platform::PixelFromColour(kRotationOutsideColour);
    int rows = 0;
    // Rows from the bottom, as the device's bottom-up surfaces are walked.
    for (int fy = r.bottom - 1; fy >= r.top; --fy) {
        if (++rows % kRowsPerPause == 0) {
            if (pause) pause();
            if (busy && busy()) return false;
        }
        uint32_t* dst = frame.Row(fy);
        const int y = fy - mapRect.top;
        // X and Y change linearly along a row: u and v before rounding too.
        const int Y = 2 * y - h + 1;
        for (int fx = r.left; fx < r.right; ++fx) {
            const int x = fx - mapRect.left;
            const int X = 2 * x - w + 1;
            const int col = HalfOffset(RoundHalfUpTruncate(X * c - Y * s)) + side / 2;
            const int row = HalfOffset(RoundHalfUpTruncate(X * s + Y * c)) + side / 2;
            dst[fx] = (col < 0 || row < 0 || col >= side || row >= side) ? outside : square.Row(row)[col];
        }
    }
    return true;
}

std::vector<platform::Point> ScaledPlaneTable(int planeSize, int dpi) {
    const std::array<int, 14>* dx = &kPlaneDx;
    const std::array<int, 14>* dy = &kPlaneDy;
    double factor = 1.0;
    switch (planeSize) {
        case kPlaneSmall: factor = 0.75; break;
        case kPlaneMedium: break;
        case kPlaneLarge: factor = 1.5; break;
        case kPlaneHeli: dx = &kHeliDx; dy = &kHeliDy; break;
        case kPlaneHaircross: return {};
        case kPlaneCanard: dx = &kCanardDx; dy = &kCanardDy; break;
        default: break;
    }
    std::vector<platform::Point> table(14);
    // Converted at 96 dpi with rounding half away from zero (the symbol stays symmetric).
    for (size_t i = 0; i < 14; ++i) {
        table[i].x = static_cast<int>(std::lround((*dx)[i] * factor * dpi / 96.0));
        table[i].y = static_cast<int>(std::lround((*dy)[i] * factor * dpi / 96.0));
    }
    return table;
}

std::vector<platform::Point> AircraftPolygon(const std::vector<platform::Point>& table, platform::Point at,
                                             double trackDegrees) {
    if (table.size() != 14) return {};
    std::vector<Point> pts(28);
    for (size_t i = 0; i < 14; ++i) {
        pts[i] = Point{at.x + table[i].x + 1, at.y + table[i].y};
        pts[27 - i] = Point{at.x - table[i].x, at.y + table[i].y};
    }
    if (trackDegrees != 0) RotatePoints(std::span<Point>(pts), Point{at.x, at.y}, trackDegrees);
    std::vector<platform::Point> out(28);
    for (size_t i = 0; i < 28; ++i) out[i] = {pts[i].x, pts[i].y};
    return out;
}

std::optional<ScaleBar> ComputeScaleBar(double lonScale, int32_t midLatitude, bool kilometres, int dpiX) {
    if (!(lonScale > 0) || lonScale > kMaxScaleBarLonScale) return std::nullopt;
    const int b = platform::ScaleToDpi(100, dpiX);
    const int32_t e = PixelsToArc(b, lonScale);
    const int32_t m = std::clamp(midLatitude, -kScaleBarLatitudeLimit, kScaleBarLatitudeLimit);
    double dist = RhumbDistanceCourse(m, 0, m, e);
    if (!(dist >= 0.01)) return std::nullopt;
    double pixelsPerUnit = b / dist;
    if (!kilometres) {
        dist *= kMetresPerKmToNm;
        pixelsPerUnit *= kNmPixelFactor;
    }
    static constexpr double kSteps[3] = {2.0, 2.5, 2.0};
    double v = 0.01;
    for (int i = 0; dist > v && i < 64; ++i) v *= kSteps[i % 3];
    ScaleBar bar;
    bar.value = v;
    const double px = v * pixelsPerUnit;
    bar.pixels = px >= 1e6 ? 1000000 : (static_cast<int>(px) / 4) * 4;
    const char* unit = kilometres ? "Km" : "nm";
    char text[64];
    if (v < 1)
        std::snprintf(text, sizeof text, "%04.2f %s", v, unit);
    else
        std::snprintf(text, sizeof text, "%d %s", static_cast<int>(v + 0.5), unit);
    bar.label = text;
    return bar;
}

CompassCircle ComputeCompassCircle(const platform::Rect& mapRect) {
    CompassCircle c;
    const int d = (mapRect.Width() + mapRect.Height()) / 4;
    c.gap = d / 6;
    c.radius = d;
    c.centre = {(mapRect.left + mapRect.right) / 2, mapRect.top + c.gap + d};
    return c;
}

}  // namespace trelvo
