/*
 * Tests the soft-key bar: how hardware keys, taps and drawing turn into commands and state on a
 * bar of seven places. Each test builds a bar over CommandWindow, whose OnMessage records the
 * wParam of every kCommandMessage. Those commands reach the window only when Deliver runs the
 * loop's pending messages, so each check on commands comes after a Deliver call. The fixture
 * installs a recording sound player in SetUp and puts the previous one back in TearDown, so tests
 * can check which sound file a key press requests.
 */
#include "ui/SoftKeyBar.hpp"

#include "platform/Bitmap.hpp"
#include "platform/ProgramDirectory.hpp"
#include "platform/Sound.hpp"
#include "platform/Window.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trelvo::ui {
namespace {

using platform::Point;

// Hardware keys as a device might have them: F1..F7 below the screen, 1..7 beside it.
Toolkit MakeToolkit(const std::filesystem::path& dataDir = {}) {
    // Place i of either bar answers to entry i of the matching key array, so HandleKey('1') is
    // place 0 of a vertical bar and HandleKey(0x76) is place 6 of a horizontal one; the default
    // empty path leaves dataDirectory empty.
    Toolkit t;
    for (int i = 0; i < 7; ++i) {
        t.horizontalKeys[i] = 0x70 + i;
        t.verticalKeys[i] = '1' + i;
    }
    t.dataDirectory = dataDir;
    return t;
}

class CommandWindow : public platform::Window {
public:
    // Only command messages are kept, in the order the loop hands them over.
    void OnMessage(uint32_t message, intptr_t wParam, intptr_t) override {
        if (message == kCommandMessage) commands.push_back(static_cast<int>(wParam));
    }
    std::vector<int> commands;
};

class SoftKeyBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.SetMainWindow(&window);
        // SetSoundPlayer returns the player it replaces; keeping it lets TearDown restore it, so
        // later tests do not record into this fixture's player.
        previousPlayer = platform::SetSoundPlayer(&sound);
    }
    void TearDown() override { platform::SetSoundPlayer(previousPlayer); }
    // commands is never cleared, so Deliver returns every command recorded so far, not just the
    // newest.
    std::vector<int> Deliver() {
        loop.RunPending();
        return window.commands;
    }

    platform::HeadlessBackend backend{{800, 480}};
    platform::EventLoop loop{backend};
    CommandWindow window;
    platform::RecordingSoundPlayer sound;
    platform::SoundPlayer* previousPlayer = nullptr;
};

TEST_F(SoftKeyBarTest, HardwareKeysMapToTheirPlaceOnTheirOwnBarOnly) {
    const Toolkit toolkit = MakeToolkit("/data");
    SoftKeyBar bottom(&window, false, toolkit);
    for (int i = 0; i < 7; ++i) bottom.SetKey(i, "K" + std::to_string(i), 1000 + i);

    // The horizontal bar ignores a vertical key and returns false.
    EXPECT_FALSE(bottom.HandleKey('1'));  // a key of the vertical bar
    EXPECT_TRUE(bottom.HandleKey(0x70));
    // 0x76 is place 6, so its command is 1000 + 6.
    EXPECT_TRUE(bottom.HandleKey(0x76));
    EXPECT_EQ(Deliver(), (std::vector<int>{1000, 1006}));
    // Each handled key requests one sound and the refused '1' requests none, which gives two
    // requests for two hits.
    ASSERT_EQ(sound.Requests().size(), 2u);
    // The click sound is Softkey.wav, looked up in the toolkit's data directory.
    EXPECT_EQ(sound.Requests()[0].file, std::filesystem::path("/data/Softkey.wav"));
}

