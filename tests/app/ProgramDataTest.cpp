// An installed program finds the data beside its own bin/ directory, whatever the prefix, and
// its first start copies the installed demo data without touching what is already there.
#include "app/ProgramData.hpp"
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

namespace fs = std::filesystem;

TEST(ProgramData, InstalledDataIsFoundFromTheExecutablesPlaceAndSeedsANewDirectory) {
    test::TempDir prefix;
    fs::create_directories(prefix / "bin");
    test::WriteFileBytes(prefix / "bin/trelvo", "");
    // Not installed yet: a program in a build tree has no installed data.
    EXPECT_TRUE(platform::InstalledDataDirectoryFor(prefix / "bin/trelvo").empty());
    std::string why;
    EXPECT_FALSE(SeedProgramDirectory(prefix / "home", fs::path(), &why));
    EXPECT_EQ(why, "no installed demo data");

    const fs::path share = prefix / "share/trelvo";
    fs::create_directories(share / "demo/Maps");
    test::WriteFileBytes(share / "demo/Maps/relief.qmp", "chart");
    test::WriteFileBytes(share / "demo/TrelvoSetup.xml", "<installed/>");
    const fs::path found = platform::InstalledDataDirectoryFor(prefix / "bin/trelvo");
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(fs::equivalent(found, share));

    const fs::path home = prefix / "home/.local/share/trelvo";
    fs::create_directories(home);
    test::WriteFileBytes(home / "TrelvoSetup.xml", "<mine/>");
    ASSERT_TRUE(SeedProgramDirectory(home, found, &why)) << why;
    EXPECT_EQ(test::ReadFileBytes(home / "Maps/relief.qmp"), "chart");
    EXPECT_EQ(test::ReadFileBytes(home / "TrelvoSetup.xml"), "<mine/>");
}

}  // namespace
}  // namespace trelvo
