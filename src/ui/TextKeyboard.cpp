/*
 * Implements the on-screen text keyboard in three layers. UTF-8 helpers split text into whole
 * characters by skipping continuation bytes, so the layout tables and the cursor count characters,
 * not bytes. TextKeyboardModel keeps the caller's value and the typed input apart, and each edit
 * of the input copies it into the value. CTextKeyboard turns skin item clicks, command texts and
 * real key presses into model calls, relabels the keys for each layout and rewrites the input box
 * after each change. RunTextKeyboard asks the test hook first and otherwise runs the dialog
 * modally.
 */
#include "ui/TextKeyboard.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/KeyCodes.hpp"

#include <array>

namespace trelvo::ui {

namespace {

// Colour of the input box while it shows the untouched value; typed text uses kTypedColour.
constexpr Colour kValueGrey = platform::Rgb(150, 150, 150);
constexpr Colour kTypedColour = platform::Rgb(0, 0, 0);
// Two Backspace taps closer than this many milliseconds clear the input and then the value (see
// Command).
constexpr int64_t kDoubleTapMs = 350;

// Position 38 (space bar), 39 (case key) and 45 (special key) are never typed. The blank at
// position 42 of the upper and lower layouts types "ß", the one letter the rows had no key for;
// the special layout has Ø to Ý on keys 40..44 so that no letter falls on the case key.
constexpr std::array<const char*, 6> kLayouts = {
    "1234567890QWERTZUIOPASDFGHJKLÖYXCVBNM-  ÄÜß,.  ",        // upper, wide
    "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-Ü  ÄÖß,.  ",        // upper, tall
    "!\"$%&/()=\\qwertzuiopasdfghjklöyxcvbnm_  äüß;:  ",      // lower, wide
    "!\"§$%&/()=abcdefghijklmnopqrstuvwxyz_ü  äöß;:  ",       // lower, tall
    "{[<>]}?#'`+-*°^@~/ÆÃÀÁÂÅÇÈÉÊËìíîïÒÓÔÕß  ØÙÚÛÝ  ",        // special (both shapes)
    "{[<>]}?#'`+-*°^@~/ÆÃÀÁÂÅÇÈÉÊËìíîïÒÓÔÕß  ØÙÚÛÝ  ",
};

// UTF-8 continuation bytes have the bit pattern 10xxxxxx; every other byte starts a character.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Each lead byte and the continuation bytes after it become one string, so "Äb" yields two
// entries, the first two bytes long.
std::vector<std::string> Utf8Characters(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && IsContinuation(static_cast<unsigned char>(text[i + n]))) ++n;
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// Counts bytes that are not continuation bytes: "Äb" is three bytes and two characters.
std::size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

// Walks whole characters and cuts at a byte offset: Utf8Prefix("äbc", 1) stops at byte 2 and
// returns "ä"; a count past the end returns the whole text.
std::string Utf8Prefix(std::string_view text, std::size_t characters) {
    size_t i = 0, n = 0;
    while (i < text.size() && n < characters) {
        ++i;
        while (i < text.size() && IsContinuation(static_cast<unsigned char>(text[i]))) ++i;
        ++n;
    }
    return std::string(text.substr(0, i));
}

// Table rows come in pairs, wide then tall: Upper uses rows 0/1, Lower 2/3 and Special 4/5. The
// two special rows match, so tall changes nothing there.
std::vector<std::string> TextKeyboardLayout(TextLayout layout, bool tall) {
    const size_t row = layout == TextLayout::Upper ? 0 : layout == TextLayout::Lower ? 2 : 4;
    return Utf8Characters(kLayouts[row + (tall ? 1 : 0)]);
}

// Outside 3..48, and for the space bar, there is no face, so SetLayout leaves those items as the
// skin defines them.
std::optional<KeyFace> TextKeyFace(int index, TextLayout layout, bool tall) {
    if (index < kTextFirstKey || index > kTextLastKey || index == kTextSpaceKey) return std::nullopt;
    // The case key offers the other case: it reads "abc" in the upper layout and "ABC" in both
    // others. The special key switches between the special layout and the lower one.
    if (index == kTextCaseKey) {
        if (layout == TextLayout::Upper) return KeyFace{"abc", "", "OnLower"};
        return KeyFace{"ABC", "", "OnUpper"};
    }
    if (index == kTextSpecialKey) {
        if (layout == TextLayout::Special) return KeyFace{"abc", "", "OnLower"};
        return KeyFace{"$&", "", "OnSpecialChar"};
    }
    const auto characters = TextKeyboardLayout(layout, tall);
    const size_t position = static_cast<size_t>(index - kTextFirstKey);
    // Key index 3 is table position 0; a position past the table's end counts as blank.
    std::string c = position < characters.size() ? characters[position] : std::string(" ");
    // A blank key types nothing: it would look like a second space bar.
    if (c == " ") return KeyFace{"", "", ""};
    return KeyFace{c, c, ""};
}

// ---------------------------------------------------------------------------------------------

TextKeyboardModel::TextKeyboardModel(std::string value, std::size_t maxCharacters)
    : value_(maxCharacters > 0 ? Utf8Prefix(value, maxCharacters) : std::move(value)), max_(maxCharacters) {}

// The limit counts typed characters only, not the value. Inserting through the character list
// keeps a multi-byte letter from being split at the cursor.
bool TextKeyboardModel::Type(std::string_view character) {
    if (character.empty()) return false;
    // Control characters never reach a value (a real keyboard's Tab, a pasted line feed).
    if (static_cast<unsigned char>(character[0]) < 0x20 || character[0] == 0x7F) return false;
    if (max_ > 0 && Utf8Length(input_) >= max_) return false;
    auto chars = Utf8Characters(input_);
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(cursor_), std::string(character));
    input_.clear();
    for (const auto& c : chars) input_ += c;
    ++cursor_;
    // Each successful keystroke makes the typed text the value; this is how the first typed
    // character replaces the grey value.
    Changed();
    return true;
}

void TextKeyboardModel::TypeText(std::string_view text) {
    for (const auto& c : Utf8Characters(text)) Type(c);
}

// With nothing typed, Backspace empties the value: the grey text vanishes and OK then returns an
// empty string. With the cursor at the start of typed text it does nothing.
void TextKeyboardModel::Backspace() {
    if (input_.empty()) {
        value_.clear();
        return;
    }
    if (cursor_ == 0) return;
    auto chars = Utf8Characters(input_);
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(cursor_ - 1));
    --cursor_;
    input_.clear();
    for (const auto& c : chars) input_ += c;
    // Deleting the last typed character leaves an empty value, not the old one.
    value_ = input_;
}

