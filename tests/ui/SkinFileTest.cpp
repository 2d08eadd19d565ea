/*
 * Tests the skin XML reader and the helpers around it. ParseSkin turns a skin text into SkinData:
 * dialog settings, a list of items and a shared list of picture names that items refer to by
 * index. It also returns ok and a list of problems. The tests check defaults, what an item
 * inherits from the item before it, clamping of bad numbers, caps on counts and lengths, and
 * refusal of malformed input or input that expands entities. Other tests cover the helpers that
 * filter picture names, choose a file for a given screen and language, and turn percent or pixel
 * units into rectangles.
 */
#include "ui/SkinFile.hpp"

#include "platform/Bitmap.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace trelvo::ui {
namespace {

using platform::Rgb;

// Upper- and lower-case element names are mixed on purpose. The last INPUT names "up.BMP" to show
// that picture names match whatever their case.
constexpr const char* kFullSkin = R"(<?xml version="1.0"?>
<DIALOG Id="Keys">
  <CAPTION>A caption that is longer than thirty-one characters</CAPTION>
  <DPOS>10,20</DPOS>
  <DSIZE Unit="%">50,60</DSIZE>
  <BGR File="Back.bmp" Transp="1,2,3"/>
  <BUTTON Id="7" Type="CheckButton">
    <POS Unit="p">5,6</POS>
    <SIZE Unit="p">40,30</SIZE>
    <BTNUP File="Up.bmp"/>
    <BTNDN File="Down.bmp" Transp="0,255"/>
    <IMG File="Icon.bmp"/>
    <VALUE Type="exec">OnThing</VALUE>
    <FONT Name="Arial" Size="20" Weight="400" Color="10"/>
    <BORDER Param="2,6,1,2,3"/>
    <TEXT Align="Right">First</TEXT>
  </BUTTON>
  <button id="8">
    <pos>50,6</pos>
    <value type="char">xyz</value>
  </button>
  <INPUT Id="9"><VALUE Type="run">viewer</VALUE><TEXT Align="left">typed</TEXT></INPUT>
  <INPUT Type="RadioButton"><BTNUP File="up.BMP"/><VALUE Type="returnid"></VALUE></INPUT>
</DIALOG>)";

TEST(SkinFile, EveryElementAndAttributeIsRead) {
    const SkinParseResult r = ParseSkin(kFullSkin);
    ASSERT_TRUE(r.ok);
    const SkinData& s = r.skin;
    EXPECT_EQ(s.identifier, "Keys");
    EXPECT_EQ(s.caption, "A caption that is longer than t");  // 31 characters
    EXPECT_TRUE(s.positionGiven);
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 20);
    EXPECT_EQ(s.sizeUnit, '%');
    EXPECT_EQ(s.width, 50);
    EXPECT_EQ(s.height, 60);
    // The background is index 0 of the picture list.
    EXPECT_EQ(s.background, 0);
    // Names enter the list in order of first use. "up.BMP" reuses Up.bmp and adds no fifth entry.
    ASSERT_EQ(s.pictures, (std::vector<std::string>{"Back.bmp", "Up.bmp", "Down.bmp", "Icon.bmp"}));
    ASSERT_EQ(s.items.size(), 4u);

    const SkinItem& a = s.items[0];
    EXPECT_EQ(a.kind, SkinItemKind::CheckButton);
    EXPECT_EQ(a.identifier, 7);
    EXPECT_EQ(a.positionUnit, 'p');
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(a.y, 6);
    EXPECT_EQ(a.sizeUnit, 'p');
    EXPECT_EQ(a.width, 40);
    EXPECT_EQ(a.height, 30);
    EXPECT_EQ(a.releasedPicture, 1);
    EXPECT_EQ(a.pressedPicture, 2);
    EXPECT_EQ(a.picture, 3);
    // "Transp" on a picture with two numbers: the missing blue is 255. The background's own
    // "Transp" came first and was replaced.
    EXPECT_EQ(a.transparent, Rgb(0, 255, 255));
    EXPECT_EQ(a.valueKind, "exec");
    EXPECT_EQ(a.commandText, "OnThing");
    EXPECT_EQ(a.fontName, "Arial");
    EXPECT_EQ(a.fontSize, 20);
    EXPECT_EQ(a.fontWeight, 400);
    // A colour given as one number fills only red; the missing green and blue are 255.
    EXPECT_EQ(a.textColour, Rgb(10, 255, 255));
    EXPECT_EQ(a.borderWidth, 2);
    EXPECT_EQ(a.borderCorner, 6);
    // The BORDER numbers are width, corner, then red, green and blue.
    EXPECT_EQ(a.borderColour, Rgb(1, 2, 3));
    // Alignment is stored as one lower-case letter taken from the Align text.
    EXPECT_EQ(a.alignment, 'r');
    EXPECT_EQ(a.text, "First");

    // Lower-case names; the second button inherits size, pictures, font, border, label and
    // units, but not the end code, the command text or the plain picture.
    const SkinItem& b = s.items[1];
    EXPECT_EQ(b.kind, SkinItemKind::PushButton);
    EXPECT_EQ(b.identifier, 8);
    EXPECT_EQ(b.positionUnit, 'p');
    EXPECT_EQ(b.x, 50);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.releasedPicture, 1);
    EXPECT_EQ(b.picture, -1);
    EXPECT_EQ(b.fontName, "Arial");
    EXPECT_EQ(b.text, "First");
    EXPECT_EQ(b.valueKind, "char");
    // A char value keeps only its first character, so "xyz" gives 'x'.
    EXPECT_EQ(b.character, 'x');
    EXPECT_EQ(b.commandText, "");

    const SkinItem& c = s.items[2];
    EXPECT_EQ(c.kind, SkinItemKind::Input);
    EXPECT_EQ(c.valueKind, "run");
    EXPECT_EQ(c.commandText, "viewer");
    EXPECT_EQ(c.alignment, 'l');

    const SkinItem& d = s.items[3];
    // An INPUT's Type attribute changes its kind, and without an Id the identifier is 0.
    EXPECT_EQ(d.kind, SkinItemKind::RadioButton);  // "Type" changes the kind of INPUT
    EXPECT_EQ(d.identifier, 0);
    EXPECT_EQ(d.releasedPicture, 1);  // the same picture whatever the case of its name
}

