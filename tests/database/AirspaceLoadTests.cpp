/*
 * Tests the airspace XML parser, the binary cache codec and the loader that chooses between the
 * cache and the source files. The parser tests feed XML built by small helpers and check fields,
 * the shared point array, bounding boxes, error lines and log text. The cache tests check fixed
 * byte offsets in both layouts and the refusal of damaged data. The loader tests write ".air"
 * files with chosen modification times, so whether the cache counts as newer than its sources is
 * decided by those times alone. Each fixture points the program directory at a temporary folder
 * and resets the debug log, so log assertions see only their own test.
 */
#include "database/AirspaceCache.hpp"
#include "database/AirspaceLoader.hpp"
#include "database/AirspaceParser.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Keeps every progress text and message in order so tests can compare them; the icon is ignored.
class RecordingFeedback : public LoadFeedback {
public:
    void Progress(std::string_view text) override { progress.emplace_back(text); }
    void Message(std::string_view text, Icon) override { messages.emplace_back(text); }
    std::vector<std::string> progress;
    std::vector<std::string> messages;
};

// Every airspace's slice lies inside the point array and the slices tile it without gaps.
void ExpectConsistent(const AirspaceDatabase& db) {
    // Running sum of point counts: each airspace must start where the previous one ended, and the
    // total must equal the size of the point array.
    int64_t next = 0;
    for (const auto& a : db.airspaces) {
        EXPECT_EQ(a.firstPoint, next) << a.name;
        next += a.pointCount;
    }
    EXPECT_EQ(next, static_cast<int64_t>(db.points.size()));
}

// A triangle: two corners at 49° plus `latitudeMinutes` minutes, at 11°00' and 11°10', and a third
// at 49°05' 11°05'. `extra` is inserted after the polygon element, inside the airspace.
std::string AirspaceXml(const std::string& name, int latitudeMinutes, const std::string& extra = "") {
    const std::string lat = " 049." + std::to_string(latitudeMinutes) + ".00.0000";
    return "<Airspace typ='D' name='" + name + "'>\n<lowerLimit typ='GND'>0</lowerLimit>\n" +
           "<upperLimit typ='FL'>6500</upperLimit>\n<Element>\n<Coord>" + lat + ", 011.00.00.0000</Coord>\n<Coord>" +
           lat + ", 011.10.00.0000</Coord>\n<Coord> 049.05.00.0000, 011.05.00.0000</Coord>\n</Element>\n" + extra +
           "</Airspace>\n";
}

// Wraps airspace elements in the XML declaration and the root element.
std::string AirFile(const std::string& body) {
    return "<?xml version='1.0' encoding='ISO-8859-1'?>\n<Airspaces>\n" + body + "</Airspaces>\n";
}

class AirspaceTest : public ::testing::Test {
protected:
    // The debug log is written under the program directory, so redirecting it and resetting the
    // log keeps earlier tests' lines out of LogText.
    void SetUp() override { platform::SetProgramDirectory(logDir.path()); DebugLog::Log().ResetForTesting(); }
    std::string LogText() { return test::ReadFileBytes(DebugLog::Log().FileName()); }
    TempDir logDir;
};

