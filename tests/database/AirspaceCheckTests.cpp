// The airspace check: vertical band, limit texts, where a path meets an outline (along
// meridians and parallels too), the inside test, the bounding-box index against the full loop,
// and the vertical section's profile and boxes.
#include "database/AirspaceCheck.hpp"
#include "database/AirspaceSection.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace trelvo {
namespace {

struct Xy {
    int32_t x, y;
};

int Add(AirspaceDatabase& db, const std::vector<Xy>& outline, std::string typ = "D", int32_t lower = 0,
        std::string lowerUnit = "GND", int32_t upper = 10000, std::string upperUnit = "MSL", std::string name = "") {
    Airspace a;
    a.typ = std::move(typ);
    a.name = name.empty() ? "A" + std::to_string(db.airspaces.size()) : name;
    a.lowerLimit = lower;
    a.lowerLimitUnit = std::move(lowerUnit);
    a.upperLimit = upper;
    a.upperLimitUnit = std::move(upperUnit);
    a.firstPoint = static_cast<int32_t>(db.points.size());
    for (const Xy& p : outline) {
        db.points.push_back({p.x, p.y});
        a.Extend(p.x, p.y);
    }
    a.pointCount = static_cast<int32_t>(outline.size());
    db.airspaces.push_back(a);
    return static_cast<int>(db.airspaces.size()) - 1;
}

std::vector<Xy> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

AircraftHeights Heights(int msl, int agl = kUnknownAgl) { return {agl, msl}; }

TEST(AirspaceCheck, HeightsAboveGroundAndSea) {
    const AircraftHeights h = HeightsFor(1000.0, 400);
    EXPECT_EQ(h.msl, 3280);
    EXPECT_EQ(h.agl, 1968);
    EXPECT_EQ(HeightsFor(300.0, 400).agl, 0);  // below the terrain model: on the ground
    EXPECT_FALSE(HeightsFor(300.0, -9999).AglKnown());
}

TEST(AirspaceCheck, VerticalBandWithSafetyMargin) {
    Airspace a;
    a.lowerLimit = 1000;
    a.lowerLimitUnit = "MSL";
    a.upperLimit = 6500;
    a.upperLimitUnit = "FL";
    struct Case {
        int msl;
        bool inBand;
    } cases[] = {{849, false}, {850, true}, {3000, true}, {6650, true}, {6651, false}};
    for (const Case& c : cases) EXPECT_EQ(WithinVerticalBand(a, Heights(c.msl), 150), c.inBand) << c.msl;
    // A margin above the lower limit leaves the limit as it is.
    a.lowerLimit = 100;
    EXPECT_FALSE(WithinVerticalBand(a, Heights(99), 150));
    EXPECT_TRUE(WithinVerticalBand(a, Heights(100), 150));

    // Ground-referenced limits use the height above ground; an unknown one is outside an AGL top.
    Airspace g;
    g.lowerLimit = 1500;
    g.lowerLimitUnit = "AGL";
    g.upperLimit = 3000;
    g.upperLimitUnit = "AGL";
    EXPECT_FALSE(WithinVerticalBand(g, Heights(9000, 1349), 150));
    EXPECT_TRUE(WithinVerticalBand(g, Heights(9000, 1350), 150));
    EXPECT_TRUE(WithinVerticalBand(g, Heights(100, 3150), 150));
    EXPECT_FALSE(WithinVerticalBand(g, Heights(100, 3151), 150));
    g.lowerLimit = 0;
    g.lowerLimitUnit = "GND";
    EXPECT_FALSE(WithinVerticalBand(g, Heights(500), 150));
}

TEST(AirspaceCheck, LimitTexts) {
    Airspace a;
    a.upperLimit = 6500;
    a.upperLimitUnit = "FL";
    a.lowerLimit = 1500;
    a.lowerLimitUnit = "AGL";
    EXPECT_EQ(LimitText(a.upperLimit, a.upperLimitUnit) + "\n" + LimitText(a.lowerLimit, a.lowerLimitUnit),
              "FL 65\n1500 AGL");
    EXPECT_EQ(LimitText(0, "GND"), "0 GND");
}

TEST(AirspaceCheck, SoundNameKeepsLettersAndDigits) {
    EXPECT_EQ(AirspaceSoundName("C"), "C.wav");
    EXPECT_EQ(AirspaceSoundName("TMZ"), "TMZ.wav");
    EXPECT_EQ(AirspaceSoundName("../../x"), "x.wav");
    EXPECT_EQ(AirspaceSoundName("R/1 a\\b"), "R1ab.wav");
    EXPECT_EQ(AirspaceSoundName("./"), "");
}

TEST(AirspaceCheck, PathAlongMeridianAndParallelMeetsTheOutline) {
    AirspaceDatabase db;
    const int i = Add(db, Square(1000, 1000, 2000, 2000));
    const Airspace& a = db.airspaces[static_cast<size_t>(i)];
    struct Case {
        PathPoint from, to;
        bool meets;
        double x, y;
    } cases[] = {
        {{1500, 0}, {1500, 1200}, true, 1500, 1000},     // due north
        {{1500, 3000}, {1500, 1900}, true, 1500, 2000},  // due south
        {{0, 1500}, {1200, 1500}, true, 1000, 1500},     // due east
        {{1500, 0}, {1500, 999}, false, 0, 0},           // stops short
        {{999, 0}, {999, 3000}, false, 0, 0},            // passes beside
        {{1000, 0}, {1000, 500}, false, 0, 0},           // on the edge's line, short of it
        {{1000, 0}, {1000, 1500}, true, 1000, 1000},     // along an edge
        {{0, 0}, {1000, 1000}, true, 1000, 1000},        // into a corner
    };
    for (const Case& c : cases) {
        const auto m = FirstPathCrossing(db, a, c.from, c.to);
        ASSERT_EQ(m.has_value(), c.meets) << c.from.x << "," << c.from.y;
        if (m) {
            EXPECT_DOUBLE_EQ(m->x, c.x);
            EXPECT_DOUBLE_EQ(m->y, c.y);
        }
    }
    // The nearest crossing of a path through the whole square is where it enters.
    const auto through = PathCrossings(db, a, {1500, 0}, {1500, 3000});
    ASSERT_EQ(through.size(), 2u);
    EXPECT_DOUBLE_EQ(through[0].y, 1000);
    EXPECT_DOUBLE_EQ(through[1].y, 2000);
}

TEST(AirspaceCheck, InsideTestCountsACornerOnce) {
    AirspaceDatabase db;
    // A diamond: a ray along the latitude of its left and right corners passes through them.
    Add(db, {{0, 1000}, {1000, 0}, {2000, 1000}, {1000, 2000}});
    const Airspace& a = db.airspaces[0];
    EXPECT_TRUE(InsideOutline(db, a, {1000, 1000}));
    EXPECT_TRUE(InsideOutline(db, a, {100, 1000}));
    EXPECT_FALSE(InsideOutline(db, a, {-100, 1000}));
    EXPECT_FALSE(InsideOutline(db, a, {2100, 1000}));
    EXPECT_FALSE(InsideOutline(db, a, {1000, 2001}));
}

TEST(AirspaceCheck, WarningInsideAndExcludedClasses) {
    AirspaceDatabase db;
    Add(db, Square(0, 0, 100, 100), "E");                 // class E: never checked
    const int ctr = Add(db, Square(1000, 1000, 2000, 2000), "D");
    const int inner = Add(db, Square(1200, 1200, 1300, 1300), "C");
    const int fis = Add(db, Square(-50000, -50000, 50000, 50000), "FIS");
    AirspaceCheckSettings settings;
    AirspaceCheckInput in;
    in.heights = Heights(3000);

    // Outside, the heading line reaches the CTR: a warning at its edge.
    in.aircraft = {1500, 500};
    in.headingLineEnd = {1500, 1500};
    AirspaceCheckResult r = CheckAirspaces(db, in, settings);
    EXPECT_EQ(r.warnedIndex, ctr);
    EXPECT_DOUBLE_EQ(r.entry.y, 1000);
    EXPECT_EQ(r.fisIndex, fis);  // the FIS rule still runs after the warning

    // Inside the CTR with the line ending inside too: no warning, the CTR is the "IN" airspace.
    in.aircraft = {1500, 1500};
    in.headingLineEnd = {1500, 1600};
    r = CheckAirspaces(db, in, settings);
    EXPECT_EQ(r.warnedIndex, -1);
    EXPECT_EQ(r.currentIndex, ctr);
    EXPECT_EQ(r.fisIndex, fis);

    // Inside the CTR, heading into the inner C: warned about C.
    in.headingLineEnd = {1250, 1250};
    in.aircraft = {1250, 1100};
    r = CheckAirspaces(db, in, settings);
    EXPECT_EQ(r.warnedIndex, inner);

    // Over the band of everything but the FIS sector: nothing.
    in.heights = Heights(20000);
    r = CheckAirspaces(db, in, settings);
    EXPECT_EQ(r.warnedIndex, -1);
}

// Random outlines and tracks, with many exact north-south and east-west ones: the check warns
// exactly when a brute-force sampling of the path finds a point inside the outline or a
// crossing of an edge, and the index gives the same answer as the full loop.
TEST(AirspaceCheck, PropertyNoEntryIsMissed) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> coord(0, 20000);
    std::uniform_int_distribution<int> pick(0, 3);
    int warnings = 0;
    for (int round = 0; round < 40; ++round) {
        AirspaceDatabase db;
        for (int k = 0; k < 12; ++k) {
            // A star-shaped polygon around a random centre.
            const int32_t cx = coord(rng), cy = coord(rng);
            std::uniform_int_distribution<int32_t> radius(200, 3000);
            std::vector<Xy> outline;
            const int n = 3 + pick(rng) * 3;
            for (int j = 0; j < n; ++j) {
                const double angle = 2 * 3.14159265358979 * j / n;
                const int32_t r = radius(rng);
                outline.push_back({cx + static_cast<int32_t>(r * std::sin(angle)), cy + static_cast<int32_t>(r * std::cos(angle))});
            }
            Add(db, outline);
        }
        AirspaceIndex index;
        index.Build(db);
        std::vector<int> scratch;
        for (int t = 0; t < 150; ++t) {
            AirspaceCheckInput in;
            in.heights = Heights(3000);
            in.aircraft = {coord(rng), coord(rng)};
            in.headingLineEnd = {coord(rng), coord(rng)};
            const int kind = pick(rng);
            if (kind == 0) in.headingLineEnd.x = in.aircraft.x;  // exactly north or south
            if (kind == 1) in.headingLineEnd.y = in.aircraft.y;  // exactly east or west
            const AirspaceCheckResult full = CheckAirspaces(db, in, AirspaceCheckSettings{});
            const AirspaceCheckResult indexed = CheckAirspaces(db, index, in, AirspaceCheckSettings{}, scratch);
            ASSERT_EQ(full.warnedIndex, indexed.warnedIndex);
            ASSERT_EQ(full.currentIndex, indexed.currentIndex);

            // Brute force: the first airspace (database order) that the aircraft is not in and
            // that some sample of the path lies in or on.
            int expected = -1;
            for (size_t i = 0; i < db.airspaces.size() && expected < 0; ++i) {
                const Airspace& a = db.airspaces[i];
                if (InsideOutline(db, a, in.aircraft)) continue;
                const int samples = 200;
                for (int s = 0; s <= samples; ++s) {
                    const PathPoint p{in.aircraft.x + static_cast<int32_t>((int64_t(in.headingLineEnd.x) - in.aircraft.x) * s / samples),
                                      in.aircraft.y + static_cast<int32_t>((int64_t(in.headingLineEnd.y) - in.aircraft.y) * s / samples)};
                    if (InsideOutline(db, a, p)) {
                        expected = static_cast<int>(i);
                        break;
                    }
                }
            }
            // Sampling may miss a clipped corner, never a real entry: every sampled entry is
            // warned, and every warning has a crossing on the path.
            if (expected >= 0) {
                ASSERT_GE(full.warnedIndex, 0) << "round " << round << " track " << t;
                ASSERT_LE(full.warnedIndex, expected);
            }
            if (full.warnedIndex >= 0) {
                ++warnings;
                const Airspace& a = db.airspaces[static_cast<size_t>(full.warnedIndex)];
                EXPECT_FALSE(PathCrossings(db, a, in.aircraft, in.headingLineEnd).empty());
            }
        }
    }
    EXPECT_GT(warnings, 500);
}