TEST(SkinFile, DefaultsOfAnItemWithoutSettings) {
    const SkinParseResult r = ParseSkin("<DIALOG><DSIZE>100,50</DSIZE><BUTTON/></DIALOG>");
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.skin.positionGiven);
    EXPECT_EQ(r.skin.sizeUnit, 0);  // no unit: pixels
    EXPECT_EQ(r.skin.background, -1);
    ASSERT_EQ(r.skin.items.size(), 1u);
    const SkinItem& i = r.skin.items[0];
    // The dialog size has no unit (pixels), but an item with no unit defaults to percent.
    EXPECT_EQ(i.positionUnit, '%');
    EXPECT_EQ(i.sizeUnit, '%');
    EXPECT_EQ(i.releasedPicture, -1);
    EXPECT_EQ(i.transparent, platform::colours::kBlack);
    EXPECT_EQ(i.fontName, "Tahoma");
    EXPECT_EQ(i.fontSize, 16);
    EXPECT_EQ(i.fontWeight, 700);
    EXPECT_EQ(i.textColour, platform::colours::kWhite);
    EXPECT_EQ(i.borderWidth, 0);
    EXPECT_EQ(i.alignment, 'c');
    EXPECT_EQ(i.identifier, 0);
    // A border given with its width only takes the other defaults.
    const SkinParseResult b = ParseSkin("<DIALOG><BUTTON><BORDER Param=\"3\"/></BUTTON></DIALOG>");
    EXPECT_EQ(b.skin.items[0].borderWidth, 3);
    // A BORDER with only a width gets corner 5 and a white colour.
    EXPECT_EQ(b.skin.items[0].borderCorner, 5);
    EXPECT_EQ(b.skin.items[0].borderColour, Rgb(255, 255, 255));
}

TEST(SkinFile, NumberPairs) {
    struct Case {
        const char* text;
        bool found;
        int x, y;
    } cases[] = {
        {"12,34", true, 12, 34},   {" 7 , -3", true, 7, -3}, {"5,", true, 5, 0},
        {"abc,9", true, 0, 9},     {"12", false, 0, 0},      {"                    ,1", false, 0, 0},
        {"99999999999,1", true, 1000000000, 1},
    };
    for (const Case& c : cases) {
        const auto pair = ParseNumberPair(c.text);
        ASSERT_EQ(pair.has_value(), c.found) << c.text;
        if (pair) {
            EXPECT_EQ(pair->first, c.x) << c.text;
            EXPECT_EQ(pair->second, c.y) << c.text;
        }
    }
}

