/*
 * Pure geometry for the attitude display. Bank is folded into (-180, 180], and non-finite inputs
 * fall back to zero or to empty results. The horizon is a half-plane clip of the display
 * rectangle. The ladder rungs are turned about the centre with the same sine and cosine convention
 * as the horizon. Tape marks and speed bands are plain ranges that the drawing code paints.
 */
#include "view/AttitudeGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trelvo {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
// The upper end given to the red band.
constexpr double kEndlessSpeed = 100000.0;

int Round(double v) { return static_cast<int>(std::lround(v)); }

struct Vec {
    double x;
    double y;
};

}  // namespace

double NormalisedBank(double bank) {
    if (!std::isfinite(bank)) return 0.0;
    // fmod keeps the sign: -190 becomes 170, 540 becomes 180, and -180 also becomes 180.
    double b = std::fmod(bank, 360.0);
    if (b <= -180.0) b += 360.0;
    else if (b > 180.0) b -= 360.0;
    return b;
}

std::vector<platform::Point> ClipRectToHalfPlane(const platform::Rect& r, double ax, double ay, double nx, double ny) {
    // Sutherland-Hodgman against one edge: keeps the corners with (p - a) . n >= 0.
    const Vec corners[4] = {{double(r.left), double(r.top)},
                            {double(r.right), double(r.top)},
                            {double(r.right), double(r.bottom)},
                            {double(r.left), double(r.bottom)}};
    auto side = [&](Vec p) { return (p.x - ax) * nx + (p.y - ay) * ny; };
    std::vector<Vec> out;
    for (int i = 0; i < 4; ++i) {
        const Vec p = corners[i];
        const Vec q = corners[(i + 1) % 4];
        // Each edge keeps its start corner when that corner is on the kept side. It adds the
        // crossing point when its two ends lie on opposite sides, where the denominator cannot be
        // zero because the signs differ.
        const double sp = side(p);
        const double sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
            const double t = sp / (sp - sq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    std::vector<platform::Point> points;
    for (const Vec& v : out) {
        const platform::Point p{Round(v.x), Round(v.y)};
        // A crossing that rounds onto a corner adds nothing.
        if (points.empty() || !(points.back().x == p.x && points.back().y == p.y)) points.push_back(p);
    }
    // After rounding, the last point can repeat the first. Fewer than three points left means the
    // kept side holds at most a point or an edge of the rectangle, so the result is empty.
    while (points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
        points.pop_back();
    if (points.size() < 3) points.clear();
    return points;
}

Horizon ComputeHorizon(const platform::Rect& display, double bankDegrees, double pitchDegrees, double pixelsPerDegree) {
    Horizon h;
    const double bank = NormalisedBank(bankDegrees);
    // Example: bank 0, pitch 5 and 4 px per degree put a 20 px below the centre with the normal
    // (0, -1), so the polygon is everything above that row.
    const double pitch = std::isfinite(pitchDegrees) ? std::clamp(pitchDegrees, -180.0, 180.0) : 0.0;
    const double s = std::sin(bank * kRadians);
    const double c = std::cos(bank * kRadians);
    const double cx = (display.left + display.right) / 2.0;
    const double cy = (display.top + display.bottom) / 2.0;
    // The centre moved down by the pitch, turned clockwise with the line about the display
    // centre: (0, d) turned by the bank is (-d sin, d cos).
    const double d = pitch * pixelsPerDegree;
    const double ax = cx - d * s;
    const double ay = cy + d * c;
    // The line's "up" normal: (0, -1) turned clockwise by the bank.
    double nx = s;
    double ny = -c;
    // At exactly ±90 degrees the sky is still the polygon.
    h.skyIsBackground = std::abs(bank) > 90.0;
    // Upside down the normal points down the screen: the polygon is the screen's upper side,
    // which is the ground, on the sky's background.
    if (h.skyIsBackground) {
        nx = -nx;
        ny = -ny;
    }
    h.polygon = ClipRectToHalfPlane(display, ax, ay, nx, ny);
    return h;
}

std::vector<LadderRung> PitchLadder(platform::Point centre, double bankDegrees, double pitchDegrees,
                                    double pixelsPerDegree, int halfWidthTens, int halfWidthFives) {
    std::vector<LadderRung> rungs;
    if (!std::isfinite(pitchDegrees)) return rungs;
    const double bank = NormalisedBank(bankDegrees);
    const double s = std::sin(bank * kRadians);
    const double c = std::cos(bank * kRadians);
    // The pitch is cut toward zero: 23 gives rungs at 5 .. 35 and -7 gives -15 .. 15. There are
    // always seven rungs.
    const int base = static_cast<int>(std::trunc(std::clamp(pitchDegrees, -90.0, 90.0) / 10.0)) * 10;
    for (int k = -15; k <= 15; k += 5) {
        const int degrees = base + k;
        // C++ % keeps the sign, so -10 counts as a ten and -15 does not; the zero rung is never
        // labelled.
        const bool tens = degrees % 10 == 0;
        const double half = tens ? halfWidthTens : halfWidthFives;
        // A rung above the horizon is higher on the screen by its pitch.
        const double dy = (pitchDegrees - degrees) * pixelsPerDegree;
        auto at = [&](double x) {
            return platform::Point{Round(centre.x + x * c - dy * s), Round(centre.y + x * s + dy * c)};
        };
        rungs.push_back({degrees, at(-half), at(half), tens && degrees != 0});
    }
    return rungs;
}

double TapeY(const platform::Rect& tape, double value, double current, double span) {
    const double mid = (tape.top + tape.bottom) / 2.0;
    return mid - (value - current) * tape.Height() / span;
}

std::vector<TapeMark> TapeMarks(const platform::Rect& tape, double value, double span, int step, int labelStep) {
    std::vector<TapeMark> marks;
    // A non-finite value, a non-positive span or step, or a flat tape gives no marks.
    if (!std::isfinite(value) || span <= 0 || step <= 0 || tape.Height() <= 0) return marks;
    const double low = value - span / 2;
    const double high = value + span / 2;
    // Example: value 100, span 40 and step 5 walk 80, 85 .. 120. A row pushed just outside the
    // tape by floating error is dropped.
    for (long long v = static_cast<long long>(std::ceil(low / step)) * step; v <= high; v += step) {
        const double y = TapeY(tape, static_cast<double>(v), value, span);
        if (y < tape.top || y > tape.bottom) continue;
        marks.push_back({static_cast<int>(v), Round(y), labelStep > 0 && v % labelStep == 0});
    }
    return marks;
}

std::vector<SpeedBandRange> SpeedBands(const SpeedMarks& m) {
    std::vector<SpeedBandRange> bands;
    // With the defaults: white 36..39, white-green 39..60, green 60..88, yellow 88..110 and red
    // from 110. Empty or reversed ranges are left out.
    const double whiteEnd = std::min(m.vf, std::max(m.stall, m.stall1));
    auto add = [&](SpeedBand b, double from, double to) {
        if (to > from) bands.push_back({b, from, to});
    };
    add(SpeedBand::White, m.stall, whiteEnd);
    add(SpeedBand::WhiteGreen, whiteEnd, m.vf);
    add(SpeedBand::Green, m.vf, m.vno);
    add(SpeedBand::Yellow, m.vno, m.vne);
    add(SpeedBand::Red, m.vne, kEndlessSpeed);
    return bands;
}

}  // namespace trelvo
