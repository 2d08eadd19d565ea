#include "database/WaypointOverlay.hpp"

#include "foundation/Geometry.hpp"

#include <algorithm>
#include <cstdio>

namespace trelvo {

namespace {

constexpr double kNone = 1e99;
constexpr double kFourLetterReferenceKm = 10.0;
constexpr double kKmToNm = 0.5399568035;

}  // namespace

bool WaypointTypeShown(int flags, std::int32_t type) {
    int bit = -1;
    switch (type) {
        case kTypeAirport: bit = 0; break;
        case kTypePublicAirfield:
        case kTypeMilitaryAirfield:
        case kTypeOtherAirfield: bit = 1; break;
        case kTypeGliderAirfield: bit = 2; break;
        case kTypeUltralightAirfield: bit = 3; break;
        case kTypeHelicopterAirfield: bit = 4; break;
        case kTypeReporting:
        case kTypeMilitaryReport: bit = 5; break;
        case kTypeVor:
        case kTypeVorDme: bit = 6; break;
        case kTypeNdb: bit = 7; break;
        case kTypeLocalizer:
        case kTypeIntersection: bit = 8; break;
        case kTypeUserpoint: bit = 9; break;
        default: return false;
    }
    return (flags & (1 << bit)) != 0;
}

std::int64_t WaypointGrid::Cell(std::int32_t value) {
    // Floor division, so cells west and south of zero are as wide as the others.
    const std::int64_t v = value;
    return v >= 0 ? v / kCellMas : -((-v + kCellMas - 1) / kCellMas);
}

std::uint64_t WaypointGrid::Key(std::int64_t row, std::int64_t column) {
    // Rows and columns of the whole earth fit 16 bits each after the offset.
    return (static_cast<std::uint64_t>(row + 0x8000) << 32) | static_cast<std::uint64_t>(column + 0x8000);
}

void WaypointGrid::Build(const std::vector<Waypoint>& points) {
    // A counting sort instead of a comparison sort: the index is built at every start, and
    // placing each point in array order behind its cell's running offset gives the order
    // (cell, then array index) in two linear passes. Cells are counted over the rows and
    // columns the points span only, so a regional database needs few counters; a database
    // spread so thinly that its span holds far more cells than points is placed by column and
    // then, stably, by row instead (two passes, the same order).
    entries_.clear();
    source_ = points.data();
    size_ = points.size();
    built_ = true;
    if (points.empty()) return;
    const std::size_t n = points.size();
    std::vector<std::int32_t> rows(n), columns(n);
    std::int32_t rowMin = 0, rowMax = 0, columnMin = 0, columnMax = 0;
    for (std::size_t i = 0; i < n; ++i) {
        rows[i] = static_cast<std::int32_t>(Cell(points[i].latitude));
        columns[i] = static_cast<std::int32_t>(Cell(points[i].longitude));
        if (i == 0) {
            rowMin = rowMax = rows[0];
            columnMin = columnMax = columns[0];
            continue;
        }
        rowMin = std::min(rowMin, rows[i]);
        rowMax = std::max(rowMax, rows[i]);
        columnMin = std::min(columnMin, columns[i]);
        columnMax = std::max(columnMax, columns[i]);
    }
    const std::size_t rowSpan = static_cast<std::size_t>(rowMax - rowMin) + 1;
    const std::size_t columnSpan = static_cast<std::size_t>(columnMax - columnMin) + 1;
    // Stable placement by bucket: offsets from the counts, then each point behind the ones of
    // its bucket that came before it.
    auto place = [n](std::size_t buckets, auto bucketOf, auto indexAt, auto put) {
        std::vector<std::uint32_t> next(buckets + 1, 0);
        for (std::size_t k = 0; k < n; ++k) ++next[bucketOf(indexAt(k)) + 1];
        for (std::size_t b = 1; b <= buckets; ++b) next[b] += next[b - 1];
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t i = indexAt(k);
            put(next[bucketOf(i)]++, i);
        }
    };
    entries_.resize(n);
    auto putEntry = [&](std::uint32_t at, std::uint32_t i) {
        entries_[at] = Entry{Key(rows[i], columns[i]), i, points[i].latitude, points[i].longitude};
    };
    auto rowOf = [&](std::uint32_t i) { return static_cast<std::size_t>(rows[i] - rowMin); };
    auto columnOf = [&](std::uint32_t i) { return static_cast<std::size_t>(columns[i] - columnMin); };
    auto arrayOrder = [](std::size_t k) { return static_cast<std::uint32_t>(k); };
    if (rowSpan * columnSpan <= 4 * n + 4096) {
        place(rowSpan * columnSpan, [&](std::uint32_t i) { return rowOf(i) * columnSpan + columnOf(i); }, arrayOrder,
              putEntry);
    } else {
        std::vector<std::uint32_t> byColumn(n);
        place(columnSpan, columnOf, arrayOrder, [&](std::uint32_t at, std::uint32_t i) { byColumn[at] = i; });
        place(rowSpan, rowOf, [&](std::size_t k) { return byColumn[k]; }, putEntry);
    }
}