// The two sample airspaces cover a polygon followed by an arc, and a circle without radio data.
TEST_F(AirspaceTest, ParsesTheSampleFile) {
    AirspaceDatabase db;
    const auto result = ParseAirspaceXml(test::ReadFileBytes(test::TestData("database/airspace/sample.air")), db);
    ASSERT_TRUE(result.ok) << result.errorText;
    ASSERT_EQ(db.airspaces.size(), 2u);
    const Airspace& ctr = db.airspaces[0];
    EXPECT_EQ(ctr.typ, "CTR");
    EXPECT_EQ(ctr.name, "TEST CTR");
    EXPECT_EQ(ctr.lowerLimit, 0);
    EXPECT_EQ(ctr.lowerLimitUnit, "GND");
    EXPECT_EQ(ctr.upperLimit, 2500);
    EXPECT_EQ(ctr.upperLimitUnit, "MSL");
    EXPECT_DOUBLE_EQ(ctr.frequency, 118.305);
    EXPECT_EQ(ctr.callsign, "TEST TOWER");
    // Three polygon points, then the arc from its start to its end point.
    ASSERT_GE(ctr.pointCount, 5);
    EXPECT_EQ(db.points[0], (AirspacePoint{39600000, 178200000}));
    EXPECT_EQ(db.points[3], (AirspacePoint{40200000, 177600000}));
    EXPECT_EQ(db.points[ctr.pointCount - 1], (AirspacePoint{39600000, 177600000}));
    // The arc's centre counts for the bounding box although it is no outline point.
    EXPECT_EQ(ctr.minLongitude, 39600000);
    EXPECT_EQ(ctr.maxLatitude, 178200000);

    const Airspace& restricted = db.airspaces[1];
    EXPECT_EQ(restricted.lowerLimit, 1500);
    EXPECT_EQ(restricted.lowerLimitUnit, "AGL");  // above 0 over "GND" is height above ground
    EXPECT_EQ(restricted.upperLimitUnit, "FL");
    // 37 is one point every 10° around the full circle, with the first point repeated at the end.
    EXPECT_EQ(restricted.pointCount, 37);
    EXPECT_EQ(restricted.frequency, 0.0);
    EXPECT_EQ(restricted.callsign, "");
    // The bounding box must reach at least 299 000 ms, about five minutes of latitude, below 178
    // 800 000.
    EXPECT_LE(restricted.minLatitude, 178800000 - 299000);
    ExpectConsistent(db);
}

// Element and attribute names match in any case, and texts are cut to their field widths: type to
// 11 characters, name to 31 and limit unit to 3.
TEST_F(AirspaceTest, NamesAreCaseInsensitiveAndTextsAreCut) {
    AirspaceDatabase db;
    const std::string xml = AirFile(
        "<AIRSPACE TYP='CTR-VERY-LONG-TYPE' NAME='A NAME THAT IS MUCH LONGER THAN THIRTY-ONE CHARACTERS'>"
        "<LOWERLIMIT TYP='GROUND'>0</LOWERLIMIT><element><COORD> 049.00.00.0000, 011.00.00.0000</COORD></element>"
        "</AIRSPACE>\n");
    ASSERT_TRUE(ParseAirspaceXml(xml, db).ok);
    ASSERT_EQ(db.airspaces.size(), 1u);
    EXPECT_EQ(db.airspaces[0].typ, "CTR-VERY-LO");
    EXPECT_EQ(db.airspaces[0].name.size(), 31u);
    EXPECT_EQ(db.airspaces[0].lowerLimitUnit, "GRO");
    EXPECT_EQ(db.airspaces[0].pointCount, 1);
}

TEST_F(AirspaceTest, AnErrorKeepsWhatCameBeforeAndNoOrphanPoints) {
    AirspaceDatabase db;
    // The second airspace breaks off in the middle of its outline.
    const std::string xml = "<?xml version='1.0'?>\n<Airspaces>\n" + AirspaceXml("FIRST", 10) +
                            "<Airspace typ='D' name='BROKEN'>\n<Element>\n<Coord> 049.20.00.0000, 011.00.00.0000</Coord>\n"
                            "<Coord>oops</Element>\n" + AirspaceXml("AFTER", 30) + "</Airspaces>\n";
    const auto result = ParseAirspaceXml(xml, db, "broken.air");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorLine, 15);
    EXPECT_NE(result.errorText.find("at line 15"), std::string::npos) << result.errorText;
    // The broken airspace is dropped whole, including the one good coordinate it had already read,
    // and AFTER is never reached.
    ASSERT_EQ(db.airspaces.size(), 1u);
    EXPECT_EQ(db.airspaces[0].name, "FIRST");
    ExpectConsistent(db);
    // A later file appends right after the last complete airspace.
    ASSERT_TRUE(ParseAirspaceXml(AirFile(AirspaceXml("NEXT", 40)), db).ok);
    ExpectConsistent(db);
    // Latitudes are in milliseconds of arc: 3 600 000 per degree and 60 000 per minute, so 49°40'
    // is the latitude of NEXT's first corner.
    EXPECT_EQ(db.points[db.airspaces[1].firstPoint].latitude, 49 * 3600000 + 40 * 60000);
}

