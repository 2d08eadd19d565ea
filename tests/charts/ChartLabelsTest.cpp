// Which points get a chart label, and that only letters and digits reach the file search.
#include "charts/ChartLabels.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace trelvo {
namespace {

TEST(ChartLabels, SearchesOfOnePoint) {
    ChartFolderListing folder;
    folder.SetNames({"EDQD.fmp", "edqc.MAP", "EDQEa.txt", "EDQF.bmp", "EDQF_1.map", "EDQG.bmp", "EDQH1.FMP",
                     "EDQI.txt"});
    struct Case {
        const char* locator;
        bool chart;
    } cases[] = {
        {"EDQD", true},   // locator + ".*"
        {"EDQC", true},   // another letter case
        {"EDQE", false},  // found, not a chart
        {"EDQF", true},   // a picture, but a ".map" beside it
        {"EDQG", false},  // a picture without calibration
        {"EDQH", true},   // locator + "*.*"
        {"EDQI", false},
        {"EDQZ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(folder.HasChart(c.locator), c.chart) << c.locator;
}

TEST(ChartLabels, OnlyLettersAndDigitsAreSearched) {
    ChartFolderListing folder;
    folder.SetNames({"EDQD.fmp", "x.fmp", "..fmp"});
    for (const char* bad : {"", "*", "?DQD", "ED*", "..", "../EDQD", "ED/QD", "ED\\QD", "ED QD", "ED.QD"}) {
        EXPECT_FALSE(IsChartSearchLocator(bad)) << bad;
        EXPECT_FALSE(folder.HasChart(bad)) << bad;
    }
    EXPECT_TRUE(IsChartSearchLocator("EDQD"));
    EXPECT_TRUE(IsChartSearchLocator("x12"));
}

TEST(ChartLabels, ListsTheFolder) {
    const test::TempDir dir;
    std::ofstream(dir / "EDQD.fmp") << "x";
    std::filesystem::create_directory(dir / "EDQE.fmp");  // a folder is no chart
    ChartFolderListing folder;
    folder.Load(dir.path());
    EXPECT_TRUE(folder.HasChart("EDQD"));
    EXPECT_FALSE(folder.HasChart("EDQE"));
    folder.Load(dir.path() / "missing");
    EXPECT_FALSE(folder.HasChart("EDQD"));
}

}  // namespace
}  // namespace trelvo
