/*
 * Tests the skinned input dialog end to end. Each test writes a skin XML file and two 2x2 bitmaps
 * into a temporary data folder, creates the dialog from them and runs it modally in a headless
 * loop whose idle hook feeds taps and keys. A second temporary folder stands in as the program
 * data folder, which holds the shipped skins used when the data folder's copy is missing or
 * broken. The fixture restores the toolkit and the program data folder afterwards. Later tests use
 * a recording spawner in place of real program starts, and they also check placement on screen and
 * label breaking.
 */
#include "ui/SkinDialog.hpp"

#include "platform/Bitmap.hpp"
#include "platform/ProgramDirectory.hpp"
#include "platform/Spawn.hpp"
#include "platform/Window.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace trelvo::ui {
namespace {

using platform::Point;
using platform::Rgb;

// The two picture colours differ, so reading one pixel tells which bitmap was drawn.
constexpr Colour kUp = Rgb(10, 20, 200);
constexpr Colour kDown = Rgb(250, 160, 0);

// Two push buttons side by side, a radio pair and a check button below, in pixels of a
// 200 x 100 dialog centred on an 800 x 480 screen (so at 300,190).
constexpr const char* kSkin = R"(<DIALOG Id="T"><DSIZE Unit="p">200,100</DSIZE>
  <BUTTON Id="4"><POS Unit="p">0,0</POS><SIZE Unit="p">80,40</SIZE>
    <BTNUP File="Up.bmp"/><BTNDN File="Down.bmp"/><VALUE Type="returnid"></VALUE><TEXT>Four</TEXT></BUTTON>
  <BUTTON Id="5"><POS Unit="p">100,0</POS><VALUE Type="exec">Cmd</VALUE><TEXT>Cmd</TEXT></BUTTON>
  <BUTTON Id="0" Type="RadioButton"><POS Unit="p">0,50</POS><SIZE Unit="p">40,40</SIZE></BUTTON>
  <BUTTON Type="RadioButton"><POS Unit="p">50,50</POS></BUTTON>
  <BUTTON Type="CheckButton"><POS Unit="p">100,50</POS></BUTTON>
  <BUTTON Id="9" Type="PushButton"><POS Unit="p">150,50</POS><VALUE Type="char">Q</VALUE></BUTTON>
</DIALOG>)";

class MainWindow : public platform::Window {};

// Item indices follow the order of the skin text: 0 is button Id 4 (80x40), 1 the exec button Id
// 5, 2 and 3 the radio pair (40x40), 4 the check button and 5 the char button Id 9. Items without
// SIZE take the size of the item before them.
class SkinDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.SetMainWindow(&main);
        Toolkit& t = CurrentToolkit();
        // Saved before any field changes, so TearDown restores the toolkit as it was before the
        // test.
        saved = t;
        t.loop = &loop;
        t.mainWindow = &main;
        t.dataDirectory = data.path();
        // The shipped folder starts with only an empty Skin folder; a test writes into it when it
        // needs a shipped skin.
        platform::SetProgramDataDirectory(shipped.path());
        std::filesystem::create_directories(data / "Skin");
        std::filesystem::create_directories(shipped / "Skin");
        test::WriteFileBytes(data / "Skin/Test.xml", kSkin);
        test::WriteFileBytes(data / "Skin/Up.bmp", platform::Bitmap(2, 2, kUp).EncodeBmp24());
        test::WriteFileBytes(data / "Skin/Down.bmp", platform::Bitmap(2, 2, kDown).EncodeBmp24());
    }
    void TearDown() override {
        CurrentToolkit() = saved;
        // An empty path drops the override, so later tests find the folder beside the build again.
        platform::SetProgramDataDirectory({});
    }
    SkinPlace Place() const { return SkinPlace{data.path(), "English", {800, 480}}; }
    // Runs the dialog; `script` is called each time the loop is idle, with the call count.
    int Run(CSKInputDialog& dialog, std::function<void(int)> script) {
        int calls = 0;
        backend.SetIdleHook([&] { script(calls++); });
        const int result = dialog.RunModal();
        backend.SetIdleHook({});
        return result;
    }
    // ItemRect gives the rectangle in the same coordinates that PushTap uses, so its centre hits
    // the item.
    Point CentreOf(const CSKInputDialog& d, int index) { return d.ItemRect(index).Centre(); }

    test::TempDir data;
    test::TempDir shipped;
    platform::HeadlessBackend backend{{800, 480}};
    platform::EventLoop loop{backend};
    MainWindow main;
    Toolkit saved;
};

