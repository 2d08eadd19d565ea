#include "view/FrameGeometry.hpp"

#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"
#include "view/ViewState.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <vector>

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

namespace {

// The rotation works out the same doubles as RotationSource, X c - Y s and X s + Y c, but
// with the products of the column (X c, X s) made once per call and those of the row once
// per row: per pixel one addition, the rounding and the halving remain, with no trigonometry
// and no branches, so the result is RotationSource's pixel for pixel. Where the processor has
// AVX2, the pixels of a row inside the square go eight at a time.

// Copies pixels [from, to) of one frame row, whose sources all lie inside the square.
// xc, xs: X c and X s per map column; ys = Y s, yc = Y c of the row.
void RotateRowScalar(const double* xc, const double* xs, double ys, double yc, int from, int to, int half,
                     size_t stride, const uint32_t* source, uint32_t* dst) {
    for (int k = from; k < to; ++k) {
        const int col = HalfOffset(static_cast<int>((xc[k] - ys) + 0.5)) + half;
        const int row = HalfOffset(static_cast<int>((xs[k] + yc) + 0.5)) + half;
        dst[k] = source[static_cast<size_t>(row) * stride + static_cast<size_t>(col)];
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TRELVO_ROTATE_AVX2 1
// HalfOffset of eight values: (u - 1) >> 1 above zero, (u + 1) >> 1 otherwise.
__attribute__((target("avx2"))) inline __m256i HalfOffset8(__m256i u) {
    const __m256i positive = _mm256_cmpgt_epi32(u, _mm256_setzero_si256());  // -1 where u > 0
    const __m256i adjusted =
        _mm256_add_epi32(_mm256_add_epi32(u, _mm256_set1_epi32(1)), _mm256_add_epi32(positive, positive));
    return _mm256_srai_epi32(adjusted, 1);
}

// Eight truncated values of (p[i] + q) + 0.5, or of (p[i] - q) + 0.5 when subtract is set.
template <bool subtract>
__attribute__((target("avx2"))) inline __m256i Truncated8(const double* p, __m256d q) {
    const __m256d rounding = _mm256_set1_pd(0.5);
    const __m256d lo = subtract ? _mm256_sub_pd(_mm256_loadu_pd(p), q) : _mm256_add_pd(_mm256_loadu_pd(p), q);
    const __m256d hi = subtract ? _mm256_sub_pd(_mm256_loadu_pd(p + 4), q) : _mm256_add_pd(_mm256_loadu_pd(p + 4), q);
    return _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_add_pd(hi, rounding)),
                            _mm256_cvttpd_epi32(_mm256_add_pd(lo, rounding)));
}

__attribute__((target("avx2"))) void RotateRowAvx2(const double* xc, const double* xs, double ys, double yc,
                                                  int from, int to, int half, size_t stride,
                                                  const uint32_t* source, uint32_t* dst) {
    const __m256d vys = _mm256_set1_pd(ys), vyc = _mm256_set1_pd(yc);
    const __m256i vhalf = _mm256_set1_epi32(half), vstride = _mm256_set1_epi32(static_cast<int>(stride));
    int k = from;
    for (; k + 8 <= to; k += 8) {
        // The same operations in the same order as the scalar form: the same doubles.
        const __m256i col = _mm256_add_epi32(HalfOffset8(Truncated8<true>(xc + k, vys)), vhalf);
        const __m256i row = _mm256_add_epi32(HalfOffset8(Truncated8<false>(xs + k, vyc)), vhalf);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(row, vstride), col);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), at, 4));
    }
    RotateRowScalar(xc, xs, ys, yc, k, to, half, stride, source, dst);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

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
    const uint32_t* source = square.Data();
    const size_t stride = static_cast<size_t>(square.Stride());
    // Beyond these sizes (or for an angle that is no number) the double form's saturating
    // conversion matters: such rotations take RotationSource itself.
    const bool direct = w <= (1 << 20) && h <= (1 << 20) && side <= (1 << 14) && std::isfinite(s) && std::isfinite(c);
    // X c and X s per column of the frame's part of the map (index 0 = column r.left).
    const int n = r.Width();
    std::vector<double> xc(direct ? static_cast<size_t>(n) : 0), xs(xc.size());
    for (size_t k = 0; k < xc.size(); ++k) {
        const int X = 2 * (r.left - mapRect.left + static_cast<int>(k)) - w + 1;
        xc[k] = X * c;
        xs[k] = X * s;
    }
    const int half = side / 2;
    auto sourceOf = [&](size_t k, double ys, double yc, int& col, int& row) {
        col = HalfOffset(static_cast<int>((xc[k] - ys) + 0.5)) + half;
        row = HalfOffset(static_cast<int>((xs[k] + yc) + 0.5)) + half;
        return col >= 0 && row >= 0 && col < side && row < side;
    };
    int rows = 0;
    // Rows from the bottom, as the device's bottom-up surfaces are walked.
    for (int fy = r.bottom - 1; fy >= r.top; --fy) {
        if (++rows % kRowsPerPause == 0) {
            if (pause) pause();
            if (busy && busy()) return false;
        }
        uint32_t* dst = frame.Row(fy) + r.left;
        const int y = fy - mapRect.top;
        if (!direct) {
            for (int fx = r.left; fx < r.right; ++fx) {
                const auto at = RotationSource(fx - mapRect.left, y, w, h, side, s, c);
                dst[fx - r.left] = at ? square.Row(at->y)[at->x] : outside;
            }
            continue;
        }
        const int Y = 2 * y - h + 1;
        const double ys = Y * s, yc = Y * c;
        // The source column and row change steadily along the row, so the pixels inside the
        // square are one run: found from both ends, and copied without checks.
        int from = 0, to = n, col = 0, row = 0;
        while (from < to && !sourceOf(static_cast<size_t>(from), ys, yc, col, row)) dst[from++] = outside;
        while (to > from && !sourceOf(static_cast<size_t>(to - 1), ys, yc, col, row)) dst[--to] = outside;
#ifdef TRELVO_ROTATE_AVX2
        if (HasAvx2()) {
            RotateRowAvx2(xc.data(), xs.data(), ys, yc, from, to, half, stride, source, dst);
            continue;
        }
#endif
        RotateRowScalar(xc.data(), xs.data(), ys, yc, from, to, half, stride, source, dst);
    }
    return true;
}

