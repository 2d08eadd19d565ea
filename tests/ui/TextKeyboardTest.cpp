/*
 * Tests the on-screen text keyboard at three levels: TextKeyboardModel, which holds the value and
 * the cursor while keys are typed; the layout tables that give each key place its face; and the
 * CTextKeyboard dialog, run modally on a headless 800 by 480 screen. The dialog fixture points the
 * shared toolkit at its own loop, window and a temporary data directory, takes the skin from the
 * source tree's program data, and restores the saved toolkit in TearDown. Run feeds input through
 * the backend's idle hook, calling the script with 0, 1, 2 and so on each time the modal loop
 * waits, so each step queues the next tap or key. A last test drives RunTextKeyboard through the
 * text-input hook, with no dialog shown.
 */
#include "ui/TextKeyboard.hpp"

#include "platform/KeyCodes.hpp"
#include "platform/ProgramDirectory.hpp"
#include "platform/Window.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace trelvo::ui {
namespace {

TEST(TextKeyboardModelTest, TypingReplacesTheValueAndBackspaceClearsIt) {
    TextKeyboardModel untouched("Old");
    EXPECT_EQ(untouched.Value(), "Old");  // OK without typing keeps the caller's value
    // A model that no key has touched reports that it is showing the caller's value.
    EXPECT_TRUE(untouched.ShowsValue());

    TextKeyboardModel m("Old");
    // The first Backspace, before anything is typed, clears the whole value rather than one
    // character.
    m.Backspace();  // nothing typed: the value goes
    EXPECT_EQ(m.Value(), "");
    m.Type("M");
    m.Type("ü");
    m.Type("ß");
    EXPECT_EQ(m.Value(), "Müß");
    m.Backspace();
    // "ß" is two bytes in UTF-8, and Backspace removes both together.
    EXPECT_EQ(m.Value(), "Mü");  // whole characters, never half a sequence
    m.Backspace();
    m.Backspace();
    EXPECT_EQ(m.Value(), "");
    // Type returns false when it refuses input; the value stays "".
    EXPECT_FALSE(m.Type("\n"));  // control characters never reach a value
}

TEST(TextKeyboardModelTest, CursorEditsTheValueInPlace) {
    TextKeyboardModel m("Wald");
    // A cursor move keeps the old value for editing instead of replacing it: from "Wald", Left
    // puts the cursor between "l" and "d", so typing "l" gives "Walld".
    m.CursorLeft();  // takes the value for editing, cursor before the last letter
    m.Type("l");
    EXPECT_EQ(m.Value(), "Walld");
    m.CursorHome();
    // Home then Delete removes the leading "W", and "B" is typed in its place.
    m.Delete();
    m.Type("B");
    EXPECT_EQ(m.Value(), "Balld");
    m.CursorEnd();
    m.Type("ö");
    // BoxText shows the value with the given mark at the cursor position.
    EXPECT_EQ(m.BoxText("|"), "Balldö|");
    m.CursorLeft();
    EXPECT_EQ(m.BoxText("|"), "Balld|ö");
}

TEST(TextKeyboardModelTest, LengthIsBoundInCharactersNotBytes) {
    TextKeyboardModel m("", 3);
    // The three umlauts are six bytes but count as three characters, which fills the limit of 3
    // and refuses the "x".
    EXPECT_TRUE(m.Type("ä"));
    EXPECT_TRUE(m.Type("ö"));
    EXPECT_TRUE(m.Type("ü"));
    EXPECT_FALSE(m.Type("x"));
    EXPECT_EQ(m.Value(), "äöü");
    TextKeyboardModel cut("Straßenkreuzung", 6);  // a too long value is cut to the field
    // The cut also counts characters: the first six of the value give "Straße", which is seven
    // bytes.
    EXPECT_EQ(cut.Value(), "Straße");
}

TEST(TextKeyboardLayoutTest, KeysOfEachLayout) {
    // Each case names a key place by index, a layout and its tall variant, and the expected face:
    // a label and, for the case and special keys, the command sent instead of a character.
    struct Case { TextLayout layout; bool tall; int item; std::string label; std::string command; };
    const Case cases[] = {
        {TextLayout::Upper, false, 3, "1", ""},
        {TextLayout::Upper, false, 13, "Q", ""},
        {TextLayout::Upper, false, 32, "Ö", ""},
        {TextLayout::Upper, false, 43, "Ä", ""},
        {TextLayout::Upper, false, 45, "ß", ""},
        {TextLayout::Upper, true, 13, "A", ""},
        {TextLayout::Lower, false, 13, "q", ""},
        {TextLayout::Lower, false, 44, "ü", ""},
        {TextLayout::Lower, true, 5, "§", ""},
        {TextLayout::Special, false, 43, "Ø", ""},
        {TextLayout::Upper, false, kTextCaseKey, "abc", "OnLower"},
        {TextLayout::Lower, false, kTextCaseKey, "ABC", "OnUpper"},
        {TextLayout::Special, false, kTextCaseKey, "ABC", "OnUpper"},
        {TextLayout::Upper, false, kTextSpecialKey, "$&", "OnSpecialChar"},
        {TextLayout::Special, false, kTextSpecialKey, "abc", "OnLower"},
    };
    for (const Case& c : cases) {
        // An empty result means the place keeps the skin's own face, as the space bar does below.
        const auto face = TextKeyFace(c.item, c.layout, c.tall);
        ASSERT_TRUE(face) << c.item;
        EXPECT_EQ(face->label, c.label) << c.item;
        EXPECT_EQ(face->command, c.command) << c.item;
        // A key without a command types exactly what its label shows.
        if (c.command.empty()) EXPECT_EQ(face->character, c.label);
    }
    EXPECT_FALSE(TextKeyFace(kTextSpaceKey, TextLayout::Upper, false));  // the space bar keeps the skin's
    // No letter of any layout sits on the case or special key's place.
    for (auto layout : {TextLayout::Upper, TextLayout::Lower, TextLayout::Special}) {
        // Each layout table has at least 46 places, and places 38, 39 and 45 hold a blank in all
        // three layouts.
        const auto chars = TextKeyboardLayout(layout, false);
        ASSERT_GE(chars.size(), 46u);
        EXPECT_EQ(chars[38], " ");
        EXPECT_EQ(chars[39], " ");
        EXPECT_EQ(chars[45], " ");
    }
}

class MainWindow : public platform::Window {};

// The shipped skin on a headless screen: taps on its keys.
class TextKeyboardDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.SetMainWindow(&main);
        Toolkit& t = CurrentToolkit();
        // The whole toolkit is copied, so TearDown can give other tests back exactly what they
        // had.
        saved = t;
        t.loop = &loop;
        t.mainWindow = &main;
        t.dataDirectory = data.path();
        // The skin named "QWERTZ" comes from the program data in the source tree, whose path the
        // build supplies as TRELVO_SOURCE_DIR.
        platform::SetProgramDataDirectory(std::filesystem::path(TRELVO_SOURCE_DIR) / "data/program");
    }
    void TearDown() override {
        CurrentToolkit() = saved;
        platform::SetProgramDataDirectory({});
    }
    int Run(CSKInputDialog& dialog, std::function<void(int)> script) {
        int calls = 0;
        // calls counts idle visits by reference; the hook is cleared after RunModal so it cannot
        // run once calls and script are gone.
        backend.SetIdleHook([&] { script(calls++); });
        const int result = dialog.RunModal();
        backend.SetIdleHook({});
        return result;
    }
    void Tap(CSKInputDialog& d, int item) {
        backend.PushTap(d.ItemRect(item).Centre());
    }
    int FindCommand(const CSKInputDialog& d, const std::string& command) {
        // Items are found by command text because OK and cancel have no fixed index in these
        // tests; -1 means no such item.
        for (int i = 0; i < d.ItemCount(); ++i)
            if (d.Item(i)->commandText == command) return i;
        return -1;
    }

    test::TempDir data;
    platform::HeadlessBackend backend{{800, 480}};
    platform::EventLoop loop{backend};
    MainWindow main;
    Toolkit saved;
};

