// The waypoint database of a folder: cache staleness, rebuilds, "User.pts" and its rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestSupport.hpp"
#include "database/UserPointsFile.hpp"
#include "database/WaypointCache.hpp"
#include "database/Runway.hpp"
#include "database/WaypointDatabase.hpp"
#include "database/WaypointText.hpp"
#include "platform/Files.hpp"

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Keeps messages apart from progress texts so tests can check that a start raised no warning.
struct RecordingReporter : WaypointReporter {
    std::vector<std::string> messages;
    std::vector<std::string> progress;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void Progress(const std::string& text) override { progress.push_back(text); }
};

// Wraps point elements in the Points root with the declaration the point files use.
std::string PointFile(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Points>\n" + body + "</Points>\n";
}

// A WP element with a fixed position and an altitude of 1000; only the name, locator and subtype
// vary.
std::string Point(const std::string& name, const std::string& locator = "", const std::string& subtype = "Reporting") {
    return "<WP locator=\"" + locator + "\" subtype=\"" + subtype + "\" country=\"ED\"><name>" + name +
           "</name><Coord alt=\"1000\"> 050.00.00.000, 010.00.00.000</Coord></WP>\n";
}

// Point files get a fixed old time so that "touching" one is always newer, whatever the clock.
void WriteAged(const fs::path& file, const std::string& bytes, std::int64_t seconds = 1600000000) {
    WriteFileBytes(file, bytes);
    // The assert ends only this helper on failure, but the test still records it.
    ASSERT_TRUE(platform::SetLastWriteTime(file, seconds));
}

// Names in the database's current order, so sorting and content are checked at once.
std::vector<std::string> Names(const WaypointDatabase& db) {
    std::vector<std::string> names;
    for (const auto& w : db.Waypoints()) names.push_back(w.name);
    return names;
}

// One program start: load the cache, rebuild when told to. Returns whether it rebuilt.
bool Start(WaypointDatabase& db) {
    // LoadWaypointCache tells whether the files on disk call for a rebuild, and Rebuild runs only
    // then.
    const bool rebuild = db.LoadWaypointCache();
    if (rebuild) {
        EXPECT_TRUE(db.Rebuild());
    }
    return rebuild;
}

class WaypointDatabaseTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingReporter reporter;
};

TEST_F(WaypointDatabaseTest, RebuildsOnlyForANewOrTouchedPointFile) {
    // The names are written out of order and come back sorted ignoring case.
    WriteAged(dir / "EDPublic.pts", PointFile(Point("zulu") + Point("Alpha") + Point("bravo")));
    {
        WaypointDatabase db(dir.path(), &reporter);
        EXPECT_TRUE(Start(db));
        EXPECT_EQ(Names(db), (std::vector<std::string>{"Alpha", "bravo", "zulu"}));
        // A rebuild reports these three progress steps in this order.
        EXPECT_EQ(reporter.progress, (std::vector<std::string>{"Update Waypoint database...", "Sort Waypoints ...",
                                                               "Save Database ..."}));
    }
    {
        WaypointDatabase db(dir.path(), &reporter);
        // The second start reads the cache the first one wrote and finds it current.
        EXPECT_FALSE(Start(db)) << "nothing changed";
        EXPECT_EQ(Names(db), (std::vector<std::string>{"Alpha", "bravo", "zulu"}));
    }
    WriteAged(dir / "LSPublic.pts", PointFile(Point("Charlie")));
    {
        WaypointDatabase db(dir.path(), &reporter);
        // A point file the cache does not list calls for a rebuild.
        EXPECT_TRUE(Start(db)) << "a new file";
        EXPECT_EQ(db.Waypoints().size(), 4u);
    }
    {
        WaypointDatabase db(dir.path(), &reporter);
        EXPECT_FALSE(Start(db));
    }
    // The later time marks EDPublic.pts as touched. Its new content replaces all its old points,
    // so bravo and zulu are gone.
    WriteAged(dir / "EDPublic.pts", PointFile(Point("Alpha")), 1600000100);
    {
        WaypointDatabase db(dir.path(), &reporter);
        EXPECT_TRUE(Start(db)) << "a touched file";
        EXPECT_EQ(Names(db), (std::vector<std::string>{"Alpha", "Charlie"}));
    }
    // A file that is gone keeps its entry until the cache is written, then loses it.
    fs::remove(dir / "LSPublic.pts");
    {
        WaypointDatabase db(dir.path(), &reporter);
        // A removed file does not call for a rebuild.
        EXPECT_FALSE(Start(db));
        EXPECT_EQ(db.Files().size(), 2u);
        ASSERT_TRUE(db.SaveWaypointCache());
        EXPECT_EQ(db.Files().size(), 1u);
    }
    EXPECT_TRUE(reporter.messages.empty()) << "a first start builds its cache without a warning";
}