// Removes the character after the cursor. With nothing typed the cursor sits at 0 of an empty
// list, so Delete does nothing and the value stays.
void TextKeyboardModel::Delete() {
    auto chars = Utf8Characters(input_);
    if (cursor_ >= chars.size()) return;
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(cursor_));
    input_.clear();
    for (const auto& c : chars) input_ += c;
    value_ = input_;
}

// Only the typed text and the cursor go; the value still holds the last typed text, so a following
// Backspace finds the input empty and clears the value as well.
void TextKeyboardModel::ClearInput() {
    input_.clear();
    cursor_ = 0;
}

// Copies the value into the input with the cursor after its last character, so editing keys work
// on the shown value. Does nothing once something is typed, or when there is no value.
void TextKeyboardModel::TakeValueForEditing() {
    if (!input_.empty() || value_.empty()) return;
    input_ = value_;
    cursor_ = Utf8Length(input_);
}

void TextKeyboardModel::CursorLeft() {
    TakeValueForEditing();
    if (cursor_ > 0) --cursor_;
}

void TextKeyboardModel::CursorRight() {
    TakeValueForEditing();
    if (cursor_ < Utf8Length(input_)) ++cursor_;
}

void TextKeyboardModel::CursorHome() {
    TakeValueForEditing();
    cursor_ = 0;
}

