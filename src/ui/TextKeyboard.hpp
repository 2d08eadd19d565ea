#pragma once
// The text keyboard: an on-screen keyboard drawn by the skin "QWERTZ" on which the pilot types a
// value (names, numbers, dates, prompts of other dialogs). The skin's items in fixed order:
// item 1 is the input box, items 3..48 character keys (41 the space bar, 42 the case key, 48 the
// special-character key); other items carry the command texts "OnReturn", "OnCancel" and
// "Backspace". One skin serves every layout: the keys are relabelled at run time, alphabetical
// when the dialog is taller than wide and QWERTZ otherwise.
//
// Text is UTF-8 throughout; the Latin-1 letters (ä, ö, ü, ß, ...) are keys of the layouts. A
// real keyboard types as well: characters, Backspace, Delete, the cursor keys, Home, End,
// Return (OK) and Escape (cancel).
//
// The typing itself is `TextKeyboardModel` (pure, tested without a window); `CTextKeyboard` is
// the dialog; `RunTextKeyboard` is what callers use.
#include "ui/SkinDialog.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::ui {

// UTF-8 helpers: whole characters, never a split sequence.
std::vector<std::string> Utf8Characters(std::string_view text);
std::size_t Utf8Length(std::string_view text);
// The first `characters` characters.
std::string Utf8Prefix(std::string_view text, std::size_t characters);

enum class TextLayout { Upper, Lower, Special };

// Item indices of the skin.
inline constexpr int kTextInputItem = 1;
inline constexpr int kTextFirstKey = 3;
inline constexpr int kTextLastKey = 48;
inline constexpr int kTextSpaceKey = 41;
inline constexpr int kTextCaseKey = 42;
inline constexpr int kTextSpecialKey = 48;

// The characters of a layout by key position (position k is item k + 3); "tall" is the
// alphabetical layout of a dialog taller than wide. Positions of the space, case and special
// keys hold a blank that is never used.
std::vector<std::string> TextKeyboardLayout(TextLayout layout, bool tall);

// What a key of the text keyboard shows and does after a layout change.
struct KeyFace {
    std::string label;
    std::string character;  // typed (empty for command keys)
    std::string command;    // "OnUpper", "OnLower", "OnSpecialChar" for the mode keys
};
// The face of item `index` (3..48) in a layout; nullopt for the space bar (it keeps the skin's).
std::optional<KeyFace> TextKeyFace(int index, TextLayout layout, bool tall);

// The typing: the caller's value text, and the text typed in the input box with a cursor.
// While nothing is typed the box shows the value in grey; the first typed character replaces
// it. A cursor key first takes the value into the box so it can be edited.
class TextKeyboardModel {
public:
    // `maxCharacters`: the size of the field the text goes into (0 = unbounded).
    explicit TextKeyboardModel(std::string value = {}, std::size_t maxCharacters = 0);

    // Types one character (a UTF-8 sequence) at the cursor; false when the field is full.
    bool Type(std::string_view character);
    // Types a whole text (a real keyboard's input), character by character.
    void TypeText(std::string_view text);
    // Removes the character before the cursor; with nothing typed, clears the value.
    void Backspace();
    // Removes the character at the cursor.
    void Delete();
    // Clears what was typed (a double tap on Backspace).
    void ClearInput();
    void CursorLeft();
    void CursorRight();
    void CursorHome();
    void CursorEnd();

    // The value the caller gets on OK: the typed text, or the (possibly cleared) value.
    const std::string& Value() const { return value_; }
    const std::string& Input() const { return input_; }
    std::size_t Cursor() const { return cursor_; }  // in characters
    bool ShowsValue() const { return input_.empty(); }  // the box shows the value in grey
    // The text of the input box, with a caret mark at the cursor when `caret` is given.
    std::string BoxText(std::string_view caret = {}) const;

private:
    void TakeValueForEditing();
    void Changed();

    std::string value_;
    std::string input_;
    std::size_t cursor_ = 0;
    std::size_t max_ = 0;
};

// End codes of the keyboard. Cancel has its own code, distinct from every code OK can give.
inline constexpr int kKeyboardOk = 0;
inline constexpr int kKeyboardCancel = -1;

class CTextKeyboard : public CSKInputDialog {
public:
    CTextKeyboard(std::string value, std::size_t maxCharacters);

    TextKeyboardModel& Model() { return model_; }
    TextLayout Layout() const { return layout_; }
    bool Accepted() const { return accepted_; }
    // The layouts follow the dialog's shape.
    bool Tall() const;
    // A command as the skin's keys give it (tests and the real keyboard use it too).
    int Command(const std::string& text);

    void OnKeyDown(int virtualKey) override;
    void OnText(std::string_view utf8) override;
    void OnClose() override;

protected:
    void OnCharacter(char c) override;
    void OnCharacterItem(int index) override;
    int OnCommandText(const std::string& text) override;

private:
    void SetLayout(TextLayout layout);
    void Refresh();

    TextKeyboardModel model_;
    TextLayout layout_ = TextLayout::Upper;
    bool accepted_ = false;
    bool firstRefresh_ = true;
    std::int64_t lastBackspaceMs_ = -1000000;
};

// Shows the text keyboard with `value` and returns the text on OK, nullopt on cancel (the
// Cancel key, Escape, closing the window, or no skin and no screen). A text-input hook (tests)
// may answer instead of the pilot.
std::optional<std::string> RunTextKeyboard(const std::string& value, std::size_t maxCharacters = 0,
                                           const std::string& caption = {});

// Answers keyboards without a person: returns the answer (a text for OK, nullopt for cancel),
// or nothing (an empty outer optional) to show the keyboard. Returns the previous hook.
using TextInputHook =
    std::function<std::optional<std::optional<std::string>>(const std::string& caption, const std::string& value)>;
TextInputHook SetTextInputHook(TextInputHook hook);

// The skin place from the toolkit (data folder, screen) and the program's language.
SkinPlace ToolkitSkinPlace();
void SetSkinLanguage(std::string language);

}  // namespace trelvo::ui