platform::Rect RotationReadArea(int side, const platform::Rect& mapRect, double angleDegrees) {
    const platform::Rect all{0, 0, side, side};
    const int w = mapRect.Width();
    const int h = mapRect.Height();
    if (side <= 0 || w <= 0 || h <= 0) return {};
    const double a = -angleDegrees * kPi / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    if (!std::isfinite(s) || !std::isfinite(c)) return all;
    // The source column and row grow or shrink steadily along the map's rows and columns, so
    // the map's corner pixels reach furthest; one pixel more on every side for safety.
    platform::Rect box{side, side, -1, -1};
    for (const int x : {0, w - 1}) {
        for (const int y : {0, h - 1}) {
            const int X = 2 * x - w + 1;
            const int Y = 2 * y - h + 1;
            const int col = HalfOffset(RoundHalfUpTruncate(X * c - Y * s)) + side / 2;
            const int row = HalfOffset(RoundHalfUpTruncate(X * s + Y * c)) + side / 2;
            box = {std::min(box.left, col), std::min(box.top, row), std::max(box.right, col), std::max(box.bottom, row)};
        }
    }
    return platform::Rect{box.left - 1, box.top - 1, box.right + 2, box.bottom + 2}.Intersect(all);
}

bool RotationReadRows::Contains(platform::Point p) const {
    if (p.y < top || p.y - top >= static_cast<int>(spans.size())) return false;
    const platform::RowSpan& span = spans[static_cast<size_t>(p.y - top)];
    return p.x >= span.left && p.x < span.right;
}