void TextKeyboardModel::CursorEnd() {
    TakeValueForEditing();
    cursor_ = Utf8Length(input_);
}

void TextKeyboardModel::Changed() { value_ = input_; }

// Input "abc" with cursor 1 and caret "|" gives "a|bc"; with the cursor at the end the caret is
// appended. With nothing typed the value is returned without a caret.
std::string TextKeyboardModel::BoxText(std::string_view caret) const {
    if (input_.empty()) return value_;
    if (caret.empty() || cursor_ >= Utf8Length(input_)) return input_ + std::string(caret);
    const std::string before = Utf8Prefix(input_, cursor_);
    // before.size() is the cursor's byte offset, so the split falls between whole characters.
    return before + std::string(caret) + input_.substr(before.size());
}

// ---------------------------------------------------------------------------------------------

CTextKeyboard::CTextKeyboard(std::string value, std::size_t maxCharacters) : model_(std::move(value), maxCharacters) {}

// Once the dialog has bounds, their shape decides; before that the skin's own size is used, and a
// size in percent counts as wide.
bool CTextKeyboard::Tall() const {
    const Rect b = Bounds();
    if (!b.IsEmpty()) return b.Height() > b.Width();
    return Skin().height > Skin().width && Skin().sizeUnit != '%';
}

// Shows the value in grey without a caret until something is typed, then the typed text in black
// with a bar at the cursor. A skin without the input item shows nothing.
void CTextKeyboard::Refresh() {
    SkinItem* box = MutableItem(kTextInputItem);
    if (box == nullptr) return;
    box->textColour = model_.ShowsValue() ? kValueGrey : kTypedColour;
    box->text = model_.BoxText(model_.ShowsValue() ? "" : "|");
}

void CTextKeyboard::SetLayout(TextLayout layout) {
    layout_ = layout;
    const bool tall = Tall();
    // Stops at the skin's item count, so a skin with fewer items is relabelled only as far as its
    // items go.
    for (int i = kTextFirstKey; i <= kTextLastKey && i < ItemCount(); ++i) {
        const auto face = TextKeyFace(i, layout, tall);
        if (!face) continue;
        SkinItem* item = MutableItem(i);
        item->text = face->label;
        // Mode keys become command items that reach Command. Character keys carry their UTF-8
        // character in commandText, and blank faces get an empty one, so OnCharacterItem falls
        // back to the skin's own character for them.
        if (!face->command.empty()) {
            item->valueKind = "exec";
            item->commandText = face->command;
        } else {
            item->valueKind = "char";
            item->commandText = face->character;  // the UTF-8 character the key types
        }
    }
}

// A c of 0 types nothing but still triggers the first-time layout and a refresh.
void CTextKeyboard::OnCharacter(char c) {
    if (c != 0) model_.Type(std::string(1, c));
    if (firstRefresh_) {
        // The first paint: the value in grey, and the upper-case layout.
        firstRefresh_ = false;
        SetLayout(TextLayout::Upper);
    }
    Refresh();
}

void CTextKeyboard::OnCharacterItem(int index) {
    const SkinItem* item = Item(index);
    if (item == nullptr) return;
    if (index == kTextSpaceKey || item->commandText.empty()) {
        // The space bar (and a skin's own character keys) type the skin's character.
        if (item->character != 0) model_.Type(std::string(1, item->character));
    } else {
        // commandText holds the whole UTF-8 character that SetLayout put there.
        model_.Type(item->commandText);
    }
    Refresh();
}

int CTextKeyboard::Command(const std::string& text) {
    if (text == "OnCancel") {
        accepted_ = false;
        EndDialog(kKeyboardCancel);
        return 0;
    }
    if (text == "OnReturn") {
        accepted_ = true;
        EndDialog(kKeyboardOk);
        return 0;
    }
    // A second tap within kDoubleTapMs clears the typed text first, so the Backspace that follows
    // finds nothing typed and empties the value too: a quick double tap leaves the box empty.
    if (text == "Backspace") {
        const int64_t now = platform::CurrentClock().SteadyMilliseconds();
        if (now - lastBackspaceMs_ < kDoubleTapMs) model_.ClearInput();
        lastBackspaceMs_ = now;
        model_.Backspace();
    } else if (text == "OnUpper") {
        SetLayout(TextLayout::Upper);
    } else if (text == "OnLower") {
        SetLayout(TextLayout::Lower);
    } else if (text == "OnSpecialChar") {
        SetLayout(TextLayout::Special);
    }
    Refresh();
    return 0;
}

