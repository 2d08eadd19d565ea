/*
 * Geometry and selection behind the airspace warning: heights, vertical bands, where a heading
 * line meets an outline, the point-in-outline test, a grid index over bounding boxes, and the pass
 * that combines them. Coordinates are integer milliseconds of arc. Orientation tests run on exact
 * 64-bit integers, and only crossing positions use doubles. CheckAirspaces filters each candidate
 * by outline, class and vertical band, then tests either the aircraft's position or its path. The
 * index overload first asks AirspaceIndex::Query for the airspaces whose boxes meet the path's
 * rectangle, so Build must have run on the same data set.
 */
#include "database/AirspaceCheck.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace trelvo {

namespace {

// The inputs are int32 differences widened to 64 bits. With coordinates within ±648,000,000
// (±180°), the differences stay under 1.3e9 and the products under 1.7e18, inside int64.
int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }

// Sign of the turn a -> b -> c.
int Orientation(PathPoint a, PathPoint b, PathPoint c) {
    const int64_t v = Cross(int64_t(b.x) - a.x, int64_t(b.y) - a.y, int64_t(c.x) - a.x, int64_t(c.y) - a.y);
    // Gives 1 for a left turn, -1 for a right turn and 0 when the three points are collinear.
    return (v > 0) - (v < 0);
}

bool Between(int32_t v, int32_t a, int32_t b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// c lies on the segment a-b, given that the three are collinear.
bool OnSegment(PathPoint a, PathPoint b, PathPoint c) { return Between(c.x, a.x, b.x) && Between(c.y, a.y, b.y); }

// Projects c onto a-b as a fraction of its length: a=(0,0), b=(10,0), c=(4,3) gives 0.4. A
// zero-length path returns 0 instead of dividing by zero.
double ParamAlong(PathPoint a, PathPoint b, PathPoint c) {
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) return 0.0;
    return ((double(c.x) - a.x) * dx + (double(c.y) - a.y) * dy) / len2;
}

// Where the path a-b meets the edge c-d, if it does.
std::optional<PathCrossing> Meet(PathPoint a, PathPoint b, PathPoint c, PathPoint d) {
    const int o1 = Orientation(a, b, c);
    const int o2 = Orientation(a, b, d);
    const int o3 = Orientation(c, d, a);
    const int o4 = Orientation(c, d, b);
    // Each segment's endpoints lie on different sides of, or on, the other segment's line, so the
    // segments meet, including when an endpoint touches the other segment.
    if (o1 != o2 && o3 != o4) {
        // Not collinear (that would make all four zero), so the lines cross in one point.
        const double rx = double(b.x) - a.x, ry = double(b.y) - a.y;
        const double sx = double(d.x) - c.x, sy = double(d.y) - c.y;
        const double denom = rx * sy - ry * sx;
        // t solves a + t*r = c + u*s, and the clamp keeps rounding from pushing it outside 0..1.
        // Example: a=(0,0), b=(10,0), c=(5,-5), d=(5,5) gives 50/100 = 0.5 and the point (5,0).
        const double t = std::clamp(((double(c.x) - a.x) * sy - (double(c.y) - a.y) * sx) / denom, 0.0, 1.0);
        return PathCrossing{t, a.x + t * rx, a.y + t * ry};
    }
    // Some orientation is nonzero and the side tests failed, so the segments are apart.
    if (o1 != 0 || o2 != 0 || o3 != 0 || o4 != 0) return std::nullopt;
    // Collinear: the nearest shared point along the path.
    std::optional<PathCrossing> best;
    auto take = [&](PathPoint p) {
        const double t = std::clamp(ParamAlong(a, b, p), 0.0, 1.0);
        if (!best || t < best->t) best = PathCrossing{t, double(p.x), double(p.y)};
    };
    // Every endpoint that lies on the other segment is a shared point. The smallest t wins, so an
    // edge overlapping the path is met where the overlap begins.
    if (OnSegment(a, b, c)) take(c);
    if (OnSegment(a, b, d)) take(d);
    if (OnSegment(c, d, a)) take(a);
    if (OnSegment(c, d, b)) take(b);
    return best;
}

