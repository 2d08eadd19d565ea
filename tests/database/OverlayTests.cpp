/*
 * Tests the overlay reader, which turns INI-like "[Symbol n]" sections into OverlayObject records
 * whose points are slices of one shared OverlaySet::points array. ParseOverlayText returns how
 * many objects it stored. A symbol is stored only when the next bracketed header is reached, and
 * symbols of type 2 and 4 are skipped without leaving points. LoadOverlays reads the files of a
 * folder's overlays subfolder into a set, replacing what it held, and ClearOverlays empties both
 * arrays. Coordinates are degrees times 3600000.
 */
#include "database/OverlayStore.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace trelvo {
namespace {

namespace fs = std::filesystem;

// Keeps every message so the tests can check which ones LoadOverlays posts; progress text is
// dropped.
class RecordingFeedback : public LoadFeedback {
public:
    void Progress(std::string_view) override {}
    void Message(std::string_view text, Icon) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

// A type 3 symbol with three points. The spaces around "Col = 1" check that keys and values are
// trimmed, and Size=103 is stored as 3. The Y key of point 2 comes before its X key, so keys are
// matched by name, not by order.
const char* kThreePointLine =
    "[Symbol 1]\r\n"
    "Typ=3\r\n"
    "Group=1\r\n"
    " Col = 1 \r\n"
    "Zoom=1\r\n"
    "Size=103\r\n"
    "Punkte=3\r\n"
    "XKoord0=11.5\r\n"
    "YKoord0=49.75\r\n"
    "XKoord1=11.6\r\n"
    "YKoord1=49.8\r\n"
    "YKoord2=49.9\r\n"
    "XKoord2=11.7\r\n";

TEST(Overlay, PolylineObjectIsStoredAtTheNextHeader) {
    OverlaySet set;
    // The trailing [Overlay] header is what stores the symbol, so the call returns 1.
    EXPECT_EQ(ParseOverlayText(std::string(kThreePointLine) + "[Overlay]\r\nSymbols=1\r\n", set), 1);
    ASSERT_EQ(set.objects.size(), 1u);
    const OverlayObject& o = set.objects[0];
    EXPECT_EQ(o.typ, 3);
    EXPECT_EQ(o.color, 0x0000FFu);  // red in 0x00BBGGRR
    EXPECT_EQ(o.size, 3);
    EXPECT_EQ(o.firstPoint, 0);
    ASSERT_EQ(o.pointCount, 3);
    // 11.5 degrees east is 11.5·3600000 = 41400000 and 49.75 north is 179100000; X is longitude
    // and comes first.
    EXPECT_EQ(set.points[0], (OverlayPoint{41400000, 179100000}));
    EXPECT_EQ(set.points[2], (OverlayPoint{42120000, 179640000}));
    // The bounds are the extremes of the three points.
    EXPECT_EQ(o.minLongitude, 41400000);
    EXPECT_EQ(o.maxLongitude, 42120000);
    EXPECT_EQ(o.minLatitude, 179100000);
    EXPECT_EQ(o.maxLatitude, 179640000);
}

// Widths at the ends of the integer range neither overflow nor wrap.
TEST(Overlay, SizeAtTheEndsOfTheRangeIsBounded) {
    // The stored width is the written value minus 100, saturated. So 2147483647 gives 2147483547,
    // and -2147483547 gives -2147483647. Anything at or below -2147483548 stays at the int32
    // minimum.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-2147483600", std::numeric_limits<int32_t>::min()},
        {"-2147483547", -2147483647},
        {"2147483647", 2147483547},
        {"99999999999", 2147483547},  // read as the largest value
    };
    for (const auto& [size, expected] : cases) {
        std::string text = kThreePointLine;
        // Replaces the 8 characters "Size=103" in place and keeps the rest of the symbol.
        text.replace(text.find("Size=103"), 8, "Size=" + size);
        OverlaySet set;
        ASSERT_EQ(ParseOverlayText(text + "[Overlay]\r\n", set), 1) << size;
        EXPECT_EQ(set.objects[0].size, expected) << size;
    }
}

TEST(Overlay, TheLastSymbolOfAFileIsNotStoredAndLeavesNoPoints) {
    OverlaySet set;
    // With no header after it, the only symbol is not stored, and its points are dropped with it.
    EXPECT_EQ(ParseOverlayText(kThreePointLine, set), 0);
    EXPECT_TRUE(set.objects.empty());
    EXPECT_TRUE(set.points.empty());
}

TEST(Overlay, OtherTypesAreSkippedAndSlicesStayConsistent) {
    OverlaySet set;
    // Holds a type 2 symbol, a type 3, a type 4 and another type 3, closed by [End]. The skipped
    // ones leave no points, so the second kept object starts at 3.
    const std::string text = std::string("[Symbol 1]\nTyp=2\nXKoord0=11\nYKoord0=49\n") + kThreePointLine +
                             "[Symbol 3]\nTyp=4\nXKoord0=12\nYKoord0=50\n" + kThreePointLine + "[End]\n";
    EXPECT_EQ(ParseOverlayText(text, set), 2);
    ASSERT_EQ(set.objects.size(), 2u);
    EXPECT_EQ(set.objects[0].firstPoint, 0);
    EXPECT_EQ(set.objects[1].firstPoint, 3);
    EXPECT_EQ(set.points.size(), 6u);
}

TEST(Overlay, ColourTable) {
    // Index and its colour in 0x00BBGGRR. Indexes 6 and 7 share the value of 3, while 8, 9 and -1
    // fall back to the value of index 1.
    const std::pair<int, uint32_t> cases[] = {{0, 0xFFFFFF}, {1, 0x0000FF}, {2, 0x00FF00}, {3, 0xFF0000},
                                              {4, 0xFFFF00}, {5, 0x00FFFF}, {6, 0xFF0000}, {7, 0xFF0000},
                                              {8, 0x0000FF}, {9, 0x0000FF}, {-1, 0x0000FF}};
    for (const auto& [index, colour] : cases) EXPECT_EQ(OverlayColor(index), colour) << index;
}

TEST(Overlay, LoadAndClear) {
    test::TempDir dir;
    platform::SetProgramDirectory(dir.path());
    RecordingFeedback feedback;
    OverlaySet set;
    // No folder at all.
    EXPECT_FALSE(LoadOverlays(set, dir.path(), feedback));
    // A missing folder gives exactly one message.
    EXPECT_EQ(feedback.messages, std::vector<std::string>{"No Overlays found"});

    fs::create_directories(dir / "overlays");
    // a.OVL has an upper-case extension and is still read. The symbol in c.ovl is stored because a
    // [Symbol 2] header follows it.
    test::WriteFileBytes(dir / "overlays" / "a.OVL", std::string(kThreePointLine) + "[Overlay]\n");
    test::WriteFileBytes(dir / "overlays" / "b.ovl", "[Symbol 1]\nTyp=3\nXKoord0=11\nYKoord0=49\n");  // never stored
    test::WriteFileBytes(dir / "overlays" / "c.ovl", std::string(kThreePointLine) + "[Symbol 2]\n");
    EXPECT_TRUE(LoadOverlays(set, dir.path(), feedback));
    ASSERT_EQ(set.objects.size(), 2u);
    // Objects from different files share one points array, so the second object starts after the
    // first one's three points.
    EXPECT_EQ(set.objects[1].firstPoint, 3);
    EXPECT_EQ(set.points.size(), 6u);
    // Loading again replaces instead of adding.
    EXPECT_TRUE(LoadOverlays(set, dir.path(), feedback));
    EXPECT_EQ(set.objects.size(), 2u);
    ClearOverlays(set);
    EXPECT_TRUE(set.objects.empty());
    EXPECT_TRUE(set.points.empty());
    // Only the first, failed load posted a message; the successful loads added none.
    EXPECT_EQ(feedback.messages.size(), 1u);
}

}  // namespace
}  // namespace trelvo