TEST_F(SoftKeyBarTest, SevenEntriesNeverScroll) {
    const Toolkit toolkit = MakeToolkit();
    SoftKeyBar side(&window, true, toolkit);
    for (int i = 0; i < 7; ++i) side.SetKey(i, "E", 2000 + i);
    // With no more than seven entries every place shows one entry, so '6' (place 5) sends entry 5
    // and nothing moves FirstShown.
    EXPECT_FALSE(side.Scrolls());
    side.HandleKey('1');
    side.HandleKey('6');
    EXPECT_EQ(Deliver(), (std::vector<int>{2000, 2005}));
    EXPECT_EQ(side.FirstShown(), 0);
}

TEST_F(SoftKeyBarTest, LongVerticalBarScrollsAndNeverAddressesPastTheEnd) {
    const Toolkit toolkit = MakeToolkit();
    SoftKeyBar side(&window, true, toolkit);
    for (int i = 0; i < 9; ++i) side.SetKey(i, "E", 3000 + i);
    // Nine entries do not fit in seven places.
    ASSERT_TRUE(side.Scrolls());

    // Places 0 and 5 are the arrows; the others show firstShown + place - 1.
    EXPECT_EQ(side.EntryAtPlace(0), -1);
    EXPECT_EQ(side.EntryAtPlace(1), 0);
    EXPECT_EQ(side.EntryAtPlace(5), -1);
    EXPECT_EQ(side.EntryAtPlace(6), 5);

    side.HandleKey('1');  // up at the top: stays
    EXPECT_EQ(side.FirstShown(), 0);
    for (int i = 0; i < 10; ++i) side.HandleKey('6');  // down, bounded by count - 4
    // Down stops at 9 - 4 = 5, so the last five of the ten presses leave FirstShown unchanged.
    EXPECT_EQ(side.FirstShown(), 5);
    EXPECT_EQ(side.EntryAtPlace(6), -1);  // 5 + 6 - 1 = 10 is past the 9 entries
    // '7' is place 6, which now shows nothing and sends nothing; '2' is place 1, entry 5 + 1 - 1 =
    // 5, which sends 3005.
    side.HandleKey('7');
    side.HandleKey('2');
    EXPECT_EQ(Deliver(), (std::vector<int>{3005}));
    side.HandleKey('1');
    // Up takes one step back, from 5 to 4.
    EXPECT_EQ(side.FirstShown(), 4);
}

TEST_F(SoftKeyBarTest, CheckingIsExclusiveAndOnlyForEnabledKeys) {
    const Toolkit toolkit = MakeToolkit();
    SoftKeyBar bar(&window, false, toolkit);
    bar.SetKey(0, "A", 1);
    bar.SetKey(1, "B", 2);
    // These trailing arguments make key 2 a key that cannot be checked, as the refused SetChecked
    // below shows.
    bar.SetKey(2, "C", 3, false, true, false);
    EXPECT_TRUE(bar.SetChecked(0, true));
    // Checking key 1 unchecks key 0, so at most one key of the bar is checked.
    EXPECT_TRUE(bar.SetChecked(1, true));
    EXPECT_FALSE(bar.Keys()[0].checked);
    EXPECT_TRUE(bar.Keys()[1].checked);
    // The refusal also leaves the check on key 1 in place.
    EXPECT_FALSE(bar.SetChecked(2, true));
    EXPECT_TRUE(bar.Keys()[1].checked);
    bar.SetKey(1, "B2", 2);  // setting a key clears its check
    EXPECT_FALSE(bar.Keys()[1].checked);
    // A bar built without a caption reports "Moving Map".
    EXPECT_EQ(bar.Caption(), "Moving Map");
}

TEST_F(SoftKeyBarTest, TapsHitOnlyEnabledVisibleKeys) {
    const Toolkit toolkit = MakeToolkit();
    SoftKeyBar bar(&window, false, toolkit);
    bar.SetKey(0, "A", 11);
    bar.SetKey(1, "B", 12, false, true, false);
    platform::Bitmap frame(700, 400);
    // Drawing into a 700 by 400 frame gives the keys their rectangles on screen.
    bar.Draw(frame.GetCanvas(), frame.Bounds());
    // 700 / 7 = 100 pixels a key; the bar is 34 pixels high on a 400-pixel screen.
    EXPECT_TRUE(bar.HitTest(Point{50, 390}));
    // x = 150 falls on key 1, which was set up so it cannot fire; y = 350 lies above the bar,
    // which starts at 400 - 34 = 366.
    EXPECT_FALSE(bar.HitTest(Point{150, 390}));
    EXPECT_FALSE(bar.HitTest(Point{50, 350}));
    EXPECT_EQ(Deliver(), (std::vector<int>{11}));
}