// The caller must have checked OutlineUsable, so firstPoint + i stays inside points.
PathPoint At(const AirspaceDatabase& db, const Airspace& a, int32_t i) {
    const AirspacePoint& p = db.points[static_cast<size_t>(a.firstPoint + i)];
    return {p.longitude, p.latitude};
}

// HasOutline ensures pointCount > 0 and a box that is not inverted. The range test keeps At and
// the raw pointer walks inside the point array.
bool OutlineUsable(const AirspaceDatabase& db, const Airspace& a) {
    return a.HasOutline() && a.firstPoint >= 0 &&
           static_cast<size_t>(a.firstPoint) + static_cast<size_t>(a.pointCount) <= db.points.size();
}

bool BoxContains(const Airspace& a, PathPoint p) {
    return p.x >= a.minLongitude && p.x <= a.maxLongitude && p.y >= a.minLatitude && p.y <= a.maxLatitude;
}

}  // namespace

AircraftHeights HeightsFor(double altitudeMetres, int32_t groundMetres) {
    AircraftHeights h;
    // The conversion truncates toward zero: 1000 m gives 3280 ft.
    h.msl = static_cast<int>(altitudeMetres * kFeetPerMetreCheck);
    // -9999 means no terrain and leaves agl at kUnknownAgl. Example: 1000 m over 400 m of ground
    // gives 1968 ft; an altitude below the ground value gives 0.
    if (groundMetres != -9999) {
        const int agl = static_cast<int>((altitudeMetres - groundMetres) * kFeetPerMetreCheck);
        h.agl = std::max(0, agl);
    }
    return h;
}

// Only the first letter is compared, ignoring case: "GND" and "AGL" count, "MSL" and "FL" do not,
// and an empty unit is not ground.
bool IsGroundReference(const std::string& unit) {
    return !unit.empty() && (std::toupper(static_cast<unsigned char>(unit[0])) == 'G' ||
                             std::toupper(static_cast<unsigned char>(unit[0])) == 'A');
}

static bool IsFlightLevel(const std::string& unit) {
    return unit.size() >= 2 && std::toupper(static_cast<unsigned char>(unit[0])) == 'F' &&
           std::toupper(static_cast<unsigned char>(unit[1])) == 'L';
}

// Flight levels print the value in hundreds: 6500 with "FL" gives "FL 65". Other units print the
// value first, as in "1500 AGL". snprintf cuts text that does not fit the buffer.
std::string LimitText(int32_t value, const std::string& unit) {
    char text[48];
    if (IsFlightLevel(unit))
        std::snprintf(text, sizeof text, "%s %d", unit.c_str(), value / 100);
    else
        std::snprintf(text, sizeof text, "%d %s", value, unit.c_str());
    return text;
}

bool WithinVerticalBand(const Airspace& a, const AircraftHeights& h, int margin) {
    int64_t lower = a.lowerLimit;
    // The margin lowers the limit only when it is smaller than the limit, so the band is not taken
    // below zero. With 150 ft, a lower limit of 1000 becomes 850, while a limit of 100 stays 100.
    if (margin < lower) lower -= margin;
    bool below;
    // A ground-referenced lower limit of 0 never excludes the aircraft. For a nonzero one, an
    // unknown agl (-9999) lies below the limit, so the airspace is skipped.
    if (IsGroundReference(a.lowerLimitUnit))
        below = lower != 0 && h.agl < lower;
    else
        below = h.msl < lower;
    if (below) return false;
    const int64_t upper = int64_t(a.upperLimit) + margin;
    // A ground-referenced upper limit needs a known agl; without terrain the airspace counts as
    // out of band.
    if (IsGroundReference(a.upperLimitUnit)) return h.AglKnown() && h.agl <= upper;
    return h.msl <= upper;
}

