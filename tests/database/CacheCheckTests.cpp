// The check value of the binary caches: one flipped bit anywhere in "Waypoints.db" or
// "Airspace.db" (every byte of a small cache, a sample of a large one) and the cache is not used:
// the data come from the source files again and "User.pts" is left exactly as it was.
#include <gtest/gtest.h>

#include <random>

#include "database/AirspaceCache.hpp"
#include "database/AirspaceLoader.hpp"
#include "database/CacheCheck.hpp"
#include "database/WaypointDatabase.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr int64_t kSourceTime = 1600000000;  // point and airspace files: older than any cache

std::string PointFile(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Points>\n" + body + "</Points>\n";
}

std::string Point(const std::string& name, int minutes, const char* subtype = "Reporting") {
    return "<WP locator=\"X\" subtype=\"" + std::string(subtype) + "\" country=\"ED\"><name>" + name +
           "</name><Coord alt=\"1000\"> 050." + std::to_string(10 + minutes % 50) + ".00.000, 010.00.00.000</Coord></WP>\n";
}

std::vector<Waypoint> Snapshot(const WaypointDatabase& db) { return db.Waypoints(); }

// Flips one bit of byte i (a different bit for neighbouring bytes).
std::string Flipped(const std::string& good, size_t i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ (1 << (i % 8)));
    return bad;
}

TEST(CacheCheck, AnyChangedByteFailsTheCheck) {
    const std::string sealed = AppendCacheCheck("layout bytes of a cache");
    ASSERT_EQ(CheckedCacheLayout(sealed), std::optional<std::string_view>("layout bytes of a cache"));
    for (size_t i = 0; i < sealed.size(); ++i) EXPECT_FALSE(CheckedCacheLayout(Flipped(sealed, i))) << i;
    EXPECT_FALSE(CheckedCacheLayout("abc"));
    EXPECT_TRUE(CheckedCacheLayout(AppendCacheCheck("")));
    // The check value is the standard CRC-32, low byte first: caches written by earlier
    // versions of the program stay valid.
    EXPECT_EQ(AppendCacheCheck("123456789"), std::string("123456789\x26\x39\xF4\xCB"));
    const std::string large(3'000'000, 'x');
    EXPECT_TRUE(CheckedCacheLayout(AppendCacheCheck(large)));
}

class WaypointCacheFlipTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramDirectory(logDir.path());
        DebugLog::Log().ResetForTesting();
    }
    void WriteSource(const std::string& name, const std::string& bytes) {
        WriteFileBytes(dir / name, bytes);
        ASSERT_TRUE(platform::SetLastWriteTime(dir / name, kSourceTime));
    }
    // A start on the folder with `cache` as "Waypoints.db": true when the cache was used.
    bool CacheUsed(const std::string& cache) {
        WriteFileBytes(dir / "Waypoints.db", cache);
        WaypointDatabase db(dir.path());
        const bool rebuild = db.LoadWaypointCache();
        if (!rebuild) return true;
        EXPECT_TRUE(db.Waypoints().empty() && db.Countries().empty());
        return false;
    }
    TempDir logDir;
    TempDir dir;
};

TEST_F(WaypointCacheFlipTest, EveryFlippedBitOfASmallCacheIsRefusedAndUserPtsKept) {
    const std::string userPts = PointFile(
        "<WP locator=\"\" subtype=\"Userpoint\"><name>Aquila</name><Coord> 042.22.00.000, 013.24.00.000</Coord></WP>\n");
    WriteSource("User.pts", userPts);
    WriteSource("EDPublic.pts", PointFile(Point("Hotel", 1, "Public Airfield") + Point("India", 2)));
    std::vector<Waypoint> expected;
    {
        WaypointDatabase db(dir.path());
        ASSERT_TRUE(db.LoadWaypointCache());
        ASSERT_TRUE(db.Rebuild());
        expected = Snapshot(db);
    }
    ASSERT_EQ(expected.size(), 3u);
    const std::string good = ReadFileBytes(dir / "Waypoints.db");
    ASSERT_TRUE(CacheUsed(good));
    for (size_t i = 0; i < good.size(); ++i) {
        const std::string bad = Flipped(good, i);
        ASSERT_FALSE(CacheUsed(bad)) << "byte " << i;
        // Now and then the whole start: the rebuild reads the point files again and never
        // writes what the damaged cache held into "User.pts".
        if (i % 151 == 0 || i + 1 == good.size()) {
            WriteFileBytes(dir / "Waypoints.db", bad);
            WaypointDatabase db(dir.path());
            ASSERT_TRUE(db.LoadWaypointCache());
            ASSERT_TRUE(db.Rebuild());
            EXPECT_EQ(Snapshot(db), expected) << "byte " << i;
            EXPECT_EQ(ReadFileBytes(dir / "User.pts"), userPts) << "byte " << i;
            ASSERT_TRUE(platform::SetLastWriteTime(dir / "User.pts", kSourceTime));
        }
    }
    EXPECT_EQ(ReadFileBytes(dir / "User.pts"), userPts);
}