// Each case is an arc or circle lacking one required part. The file still loads, the element is
// counted as skipped and left out, and the log names both the file and the missing part.
TEST_F(AirspaceTest, IncompleteArcsAndCirclesAreSkippedAndLogged) {
    struct Case {
        const char* element;
        const char* missing;
    };
    const Case cases[] = {
        {"<Element typ='ARC'><start><Coord> 049.00.00.0000, 011.00.00.0000</Coord></start>"
         "<end><Coord> 049.10.00.0000, 011.00.00.0000</Coord></end><radius>5</radius></Element>",
         "centre"},
        {"<Element typ='ARC'><center><Coord> 049.05.00.0000, 011.00.00.0000</Coord></center>"
         "<end><Coord> 049.10.00.0000, 011.00.00.0000</Coord></end><radius>5</radius></Element>",
         "start"},
        {"<Element typ='ARC' clockwise='FALSE'><center><Coord> 049.05.00.0000, 011.00.00.0000</Coord></center>"
         "<start><Coord> 049.00.00.0000, 011.00.00.0000</Coord></start><radius>5</radius></Element>",
         "end"},
        {"<Element typ='CIRCLE'><radius unit='nm'>5</radius></Element>", "centre"},
        {"<Element typ='CIRCLE'><center><Coord> 049.05.00.0000, 011.00.00.0000</Coord></center></Element>", "radius"},
    };
    for (const auto& c : cases) {
        DebugLog::Log().ResetForTesting();
        AirspaceDatabase db;
        const auto result = ParseAirspaceXml(AirFile(AirspaceXml("ARCED", 10, c.element)), db, "arcs.air");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.elementsSkipped, 1) << c.element;
        ASSERT_EQ(db.airspaces.size(), 1u);
        EXPECT_EQ(db.airspaces[0].pointCount, 3) << c.element;  // the polygon points only
        // No point far from 49° north may have been added by a skipped element.
        for (const auto& p : db.points) EXPECT_GT(p.latitude, 40 * 3600000) << c.element;
        const std::string log = LogText();
        EXPECT_NE(log.find("arcs.air"), std::string::npos) << log;
        EXPECT_NE(log.find(c.missing), std::string::npos) << log;
    }
}

// A lower limit unit of "GND" becomes "AGL" only when the value is above zero; the lower-case
// "gnd" is kept as it is, and spaces around the number are ignored.
TEST_F(AirspaceTest, LimitReferences) {
    struct Case {
        const char* unit;
        const char* value;
        int32_t expectedValue;
        const char* expectedUnit;
    };
    const Case cases[] = {{"GND", "1500", 1500, "AGL"}, {"GND", "0", 0, "GND"},       {"FL", "6500", 6500, "FL"},
                          {"MSL", "2500", 2500, "MSL"}, {"AGL", " 300 ", 300, "AGL"}, {"gnd", "100", 100, "gnd"}};
    for (const auto& c : cases) {
        AirspaceDatabase db;
        const std::string xml = AirFile(std::string("<Airspace typ='D' name='X'><lowerLimit typ='") + c.unit + "'>" +
                                        c.value + "</lowerLimit><upperLimit typ='" + c.unit + "'>" + c.value +
                                        "</upperLimit></Airspace>");
        ASSERT_TRUE(ParseAirspaceXml(xml, db).ok);
        ASSERT_EQ(db.airspaces.size(), 1u);
        EXPECT_EQ(db.airspaces[0].lowerLimit, c.expectedValue);
        EXPECT_EQ(db.airspaces[0].lowerLimitUnit, c.expectedUnit) << c.unit << " " << c.value;
        EXPECT_EQ(db.airspaces[0].upperLimitUnit, c.expectedUnit);
        // No outline: the inverted bounding box tells readers to skip it.
        EXPECT_FALSE(db.airspaces[0].HasOutline());
        // An airspace without points has a minimum latitude above its maximum.
        EXPECT_GT(db.airspaces[0].minLatitude, db.airspaces[0].maxLatitude);
    }
}