TEST_F(WaypointDatabaseTest, ALongFileNameLoadsAndDoesNotRebuildEveryStart) {
    const std::string longName = "Germany-Reporting-Points-Summer-2026.pts";  // 40 characters
    // The cache's file name field keeps at most 31 units, so this name cannot be stored whole
    // there.
    ASSERT_GT(longName.size(), 31u);
    WriteAged(dir / longName, PointFile(Point("Echo")));
    {
        WaypointDatabase db(dir.path(), &reporter);
        EXPECT_TRUE(Start(db));
        EXPECT_EQ(Names(db), (std::vector<std::string>{"Echo"}));
    }
    // Two more starts find the cache current and each reports the full name, not a cut one.
    for (int start = 0; start < 2; ++start) {
        WaypointDatabase db(dir.path(), &reporter);
        EXPECT_FALSE(Start(db));
        ASSERT_EQ(db.Files().size(), 1u);
        EXPECT_EQ(db.Files()[0].fileName, longName);
    }
    // A rebuild forced by another file still opens the long one by its full name.
    WriteAged(dir / "X.pts", PointFile(Point("Foxtrot")));
    WaypointDatabase db(dir.path(), &reporter);
    EXPECT_TRUE(Start(db));
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Echo", "Foxtrot"}));
}

TEST_F(WaypointDatabaseTest, CacheProblemsAndTheirMessages) {
    WriteAged(dir / "EDPublic.pts", PointFile(Point("Golf")));
    {
        WaypointDatabase db(dir.path(), &reporter);
        ASSERT_TRUE(Start(db));
    }
    // No cache yet (a first start): built without a warning.
    EXPECT_TRUE(reporter.messages.empty());
    // The cache written by that first start is the model for the damaged copies below.
    const std::string good = ReadFileBytes(dir / "Waypoints.db");

    struct Case {
        const char* what;
        std::string bytes;
        bool message;
    };
    std::string badType = good;
    // The cache ends with the only waypoint record, whose type sits at byte 84 of its 208; 40 is
    // out of range.
    badType[good.size() - 208 + 84] = 40;
    std::string badMarker = good;
    badMarker[0] = 7;
    // Each of these caches calls for a rebuild. The wrong marker rebuilds silently, while each
    // damaged cache shows one message.
    const Case cases[] = {
        {"short", good.substr(0, good.size() - 10), true},
        {"type out of range", badType, true},
        {"wrong marker", badMarker, false},
        {"empty file", "", true},
    };
    for (const Case& c : cases) {
        reporter.messages.clear();
        WriteFileBytes(dir / "Waypoints.db", c.bytes);
        WaypointDatabase db(dir.path(), &reporter);
        EXPECT_TRUE(db.LoadWaypointCache()) << c.what << ": the files are unchanged, yet it must rebuild";
        EXPECT_EQ(reporter.messages.size(), c.message ? 1u : 0u) << c.what;
        ASSERT_TRUE(db.Rebuild());
        EXPECT_EQ(Names(db), (std::vector<std::string>{"Golf"})) << c.what;
    }
}