std::vector<PathCrossing> PathCrossings(const AirspaceDatabase& db, const Airspace& a, PathPoint from, PathPoint to) {
    std::vector<PathCrossing> out;
    if (!OutlineUsable(db, a)) return out;
    const int32_t n = a.pointCount;
    // Edge i runs from point i-1 to point i. Edge 0 closes the outline from the last point back to
    // the first.
    for (int32_t i = 0; i < n; ++i) {
        const PathPoint c = At(db, a, i == 0 ? n - 1 : i - 1);
        const PathPoint d = At(db, a, i);
        if (c == d) continue;
        if (auto m = Meet(from, to, c, d)) out.push_back(*m);
    }
    // Sorting by t lets the tolerance merge below compare only neighbours.
    std::sort(out.begin(), out.end(), [](const PathCrossing& l, const PathCrossing& r) { return l.t < r.t; });
    // A path through a corner meets both edges there: one crossing.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const PathCrossing& l, const PathCrossing& r) { return std::fabs(l.t - r.t) < 1e-12; }),
              out.end());
    return out;
}

std::optional<PathCrossing> FirstPathCrossing(const AirspaceDatabase& db, const Airspace& a, PathPoint from,
                                              PathPoint to) {
    if (!OutlineUsable(db, a)) return std::nullopt;
    // Only edges whose box meets the path's box can meet it.
    const int32_t minX = std::min(from.x, to.x), maxX = std::max(from.x, to.x);
    const int32_t minY = std::min(from.y, to.y), maxY = std::max(from.y, to.y);
    std::optional<PathCrossing> best;
    const int32_t n = a.pointCount;
    // This is a raw pointer into the shared array. OutlineUsable above guarantees that points
    // firstPoint through firstPoint+n-1 exist.
    const AirspacePoint* p = db.points.data() + a.firstPoint;
    for (int32_t i = 0; i < n; ++i) {
        const AirspacePoint& pc = p[i == 0 ? n - 1 : i - 1];
        const AirspacePoint& pd = p[i];
        if (std::max(pc.longitude, pd.longitude) < minX || std::min(pc.longitude, pd.longitude) > maxX ||
            std::max(pc.latitude, pd.latitude) < minY || std::min(pc.latitude, pd.latitude) > maxY)
            continue;
        const PathPoint c{pc.longitude, pc.latitude}, d{pd.longitude, pd.latitude};
        if (c == d) continue;
        // Only a strictly smaller t replaces the best, so on a tie the earlier edge's crossing
        // stays.
        if (auto m = Meet(from, to, c, d); m && (!best || m->t < best->t)) best = m;
    }
    return best;
}

bool InsideOutline(const AirspaceDatabase& db, const Airspace& a, PathPoint p) {
    if (!OutlineUsable(db, a)) return false;
    bool inside = false;
    const int32_t n = a.pointCount;
    const AirspacePoint* pts = db.points.data() + a.firstPoint;
    for (int32_t i = 0; i < n; ++i) {
        const AirspacePoint& pi = pts[i == 0 ? n - 1 : i - 1];
        const AirspacePoint& pj = pts[i];
        // Half-open in latitude, so a ray through a corner is counted once.
        const bool up = pi.latitude <= p.y && pj.latitude > p.y;
        const bool down = pi.latitude > p.y && pj.latitude <= p.y;
        if (!up && !down) continue;
        const int o = Orientation({pi.longitude, pi.latitude}, {pj.longitude, pj.latitude}, p);
        // The test casts a ray toward +x. An upward edge with the point on its left, or a downward
        // edge with the point on its right, crosses the ray and flips the parity. A point exactly
        // on an edge gives o = 0 and flips nothing for that edge.
        if ((up && o > 0) || (down && o < 0)) inside = !inside;
    }
    return inside;
}

// --- index ----------------------------------------------------------------------------------

namespace {
// This caps the grid's columns and rows, so it has at most 65,536 cells.
constexpr int kMaxGridSide = 256;
// A box spanning more cells than this goes into wide_ instead of being listed in every cell.
constexpr int64_t kWideCells = 64;
}  // namespace