TEST_F(WaypointCacheFlipTest, FlippedBitsOfALargeCacheAreRefused) {
    std::string points;
    for (int i = 0; i < 1500; ++i) points += Point("Point " + std::to_string(i), i);
    WriteSource("EDPublic.pts", PointFile(points));
    {
        WaypointDatabase db(dir.path());
        ASSERT_TRUE(db.LoadWaypointCache());
        ASSERT_TRUE(db.Rebuild());
    }
    const std::string good = ReadFileBytes(dir / "Waypoints.db");
    ASSERT_GT(good.size(), 300000u);
    std::mt19937 rng(3);
    for (int n = 0; n < 70; ++n) {
        // The head (counts, files, countries) and the tail (the check value) always, the rest
        // at random.
        const size_t i = n < 40 ? size_t(n) * 7 : n < 48 ? good.size() - 1 - size_t(n - 40)
                                                         : size_t(rng() % good.size());
        ASSERT_FALSE(CacheUsed(Flipped(good, i))) << "byte " << i;
    }
}

// A cache of the same layout without a check value (written before there was one) is rebuilt
// without a message; the check value written after the layout leaves the layout as it was.
TEST_F(WaypointCacheFlipTest, ACacheWithoutCheckValueIsRebuiltSilently) {
    WriteSource("EDPublic.pts", PointFile(Point("Kilo", 3)));
    {
        WaypointDatabase db(dir.path());
        ASSERT_TRUE(db.LoadWaypointCache());
        ASSERT_TRUE(db.Rebuild());
    }
    const std::string sealed = ReadFileBytes(dir / "Waypoints.db");
    const std::string layout = sealed.substr(0, sealed.size() - kCacheCheckSize);
    EXPECT_EQ(AppendCacheCheck(layout), sealed);
    struct Reporter : WaypointReporter {
        int messages = 0;
        void ShowMessage(const std::string&) override { ++messages; }
        void Progress(const std::string&) override {}
    } reporter;
    WriteFileBytes(dir / "Waypoints.db", layout);
    WaypointDatabase db(dir.path(), &reporter);
    EXPECT_TRUE(db.LoadWaypointCache());
    EXPECT_EQ(reporter.messages, 0);
}

class AirspaceCacheFlipTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramDirectory(logDir.path());
        DebugLog::Log().ResetForTesting();
        folder = data.path() / "Data" / "Airspaces";
        fs::create_directories(folder);
    }
    void WriteAir(const std::string& bytes) {
        WriteFileBytes(folder / "zones.air", bytes);
        ASSERT_TRUE(platform::SetLastWriteTime(folder / "zones.air", kSourceTime));
    }
    AirspaceDatabase Parsed() {
        AirspaceDatabase db;
        const AirspaceLoadResult r = XMLLoadAirspace(db, data.path(), feedback);
        EXPECT_TRUE(r.parsed && r.cacheWritten);
        return db;
    }
    TempDir logDir;
    TempDir data;
    fs::path folder;
    SilentLoadFeedback feedback;
};

TEST_F(AirspaceCacheFlipTest, EveryFlippedBitOfASmallCacheIsRefused) {
    WriteAir(ReadFileBytes(test::TestData("database/airspace/sample.air")));
    const AirspaceDatabase expected = Parsed();
    ASSERT_EQ(expected.airspaces.size(), 2u);
    const fs::path cache = folder / kAirspaceCacheName;
    const std::string good = ReadFileBytes(cache);
    {
        AirspaceDatabase db;
        ASSERT_TRUE(LoadAirspaceCache(db, cache));
        EXPECT_EQ(db.airspaces, expected.airspaces);
    }
    for (size_t i = 0; i < good.size(); ++i) {
        WriteFileBytes(cache, Flipped(good, i));
        AirspaceDatabase db;
        ASSERT_FALSE(LoadAirspaceCache(db, cache)) << "byte " << i;
        EXPECT_TRUE(db.airspaces.empty() && db.points.empty());
        if (i % 211 == 0) {
            // The start parses the ".air" file again (the damaged cache is newer than it).
            AirspaceDatabase loaded;
            const AirspaceLoadResult r = XMLLoadAirspace(loaded, data.path(), feedback);
            EXPECT_FALSE(r.fromCache) << "byte " << i;
            EXPECT_EQ(loaded.airspaces, expected.airspaces) << "byte " << i;
            EXPECT_EQ(loaded.points, expected.points) << "byte " << i;
        }
    }
}

TEST_F(AirspaceCacheFlipTest, FlippedBitsOfALargeCacheAreRefused) {
    std::string xml = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<Airspaces>\n";
    for (int i = 0; i < 400; ++i) {
        const std::string lat = " 049." + std::to_string(10 + i % 40) + ".00.0000";
        xml += "<Airspace typ='D' name='ZONE " + std::to_string(i) +
               "'>\n<lowerLimit typ='GND'>0</lowerLimit>\n<upperLimit typ='FL'>65</upperLimit>\n<Element>\n<Coord>" +
               lat + ", 011.00.00.0000</Coord>\n<Coord>" + lat + ", 011.10.00.0000</Coord>\n<Coord> 049.05.00.0000, " +
               "011.05.00.0000</Coord>\n</Element>\n</Airspace>\n";
    }
    WriteAir(xml + "</Airspaces>\n");
    Parsed();
    const fs::path cache = folder / kAirspaceCacheName;
    const std::string good = ReadFileBytes(cache);
    ASSERT_GT(good.size(), 90000u);
    std::mt19937 rng(9);
    for (int n = 0; n < 70; ++n) {
        const size_t i = n < 40 ? size_t(n) * 3 : n < 48 ? good.size() - 1 - size_t(n - 40)
                                                         : size_t(rng() % good.size());
        WriteFileBytes(cache, Flipped(good, i));
        AirspaceDatabase db;
        ASSERT_FALSE(LoadAirspaceCache(db, cache)) << "byte " << i;
    }
}

}  // namespace
}  // namespace trelvo