TEST_F(TextKeyboardDialogTest, TapsTypeUmlautsAndOkReturnsTheText) {
    CTextKeyboard k("Old", 31);
    ASSERT_TRUE(k.Create("QWERTZ", ToolkitSkinPlace()));
    // The skin must give at least 50 items, enough for every index the taps use.
    ASSERT_GE(k.ItemCount(), 50);
    // Each step taps once (the loop waits for input after each).
    const std::vector<std::function<int()>> taps = {
        [] { return 13; },                                 // "Q"
        [] { return kTextCaseKey; },                       // to lower case
        [] { return 44; },                                 // "ü"
        [] { return kTextSpaceKey; },
        [] { return kTextSpecialKey; },
        [] { return 21; },                                 // "Æ"
        [&] { return FindCommand(k, "OnReturn"); },
    };
    // Steps past the list queue nothing, and the OnReturn tap ends RunModal; "Q" in upper case,
    // "ü" in lower, a space and "Æ" from the special layout replace "Old" with "Qü Æ".
    Run(k, [&](int step) {
        if (step < static_cast<int>(taps.size())) Tap(k, taps[static_cast<size_t>(step)]());
    });
    EXPECT_TRUE(k.Accepted());
    EXPECT_EQ(k.Model().Value(), "Qü Æ");
}