int AirspaceIndex::CellX(int64_t x) const {
    // The offset is divided and then clamped, so coordinates outside the grid fall into the border
    // cells.
    return static_cast<int>(std::clamp<int64_t>((x - originX_) / cellW_, 0, columns_ - 1));
}
int AirspaceIndex::CellY(int64_t y) const {
    return static_cast<int>(std::clamp<int64_t>((y - originY_) / cellH_, 0, rows_ - 1));
}

void AirspaceIndex::Build(const AirspaceDatabase& db) {
    // Box{1,1,0,0} is inverted (min above max). Unusable airspaces keep it, and the cell loop
    // below skips them.
    boxes_.assign(db.airspaces.size(), Box{1, 1, 0, 0});
    cells_.clear();
    wide_.clear();
    count_ = db.airspaces.size();
    // All marks start at 0 and stamp_ at 0, so the first Query's stamp of 1 matches none of them.
    seen_.assign(count_, 0);
    stamp_ = 0;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    size_t usable = 0;
    for (size_t i = 0; i < db.airspaces.size(); ++i) {
        const Airspace& a = db.airspaces[i];
        if (!OutlineUsable(db, a)) continue;
        boxes_[i] = {a.minLongitude, a.minLatitude, a.maxLongitude, a.maxLatitude};
        minX = std::min<int64_t>(minX, a.minLongitude);
        minY = std::min<int64_t>(minY, a.minLatitude);
        maxX = std::max<int64_t>(maxX, a.maxLongitude);
        maxY = std::max<int64_t>(maxY, a.maxLatitude);
        ++usable;
    }
    // The index is marked built even with no usable airspace; Query then answers empty through
    // columns_ == 0.
    built_ = true;
    if (usable == 0) {
        columns_ = rows_ = 0;
        return;
    }
    // This gives about one cell per usable airspace: 100 usable airspaces give an 11 × 11 grid.
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(usable))) + 1, 1, kMaxGridSide);
    columns_ = rows_ = side;
    originX_ = minX;
    originY_ = minY;
    // The +1 makes the cells together span more than the range, so the maximum coordinate still
    // maps into the last cell. A range of 1000 with side 11 gives width 91, and 11 × 91 = 1001.
    cellW_ = std::max<int64_t>(1, (maxX - minX) / side + 1);
    cellH_ = std::max<int64_t>(1, (maxY - minY) / side + 1);
    cells_.assign(static_cast<size_t>(columns_) * rows_, {});
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const Box& b = boxes_[i];
        if (b.minX > b.maxX) continue;
        const int x0 = CellX(b.minX), x1 = CellX(b.maxX), y0 = CellY(b.minY), y1 = CellY(b.maxY);
        // The covered cell count is computed in 64 bits. For example, 9 × 8 = 72 cells exceeds the
        // limit, so the airspace goes into wide_.
        if (int64_t(x1 - x0 + 1) * (y1 - y0 + 1) > kWideCells) {
            wide_.push_back(static_cast<int>(i));
            continue;
        }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) cells_[static_cast<size_t>(y) * columns_ + x].push_back(static_cast<int>(i));
    }
}

void AirspaceIndex::Query(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, std::vector<int>& out) const {
    out.clear();
    if (!built_ || columns_ == 0) return;
    // A fresh stamp per query replaces clearing seen_. When the 32-bit stamp wraps to 0, the marks
    // are zeroed and counting restarts at 1, so stale marks cannot match.
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    auto consider = [&](int i) {
        // Airspaces listed in several cells, or in wide_, are tested only once per query.
        if (seen_[static_cast<size_t>(i)] == stamp_) return;
        seen_[static_cast<size_t>(i)] = stamp_;
        const Box& b = boxes_[static_cast<size_t>(i)];
        // Cell membership is coarse, so each box is still tested against the closed query
        // rectangle.
        if (b.maxX < minX || b.minX > maxX || b.maxY < minY || b.minY > maxY) return;
        out.push_back(i);
    };
    for (int i : wide_) consider(i);
    const int64_t gridMaxX = originX_ + cellW_ * columns_, gridMaxY = originY_ + cellH_ * rows_;
    // Cells are walked only when the rectangle meets the grid's extent. This avoids walking
    // clamped border cells for a rectangle that lies wholly outside.
    if (int64_t(maxX) >= originX_ && int64_t(minX) < gridMaxX && int64_t(maxY) >= originY_ && int64_t(minY) < gridMaxY) {
        const int x0 = CellX(minX), x1 = CellX(maxX), y0 = CellY(minY), y1 = CellY(maxY);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int i : cells_[static_cast<size_t>(y) * columns_ + x]) consider(i);
    }
    // Cells and wide_ yield indices out of order. Sorting restores the ascending order that the
    // check pass needs for its first-warning rule.
    std::sort(out.begin(), out.end());
}