int CTextKeyboard::OnCommandText(const std::string& text) {
    // The keyboard ends itself (with its own codes); the base never ends it for a command.
    Command(text);
    return 0;
}

// Escape and Return end the dialog through Command and skip the refresh; unlisted keys are
// ignored. The real keyboard's Backspace never takes the double-tap path.
void CTextKeyboard::OnKeyDown(int virtualKey) {
    namespace vk = platform::vk;
    switch (virtualKey) {
        case vk::kEscape: Command("OnCancel"); return;
        case vk::kReturn: Command("OnReturn"); return;
        case vk::kBack: model_.Backspace(); break;
        case vk::kDelete: model_.Delete(); break;
        case vk::kLeft: model_.CursorLeft(); break;
        case vk::kRight: model_.CursorRight(); break;
        case vk::kHome: model_.CursorHome(); break;
        case vk::kEnd: model_.CursorEnd(); break;
        default: return;
    }
    Refresh();
}

void CTextKeyboard::OnText(std::string_view utf8) {
    model_.TypeText(utf8);
    Refresh();
}

// Closing the window counts as Cancel, so RunTextKeyboard returns nullopt.
void CTextKeyboard::OnClose() { Command("OnCancel"); }

namespace {
// Function-local statics are built on first use, so the language and the hook exist whenever a
// caller first touches them; the language defaults to English.
std::string& SkinLanguage() {
    static std::string language = "English";
    return language;
}
TextInputHook& Hook() {
    static TextInputHook hook;
    return hook;
}
}  // namespace

void SetSkinLanguage(std::string language) { SkinLanguage() = std::move(language); }

// Returns the old hook so a test can put it back afterwards.
TextInputHook SetTextInputHook(TextInputHook hook) {
    TextInputHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

// The screen size is only filled in when the toolkit has an event loop; otherwise the place keeps
// its default.
SkinPlace ToolkitSkinPlace() {
    const Toolkit& toolkit = CurrentToolkit();
    SkinPlace place;
    place.dataDirectory = toolkit.dataDirectory;
    place.language = SkinLanguage();
    if (toolkit.loop != nullptr) place.screen = toolkit.loop->ScreenSize();
    return place;
}

std::optional<std::string> RunTextKeyboard(const std::string& value, std::size_t maxCharacters,
                                           const std::string& caption) {
    // An empty outer optional from the hook falls through to the real keyboard. An inner nullopt
    // is a cancel, and an answered text is cut to maxCharacters like typed text.
    if (Hook()) {
        if (auto answer = Hook()(caption, value)) {
            if (!*answer) return std::nullopt;
            return maxCharacters > 0 ? Utf8Prefix(**answer, maxCharacters) : **answer;
        }
    }
    if (CurrentToolkit().loop == nullptr) {
        DebugLog::Log().Format("RunTextKeyboard: no screen to type on");
        return std::nullopt;
    }
    // The model's constructor already cuts value to maxCharacters.
    CTextKeyboard keyboard(value, maxCharacters);
    // Without its skin the pilot could not type at all: nothing is taken then.
    if (!keyboard.Create("QWERTZ", ToolkitSkinPlace())) return std::nullopt;
    // RunModal returns after EndDialog; accepted_ is true only when OnReturn ended the dialog.
    keyboard.RunModal();
    if (!keyboard.Accepted()) return std::nullopt;
    // The value is the last typed text, or the starting value if nothing was typed, or empty after
    // it was cleared.
    return keyboard.Model().Value();
}

}  // namespace trelvo::ui