TEST_F(SkinDialogTest, TapsBecomeEndCodesCommandsAndCharacters) {
    CSKInputDialog dialog;
    ASSERT_TRUE(dialog.Create("Test", Place()));
    std::vector<int> chars;
    std::vector<std::string> commands;
    dialog.SetCharacterCallback([&](char c) { chars.push_back(c); });
    int commandAnswer = 0;
    dialog.SetCommandCallback([&](const std::string& text) {
        commands.push_back(text);
        return commandAnswer;
    });
    const int result = Run(dialog, [&](int step) {
        switch (step) {
            // Dialog-local (5,100) is the bottom edge, under the radio at 0..40, 50..90, so the
            // tap reaches no item.
            case 0: backend.PushTap({305, 290}); break;               // between items: nothing
            case 1: backend.PushTap(CentreOf(dialog, 5)); break;      // "char" Q
            case 2: backend.PushTap(CentreOf(dialog, 1)); break;      // exec, answer 0: stays open
            // With the callback now returning -1, the exec button ends the dialog with its Id, 5.
            case 3: commandAnswer = -1; backend.PushTap(CentreOf(dialog, 1)); break;  // ends with 5
            default: break;
        }
    });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(chars, (std::vector<int>{0, 'Q'}));  // 0 once after the first paint
    EXPECT_EQ(commands, (std::vector<std::string>{"Cmd", "Cmd"}));
    // Reports false once RunModal has returned; the second run checks that it is true while the
    // dialog runs.
    EXPECT_FALSE(SkinnedDialogActive());

    CSKInputDialog again;
    again.Create("Test", Place());
    bool activeInside = false;
    EXPECT_EQ(Run(again, [&](int step) {
                  activeInside = SkinnedDialogActive();
                  // Item 0 has a returnid value with empty text, so the dialog ends with the
                  // button's Id, 4.
                  if (step == 0) backend.PushTap(CentreOf(again, 0));
              }),
              4);
    EXPECT_TRUE(activeInside);
}

TEST_F(SkinDialogTest, RadioAndCheckButtonsKeepTheirStates) {
    CSKInputDialog dialog;
    dialog.Create("Test", Place());
    Run(dialog, [&](int step) {
        switch (step) {
            case 0: backend.PushTap(CentreOf(dialog, 2)); break;
            case 1: backend.PushTap(CentreOf(dialog, 3)); break;
            case 2: backend.PushTap(CentreOf(dialog, 4)); break;
            case 3: backend.PushTap(CentreOf(dialog, 4)); break;
            case 4: backend.PushTap(CentreOf(dialog, 4)); break;
            default: backend.PushKey(platform::vk::kEscape); break;
        }
    });
    // Tapping radio 3 cleared radio 2. Three taps on the check button leave it at 1. The states
    // can still be read after Escape closed the dialog.
    EXPECT_EQ(dialog.GetItemState(2), 0);
    EXPECT_EQ(dialog.GetItemState(3), 1);
    EXPECT_EQ(dialog.GetItemState(4), 1);
}

TEST_F(SkinDialogTest, PressedAndCheckedItemsShowThePressedPicture) {
    CSKInputDialog dialog;
    dialog.Create("Test", Place());
    Colour pressedColour = 0, releasedColour = 0;
    Run(dialog, [&](int step) {
        switch (step) {
            case 0:
                // Item 0 is 40 high, so 15 above its centre is 5 pixels inside the top edge:
                // inside the picture and clear of the centred label.
                releasedColour = loop.Frame().GetPixel(CentreOf(dialog, 0).x, CentreOf(dialog, 0).y - 15);
                // A Down event without an Up keeps the button pressed until the next idle step
                // reads the frame.
                backend.Push(platform::InputEvent::Down(CentreOf(dialog, 0)));
                break;
            case 1:
                pressedColour = loop.Frame().GetPixel(CentreOf(dialog, 0).x, CentreOf(dialog, 0).y - 15);
                dialog.EndDialog(0);
                break;
            default: break;
        }
    });
    EXPECT_EQ(releasedColour, kUp);
    EXPECT_EQ(pressedColour, kDown);
}

TEST_F(SkinDialogTest, AMissingPictureDrawsAPlainButton) {
    std::filesystem::remove(data / "Skin/Up.bmp");
    CSKInputDialog dialog;
    dialog.Create("Test", Place());
    Colour face = 0;
    Run(dialog, [&](int) {
        face = loop.Frame().GetPixel(CentreOf(dialog, 0).x, CentreOf(dialog, 0).y - 15);
        dialog.EndDialog(0);
    });
    // With Up.bmp gone, the released face is filled with this plain colour instead.
    EXPECT_EQ(face, Rgb(200, 220, 220));
}