TEST(AirspaceCheck, IndexFindsBoxesThatMeetTheQuery) {
    AirspaceDatabase db;
    for (int i = 0; i < 300; ++i) Add(db, Square(i * 100, i * 50, i * 100 + 150, i * 50 + 80));
    Add(db, Square(-1000000, -1000000, 1000000, 1000000));  // covers everything
    AirspaceDatabase empty;
    Add(empty, {});  // no outline
    AirspaceIndex index;
    index.Build(db);
    std::vector<int> got;
    index.Query(1000, 500, 1100, 520, got);
    std::vector<int> want;
    for (size_t i = 0; i < db.airspaces.size(); ++i) {
        const Airspace& a = db.airspaces[i];
        if (a.maxLongitude >= 1000 && a.minLongitude <= 1100 && a.maxLatitude >= 500 && a.minLatitude <= 520)
            want.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(got, want);
    index.Query(5000000, 5000000, 5000001, 5000001, got);
    EXPECT_TRUE(got.empty());
    index.Build(empty);
    index.Query(-10, -10, 10, 10, got);
    EXPECT_TRUE(got.empty());
}

TEST(AirspaceSection, TopOfTheSection) {
    struct Case {
        int altitudeFeet, maxTerrain, top;
    } cases[] = {{0, 0, 5000}, {3999, 0, 7500}, {4499, 0, 8500}, {4500, 0, 9500}, {2000, 1000, 5000}, {2000, 1100, 5000},
                 {2000, 1400, 6000}, {2000, 3000, 11000}};
    for (const Case& c : cases) EXPECT_EQ(SectionTopFeet(c.altitudeFeet, c.maxTerrain), c.top) << c.altitudeFeet;
}

TEST(AirspaceSection, ProfileStepsAndUnknownTerrain) {
    const SectionFrame frame{100, 0, 300, 100};
    const GeoPos aircraft{DegreesToMas(50.0), DegreesToMas(11.0)};
    int calls = 0;
    const TerrainProfile p = ComputeTerrainProfile(frame, aircraft, 90.0, 50.0, 1000.0, [&](int32_t, int32_t lon) {
        ++calls;
        return lon < DegreesToMas(11.0) ? int32_t(-9999) : int32_t(500);
    });
    EXPECT_EQ(calls, 101);  // every 2 pixels from left to right
    ASSERT_EQ(p.polygon.size(), 103u);
    EXPECT_EQ(p.polygon.front(), (Point{100, 100}));
    EXPECT_EQ(p.polygon.back(), (Point{300, 100}));
    EXPECT_EQ(p.polygon[1].y, 100);   // behind the aircraft: unknown, drawn at the bottom
    EXPECT_EQ(p.polygon[17].y, 50);   // the aircraft's own step: 500 m of 1000 m
    EXPECT_EQ(p.maxHeight, 500);
    EXPECT_FALSE(p.noTerrain);
    const TerrainProfile none = ComputeTerrainProfile(frame, aircraft, 90.0, 50.0, 1000.0, [](int32_t, int32_t) { return int32_t(-9999); });
    EXPECT_TRUE(none.noTerrain);
}

TEST(AirspaceSection, BoxesPairCrossingsFromAStartInside) {
    AirspaceDatabase db;
    const SectionFrame frame{0, 0, 200, 100};
    // The line runs due east from x = 0 to 10000 at y = 0 (ms of arc).
    const SectionLine line{{0, 0}, {0, 10000}};
    Add(db, Square(-1000, -500, 2500, 500), "D", 0, "GND", 5000, "MSL");  // holds the start
    Add(db, Square(5000, -500, 6000, 500), "C", 2500, "MSL", 5000, "MSL");
    Add(db, Square(9000, -500, 20000, 500), "R", 1000, "AGL", 5000, "MSL");  // open to the right
    Add(db, Square(3000, -500, 4000, 500), "FIS");                          // never drawn
    TerrainProfile profile;
    profile.polygon.push_back({0, 100});
    for (int x = 0; x <= 200; x += 2) {
        profile.polygon.push_back({x, 80});
        profile.heights.push_back(200);
    }
    profile.polygon.push_back({200, 100});
    const auto boxes = ComputeSectionBoxes(db, frame, line, profile, 10000);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].x0, 0);
    EXPECT_EQ(boxes[0].x1, 50);
    EXPECT_EQ(boxes[1].x0, 100);
    EXPECT_EQ(boxes[1].x1, 120);
    EXPECT_EQ(boxes[2].x0, 180);
    EXPECT_EQ(boxes[2].x1, 200);
    // Limits: 5000 ft of 10000 at y 50; 2500 MSL at y 75; 1000 AGL above the profile (80 - 10).
    EXPECT_EQ(boxes[0].polygon.front().y, 50);
    EXPECT_EQ(boxes[0].polygon.back().y, 100);
    EXPECT_EQ(boxes[1].polygon.back().y, 75);
    EXPECT_EQ(boxes[2].polygon.back().y, 70);
}

}  // namespace
}  // namespace trelvo