TEST_F(WaypointDatabaseTest, SpecialCharacterNamesRoundTripThroughUserPts) {
    WriteAged(dir / "EDPublic.pts", PointFile(Point("Hotel")));
    WaypointDatabase db(dir.path(), &reporter);
    ASSERT_TRUE(Start(db));
    // Names and locators with XML special characters and non-ASCII letters, which must survive
    // being written to and read from User.pts.
    const std::vector<std::pair<std::string, std::string>> points = {
        {"A & B", "X&Y"},    {"Sektor <Ost>", "<O>"}, {"Müller-Wiese", "\"Q\""},
        {"Große Höhe", ""},  {"Žilina 1", ""},        {"Say \"hi\"", ""},
    };
    for (const auto& [name, locator] : points) {
        Waypoint w;
        w.name = name;
        w.locator = locator;
        w.userPoint = true;
        w.latitude = 180000000;
        w.longitude = -3000000;
        // A negative elevation and a negative longitude check that signed values come back.
        w.elevation = -1;
        w.frequency = 123.45;
        db.Waypoints().push_back(w);
    }
    db.SortWaypoints();
    ASSERT_TRUE(db.SaveWaypointCache());
    // Two rebuilds in a row: the second reads what the first wrote.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(db.Rebuild());
        for (const auto& [name, locator] : points) {
            const auto it = std::find_if(db.Waypoints().begin(), db.Waypoints().end(),
                                         [&](const Waypoint& w) { return w.name == name; });
            ASSERT_NE(it, db.Waypoints().end()) << name << " lost in round " << round;
            EXPECT_EQ(it->locator, locator);
            EXPECT_TRUE(it->userPoint);
            EXPECT_EQ(it->latitude, 180000000);
            EXPECT_EQ(it->longitude, -3000000);
            EXPECT_EQ(it->elevation, -1);
            EXPECT_DOUBLE_EQ(it->frequency, 123.45);
        }
        // Hotel from EDPublic.pts plus the six user points, with none doubled after the second
        // rebuild.
        EXPECT_EQ(db.Waypoints().size(), points.size() + 1);
    }
}

TEST_F(WaypointDatabaseTest, UserPtsLinesAsWritten) {
    Waypoint w;
    w.name = "L'Aquila & Zürich";
    w.locator = "L'A";
    w.type = kTypeReporting;
    w.userPoint = true;
    w.elevation = 1234;
    // -(9°22'29.5") in thousandths of an arcsecond, which is written back as -009.22.29.500.
    w.latitude = -(9 * 3600000 + 22 * 60000 + 29500);
    w.longitude = 51 * 3600000 + 24 * 60000 + 10123;
    Waypoint unknown = w;
    // An unknown elevation is written without the alt attribute.
    unknown.elevation = kWaypointElevationUnknown;
    Waypoint publicPoint = w;
    publicPoint.userPoint = false;
    // Only the two user points are written; publicPoint is left out.
    const std::string text = FormatUserPointsFile({w, publicPoint, unknown});
    // Lines end in CRLF. A non-ASCII letter becomes a decimal character reference and & becomes
    // &amp;. The frequency is printed with three decimals in a field 7 characters wide.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Points>\r\n"
        "<WP locator=\"L&quot;A\" subtype=\"Reporting\">\r\n"
        "<name>L\"Aquila &amp; Z&#252;rich</name>\r\n"
        "<Coord alt=\"1234\">-009.22.29.500, 051.24.10.123</Coord>\r\n"
        "<frequency>  0.000</frequency>\r\n</WP>\r\n"
        "<WP locator=\"L&quot;A\" subtype=\"Reporting\">\r\n"
        "<name>L\"Aquila &amp; Z&#252;rich</name>\r\n"
        "<Coord>-009.22.29.500, 051.24.10.123</Coord>\r\n"
        "<frequency>  0.000</frequency>\r\n</WP>\r\n"
        "</Points>\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(WaypointDatabaseTest, UserPtsSurvivesAStartWithoutCache) {
    // A User.pts with one user point and no cache beside it.
    const std::string userFile = PointFile(
        "<WP locator=\"\" subtype=\"Userpoint\"><name>Home strip</name><Coord> 050.00.00.000, 010.00.00.000</Coord></WP>\n");
    WriteAged(dir / "User.pts", userFile);
    WriteAged(dir / "EDPublic.pts", PointFile(Point("India")));
    WaypointDatabase db(dir.path(), &reporter);
    EXPECT_TRUE(Start(db));  // no cache: the array holds no user point when the rebuild starts
    EXPECT_EQ(ReadFileBytes(dir / "User.pts"), userFile) << "User.pts must not be rewritten from an empty array";
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Home strip", "India"}));
    EXPECT_TRUE(db.Waypoints()[0].userPoint);
    // The same with a damaged cache.
    WriteFileBytes(dir / "Waypoints.db", "\xfd\xff\xff\xff\x01");
    WaypointDatabase again(dir.path(), &reporter);
    EXPECT_TRUE(Start(again));
    EXPECT_EQ(ReadFileBytes(dir / "User.pts"), userFile);
    EXPECT_EQ(Names(again), (std::vector<std::string>{"Home strip", "India"}));
}

