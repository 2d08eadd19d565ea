#include "ui/PageHost.hpp"

#include "platform/KeyCodes.hpp"
#include "platform/RecordingCanvas.hpp"
#include "ui/TextKeyboard.hpp"

#include <deque>

#include <gtest/gtest.h>

namespace trelvo::ui {
namespace {

// Hardware keys: SK_V1..7 = 136..142 beside the right column, SK_H1..7 = 151..157 below.
Toolkit Keys() {
    Toolkit t;
    for (int i = 0; i < 7; ++i) {
        t.verticalKeys[static_cast<size_t>(i)] = 136 + i;
        t.horizontalKeys[static_cast<size_t>(i)] = 151 + i;
    }
    return t;
}
int Right(int n) { return 135 + n; }
int Bottom(int n) { return 150 + n; }

// Answers the keyboard with the given texts (OK), or cancels with nullopt.
class Keyboard {
public:
    Keyboard() {
        previous_ = SetTextInputHook([this](const std::string&, const std::string&) {
            std::optional<std::optional<std::string>> answer;
            if (!queue_.empty()) {
                answer = queue_.front();
                queue_.pop_front();
            } else {
                answer = std::optional<std::string>();  // nobody typed: cancel
            }
            return answer;
        });
    }
    ~Keyboard() { SetTextInputHook(previous_); }
    void Type(const std::string& text) { queue_.push_back(text); }
    void Cancel() { queue_.push_back(std::nullopt); }

private:
    std::deque<std::optional<std::string>> queue_;
    TextInputHook previous_;
};

class PageHostTest : public ::testing::Test {
protected:
    void SetUp() override { host.Layout(Rect{0, 0, 800, 480}); }
    // Selects row `row` by the keys and opens its editor with "Menu" (right key 3).
    void Edit(CSKPropPage& page, int row) {
        page.SetCurrentRow(row);
        host.OnKeyDown(Right(3));
    }
    Toolkit kit = Keys();
    SkinnedPageHost host{kit};
};

TEST_F(PageHostTest, NumbersSaturateAndClampAndCancelKeepsTheOldValue) {
    std::int32_t volume = 50;
    double qnh = 1013.25;
    double any = 1.0;
    CSKPropPage page("General");
    page.AddItem("Volume", PropKind::Integer, &volume, "%", 0, 100);
    page.AddItem("QNH", PropKind::Floating, &qnh, "hPa", 900, 1100);
    page.AddItem("Any", PropKind::Floating, &any, "", 0, 0);
    host.AddPage(&page);
    Keyboard k;
    struct Case { int row; const char* typed; };
    k.Type("250");
    Edit(page, 0);
    EXPECT_EQ(volume, 100);
    k.Type("-5");
    Edit(page, 0);
    EXPECT_EQ(volume, 0);
    k.Type("99999999999999999999");  // saturates, then clamps
    Edit(page, 0);
    EXPECT_EQ(volume, 100);
    k.Type("abc");  // no number reads as 0
    Edit(page, 0);
    EXPECT_EQ(volume, 0);
    k.Type("42");
    Edit(page, 0);
    k.Cancel();
    Edit(page, 0);
    EXPECT_EQ(volume, 42);
    k.Type("1020,5");
    Edit(page, 1);
    EXPECT_DOUBLE_EQ(qnh, 1020.5);
    k.Type("5000");
    Edit(page, 1);
    EXPECT_DOUBLE_EQ(qnh, 1100.0);
    k.Type("-123456.5");
    Edit(page, 2);
    EXPECT_DOUBLE_EQ(any, -123456.5);  // equal limits: no clamping
    k.Type("nan");
    Edit(page, 2);
    EXPECT_DOUBLE_EQ(any, 0.0);
    EXPECT_FALSE(page.Editing());  // keyboard kinds finish inside the editor
}

TEST_F(PageHostTest, TextsAreBoundedInCharactersAndDatesValidated) {
    std::string name = "User WP";
    PropDate date{24, 12, 2026};
    CSKPropPage page("Point");
    page.AddItem("Name", PropKind::Text, &name, "", 0, 31);
    page.AddItem("Date", PropKind::Date, &date);
    host.AddPage(&page);
    Keyboard k;
    k.Type("Übungsplatz Süd & Nord <Hangar> \"Alt\" mit Überlänge");
    Edit(page, 0);
    EXPECT_EQ(name, "Übungsplatz Süd & Nord <Hangar>");  // 31 characters, 35 bytes
    k.Cancel();
    Edit(page, 0);
    EXPECT_EQ(name, "Übungsplatz Süd & Nord <Hangar>");
    k.Type("1.3.2027");
    Edit(page, 1);
    EXPECT_EQ(date, (PropDate{1, 3, 2027}));
    for (const char* bad : {"31.02.2027", "29.02.2027", "1.13.2027", "garbage", "1.3", "0.1.2027"}) {
        k.Type(bad);
        Edit(page, 1);
        EXPECT_EQ(date, (PropDate{1, 3, 2027})) << bad;
    }
    k.Type("29.02.2028");
    Edit(page, 1);
    EXPECT_EQ(date, (PropDate{29, 2, 2028}));
    EXPECT_EQ(page.Item(1).ValueText(), "29.02.2028");
}

TEST_F(PageHostTest, CheckBoxesChoicesColoursAndListsByTheRightKeys) {
    bool on = false;
    std::int32_t flags = 0x10;
    std::int32_t choice = 0;
    std::int32_t numbered = 5;
    std::uint32_t colour = 0;
    std::int32_t listed = 1;
    std::string listedText = "VFR";
    CSKPropPage page("Kinds");
    page.AddItem("On", PropKind::CheckBox, &on);
    page.AddItem("Bit", PropKind::CheckBox, &flags, "", 0, 0x4);
    page.AddItem("Unit", PropKind::ChoiceKeys, &choice, "nm|km|sm|m|ft|yd", 0, 6);
    page.AddItem("Number", PropKind::ChoiceKeys, &numbered, "1|5|10", 1, 3);
    page.AddItem("Colour", PropKind::Colour, &colour);
    page.AddItem("List", PropKind::ChoiceList, &listed, "A|B|C", 0, 3);
    page.AddItem("Set", PropKind::ChoiceList, &listedText, "ICAO|VFR|TK50", 1, 3);
    host.AddPage(&page);

    Edit(page, 0);
    EXPECT_TRUE(page.Editing());
    host.OnKeyDown(Right(1));  // sets and ends
    EXPECT_TRUE(on);
    EXPECT_FALSE(page.Editing());
    Edit(page, 1);
    host.OnKeyDown(Right(1));
    EXPECT_EQ(flags, 0x14);
    Edit(page, 1);
    host.OnKeyDown(Right(2));  // clears only its bit
    EXPECT_EQ(flags, 0x10);

    Edit(page, 2);
    host.OnKeyDown(Right(6));  // scroll down one
    host.OnKeyDown(Right(6));
    host.OnKeyDown(Right(6));  // not beyond count - 4
    EXPECT_EQ(page.Item(2).Scroll(), 2);
    host.OnKeyDown(Right(5));  // the fourth shown entry: index 5
    EXPECT_EQ(choice, 5);
    EXPECT_EQ(page.Item(2).ValueText(), "yd");
    Edit(page, 2);
    host.OnKeyDown(Bottom(4));  // any other key ends without change
    EXPECT_EQ(choice, 5);
    EXPECT_FALSE(page.Editing());

    Edit(page, 3);
    host.OnKeyDown(Right(4));  // "10" is stored as the number
    EXPECT_EQ(numbered, 10);

    Edit(page, 4);
    for (int i = 0; i < 40; ++i) host.OnKeyDown(Right(6));
    EXPECT_EQ(page.Item(4).Scroll(), 26);
    host.OnKeyDown(Right(5));
    EXPECT_EQ(colour, PropPalette()[29]);

    Edit(page, 5);
    host.OnKeyDown(Right(2));
    host.OnKeyDown(Right(2));
    host.OnKeyDown(Right(2));  // not past the end
    host.OnKeyDown(Right(7));  // OK
    EXPECT_EQ(listed, 2);
    Edit(page, 6);
    host.OnKeyDown(Right(1));
    host.OnKeyDown(Bottom(2));  // a bottom key also ends the list, storing the choice
    EXPECT_EQ(listedText, "ICAO");

    // A value outside the list is shown, never used as an index.
    listed = 7;
    EXPECT_EQ(page.Item(5).ValueText(), "Illegal Value (7)");
    Edit(page, 5);
    host.OnKeyDown(Right(7));
    EXPECT_EQ(listed, 0);
}

TEST_F(PageHostTest, TabsSevenKeysRockerAndReturn) {
    std::vector<std::unique_ptr<CSKPropPage>> pages;
    for (int i = 0; i < 8; ++i) {
        pages.push_back(std::make_unique<CSKPropPage>("Page " + std::to_string(i + 1)));
        host.AddPage(pages.back().get());
    }
    EXPECT_EQ(host.CurrentPage(), 0);
    host.OnKeyDown(Bottom(4));  // the third shown tab
    EXPECT_EQ(host.CurrentPage(), 2);
    host.OnKeyDown(Bottom(7));
    host.OnKeyDown(Bottom(7));
    host.OnKeyDown(Bottom(7));
    EXPECT_EQ(host.FirstTab(), 3);  // tabs 4..8 shown
    host.OnKeyDown(Bottom(7));      // at the end: the next page
    EXPECT_EQ(host.CurrentPage(), 3);
    host.OnKeyDown(Bottom(6));
    EXPECT_EQ(host.CurrentPage(), 7);
    host.OnKeyDown(platform::vk::kRight);  // rocker at the last page: nothing
    EXPECT_EQ(host.CurrentPage(), 7);
    host.OnKeyDown(platform::vk::kLeft);
    EXPECT_EQ(host.CurrentPage(), 6);
    for (int i = 0; i < 10; ++i) host.OnKeyDown(Bottom(1));
    EXPECT_EQ(host.FirstTab(), 0);
    EXPECT_EQ(host.CurrentPage(), 0);
    EXPECT_FALSE(host.Ended());
    host.OnKeyDown(Right(7));  // "Return" closes the set with 1
    EXPECT_TRUE(host.Ended());
    EXPECT_EQ(host.Result(), 1);
}

TEST_F(PageHostTest, TouchTapsKeysRowsAndDragsScroll) {
    std::vector<std::int32_t> values(30, 0);
    CSKPropPage page("Long");
    page.AddItem("~", PropKind::Heading, std::monostate{});
    for (int i = 0; i < 30; ++i) page.AddItem("Row " + std::to_string(i), PropKind::Integer, &values[static_cast<size_t>(i)], "", 0, 9);
    CSKPropPage second("Second");
    host.AddPage(&page);
    host.AddPage(&second);
    platform::RecordingCanvas canvas({800, 480});
    host.OnPaint(canvas);  // lays out the rows
    const Rect row3 = page.Item(3).rect;
    ASSERT_FALSE(row3.IsEmpty());
    host.OnPointerDown(row3.Centre());
    host.OnPointerUp(row3.Centre());
    EXPECT_EQ(page.CurrentRow(), 3);
    // Down the list by the right key cell (tapped) and by the arrow key; headings are skipped.
    host.OnPointerDown(host.RightKeys()[1].Centre());
    EXPECT_EQ(page.CurrentRow(), 4);
    host.OnKeyDown(platform::vk::kUp);
    host.OnKeyDown(platform::vk::kUp);
    host.OnKeyDown(platform::vk::kUp);
    host.OnKeyDown(platform::vk::kUp);
    EXPECT_EQ(page.CurrentRow(), 1);
    // Dragging up by one and a half rows moves the list by one row.
    const Point start = page.Item(10).rect.Centre();
    host.OnPointerDown(start);
    host.OnPointerMove(Point{start.x, start.y - 45}, true);
    host.OnPointerUp(Point{start.x, start.y - 45});
    EXPECT_EQ(page.FirstRow(), 1);
    host.OnPaint(canvas);
    // The tab of the second page, tapped.
    host.OnPointerDown(host.BottomKeys()[2].Centre());
    EXPECT_EQ(host.CurrentPage(), 1);
    host.OnPaint(canvas);
    EXPECT_FALSE(canvas.CallsStartingWith("DrawText").empty());
}

TEST_F(PageHostTest, ALongListScrollsWithItsSelectionAndATapPicksTheEntryShown) {
    std::int32_t type = 0;
    CSKPropPage page("Types");
    page.AddItem("Type", PropKind::ChoiceList, &type, "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|last", 0, 16);
    host.AddPage(&page);
    platform::RecordingCanvas canvas({800, 480});
    host.OnKeyDown(platform::vk::kReturn);  // opens the list
    ASSERT_TRUE(page.Editing());
    for (int i = 0; i < 20; ++i) host.OnKeyDown(platform::vk::kDown);
    EXPECT_EQ(page.Item(0).ListSelection(), 15);
    host.OnPaint(canvas);
    bool lastShown = false;
    for (const auto& call : canvas.CallsStartingWith("DrawText"))
        if (call.find("\"last\"") != std::string::npos) lastShown = true;
    EXPECT_TRUE(lastShown);  // the selection is among the entries shown
    // The first entry shown, tapped: a later one than "a", since the list has scrolled.
    const Rect row = page.Item(0).rect;
    host.OnPointerDown(Point{row.left + page.Item(0).valueX, row.bottom + 5});
    EXPECT_FALSE(page.Editing());
    EXPECT_GT(type, 0);
}

TEST_F(PageHostTest, AStaleSelectionAfterARemovalStaysInside) {
    std::int32_t a = 0, b = 0;
    CSKPropPage page("List");
    page.AddItem("A", PropKind::Integer, &a, "", 0, 9);
    page.AddItem("B", PropKind::Integer, &b, "", 0, 9);
    host.AddPage(&page);
    page.SetCurrentRow(1);
    page.RemoveItem(1);
    EXPECT_EQ(page.CurrentRow(), 0);
    page.RemoveItem(0);
    host.OnKeyDown(Right(3));  // editing with no items does nothing
    host.OnKeyDown(Right(2));
    EXPECT_EQ(page.CurrentRow(), 0);
    // A value of the wrong type is refused, not written through.
    double wrong = 3.0;
    PropItem& item = page.AddItem("Wrong", PropKind::Integer, &wrong, "", 0, 9);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(item.value));
}

}  // namespace
}  // namespace trelvo::ui