TEST_F(SoftKeyBarTest, MissingButtonBitmapGivesPlainBlueKeysAndTheStripIsStretchedOtherwise) {
    test::TempDir dir;
    test::TempDir noProgramData;  // nor does the program bring one
    // Program data points at an empty directory, so neither it nor the toolkit's directory holds
    // GlassButton.bmp.
    platform::SetProgramDataDirectory(noProgramData.path());
    {
        const Toolkit toolkit = MakeToolkit(dir.path());
        SoftKeyBar bar(&window, false, toolkit);
        bar.SetKey(0, "", 1);
        platform::Bitmap frame(700, 400, platform::colours::kBlack);
        bar.Draw(frame.GetCanvas(), frame.Bounds());
        // Without the bitmap the key is filled with kFillColour, while y = 300 lies above the bar
        // and keeps the frame's black.
        EXPECT_EQ(frame.GetPixel(50, 370), SoftKeyBar::kFillColour);
        EXPECT_EQ(frame.GetPixel(50, 300), platform::colours::kBlack);
    }
    platform::SetProgramDataDirectory({});
    test::TempDir withBitmap;
    // The strip is one colour throughout, so stretching it to the 100 by 34 key gives that colour
    // at (50, 370) whatever the scaling.
    platform::Bitmap strip(1, 37, platform::Rgb(10, 200, 30));
    test::WriteFileBytes(withBitmap / "GlassButton.bmp", strip.EncodeBmp24());
    const Toolkit toolkit = MakeToolkit(withBitmap.path());
    SoftKeyBar bar(&window, false, toolkit);
    bar.SetKey(0, "", 1);
    platform::Bitmap frame(700, 400, platform::colours::kBlack);
    bar.Draw(frame.GetCanvas(), frame.Bounds());
    EXPECT_EQ(frame.GetPixel(50, 370), platform::Rgb(10, 200, 30));
}

// Labels break between words only: a long word on the narrow side bar is set smaller and stays
// on one line, while two words still take two lines.
TEST_F(SoftKeyBarTest, LongWordsShrinkInsteadOfBreakingOnTheSideBar) {
    const Toolkit toolkit = MakeToolkit();
    // Counts the rows from the first to the last that hold a kTextColour pixel inside key 0, or
    // returns 0 if there is no text; the inner break stops at the first text pixel of a row, since
    // one is enough.
    const auto textRows = [&](const std::string& label) {
        SoftKeyBar bar(&window, true, toolkit);
        bar.SetKey(0, label, 1);
        platform::Bitmap frame(800, 480, platform::colours::kBlack);
        bar.Draw(frame.GetCanvas(), frame.Bounds());
        const platform::Rect key = bar.Keys()[0].rect;
        int first = -1, last = -1;
        for (int y = key.top; y < key.bottom; ++y)
            for (int x = key.left; x < key.right; ++x)
                if (frame.GetPixel(x, y) == SoftKeyBar::kTextColour) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    const int oneLine = textRows("Play");  // ascender and descender
    ASSERT_GT(oneLine, 0);
    // Allowing one row more than "Play" means the single word stayed on one line, set smaller
    // instead of broken.
    EXPECT_LE(textRows("Checklist"), oneLine + 1);
    EXPECT_LE(textRows("Overlays"), oneLine + 1);
    // More than six rows above one line means the label took a second line.
    EXPECT_GT(textRows("Approach Chart"), oneLine + 6);  // two words, two lines
}

}  // namespace
}  // namespace trelvo::ui