TEST(SkinFile, BadValuesAreBoundedAndReported) {
    const SkinParseResult r = ParseSkin(R"(<DIALOG>
      <DSIZE Unit="p">-5,99999</DSIZE>
      <BUTTON><POS>12</POS><SIZE Unit="%">-10,5000</SIZE><FONT Size="100000" Weight="5"/>
        <BORDER Param="999,-4,300,-1,20"/></BUTTON>
    </DIALOG>)");
    ASSERT_TRUE(r.ok);
    // -5 is raised to 0 and 99999 is capped at kMaxSkinPixels, because DSIZE is in pixels here.
    EXPECT_EQ(r.skin.width, 0);
    EXPECT_EQ(r.skin.height, kMaxSkinPixels);
    const SkinItem& i = r.skin.items[0];
    EXPECT_EQ(i.x, 0);  // a position without a comma is left as it was
    EXPECT_EQ(i.width, 0);
    // The item's size is in percent, so 5000 is capped at kMaxSkinPercent, not the pixel cap.
    EXPECT_EQ(i.height, kMaxSkinPercent);
    // The font size is capped at 200 and the weight is raised to at least 100.
    EXPECT_EQ(i.fontSize, 200);
    EXPECT_EQ(i.fontWeight, 100);
    // The border width is capped at 50, the corner raised to 0, and each colour part kept within
    // 0..255.
    EXPECT_EQ(i.borderWidth, 50);
    EXPECT_EQ(i.borderCorner, 0);
    EXPECT_EQ(i.borderColour, Rgb(255, 0, 20));
    // Each clamped value adds to the problems, but the parse still counts as ok.
    EXPECT_GE(r.problems.size(), 4u);
}