RotationReadRows RotationReadSpans(int side, const platform::Rect& mapRect, double angleDegrees) {
    const platform::Rect box = RotationReadArea(side, mapRect, angleDegrees);
    RotationReadRows rows;
    rows.top = box.top;
    if (box.IsEmpty()) return rows;
    const double a = -angleDegrees * kPi / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    if (!std::isfinite(s) || !std::isfinite(c)) {
        rows.spans.assign(static_cast<size_t>(box.Height()), platform::RowSpan{box.left, box.right});
        return rows;
    }
    rows.spans.assign(static_cast<size_t>(box.Height()), platform::RowSpan{box.right, box.left});
    // The sources of the map's corner pixels, unrounded, in order around the map: the rounding
    // and halving of the rotation move a pixel's source by at most one, so the runs get two
    // columns and rows to spare.
    const int w = mapRect.Width(), h = mapRect.Height();
    std::array<std::pair<double, double>, 4> corner;
    const int xs[4] = {0, w - 1, w - 1, 0}, ys[4] = {0, 0, h - 1, h - 1};
    for (int i = 0; i < 4; ++i) {
        const double X = 2.0 * xs[i] - w + 1, Y = 2.0 * ys[i] - h + 1;
        corner[static_cast<size_t>(i)] = {(X * c - Y * s) / 2.0 + side / 2, (X * s + Y * c) / 2.0 + side / 2};
    }
    constexpr int kSpare = 2;
    for (size_t i = 0; i < 4; ++i) {
        const auto [u0, v0] = corner[i];
        const auto [u1, v1] = corner[(i + 1) % 4];
        const int first = std::max(box.top, static_cast<int>(std::floor(std::min(v0, v1))) - kSpare);
        const int last = std::min(box.bottom - 1, static_cast<int>(std::ceil(std::max(v0, v1))) + kSpare);
        for (int y = first; y <= last; ++y) {
            // Where the edge meets row y; rows just past its ends take the nearer end.
            const double t = v1 == v0 ? 0.0 : std::clamp((y - v0) / (v1 - v0), 0.0, 1.0);
            const double lo = v1 == v0 ? std::min(u0, u1) : u0 + t * (u1 - u0);
            const double hi = v1 == v0 ? std::max(u0, u1) : lo;
            platform::RowSpan& span = rows.spans[static_cast<size_t>(y - box.top)];
            span.left = std::min(span.left, static_cast<int>(std::floor(lo)) - kSpare);
            span.right = std::max(span.right, static_cast<int>(std::floor(hi)) + kSpare + 1);
        }
    }
    for (platform::RowSpan& span : rows.spans) {
        span.left = std::max(span.left, box.left);
        span.right = std::max(span.left, std::min(span.right, box.right));
    }
    return rows;
}

void ClearRotationReadArea(platform::Bitmap& square, const platform::Rect& mapRect, double angleDegrees,
                           platform::Colour colour, std::span<const platform::Rect> covered) {
    const int side = std::min(square.Width(), square.Height());
    ClearRotationReadArea(square, RotationReadSpans(side, mapRect, angleDegrees), colour, covered);
}

void ClearRotationReadArea(platform::Bitmap& square, const RotationReadRows& read, platform::Colour colour,
                           std::span<const platform::Rect> covered) {
    const uint32_t pixel = platform::PixelFromColour(colour);
    std::vector<std::pair<int, int>> spans;  // covered columns of a row, [left, right)
    for (size_t i = 0; i < read.spans.size(); ++i) {
        const int y = read.top + static_cast<int>(i);
        const platform::RowSpan area = read.spans[i];
        if (area.left >= area.right) continue;
        spans.clear();
        for (const platform::Rect& c : covered) {
            if (y < c.top || y >= c.bottom) continue;
            const int left = std::max(c.left, area.left), right = std::min(c.right, area.right);
            if (left < right) spans.emplace_back(left, right);
        }
        std::sort(spans.begin(), spans.end());
        uint32_t* row = square.Row(y);
        int x = area.left;
        for (const auto& [left, right] : spans) {
            if (left > x) std::fill(row + x, row + left, pixel);
            x = std::max(x, right);
        }
        if (x < area.right) std::fill(row + x, row + area.right, pixel);
    }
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