TEST_F(TextKeyboardDialogTest, CancelAndEscapeAreNotOk) {
    // Ways 0, 1 and 2 are the cancel item, the Escape key and a window close request, each one
    // step after a letter is typed.
    for (int way = 0; way < 3; ++way) {
        CTextKeyboard k("Old", 31);
        ASSERT_TRUE(k.Create("QWERTZ", ToolkitSkinPlace()));
        Run(k, [&](int step) {
            if (step == 0) Tap(k, 13);
            if (step != 1) return;
            if (way == 0) Tap(k, FindCommand(k, "OnCancel"));
            if (way == 1) backend.PushKey(platform::vk::kEscape);
            if (way == 2) backend.Push(platform::InputEvent::CloseRequest());
        });
        EXPECT_FALSE(k.Accepted()) << way;
    }
}

TEST_F(TextKeyboardDialogTest, ARealKeyboardTypes) {
    CTextKeyboard k("", 31);
    ASSERT_TRUE(k.Create("QWERTZ", ToolkitSkinPlace()));
    Run(k, [&](int step) {
        // A physical keyboard's text arrives as one event holding the whole string; Backspace then
        // removes the final "o" and Return accepts.
        if (step == 0) backend.Push(platform::InputEvent::TextInput("Zürich & Co"));
        if (step == 1) backend.PushKey(platform::vk::kBack);
        if (step == 2) backend.PushKey(platform::vk::kReturn);
    });
    EXPECT_TRUE(k.Accepted());
    EXPECT_EQ(k.Model().Value(), "Zürich & C");
}

TEST_F(TextKeyboardDialogTest, TheAnswererAnswersAndCancelGivesNothing) {
    std::vector<std::optional<std::string>> answers = {std::string("Überlänge"), std::nullopt};
    size_t next = 0;
    // An outer optional that is set answers the keyboard without showing it, and an inner nullopt
    // stands for cancel; SetTextInputHook returns the hook it replaces, which is restored at the
    // end.
    auto previous = SetTextInputHook([&](const std::string&, const std::string&) {
        return std::optional<std::optional<std::string>>(answers[next++]);
    });
    // The answer is held to the limit of 5 characters: "Überlänge" becomes "Überl".
    EXPECT_EQ(RunTextKeyboard("x", 5), std::optional<std::string>("Überl"));
    EXPECT_EQ(RunTextKeyboard("x", 5), std::nullopt);
    SetTextInputHook(previous);
}

}  // namespace
}  // namespace trelvo::ui