TEST(SkinFile, PictureNamesStayInsideTheSkinFolder) {
    struct Case {
        const char* name;
        const char* safe;  // nullptr: refused
    } cases[] = {
        {"Up.bmp", "Up.bmp"},
        {"Buttons\\Up.bmp", "Buttons/Up.bmp"},
        {".\\Up.bmp", "Up.bmp"},
        {"..\\Up.bmp", nullptr},
        {"a\\..\\..\\b.bmp", nullptr},
        {"/etc/passwd", nullptr},
        {"\\Windows\\x.bmp", nullptr},
        {"C:x.bmp", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const Case& c : cases) {
        const auto safe = SafePictureName(c.name);
        if (c.safe == nullptr) {
            EXPECT_FALSE(safe.has_value()) << c.name;
        } else {
            ASSERT_TRUE(safe.has_value()) << c.name;
            EXPECT_EQ(*safe, c.safe);
        }
    }
    const SkinParseResult r = ParseSkin("<DIALOG><BUTTON><BTNUP File=\"..\\..\\secret.bmp\"/></BUTTON></DIALOG>");
    // A refused name adds nothing to the picture list and leaves the item's index at -1.
    EXPECT_TRUE(r.skin.pictures.empty());
    EXPECT_EQ(r.skin.items[0].releasedPicture, -1);
}

TEST(SkinFile, CountsAndTextsAreBounded) {
    std::string many = "<DIALOG>";
    for (size_t i = 0; i < kMaxSkinItems + 5; ++i)
        many += "<BUTTON><BTNUP File=\"p" + std::to_string(i) + ".bmp\"/></BUTTON>";
    many += "<BUTTON><TEXT>" + std::string(600, 'a') + "</TEXT></BUTTON></DIALOG>";
    const SkinParseResult r = ParseSkin(many);
    ASSERT_TRUE(r.ok);
    // Items past kMaxSkinItems are dropped, and the 600-character label on the last button goes
    // with them.
    EXPECT_EQ(r.skin.items.size(), kMaxSkinItems);
    EXPECT_EQ(r.skin.pictures.size(), kMaxSkinPictures);

    const SkinParseResult text = ParseSkin("<DIALOG><BUTTON><TEXT>" + std::string(600, 'a') + "</TEXT></BUTTON></DIALOG>");
    // Character data longer than kSkinCharacterData is cut to that length.
    EXPECT_EQ(text.skin.items[0].text.size(), kSkinCharacterData);

    // A file one byte over kMaxSkinFileBytes is refused before parsing, even if it is only spaces.
    EXPECT_FALSE(ParseSkin(std::string(kMaxSkinFileBytes + 1, ' ')).ok);
}

TEST(SkinFile, MalformedFilesAndEntityExpansionFail) {
    EXPECT_FALSE(ParseSkin("<DIALOG><BUTTON></DIALOG>").ok);
    EXPECT_FALSE(ParseSkin("").ok);
    const char* laughs = R"(<?xml version="1.0"?>
<!DOCTYPE d [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<DIALOG><BUTTON><TEXT>&b;</TEXT></BUTTON></DIALOG>)";
    const SkinParseResult r = ParseSkin(laughs);
    EXPECT_FALSE(r.ok);
    // A refused file leaves no partly read items behind.
    EXPECT_TRUE(r.skin.items.empty());
}

TEST(SkinFile, TheMostSpecificFileForScreenAndLanguageIsChosen) {
    test::TempDir dir;
    const auto write = [&](const std::string& name) { test::WriteFileBytes(dir / name, "<DIALOG/>"); };
    // With no match on disk, the plain name is still returned as the path.
    EXPECT_EQ(LocateSkinFile(dir.path(), "Menu", 480, 272, "English"), dir / "Menu.xml");  // nothing: the plain name
    write("menu.xml");
    // Names match regardless of case, and the path keeps the name's case as found on disk.
    EXPECT_EQ(LocateSkinFile(dir.path(), "Menu", 480, 272, "English"), dir / "menu.xml");
    write("MenuEn.xml");
    EXPECT_EQ(LocateSkinFile(dir.path(), "Menu", 480, 272, "English"), dir / "MenuEn.xml");
    write("Menu480x272.xml");
    // A file for the screen size wins over a file for the language alone; both together win over
    // either.
    EXPECT_EQ(LocateSkinFile(dir.path(), "Menu", 480, 272, "English"), dir / "Menu480x272.xml");
    write("Menu480x272En.xml");
    EXPECT_EQ(LocateSkinFile(dir.path(), "Menu", 480, 272, "English"), dir / "Menu480x272En.xml");
    // Another screen and language take the plain file.
    EXPECT_EQ(LocateSkinFile(dir.path(), "Menu", 800, 480, "Deutsch"), dir / "menu.xml");
    // menu.xml exists, so some file is found even for a screen and language with no file of their
    // own.
    EXPECT_TRUE(SkinFileExists(dir.path(), "Menu", 800, 480, "Deutsch"));
    EXPECT_FALSE(SkinFileExists(dir.path(), "Other", 800, 480, "Deutsch"));
}

TEST(SkinFile, PercentLayoutFitsAnyWindowAndPixelsStayFixed) {
    SkinParseResult r = ParseSkin(R"(<DIALOG><DSIZE Unit="%">50,40</DSIZE>
      <BUTTON><POS>10,25</POS><SIZE>33,50</SIZE></BUTTON>
      <BUTTON><POS Unit="p">3,4</POS><SIZE Unit="p">20,10</SIZE></BUTTON></DIALOG>)");
    ASSERT_TRUE(r.ok);
    const platform::Rect main{0, 20, 800, 500};  // 800 x 480 client below a 20 pixel strip
    const platform::Rect dialog = SkinDialogRect(r.skin, main);
    // 50% of 800 is 400 and 40% of 480 is 192. Centred in the client, this gives x = (800-400)/2 =
    // 200 and y = 20 + (480-192)/2 = 164.
    EXPECT_EQ(dialog, (platform::Rect{200, 20 + 144, 600, 20 + 144 + 192}));
    LayoutSkinItems(r.skin, dialog.Width(), dialog.Height());
    // 10% of 400 = 40; 25% of 192 = 48; 33% of 400 = 132 (rounded half up); 50% of 192 = 96.
    EXPECT_EQ(r.skin.items[0].rect, (platform::Rect{40, 48, 172, 144}));
    // Pixel items keep their numbers, relative to the dialog.
    EXPECT_EQ(r.skin.items[1].rect, (platform::Rect{3, 4, 23, 14}));
    LayoutSkinItems(r.skin, 480, 272);
    // At 480x272: 10% of 480 = 48, 25% of 272 = 68, 33% of 480 = 158.4 rounds to 158 (right edge
    // 206), and 50% of 272 = 136 (bottom edge 204).
    EXPECT_EQ(r.skin.items[0].rect, (platform::Rect{48, 68, 206, 204}));

    // Pixels: a given position is a screen position, without one the dialog is centred.
    SkinData px;
    px.width = 100;
    px.height = 50;
    // Centred in the client: (800-100)/2 = 350 and 20 + (480-50)/2 = 235.
    EXPECT_EQ(SkinDialogRect(px, main), (platform::Rect{350, 235, 450, 285}));
    px.positionGiven = true;
    px.x = 7;
    px.y = 9;
    // A given pixel position is used as is, without the client's 20-pixel offset.
    EXPECT_EQ(SkinDialogRect(px, main), (platform::Rect{7, 9, 107, 59}));
}

TEST(SkinFile, TheProgramsOwnSkinsAreValidAndTheirPicturesExist) {
    const auto dir = test::SourcePath("data/program/Skin");
    int skins = 0;
    // Every shipped skin must parse without problems, have items, and name only pictures that load
    // from the same folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".xml") continue;
        ++skins;
        const SkinParseResult r = ParseSkin(test::ReadFileBytes(entry.path()));
        EXPECT_TRUE(r.ok) << entry.path();
        EXPECT_TRUE(r.problems.empty()) << entry.path() << ": " << (r.problems.empty() ? "" : r.problems[0]);
        EXPECT_FALSE(r.skin.items.empty()) << entry.path();
        for (const auto& picture : r.skin.pictures)
            EXPECT_TRUE(platform::Bitmap::LoadBmp(dir / picture).has_value()) << picture;
    }
    EXPECT_EQ(skins, 14);  // five menus and two keyboards, in percent and for 480x272
    EXPECT_TRUE(platform::Bitmap::LoadBmp(test::SourcePath("data/program/GlassButton.bmp")).has_value());
}

}  // namespace
}  // namespace trelvo::ui