void WaypointGrid::Clear() {
    entries_.clear();
    source_ = nullptr;
    size_ = 0;
    built_ = false;
}

void WaypointGrid::Query(const GeoArea& a, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (a.east <= a.west || a.north <= a.south || entries_.empty()) return;
    const std::int64_t r0 = Cell(a.south), r1 = Cell(a.north);
    const std::int64_t c0 = Cell(a.west), c1 = Cell(a.east);
    // An area wider than the database's cells are worth walking one by one: no index needed.
    if ((r1 - r0 + 1) * (c1 - c0 + 1) > static_cast<std::int64_t>(entries_.size())) {
        for (const Entry& e : entries_)
            if (a.Contains(e.latitude, e.longitude)) out.push_back(e.index);
        std::sort(out.begin(), out.end());
        return;
    }
    for (std::int64_t r = r0; r <= r1; ++r) {
        const Entry first{Key(r, c0), 0, 0, 0};
        auto from = std::lower_bound(entries_.begin(), entries_.end(), first);
        const std::uint64_t last = Key(r, c1);
        for (auto it = from; it != entries_.end() && it->key <= last; ++it)
            if (a.Contains(it->latitude, it->longitude)) out.push_back(it->index);
    }
    std::sort(out.begin(), out.end());
}

std::size_t LocatorLength(const std::string& locator) {
    std::size_t n = 0;
    for (unsigned char c : locator)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

const char* PositionDirection(double course) {
    static const char* const kDirections[8] = {" S", "SW", " W", "NW", " N", "NE", " E", "SE"};
    int k = static_cast<int>(course + 22.0) / 45;
    if (k >= 8 || k < 0) k = 0;
    return kDirections[k];
}

PositionReport FindPositionReport(const std::vector<Waypoint>& points, std::span<const std::uint32_t> visible,
                                  GeoPos aircraft, bool kilometres) {
    struct Candidate {
        double distance = kNone;
        double course = 0;
        std::uint32_t index = 0;
    };
    Candidate nearestFour, shortest;
    std::size_t shortestLength = 10;
    for (const std::uint32_t i : visible) {
        const Waypoint& w = points[i];
        const std::size_t len = LocatorLength(w.locator);
        if (len < 3 || len > 5) continue;
        double course = 0;
        const double d = RhumbDistanceCourse(aircraft, GeoPos{w.latitude, w.longitude}, &course);
        if (len == 4 && d < nearestFour.distance) nearestFour = {d, course, i};
        if (len < shortestLength || (len == shortestLength && d < shortest.distance)) {
            shortest = {d, course, i};
            shortestLength = len;
        }
    }
    PositionReport r;
    if (nearestFour.distance == kNone && shortest.distance == kNone) return r;
    const Candidate& ref = nearestFour.distance < kFourLetterReferenceKm ? nearestFour : shortest;
    r.found = true;
    r.index = ref.index;
    r.distanceKm = ref.distance;
    r.course = ref.course;
    char caption[64];
    if (kilometres)
        std::snprintf(caption, sizeof caption, "%3.0f km %s", ref.distance, PositionDirection(ref.course));
    else
        std::snprintf(caption, sizeof caption, "%3.0f nm %s", ref.distance * kKmToNm, PositionDirection(ref.course));
    r.caption = caption;
    r.value = points[ref.index].locator;
    return r;
}

}  // namespace trelvo