// --- cache ---------------------------------------------------------------------------------

AirspaceDatabase SampleDatabase() {
    AirspaceDatabase db;
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(ParseAirspaceXml(test::ReadFileBytes(test::TestData("database/airspace/sample.air")), db).ok);
    db.airspaces[1].name = "Zone \xc3\xa4\xc3\xb6\xc3\xbc";  // survives the UTF-16 fields
    return db;
}

TEST_F(AirspaceTest, CacheRoundTripsInTheCurrentLayout) {
    const AirspaceDatabase db = SampleDatabase();
    const std::string bytes = EncodeAirspaceCache(db);
    // Current layout: two 4-byte header fields, 216 bytes per airspace, a 4-byte point count, then
    // 8 bytes per point.
    EXPECT_EQ(bytes.size(), 4 + 4 + 216 * db.airspaces.size() + 4 + 8 * db.points.size());
    // Fixed offsets of the record layout.
    EXPECT_EQ(bytes.substr(8, 6), std::string("C\0T\0R\0", 6));
    int32_t firstPointOfSecond;
    // Inside a record, the first-point index sits at offset 132; the point count follows at 136,
    // as the damage cases use.
    std::memcpy(&firstPointOfSecond, bytes.data() + 8 + 216 + 132, 4);
    EXPECT_EQ(firstPointOfSecond, db.airspaces[1].firstPoint);
    const auto decoded = DecodeAirspaceCache(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->airspaces, db.airspaces);
    EXPECT_EQ(decoded->points, db.points);
}

// The old layout has a single 4-byte header field and 140-byte records without frequency or
// callsign; the decoder still reads it, and those two fields come back empty.
TEST_F(AirspaceTest, OldLayoutLoadsWithoutRadioData) {
    const AirspaceDatabase db = SampleDatabase();
    const std::string bytes = EncodeAirspaceCacheOldLayout(db);
    EXPECT_EQ(bytes.size(), 4 + 140 * db.airspaces.size() + 4 + 8 * db.points.size());
    const auto decoded = DecodeAirspaceCache(bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->airspaces.size(), db.airspaces.size());
    EXPECT_EQ(decoded->airspaces[0].name, "TEST CTR");
    EXPECT_EQ(decoded->airspaces[0].frequency, 0.0);
    EXPECT_EQ(decoded->airspaces[0].callsign, "");
    EXPECT_EQ(decoded->airspaces[1].pointCount, 37);
    EXPECT_EQ(decoded->points, db.points);
}

TEST_F(AirspaceTest, DamagedCachesAreRefused) {
    const AirspaceDatabase db = SampleDatabase();
    const std::string good = EncodeAirspaceCache(db);
    auto patched = [&](size_t offset, int32_t value) {
        std::string b = good;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    // Offset of the second record in the current layout.
    const size_t second = 8 + 216;
    // The point count follows directly after the last record.
    const size_t pointCountOffset = 8 + 216 * db.airspaces.size();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"marker only", good.substr(0, 4)},
        {"cut in a record", good.substr(0, 100)},
        {"cut in the points", good.substr(0, good.size() - 3)},
        {"negative airspace count", patched(4, -5)},
        {"airspace count beyond the file", patched(4, 1000000)},
        {"point count beyond the file", patched(pointCountOffset, 1 << 30)},
        {"negative point count", patched(pointCountOffset, -1)},
        {"slice past the end", patched(second + 136, 1000)},
        {"negative first point", patched(second + 132, -1)},
        {"negative point count of a slice", patched(second + 136, -2)},
        {"overflowing slice", patched(second + 132, 0x7fffffff)},
        {"old layout with a bad slice", [&] {
             std::string b = EncodeAirspaceCacheOldLayout(db);
             int32_t v = 99999;
             // 4 + 140 is the second old-layout record, and offset 136 within it is that record's
             // point count.
             std::memcpy(b.data() + 4 + 140 + 136, &v, 4);
             return b;
         }()},
    };
    for (const auto& c : cases) EXPECT_FALSE(DecodeAirspaceCache(c.bytes)) << c.what;
}

