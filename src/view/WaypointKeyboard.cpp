/*
 * Drives the waypoint entry dialog. A model holds the typed text, searches the waypoints (or
 * parses a typed position) after each edit and pages through the hits four at a time. Every edit
 * goes through Type, Backspace or Clear, which reset the page and search again. The skin dialog
 * maps its keys, result buttons and commands onto the model and calls Refresh to copy the text and
 * the four visible labels back into its items. RunWaypointKeyboard runs the dialog modally and,
 * when a waypoint is chosen, returns the possibly updated default locator prefix through defLoc.
 */
#include "view/WaypointKeyboard.hpp"

#include "database/WaypointSearch.hpp"
#include "platform/Clock.hpp"
#include "platform/KeyCodes.hpp"

#include <array>

namespace trelvo {

namespace {

constexpr platform::Colour kPromptGrey = platform::Rgb(150, 150, 150);
constexpr platform::Colour kTypedColour = platform::Rgb(0, 0, 0);
constexpr int64_t kDoubleTapMs = 350;
constexpr int kMaxPageStart = 97;

// Compares the first two characters of each with StartsWithFolded; strings shorter than two never
// match.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() >= 2 && b.size() >= 2 && StartsWithFolded(a.substr(0, 2), b.substr(0, 2));
}

}  // namespace

// Each character fills one key and a blank leaves that key empty; portrait uses alphabetical
// order, landscape QWERTZ.
std::vector<std::string> WaypointKeyboardLayout(WaypointLayout layout, bool tall) {
    switch (layout) {
        case WaypointLayout::Letters:
            return ui::Utf8Characters(tall ? "ABCDEFGHIJKLMNOPQRST UVWXYZ_- " : "QWERTZUIOPASDFGHJKL- YXCVBNM_ ");
        case WaypointLayout::Digits: return ui::Utf8Characters("1234567890.:,;'()+-* #~&!?%_/ ");
        case WaypointLayout::Special: return ui::Utf8Characters("ÄÆÃÀÁÂÅßÈÉÊËìíîïNÒÓÔ ÕÖØÙÚÛÜÝ ");
    }
    return {};
}