TEST_F(WaypointDatabaseTest, UserPtsNewerThanTheCacheIsReadBeforeItIsRewritten) {
    // The first start reads Old from User.pts.
    WriteAged(dir / "User.pts", PointFile("<WP subtype=\"Userpoint\"><name>Old</name></WP>\n"));
    WaypointDatabase db(dir.path(), &reporter);
    ASSERT_TRUE(Start(db));
    // A point made in the program (kept in the cache only until the next rebuild).
    Waypoint made;
    made.name = "Made";
    made.userPoint = true;
    db.Waypoints().push_back(made);
    db.SortWaypoints();
    ASSERT_TRUE(db.SaveWaypointCache());
    // Meanwhile the file is replaced from outside with a newer one.
    const std::string outside = PointFile("<WP subtype=\"Userpoint\"><name>Copied</name></WP>\n");
    // The time 1900000000 is later than the cache just saved.
    WriteAged(dir / "User.pts", outside, 1900000000);

    WaypointDatabase next(dir.path(), &reporter);
    EXPECT_TRUE(Start(next));
    // The rebuild keeps Old and Made from the cache, adds Copied from the newer file, and sorts
    // them.
    EXPECT_EQ(Names(next), (std::vector<std::string>{"Copied", "Made", "Old"}));
    // The outside file is kept as User.pts.bak.
    EXPECT_EQ(ReadFileBytes(dir / "User.pts.bak"), outside);
    WaypointDatabase third(dir.path(), &reporter);
    // The third start finds nothing new and keeps all three names.
    EXPECT_FALSE(Start(third));
    EXPECT_EQ(Names(third), (std::vector<std::string>{"Copied", "Made", "Old"}));
}

TEST_F(WaypointDatabaseTest, AUserPtsThatDoesNotReadCleanlyIsNeverOverwritten) {
    WriteAged(dir / "User.pts", PointFile("<WP subtype=\"Userpoint\"><name>Kept</name></WP>\n"));
    WaypointDatabase db(dir.path(), &reporter);
    ASSERT_TRUE(Start(db));
    // Edited by hand, with a mistake after the first point.
    const std::string damaged = PointFile("<WP subtype=\"Userpoint\"><name>One</name></WP>\n<WP><name>Two</WP>\n"
                                          "<WP subtype=\"Userpoint\"><name>Three</name></WP>\n");
    // The later time makes the next start read the damaged file.
    WriteAged(dir / "User.pts", damaged, 1900000000);
    for (int start = 0; start < 2; ++start) {
        WaypointDatabase next(dir.path(), &reporter);
        // The result of Start is not checked here, only that the file stays byte for byte as
        // written.
        Start(next);
        EXPECT_EQ(ReadFileBytes(dir / "User.pts"), damaged) << "start " << start;
    }
    // A later rebuild, forced by another file, still leaves it alone.
    WriteAged(dir / "EDPublic.pts", PointFile(Point("Oscar")));
    WaypointDatabase later(dir.path(), &reporter);
    EXPECT_TRUE(Start(later));
    EXPECT_EQ(ReadFileBytes(dir / "User.pts"), damaged);
}