// --- loading with the cache ----------------------------------------------------------------

class AirspaceLoaderTest : public AirspaceTest {
protected:
    // The loader looks for airspace files in "Data/Airspaces" below the data path it is given.
    void SetUp() override {
        AirspaceTest::SetUp();
        folder = data.path() / "Data" / "Airspaces";
        fs::create_directories(folder);
    }
    // The modification time is set after writing, so each test decides itself whether a source
    // counts as newer than the cache.
    void WriteAir(const std::string& name, const std::string& bytes, int64_t time) {
        test::WriteFileBytes(folder / name, bytes);
        platform::SetLastWriteTime(folder / name, time);
    }
    AirspaceLoadResult Load(AirspaceDatabase& db) { return XMLLoadAirspace(db, data.path(), feedback); }

    TempDir data;
    fs::path folder;
    RecordingFeedback feedback;
};

// Sources get time 1 000 000 and the cache 2 000 000, so the cache counts as up to date. Touching
// a.air to 3 000 000 makes it newer, and the loader parses again. "b.AIR" shows that the file
// extension matches in any case.
TEST_F(AirspaceLoaderTest, ParsesThenUsesTheCacheThenReparsesATouchedFile) {
    WriteAir("a.air", AirFile(AirspaceXml("ALPHA", 10)), 1000000);
    WriteAir("b.AIR", AirFile(AirspaceXml("BRAVO", 20) + AirspaceXml("CHARLIE", 30)), 1000000);

    AirspaceDatabase db;
    auto r = Load(db);
    EXPECT_TRUE(r.parsed);
    EXPECT_TRUE(r.cacheWritten);
    EXPECT_EQ(db.airspaces.size(), 3u);
    EXPECT_EQ(feedback.progress, std::vector<std::string>{"Create Airspace.db ..."});
    ASSERT_TRUE(fs::exists(folder / "Airspace.db"));
    platform::SetLastWriteTime(folder / "Airspace.db", 2000000);

    // The cache is read, not the files: prove it by changing a file without touching its time.
    WriteAir("a.air", AirFile(AirspaceXml("CHANGED", 10)), 1000000);
    AirspaceDatabase cached;
    r = Load(cached);
    EXPECT_TRUE(r.fromCache);
    EXPECT_FALSE(r.parsed);
    EXPECT_EQ(cached.airspaces, db.airspaces);
    EXPECT_EQ(cached.points, db.points);

    // Touching the file makes the next start parse again.
    platform::SetLastWriteTime(folder / "a.air", 3000000);
    AirspaceDatabase reparsed;
    r = Load(reparsed);
    EXPECT_TRUE(r.parsed);
    ASSERT_EQ(reparsed.airspaces.size(), 3u);
    EXPECT_EQ(reparsed.airspaces[0].name, "CHANGED");
    EXPECT_TRUE(feedback.messages.empty());
}

// The cache holds the two sample airspaces, not ALPHA, so two loaded airspaces prove the cache was
// read rather than a.air.
TEST_F(AirspaceLoaderTest, OldLayoutCacheIsUsed) {
    WriteAir("a.air", AirFile(AirspaceXml("ALPHA", 10)), 1000000);
    AirspaceDatabase db = SampleDatabase();
    test::WriteFileBytes(folder / "Airspace.db", EncodeAirspaceCacheOldLayout(db));
    platform::SetLastWriteTime(folder / "Airspace.db", 2000000);
    AirspaceDatabase loaded;
    const auto r = Load(loaded);
    EXPECT_TRUE(r.fromCache);
    ASSERT_EQ(loaded.airspaces.size(), 2u);
    EXPECT_EQ(loaded.airspaces[0].callsign, "");
}