std::string WaypointKeyboardPrompt(WaypointKeyboardMode mode, bool tall) {
    switch (mode) {
        case WaypointKeyboardMode::DirectTo: return tall ? "Name|Locator|LatLon)" : "Direct to (Name | Locator | Lat Lon)";
        case WaypointKeyboardMode::ChangeNextWp: return tall ? "Name|Locator" : "Change next WP (Name | Locator)";
        case WaypointKeyboardMode::SelectWp: return tall ? "Name|Locator" : "Select WP (Name | Locator)";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

WaypointKeyboardModel::WaypointKeyboardModel(const std::vector<Waypoint>& waypoints, GeoPos from, int positionUnit,
                                             std::string defLoc, std::size_t maxCharacters)
    : waypoints_(waypoints), from_(from), positionUnit_(positionUnit), defLoc_(std::move(defLoc)),
      text_({}, maxCharacters) {
    // The default locator prefix is typed first, so the first search already narrows by it.
    text_.TypeText(defLoc_);
    Search();
}

void WaypointKeyboardModel::Type(std::string_view character) {
    text_.Type(character);
    page_ = 0;
    Search();
}

void WaypointKeyboardModel::TypeText(std::string_view text) {
    for (const auto& c : ui::Utf8Characters(text)) Type(c);
}

void WaypointKeyboardModel::Backspace() {
    text_.Backspace();
    page_ = 0;
    Search();
}

void WaypointKeyboardModel::Clear() {
    text_.ClearInput();
    page_ = 0;
    Search();
}

// A text that parses as a position gives a single result, -1, standing for typedPoint_; empty text
// gives none.
void WaypointKeyboardModel::Search() {
    results_.clear();
    typedPoint_.reset();
    const std::string& t = text_.Input();
    if (t.empty()) return;
    if (const auto position = ParseTypedPosition(t, positionUnit_)) {
        typedPoint_ = TypedPositionWaypoint(*position, positionUnit_);
        results_.push_back(-1);
        return;
    }
    results_ = SearchWaypoints(t, waypoints_, from_);
}

// page_ is the first shown result and moves by 4; e.g. with 10 results the pages start at 0, 4 and
// 8.
bool WaypointKeyboardModel::CanPageBack() const { return results_.size() > 4 && page_ > 3; }
bool WaypointKeyboardModel::CanPageForward() const {
    return results_.size() > 4 && page_ < static_cast<int>(results_.size()) - 4;
}

void WaypointKeyboardModel::PageBack() {
    if (page_ > 3) page_ -= 4;
}

void WaypointKeyboardModel::PageForward() {
    // The cap keeps page_ at most kMaxPageStart + 3.
    if (page_ < kMaxPageStart && page_ < static_cast<int>(results_.size()) - 4) page_ += 4;
}

// Name over locator; "---" marks an empty slot, which Refresh turns into a disabled button.
std::string WaypointKeyboardModel::ResultLabel(int key) const {
    const std::size_t entry = static_cast<std::size_t>(page_ + key);
    if (key < 0 || entry >= results_.size()) return "---";
    const int index = results_[entry];
    if (index < 0) return typedPoint_ ? typedPoint_->name : "---";
    const Waypoint& w = waypoints_[static_cast<std::size_t>(index)];
    return w.name + "\n" + w.locator;
}

// Key 0 to 3 picks within the shown page. If a default locator is set and the chosen locator
// shares its first two letters with the typed text, those two characters become the new default.
std::optional<WaypointChoice> WaypointKeyboardModel::Choose(int key) {
    const std::size_t entry = static_cast<std::size_t>(page_ + key);
    if (key < 0 || key > 3 || entry >= results_.size()) return std::nullopt;
    WaypointChoice choice;
    choice.index = results_[entry];
    if (choice.index < 0) {
        if (!typedPoint_) return std::nullopt;
        choice.waypoint = *typedPoint_;
    } else {
        if (static_cast<std::size_t>(choice.index) >= waypoints_.size()) return std::nullopt;
        choice.waypoint = waypoints_[static_cast<std::size_t>(choice.index)];
    }
    const std::string& typed = text_.Input();
    if (!defLoc_.empty() && SameLetters(choice.waypoint.locator, typed))
        defLoc_ = ui::Utf8Prefix(choice.waypoint.locator, 2);
    return choice;
}

// ---------------------------------------------------------------------------------------------

CWaypointKeyboard::CWaypointKeyboard(WaypointKeyboardMode mode, const std::vector<Waypoint>& waypoints, GeoPos from,
                                     int positionUnit, std::string defLoc)
    : mode_(mode), model_(waypoints, from, positionUnit, std::move(defLoc)) {}

// Portrait bounds select the compact prompts and the alphabetical layout; empty bounds count as
// landscape.
bool CWaypointKeyboard::Tall() const {
    const platform::Rect b = Bounds();
    return !b.IsEmpty() && b.Height() > b.Width();
}

// Key i takes layout character i - kWpFirstKey, so the characters at the two mode keys' positions
// are never shown; a mode key offers ABC while its own layout is current.
void CWaypointKeyboard::SetLayout(WaypointLayout layout) {
    layout_ = layout;
    const auto characters = WaypointKeyboardLayout(layout, Tall());
    for (int i = kWpFirstKey; i <= kWpLastKey && i < ItemCount(); ++i) {
        ui::SkinItem* item = MutableItem(i);
        if (i == kWpModeKey1) {
            const bool special = layout == WaypointLayout::Special;
            item->text = special ? "ABC" : "ÄÖÜ";
            item->valueKind = "exec";
            item->commandText = special ? "OnABC" : "OnSpecialChar";
            continue;
        }
        if (i == kWpModeKey2) {
            const bool digits = layout == WaypointLayout::Digits;
            item->text = digits ? "ABC" : "123";
            item->valueKind = "exec";
            item->commandText = digits ? "OnABC" : "OnNumeric";
            continue;
        }
        const std::size_t position = static_cast<std::size_t>(i - kWpFirstKey);
        const std::string c = position < characters.size() ? characters[position] : " ";
        item->valueKind = "char";
        if (c == " ") {
            item->text.clear();
            item->commandText.clear();
            item->disabled = true;
            continue;
        }
        item->disabled = false;
        item->text = c;
        item->commandText = c == "_" ? " " : c;  // "_" types a blank
    }
}

void CWaypointKeyboard::Refresh() {
    // Empty input shows the grey prompt, otherwise the text with a trailing bar as cursor.
    if (ui::SkinItem* box = MutableItem(kWpInputItem)) {
        if (model_.Text().empty()) {
            box->text = WaypointKeyboardPrompt(mode_, Tall());
            box->textColour = kPromptGrey;
        } else {
            box->text = model_.Text() + "|";
            box->textColour = kTypedColour;
        }
    }
    for (int key = 0; key < 4; ++key) {
        if (ui::SkinItem* item = MutableItem(kWpFirstResult + key)) {
            item->text = model_.ResultLabel(key);
            item->disabled = item->text == "---";
        }
    }
    SetItemDisabled(kWpLast4Item, !model_.CanPageBack());
    SetItemDisabled(kWpNext4Item, !model_.CanPageForward());
}

// A zero character only refreshes; the first call also sets the letter layout, whose order depends
// on the dialog's bounds.
void CWaypointKeyboard::OnCharacter(char c) {
    if (c != 0) model_.Type(std::string(1, c));
    if (firstRefresh_) {
        firstRefresh_ = false;
        SetLayout(WaypointLayout::Letters);
    }
    Refresh();
}

void CWaypointKeyboard::OnCharacterItem(int index) {
    const ui::SkinItem* item = Item(index);
    if (item == nullptr || item->commandText.empty()) return;
    model_.Type(item->commandText);
    Refresh();
}

void CWaypointKeyboard::Command(const std::string& text) {
    if (text == "OnCancel") {
        chosen_.reset();
        EndDialog(0);
        return;
    }
    if (text == "Backspace") {
        // A second Backspace within 350 ms clears the whole input; the time is stored either way,
        // so further quick taps keep clearing.
        const int64_t now = platform::CurrentClock().SteadyMilliseconds();
        if (now - lastBackspaceMs_ < kDoubleTapMs) model_.Clear();
        else model_.Backspace();
        lastBackspaceMs_ = now;
    } else if (text == "OnABC") {
        SetLayout(WaypointLayout::Letters);
    } else if (text == "OnNumeric") {
        SetLayout(WaypointLayout::Digits);
    } else if (text == "OnSpecialChar") {
        SetLayout(WaypointLayout::Special);
    } else if (text == "Next4") {
        model_.PageForward();
    } else if (text == "Last4") {
        model_.PageBack();
    } else if (text.size() == 9 && text.rfind("DirectTo", 0) == 0 && text[8] >= '1' && text[8] <= '4') {
        if (auto choice = model_.Choose(text[8] - '1')) {
            chosen_ = std::move(choice);
            const int code = mode_ == WaypointKeyboardMode::SelectWp ? std::max(0, chosen_->index) : 0;
            EndDialog(code);
            return;
        }
    }
    Refresh();
}

int CWaypointKeyboard::OnCommandText(const std::string& text) {
    Command(text);
    return 0;
}

// Return acts as the first result button and F1 to F4 as the four; Backspace here always deletes
// one character, without the double-tap clear.
void CWaypointKeyboard::OnKeyDown(int virtualKey) {
    namespace vk = platform::vk;
    switch (virtualKey) {
        case vk::kEscape: Command("OnCancel"); return;
        case vk::kBack: model_.Backspace(); break;
        case vk::kReturn: Command("DirectTo1"); return;  // the first offer
        case vk::kPrior: model_.PageBack(); break;
        case vk::kNext: model_.PageForward(); break;
        case vk::kF1: case vk::kF2: case vk::kF3: case vk::kF4:
            Command("DirectTo" + std::to_string(virtualKey - vk::kF1 + 1));
            return;
        default: return;
    }
    Refresh();
}

void CWaypointKeyboard::OnText(std::string_view utf8) {
    model_.TypeText(utf8);
    Refresh();
}

void CWaypointKeyboard::OnClose() { Command("OnCancel"); }

}  // namespace trelvo

namespace trelvo {
// If Create fails the dialog never runs and nothing is returned; defLoc changes only when a
// waypoint was chosen.
std::optional<WaypointChoice> RunWaypointKeyboard(WaypointKeyboardMode mode, const std::vector<Waypoint>& waypoints,
                                                  GeoPos from, int positionUnit, std::string& defLoc) {
    CWaypointKeyboard keyboard(mode, waypoints, from, positionUnit, defLoc);
    if (!keyboard.Create("DirectTo", ui::ToolkitSkinPlace())) return std::nullopt;
    keyboard.RunModal();
    if (keyboard.Chosen()) defLoc = keyboard.Model().DefLoc();
    return keyboard.Chosen();
}
}  // namespace trelvo