TEST_F(WaypointDatabaseTest, NoUserPtsIsCreatedWithoutUserPoints) {
    WriteAged(dir / "EDPublic.pts", PointFile(Point("Juliett")));
    WaypointDatabase db(dir.path(), &reporter);
    ASSERT_TRUE(Start(db));
    // Without user points no User.pts file appears.
    EXPECT_FALSE(fs::exists(dir / "User.pts"));
    WaypointDatabase next(dir.path(), &reporter);
    // The missing User.pts does not call for a rebuild on the next start.
    EXPECT_FALSE(Start(next));
}

TEST_F(WaypointDatabaseTest, MigratesTheOldAerodromeFile) {
    WriteAged(dir / "EDPublic.pts", PointFile(Point("Old public")));
    // The old aerodrome file sits beside EDPublic.pts.
    WriteAged(dir / "EDairfields.pts", PointFile(Point("Kilo")));
    WaypointDatabase db(dir.path(), &reporter);
    EXPECT_TRUE(Start(db));
    // After the start the old file is gone and only its point is listed; the EDPublic.pts point is
    // not.
    EXPECT_FALSE(fs::exists(dir / "EDairfields.pts"));
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Kilo"}));
}

TEST_F(WaypointDatabaseTest, UnreadablePointFileDoesNotStopTheOthers) {
    // A point file that is not XML is skipped, while B.pts still loads.
    WriteAged(dir / "A.pts", "this is not XML");
    WriteAged(dir / "B.pts", PointFile(Point("Lima")));
    WaypointDatabase db(dir.path(), &reporter);
    EXPECT_TRUE(Start(db));
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Lima"}));
    // A path that does not exist gives false.
    EXPECT_FALSE(db.XMLLoadWaypoints(dir / "missing.pts"));
}

TEST_F(WaypointDatabaseTest, EmptyFileListKeepsTheArrays) {
    WaypointDatabase db(dir.path(), &reporter);
    EXPECT_FALSE(db.LoadWaypointCache());  // no cache and no files: nothing to rebuild
    Waypoint w;
    w.name = "Mike";
    db.Waypoints().push_back(w);
    // With no point files, UpdateDatabase leaves the waypoint added by hand in place.
    db.UpdateDatabase();
    EXPECT_EQ(Names(db), (std::vector<std::string>{"Mike"}));
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

// The demo point files, made by trelvo-points, load as the program loads them.
TEST(DemoWaypointsTest, LoadWithRunwaysAndFrequencies) {
    TempDir dir;
    // Copies every demo file into a temporary folder, so the cache is written there and not in the
    // source tree.
    for (const auto& entry : fs::directory_iterator(test::SourcePath("data/demo/Waypoints")))
        fs::copy_file(entry.path(), dir / entry.path().filename().string());
    // The database is built here without a reporter.
    WaypointDatabase db(dir.path());
    // The fresh folder has no cache, so a rebuild is asked for.
    ASSERT_TRUE(db.LoadWaypointCache());
    ASSERT_TRUE(db.Rebuild());
    const auto& points = db.Waypoints();
    EXPECT_GT(points.size(), 300u);
    const auto bayreuth = std::find_if(points.begin(), points.end(), [](const Waypoint& w) { return w.locator == "EDQD"; });
    ASSERT_NE(bayreuth, points.end());
    EXPECT_EQ(bayreuth->type, kTypePublicAirfield);
    EXPECT_TRUE(bayreuth->hasRunways);
    // The country field indexes into Countries().
    EXPECT_EQ(db.Countries()[bayreuth->country].countryName, "Germany");
    // Each neighbouring pair must be in order by CompareNoCase.
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LE(CompareNoCase(points[i - 1].name, points[i].name), 0);

    std::vector<Runway> runways;
    std::vector<AerodromeFrequency> frequencies;
    // One key from each of the ED, ET, LO and LS groups; as the runway tests show, ETSN is read
    // from the ED file.
    for (const char* key : {"EDQD", "ETSN", "LOWI", "LSZH"}) {
        EXPECT_TRUE(XMLLoadRunways(dir.path(), key, runways, frequencies)) << key;
        EXPECT_FALSE(runways.empty()) << key;
        EXPECT_FALSE(frequencies.empty()) << key;
    }
}

}  // namespace
}  // namespace trelvo