TEST_F(SkinDialogTest, DisabledItemsCannotBeChosen) {
    CSKInputDialog dialog;
    dialog.Create("Test", Place());
    dialog.SetItemDisabled(0, true);
    const int result = Run(dialog, [&](int step) {
        // The tap on disabled item 0 does nothing, so only Escape ends the dialog, with 0.
        if (step == 0) backend.PushTap(CentreOf(dialog, 0));
        else if (step == 1) backend.PushKey(platform::vk::kEscape);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SkinDialogTest, ItemTextAndStateByIndex) {
    CSKInputDialog dialog;
    dialog.Create("Test", Place());
    dialog.SetItemText(1, "Changed");
    EXPECT_EQ(dialog.GetItemText(1), "Changed");
    // Indices 0..5 are valid; anything else returns this text instead of an item's label.
    EXPECT_EQ(dialog.GetItemText(6), "Id out of range");
    EXPECT_EQ(dialog.GetItemText(-1), "Id out of range");
    // Setting text or state at an out-of-range index changes nothing and does not throw.
    dialog.SetItemText(17, "x");   // nothing
    dialog.SetItemState(17, 1);    // nothing
    EXPECT_EQ(dialog.FindItemById(9), 5);
    EXPECT_EQ(dialog.FindItemById(77), -1);
}

TEST_F(SkinDialogTest, RunStartsAProgramOrOpensADocumentWithoutAShell) {
    // The recording spawner keeps each request instead of starting a program; the previous spawner
    // is put back afterwards.
    platform::RecordingSpawner spawner;
    platform::Spawner* previous = platform::SetSpawner(&spawner);
    test::WriteFileBytes(data / "Manual.pdf", "%PDF");
    const std::string skin = R"(<DIALOG><DSIZE Unit="p">100,100</DSIZE>
      <BUTTON Id="3"><POS Unit="p">0,0</POS><SIZE Unit="p">50,50</SIZE><VALUE Type="run">Manual.pdf</VALUE></BUTTON>
      <BUTTON Id="2"><POS Unit="p">50,0</POS><VALUE Type="run">viewer; rm -rf /</VALUE></BUTTON></DIALOG>)";
    test::WriteFileBytes(data / "Skin/Run.xml", skin);
    for (int item : {0, 1}) {
        CSKInputDialog dialog;
        dialog.Create("Run", Place());
        // Each run item ends the dialog with its own Id: 3 for item 0, 2 for item 1.
        EXPECT_EQ(Run(dialog, [&](int step) { if (step == 0) backend.PushTap(CentreOf(dialog, item)); }), item == 0 ? 3 : 2);
    }
    platform::SetSpawner(previous);
    const auto requests = spawner.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Manual.pdf exists in the data folder, so it is opened through the program "open" with its
    // full path as the only argument.
    EXPECT_EQ(requests[0].program, "open");
    ASSERT_EQ(requests[0].arguments.size(), 1u);
    EXPECT_EQ(std::filesystem::path(requests[0].arguments[0]), data / "Manual.pdf");
    // The whole text is one program name: nothing is split or handed to a shell.
    EXPECT_EQ(requests[1].program, "viewer; rm -rf /");
    EXPECT_TRUE(requests[1].arguments.empty());
}

// The search order is: the skin in the data folder, then the shipped skin, then the owner's
// built-in SkinData.
TEST_F(SkinDialogTest, OwnSkinsWinAndBrokenOnesFallBack) {
    const std::string shippedSkin = R"(<DIALOG><DSIZE Unit="%">50,50</DSIZE><BUTTON Id="1"><TEXT>Shipped</TEXT></BUTTON></DIALOG>)";
    test::WriteFileBytes(shipped / "Skin/Menu.xml", shippedSkin);
    // Only the shipped one: found from any data folder.
    LoadedSkin loaded = LoadSkin("Menu", Place());
    ASSERT_TRUE(loaded.skin.has_value());
    EXPECT_EQ(loaded.skin->items[0].text, "Shipped");
    // The result also records which folder the skin came from, so picture names resolve against
    // that folder.
    EXPECT_EQ(loaded.directory, shipped / "Skin");
    // The pilot's own copy wins.
    test::WriteFileBytes(data / "Skin/Menu.xml", R"(<DIALOG><DSIZE>50,50</DSIZE><BUTTON><TEXT>Own</TEXT></BUTTON></DIALOG>)");
    EXPECT_EQ(LoadSkin("Menu", Place()).skin->items[0].text, "Own");
    // A broken own copy: the shipped one.
    test::WriteFileBytes(data / "Skin/Menu.xml", "<DIALOG><BUTTON>");
    loaded = LoadSkin("Menu", Place());
    ASSERT_TRUE(loaded.skin.has_value());
    EXPECT_EQ(loaded.skin->items[0].text, "Shipped");
    // The broken copy in the data folder still leaves a problem entry, even though the shipped
    // skin loaded.
    EXPECT_FALSE(loaded.problems.empty());
    // Both broken: the owner's built-in menu.
    test::WriteFileBytes(shipped / "Skin/Menu.xml", "not xml");
    SkinData builtIn;
    builtIn.width = 10;
    builtIn.height = 10;
    builtIn.sizeUnit = '%';
    builtIn.items.emplace_back().text = "Built in";
    CSKInputDialog dialog;
    // Create returns false when it had to use the built-in skin; UsedFallback and the item text
    // confirm this.
    EXPECT_FALSE(dialog.Create("Menu", Place(), builtIn));
    EXPECT_TRUE(dialog.UsedFallback());
    EXPECT_EQ(dialog.GetItemText(0), "Built in");
}

TEST_F(SkinDialogTest, PlacedAtAPointInsideTheScreen) {
    CSKInputDialog dialog;
    dialog.Create("Test", Place());
    const platform::Rect screen{0, 0, 800, 480};
    Rect seen;
    dialog.PlaceAt({750, 450}, screen, screen);
    Run(dialog, [&](int) { seen = dialog.Bounds(); dialog.EndDialog(0); });
    // The 200x100 dialog placed at 750,450 would reach past 800,480, so it is moved back to end at
    // the screen edge: 600..800, 380..480.
    EXPECT_EQ(seen, (Rect{600, 380, 800, 480}));
    dialog.PlaceAt({-20, 10}, screen, screen);
    Run(dialog, [&](int) { seen = dialog.Bounds(); dialog.EndDialog(0); });
    // A negative x is clamped to 0; y 10 fits and stays.
    EXPECT_EQ(seen, (Rect{0, 10, 200, 110}));
}

TEST(SkinLabel, ALongLabelBreaksOnceNearItsMiddle) {
    platform::Bitmap target(200, 100);
    Canvas& c = target.GetCanvas();
    c.SetFont(platform::Font::Pixels("Tahoma", 16));
    // A label that fits in the width is returned unchanged.
    EXPECT_EQ(BreakLabelOnce(c, "Short", 190), "Short");
    // Breaks at the space nearest the middle. "Air-space section" shows that a space wins over a
    // hyphen there.
    EXPECT_EQ(BreakLabelOnce(c, "Insert into Route", 60), "Insert\ninto Route");
    EXPECT_EQ(BreakLabelOnce(c, "Air-space section", 60), "Air-space\nsection");
    // With no space, the break falls at the hyphen, and the newline replaces the hyphen.
    EXPECT_EQ(BreakLabelOnce(c, "Long-word", 30), "Long\nword");
    // No space or hyphen, so the label stays whole even though it does not fit.
    EXPECT_EQ(BreakLabelOnce(c, "Unbreakable", 10), "Unbreakable");
}

}  // namespace
}  // namespace trelvo::ui

namespace trelvo::ui {
namespace {

TEST(ProgramData, FoundFromAnyDataDirectoryAndBesideTheBuild) {
    test::TempDir shipped, emptyData;
    test::WriteFileBytes(shipped / "GlassButton.bmp", platform::Bitmap(1, 37, platform::Rgb(1, 2, 3)).EncodeBmp24());
    platform::SetProgramDataDirectory(shipped.path());
    // The data folder lacks the picture, so it is found in the program data folder instead.
    const platform::Bitmap* glass = GlassButtonBitmap(emptyData.path());
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->GetPixel(0, 0), platform::Rgb(1, 2, 3));
    // The name is given with a leading backslash and still resolves inside the program data
    // folder.
    EXPECT_EQ(platform::FindProgramFile(emptyData.path(), "\\GlassButton.bmp"), shipped / "GlassButton.bmp");
    // Without an override: the copy the build puts beside the programs.
    platform::SetProgramDataDirectory({});
    const auto dir = platform::ProgramDataDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Skin" / "TapNHold.xml")) << dir;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "GlassButton.bmp")) << dir;
}

}  // namespace
}  // namespace trelvo::ui
