// Runways and frequencies of one aerodrome, read from its country file.
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"
#include "database/Runway.hpp"

namespace trelvo {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder holding a copy of EDPublic.pts, plus the two vectors the
// loader fills.
class RunwayTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(test::TestData("database/waypoints/EDPublic.pts"), dir / "EDPublic.pts");
    }
    test::TempDir dir;
    std::vector<Runway> runways;
    std::vector<AerodromeFrequency> frequencies;
};

TEST_F(RunwayTest, LoadsRunwaysAndFrequenciesInFileOrder) {
    // EDQD's two runways and three frequencies come back in file order.
    ASSERT_TRUE(XMLLoadRunways(dir.path(), "EDQD", runways, frequencies));
    ASSERT_EQ(runways.size(), 2u);
    EXPECT_EQ(runways[0], (Runway{"06", 1178, 23, 1178, 1076, 61, 0, "Asphalt"}));
    EXPECT_EQ(runways[1].designator, "24");
    EXPECT_EQ(runways[1].magnetic, 241);
    ASSERT_EQ(frequencies.size(), 3u);
    EXPECT_EQ(frequencies[0], (AerodromeFrequency{"BAYREUTH INFO", "Info", "", 118.055}));
    EXPECT_EQ(frequencies[1].type, "Atis");
    EXPECT_EQ(frequencies[2], (AerodromeFrequency{"", "Ground", "Apron", 121.905}));
}

TEST_F(RunwayTest, KeysAreMatchedIgnoringCaseAndEtReadsTheEdFile) {
    // The file is chosen from the key's first two letters, with ET mapped to ED. For LS the name
    // is built even though no such file was copied.
    EXPECT_EQ(RunwayFileName(dir.path(), "ETSN"), dir / "EDPublic.pts");
    EXPECT_EQ(RunwayFileName(dir.path(), "LSZH"), dir / "LSPublic.pts");
    // A lower-case key still finds ETSN.
    ASSERT_TRUE(XMLLoadRunways(dir.path(), "etsn", runways, frequencies));
    ASSERT_EQ(runways.size(), 1u);
    EXPECT_EQ(runways[0].surface, "Concrete");
    ASSERT_EQ(frequencies.size(), 1u);
    EXPECT_DOUBLE_EQ(frequencies[0].frequency, 122.1);
}

TEST_F(RunwayTest, RunwaysBeforeTheNameAreNotCollected) {
    // For EDXL only one runway counts, because entries before its name in the file are skipped.
    ASSERT_TRUE(XMLLoadRunways(dir.path(), "EDXL", runways, frequencies));
    ASSERT_EQ(runways.size(), 1u);
    EXPECT_EQ(runways[0].designator, "19");
}

TEST_F(RunwayTest, MissingAerodromeOrFileEmptiesBothLists) {
    runways.push_back(Runway{"99", 1, 1, 1, 1, 1, 1, "x"});
    frequencies.push_back(AerodromeFrequency{"x", "x", "x", 1.0});
    // An aerodrome missing from a file that opens still gives true, yet both lists are cleared.
    EXPECT_TRUE(XMLLoadRunways(dir.path(), "EDZZ", runways, frequencies)) << "the file opens";
    EXPECT_TRUE(runways.empty());
    EXPECT_TRUE(frequencies.empty());

    runways.push_back(Runway{});
    // LOWW leads to a file that is not there, so the call fails, and the list is still cleared.
    EXPECT_FALSE(XMLLoadRunways(dir.path(), "LOWW", runways, frequencies));
    EXPECT_TRUE(runways.empty());
    // Keys that are too short or hold path characters give no file name and fail.
    for (const char* key : {"", "E", "/etc", "..", "E/"}) {
        EXPECT_TRUE(RunwayFileName(dir.path(), key).empty()) << key;
        EXPECT_FALSE(XMLLoadRunways(dir.path(), key, runways, frequencies)) << key;
    }
}

TEST_F(RunwayTest, StopsAtTheEndOfTheAerodrome) {
    // Everything after the aerodrome's end is never parsed, so damage there does not matter.
    const std::string bytes = test::ReadFileBytes(dir / "EDPublic.pts");
    // The file is cut where ETSN's element begins and garbage is appended. EDQD, which comes
    // earlier in the file, still parses with no error.
    const std::string broken = bytes.substr(0, bytes.find("<AFL locator=\"ETSN\"")) + "<<<not xml";
    RunwayParseResult result = ParseRunwayData(broken, "EDQD", runways, frequencies);
    EXPECT_TRUE(result.found);
    EXPECT_FALSE(result.error.failed);
    EXPECT_EQ(runways.size(), 2u);
}

}  // namespace
}  // namespace trelvo