// A cache cut short by 5 bytes fails to decode. This is logged, the sources are parsed, and a
// fresh cache that decodes is written.
TEST_F(AirspaceLoaderTest, DamagedCacheIsRebuilt) {
    WriteAir("a.air", AirFile(AirspaceXml("ALPHA", 10)), 1000000);
    std::string bad = EncodeAirspaceCache(SampleDatabase());
    bad.resize(bad.size() - 5);
    test::WriteFileBytes(folder / "Airspace.db", bad);
    platform::SetLastWriteTime(folder / "Airspace.db", 2000000);
    AirspaceDatabase db;
    const auto r = Load(db);
    EXPECT_TRUE(r.parsed);
    EXPECT_TRUE(r.cacheWritten);
    ASSERT_EQ(db.airspaces.size(), 1u);
    EXPECT_NE(LogText().find("Cannot load airspace database"), std::string::npos);
    EXPECT_TRUE(DecodeAirspaceCache(test::ReadFileBytes(folder / "Airspace.db")));
}

TEST_F(AirspaceLoaderTest, AFileWithAnErrorIsReportedAndNotCached) {
    WriteAir("a_good.air", AirFile(AirspaceXml("ALPHA", 10)), 1000000);
    WriteAir("b_bad.air", "<?xml version='1.0'?>\n<Airspaces>\n" + AirspaceXml("BRAVO", 20) +
                              "<Airspace name='CUT'>\n<Element>\n</Airspace>\n" + AirspaceXml("LOST", 30) + "</Airspaces>\n",
             1000000);
    WriteAir("c_good.air", AirFile(AirspaceXml("CHARLIE", 40)), 1000000);
    // An older cache from before must not be refreshed with the shortened set either.
    test::WriteFileBytes(folder / "Airspace.db", EncodeAirspaceCache(SampleDatabase()));
    platform::SetLastWriteTime(folder / "Airspace.db", 500000);

    AirspaceDatabase db;
    const auto r = Load(db);
    EXPECT_TRUE(r.parsed);
    EXPECT_FALSE(r.cacheWritten);
    std::vector<std::string> names;
    for (const auto& a : db.airspaces) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
    ExpectConsistent(db);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].file, "b_bad.air");
    EXPECT_EQ(r.errors[0].line, 14);
    ASSERT_EQ(feedback.messages.size(), 1u);
    EXPECT_NE(feedback.messages[0].find("b_bad.air"), std::string::npos) << feedback.messages[0];
    EXPECT_NE(feedback.messages[0].find("line 14"), std::string::npos) << feedback.messages[0];
    EXPECT_NE(feedback.messages[0].find("missing"), std::string::npos) << feedback.messages[0];
    EXPECT_NE(LogText().find("Error loading"), std::string::npos);
    EXPECT_EQ(platform::LastWriteTime(folder / "Airspace.db"), 500000);

    // The next start still sees a stale cache and parses again (and tells again).
    AirspaceDatabase again;
    EXPECT_TRUE(Load(again).parsed);
    EXPECT_EQ(feedback.messages.size(), 2u);
}

// Without a "Data/Airspaces" folder, loading yields no airspaces, writes no cache and shows no
// message.
TEST_F(AirspaceLoaderTest, NoAirspaceFolderMeansNothingToCache) {
    TempDir empty;
    AirspaceDatabase db;
    const auto r = XMLLoadAirspace(db, empty.path(), feedback);
    EXPECT_TRUE(db.airspaces.empty());
    EXPECT_FALSE(r.cacheWritten);
    EXPECT_TRUE(feedback.messages.empty());
}

// A folder at the cache's path makes the write fail; the airspaces still load, and the failure is
// shown as a message.
TEST_F(AirspaceLoaderTest, CacheThatCannotBeWrittenIsReported) {
    WriteAir("a.air", AirFile(AirspaceXml("ALPHA", 10)), 1000000);
    fs::create_directory(folder / "Airspace.db");  // a folder where the cache should go
    AirspaceDatabase db;
    const auto r = Load(db);
    EXPECT_EQ(db.airspaces.size(), 1u);
    EXPECT_FALSE(r.cacheWritten);
    ASSERT_EQ(feedback.messages.size(), 1u);
    // rfind with position 0 returning 0 means the message begins with that text.
    EXPECT_EQ(feedback.messages[0].rfind("Cannot save airspace database\n(", 0), 0u);
}

}  // namespace
}  // namespace trelvo