// --- the pass -------------------------------------------------------------------------------

bool SameClass(const std::string& typ, const char* text) {
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (i >= typ.size()) return false;
        if (std::toupper(static_cast<unsigned char>(typ[i])) != std::toupper(static_cast<unsigned char>(text[i])))
            return false;
    }
    // The texts are equal only when both end together: "fis" matches "FIS", but "FISA" and "FI" do
    // not.
    return i == typ.size();
}

AirspaceCheckResult CheckAirspaces(const AirspaceDatabase& db, const AirspaceCheckInput& in,
                                   const AirspaceCheckSettings& settings, const std::vector<int>* candidates) {
    AirspaceCheckResult r;
    // With candidates, the pass walks only those indices. They must be ascending for "first
    // warning" and "last holding" to follow database order.
    const size_t count = candidates ? candidates->size() : db.airspaces.size();
    for (size_t k = 0; k < count; ++k) {
        const int i = candidates ? (*candidates)[k] : static_cast<int>(k);
        const Airspace& a = db.airspaces[static_cast<size_t>(i)];
        if (!OutlineUsable(db, a)) continue;
        if (SameClass(a.typ, "E")) continue;
        if (!WithinVerticalBand(a, in.heights, settings.safetyMarginFeet)) continue;
        const bool fis = SameClass(a.typ, "FIS");
        const bool boxHoldsAircraft = BoxContains(a, in.aircraft);
        // Once a warning is set, the path test and currentIndex are no longer updated. Only an FIS
        // sector can still be recorded, and then by its box alone.
        if (r.warnedIndex >= 0) {
            if (fis && boxHoldsAircraft) r.fisIndex = i;
            continue;
        }
        ++r.checked;
        // The cheap box test guards the outline walk.
        const bool inside = boxHoldsAircraft && InsideOutline(db, a, in.aircraft);
        if (!inside) {
            // An airspace that does not hold the aircraft warns when the heading line meets its
            // outline. The first such airspace in order wins, with its nearest crossing as the
            // entry.
            if (const auto entry = FirstPathCrossing(db, a, in.aircraft, in.headingLineEnd)) {
                r.warnedIndex = i;
                r.entry = *entry;
            }
            continue;
        }
        // Later holding airspaces overwrite earlier ones, so the last one in order is kept.
        if (fis)
            r.fisIndex = i;
        else
            r.currentIndex = i;
    }
    return r;
}

AirspaceCheckResult CheckAirspaces(const AirspaceDatabase& db, const AirspaceIndex& index, const AirspaceCheckInput& in,
                                   const AirspaceCheckSettings& settings, std::vector<int>& scratch) {
    // The query rectangle spans the aircraft and the heading line end, so it covers every box that
    // the position or the path can touch. Query clears and refills scratch, which can be reused
    // across calls.
    index.Query(std::min(in.aircraft.x, in.headingLineEnd.x), std::min(in.aircraft.y, in.headingLineEnd.y),
                std::max(in.aircraft.x, in.headingLineEnd.x), std::max(in.aircraft.y, in.headingLineEnd.y), scratch);
    return CheckAirspaces(db, in, settings, &scratch);
}

std::string AirspaceSoundName(const std::string& typ) {
    std::string name;
    for (char ch : typ)
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    if (name.empty()) return name;
    return name + ".wav";
}

}  // namespace trelvo
