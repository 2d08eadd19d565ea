#pragma once
// The airspace check of one moment: which airspace the projected flight path will enter, which
// one holds the aircraft and which FIS sector it is in. Pure code over the airspace data set:
// the view runs it every tick whatever is shown, the warnings tool runs it along a log.
#include "database/AirspaceDatabase.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

inline constexpr double kFeetPerMetreCheck = 3.2808334367;
// Height above ground not known (no terrain under the aircraft).
inline constexpr int kUnknownAgl = -9999;

// Heights of the aircraft in whole feet.
struct AircraftHeights {
    int agl = kUnknownAgl;  // above ground, never negative; kUnknownAgl without a ground elevation
    int msl = 0;
    bool AglKnown() const { return agl != kUnknownAgl; }
};
// altitudeMetres above mean sea level; groundMetres the terrain elevation or -9999.
AircraftHeights HeightsFor(double altitudeMetres, int32_t groundMetres);

// A limit measured from the ground ("GND", "AGL": the reference starts with 'G' or 'A').
bool IsGroundReference(const std::string& unit);
// Limit texts as the panels and the banner show them: "FL 65" (value / 100) or "1500 AGL".
std::string LimitText(int32_t value, const std::string& unit);

// Whether the aircraft is within the airspace's vertical band widened by the safety margin
// (the lower limit only when the margin is below it).
bool WithinVerticalBand(const Airspace& a, const AircraftHeights& h, int safetyMarginFeet);

// Positions in milliseconds of arc, x = longitude, y = latitude.
struct PathPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// Where the segment from `from` to `to` meets the airspace's closed outline (the last point
// joins the first): every crossing with its fraction t (0 at `from`, 1 at `to`), sorted by t.
// Touching a corner or running along an edge counts as meeting it. Exact integer predicates,
// so a path along a meridian or a parallel is treated like any other.
struct PathCrossing {
    double t = 0.0;
    double x = 0.0;
    double y = 0.0;
};
std::vector<PathCrossing> PathCrossings(const AirspaceDatabase& db, const Airspace& a, PathPoint from, PathPoint to);
// The same, only whether there is any crossing, and the nearest one to `from`.
std::optional<PathCrossing> FirstPathCrossing(const AirspaceDatabase& db, const Airspace& a, PathPoint from, PathPoint to);

// Even-odd inside test of a point against the closed outline (a point on the outline may count
// either way).
bool InsideOutline(const AirspaceDatabase& db, const Airspace& a, PathPoint p);

// Bounding-box index: the airspaces whose boxes meet a rectangle, in database order, without
// walking the whole data set. Built once after loading; rebuilt when the data set changes.
class AirspaceIndex {
public:
    void Build(const AirspaceDatabase& db);
    // Indices (ascending) of airspaces with an outline whose box meets the closed rectangle.
    void Query(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, std::vector<int>& out) const;
    bool Built() const { return built_; }
    size_t Size() const { return count_; }

private:
    struct Box {
        int32_t minX, minY, maxX, maxY;
    };
    int CellX(int64_t x) const;
    int CellY(int64_t y) const;
    std::vector<Box> boxes_;
    std::vector<std::vector<int>> cells_;
    std::vector<int> wide_;  // airspaces that cover too many cells to list in each
    mutable std::vector<uint32_t> seen_;
    mutable uint32_t stamp_ = 0;
    int64_t originX_ = 0, originY_ = 0, cellW_ = 1, cellH_ = 1;
    int columns_ = 0, rows_ = 0;
    size_t count_ = 0;
    bool built_ = false;
};

struct AirspaceCheckSettings {
    int safetyMarginFeet = 150;  // "SafetyMargin"
};

struct AirspaceCheckInput {
    PathPoint aircraft;
    PathPoint headingLineEnd;
    AircraftHeights heights;
};

// The result of one pass over the airspaces.
struct AirspaceCheckResult {
    int warnedIndex = -1;           // the airspace the path enters (first in database order)
    PathCrossing entry;             // where the path enters it (nearest crossing)
    int currentIndex = -1;          // the last airspace (not "FIS", not "E") holding the aircraft
    int fisIndex = -1;              // the last FIS sector whose box holds the aircraft
    int checked = 0;                // airspaces tested against the path (for the log and tests)
};

// One pass in database order over the given candidates (ascending indices; nullptr: all).
// Class "E" is not checked; airspaces outside the vertical band are skipped; after the first
// warning only the FIS rule runs.
AirspaceCheckResult CheckAirspaces(const AirspaceDatabase& db, const AirspaceCheckInput& in,
                                   const AirspaceCheckSettings& settings, const std::vector<int>* candidates = nullptr);
// The same through the index: only airspaces whose box meets the path's rectangle can answer.
AirspaceCheckResult CheckAirspaces(const AirspaceDatabase& db, const AirspaceIndex& index, const AirspaceCheckInput& in,
                                   const AirspaceCheckSettings& settings, std::vector<int>& scratch);

// The sound file name of an airspace class: its letters and digits only (the class text comes
// from the airspace file), then ".wav"; empty when nothing is left.
std::string AirspaceSoundName(const std::string& typ);

// Class texts compared without regard to case.
bool SameClass(const std::string& typ, const char* text);

}  // namespace trelvo
