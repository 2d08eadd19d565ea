/*
 * Implements a paged property editor in which each CSKPropPage holds PropItems that bind a label
 * to a typed pointer into the caller's data, and SkinnedPageHost shows one page at a time beside a
 * seven-cell right key column and above a seven-cell bottom tab row. The host's key and pointer
 * handlers turn hardware keys and taps into one key code stream and pass it to the current page.
 * The page either moves its selection or forwards keys to the item being edited. Check boxes,
 * choices and colours are edited in place and keep scroll_ or listSelection_ between keys until
 * HandleEditKey returns false; numbers, text and dates run a text keyboard and write back at once.
 * Draw stores each shown row's rectangle in item.rect, and Tap and DoubleTap hit-test those
 * rectangles, so taps resolve against the last drawn frame.
 */
#include "ui/PageHost.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/KeyCodes.hpp"
#include "ui/SoftKeyBar.hpp"
#include "ui/TextKeyboard.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace trelvo::ui {

namespace {

constexpr Colour kSelectedRow = platform::Rgb(220, 0, 220);
constexpr Colour kHeadingBlue = platform::Rgb(0, 0, 255);
constexpr Colour kTitleLine = platform::Rgb(20, 20, 20);
constexpr Colour kGreyArrow = platform::Rgb(128, 128, 128);
constexpr Colour kListBackground = platform::Rgb(255, 255, 230);
// A second press counts as a double tap only if it comes less than 400 ms after the last one and
// lies less than 12 pixels from it on each axis.
constexpr int64_t kDoubleTapMs = 400;
constexpr int kDoubleTapDistance = 12;
// ChoiceKeys and Colour editors show this many entries at a time, in right cells 2 to 5, with cell
// 1 and cell 6 scrolling.
constexpr int kVisibleChoices = 4;

// Splits on '|' and keeps empty pieces, so "a||b" gives three entries and an empty string gives
// one empty entry; a choice with empty unitText therefore counts one entry.
std::vector<std::string> SplitEntries(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

// Only spaces and tabs are stripped, at both ends; any other whitespace stays part of the text.
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

platform::Font PageFont(int dpi) {
    // The integer test is true for dpi 93 to 98, since (dpi + 3) * 16 / 96 is 16 only while dpi +
    // 3 is 96 to 101. So dpi 96 gets 16 px, while dpi 192 (195 * 16 / 96 = 32) or any lower dpi
    // gets 18 px.
    return platform::Font::Pixels("Tahoma", (dpi + 3) * 16 / 96 == 16 ? 16 : 18, platform::weights::kBold);
}

// Draws a soft-key cell as fill, an optional stretched button bitmap and a 3D edge, then centres
// the label vertically by insetting top and bottom by half the spare height. For example, a 60 px
// cell with a two-line label and 16 px lines gets an inset of (60 - 32) / 2 = 14. The inset never
// goes negative.
void DrawCell(Canvas& canvas, const Rect& r, const std::string& label, bool enabled = true) {
    canvas.FillRect(r, SoftKeyBar::kFillColour);
    if (const platform::Bitmap* face = GlassButtonBitmap(CurrentToolkit().dataDirectory))
        canvas.StretchBlit(r, *face, face->Bounds());
    canvas.Draw3dRect(r, SoftKeyBar::kEdgeLight, SoftKeyBar::kEdgeDark);
    if (label.empty()) return;
    canvas.SetTextColour(enabled ? SoftKeyBar::kTextColour : SoftKeyBar::kDisabledTextColour);
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const int lines = 1 + static_cast<int>(std::count(label.begin(), label.end(), '\n'));
    const int shrink = std::max(0, (r.Height() - lines * canvas.LineHeight()) / 2);
    canvas.DrawText(label, Rect{r.left + 2, r.top + shrink, r.right - 2, r.bottom - shrink},
                    platform::text::kCentre | platform::text::kEndEllipsis);
}

// The half-size s is a quarter of the cell's shorter side and at least 3, so an 80x40 cell gives s
// = 10 and a 20x20 triangle centred in the cell. With left set, the tip points left.
void Triangle(Canvas& canvas, const Rect& r, bool left, Colour colour) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int s = std::max(3, std::min(r.Width(), r.Height()) / 4);
    canvas.SetPen(platform::Pen::Solid(colour));
    canvas.SetBrush(platform::Brush::Solid(colour));
    if (left) {
        const Point p[3] = {{cx - s, cy}, {cx + s, cy - s}, {cx + s, cy + s}};
        canvas.Polygon(p);
    } else {
        const Point p[3] = {{cx + s, cy}, {cx - s, cy - s}, {cx - s, cy + s}};
        canvas.Polygon(p);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

bool ValidDate(const PropDate& d) {
    // Years outside 1900 to 2999 are refused outright. February gets 29 days under the Gregorian
    // leap rule, so 2000 accepts day 29 and 2100 does not.
    if (d.year < 1900 || d.year > 2999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const int days = kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    return d.day <= days;
}

// Builds the 30 swatch colours once, on the first call. The Colour editor indexes this list by
// scroll_ plus a cell offset, both when it stores a value and when it paints swatches.
const std::vector<std::uint32_t>& PropPalette() {
    static const std::vector<std::uint32_t> palette = [] {
        const int rgb[30][3] = {{0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {255, 255, 0},   {0, 0, 255},
                                {255, 0, 255},   {255, 128, 0},   {128, 128, 128}, {64, 128, 128},  {0, 255, 64},
                                {0, 255, 128},   {0, 128, 0},     {128, 255, 255}, {0, 128, 255},   {0, 128, 192},
                                {0, 128, 255},   {0, 0, 160},     {128, 0, 255},   {64, 0, 128},    {255, 128, 192},
                                {255, 128, 255}, {255, 0, 128},   {255, 255, 128}, {255, 128, 128}, {255, 128, 64},
                                {128, 64, 64},   {128, 128, 0},   {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
        std::vector<std::uint32_t> out;
        for (const auto& c : rgb)
            out.push_back(platform::Rgb(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])));
        return out;
    }();
    return palette;
}

// Reads an optional sign and then leading digits only, so "12abc" gives 12 and "-" or "abc" gives
// 0. The value is clamped to the int32 range and then to [lo, hi]. For example, "-99999999999"
// with bounds -100 and 100 becomes INT32_MIN and then -100.
std::int32_t ParseClampedInteger(std::string_view text, std::int32_t lo, std::int32_t hi) {
    const std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    // Saturating: a long row of digits stays at the type's limit instead of wrapping.
    std::int64_t v = 0;
    bool digits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        digits = true;
        // Capping at 2^40 keeps v * 10 far inside int64 on every step. The cap is still beyond the
        // int32 range, so the clamp below still lands on the int32 limit.
        v = std::min<std::int64_t>(v * 10 + (t[i] - '0'), std::int64_t{1} << 40);
    }
    if (!digits) v = 0;
    if (negative) v = -v;
    v = std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    // std::clamp requires lo <= hi, so reversed bounds are swapped rather than rejected.
    if (lo > hi) std::swap(lo, hi);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, lo, hi));
}

// A comma counts as the decimal point, so "3,5" reads as 3.5. A leading '+' is dropped because
// from_chars rejects it. Only the error code is checked, so trailing text is ignored and "2.5kg"
// gives 2.5. A parse failure, infinity or NaN gives 0.
double ParseClampedFloating(std::string_view text, double lo, double hi) {
    std::string t = Trim(text);
    std::replace(t.begin(), t.end(), ',', '.');
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) v = 0.0;
    // Equal bounds, such as 0 and 0, mean no clamping at all.
    if (lo != hi) {
        if (lo > hi) std::swap(lo, hi);
        v = std::clamp(v, lo, hi);
    }
    return v;
}

// Accepts exactly three digit groups joined by single dots, with nothing before or after them once
// trimmed. Each group stops after five digits, so a sixth digit leaves text behind and fails the
// parse; this also keeps each number small. "1.2" and "1..3" fail, and the numbers fill PropDate
// in the order they appear before ValidDate checks them.
std::optional<PropDate> ParseDate(std::string_view text) {
    int numbers[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    const std::string t = Trim(text);
    while (count < 3) {
        if (i >= t.size() || t[i] < '0' || t[i] > '9') return std::nullopt;
        int v = 0, n = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 5) v = v * 10 + (t[i++] - '0'), ++n;
        numbers[count++] = v;
        if (count < 3) {
            if (i >= t.size() || t[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != t.size()) return std::nullopt;
    const PropDate d{numbers[0], numbers[1], numbers[2]};
    if (!ValidDate(d)) return std::nullopt;
    return d;
}

// ---------------------------------------------------------------------------------------------
// PropItem

PropItem::PropItem(std::string l, PropKind k, PropValue v, std::string unit, int a, int b)
    : label(std::move(l)), kind(k), value(v), unitText(std::move(unit)), paramA(a), paramB(b) {
    // A value of the wrong type for its kind is refused (the row shows no value and is never
    // written), so no editor can write through a pointer of another type.
    bool ok = true;
    switch (kind) {
        case PropKind::CheckBox:
            // A check box with paramB 0 binds a bool. Otherwise it binds an int32 whose bits in
            // paramB are the flag.
            ok = paramB == 0 ? std::holds_alternative<bool*>(value) : std::holds_alternative<std::int32_t*>(value);
            break;
        case PropKind::Integer:
        case PropKind::ChoiceKeys: ok = std::holds_alternative<std::int32_t*>(value); break;
        case PropKind::Floating: ok = std::holds_alternative<double*>(value); break;
        case PropKind::Text: ok = std::holds_alternative<std::string*>(value); break;
        case PropKind::Colour: ok = std::holds_alternative<std::uint32_t*>(value); break;
        case PropKind::Date: ok = std::holds_alternative<PropDate*>(value); break;
        case PropKind::Heading: ok = true; value = std::monostate{}; break;
        case PropKind::ChoiceList:
            // A ChoiceList with paramA nonzero stores the chosen entry's text in a string.
            // Otherwise it stores the entry's index in an int32.
            ok = paramA != 0 ? std::holds_alternative<std::string*>(value) : std::holds_alternative<std::int32_t*>(value);
            break;
    }
    if (!ok) {
        DebugLog::Log().Format("CSKPropPage: the item %s has a value of the wrong type", label.c_str());
        value = std::monostate{};
    }
    // Null pointers are refused the same way.
    std::visit([&](auto p) {
        if constexpr (!std::is_same_v<decltype(p), std::monostate>)
            if (p == nullptr) value = std::monostate{};
    }, value);
}

// The list is split again from unitText on every call. For choices, unitText holds the
// '|'-separated entries; for Integer, Floating and Text it holds the unit shown after the value.
std::vector<std::string> PropItem::Entries() const { return SplitEntries(unitText); }

// Returns the shown position of the current value, or -1 when the value is not found or no value
// is bound. A string ChoiceList matches the first equal entry. A keyed ChoiceKeys matches the
// first entry that parses to the value, so "10|20|50" with value 20 gives 1. Otherwise the value
// is itself the index if it is in range.
int PropItem::ChoiceIndex() const {
    const auto entries = Entries();
    const int count = static_cast<int>(entries.size());
    if (kind == PropKind::ChoiceList && paramA != 0) {
        if (auto* s = std::get_if<std::string*>(&value))
            for (int i = 0; i < count; ++i)
                if (entries[static_cast<size_t>(i)] == **s) return i;
        return -1;
    }
    auto* v = std::get_if<std::int32_t*>(&value);
    if (v == nullptr) return -1;
    if (kind == PropKind::ChoiceKeys && paramA != 0) {
        for (int i = 0; i < count; ++i)
            if (ParseClampedInteger(entries[static_cast<size_t>(i)], INT32_MIN, INT32_MAX) == **v) return i;
        return -1;
    }
    return **v >= 0 && **v < count ? **v : -1;
}

// Integer and Floating values get the unit after a space. Floating uses %f, so 2.5 with unit "kg"
// shows "2.500000 kg". A date shows day and month as two digits each, then the year padded to
// four, joined by dots.
std::string PropItem::ValueText() const {
    char buffer[64];
    switch (kind) {
        case PropKind::CheckBox: {
            bool on = false;
            if (auto* b = std::get_if<bool*>(&value)) on = **b;
            // On means any bit of paramB is set, not all of them.
            if (auto* i = std::get_if<std::int32_t*>(&value)) on = (**i & paramB) != 0;
            return on ? "[x]" : "[ ]";
        }
        case PropKind::Integer:
            if (auto* v = std::get_if<std::int32_t*>(&value)) {
                std::snprintf(buffer, sizeof buffer, "%d", **v);
                return unitText.empty() ? buffer : std::string(buffer) + " " + unitText;
            }
            return {};
        case PropKind::Floating:
            if (auto* v = std::get_if<double*>(&value)) {
                std::snprintf(buffer, sizeof buffer, "%f", **v);
                return unitText.empty() ? buffer : std::string(buffer) + " " + unitText;
            }
            return {};
        case PropKind::Text:
            if (auto* v = std::get_if<std::string*>(&value)) return unitText.empty() ? **v : **v + " " + unitText;
            return {};
        case PropKind::Date:
            if (auto* v = std::get_if<PropDate*>(&value)) {
                std::snprintf(buffer, sizeof buffer, "%02d.%02d.%4d", (*v)->day, (*v)->month, (*v)->year);
                return buffer;
            }
            return {};
        case PropKind::ChoiceKeys:
        case PropKind::ChoiceList: {
            if (kind == PropKind::ChoiceList && paramA != 0) {
                if (auto* s = std::get_if<std::string*>(&value)) return **s;
                return {};
            }
            auto* v = std::get_if<std::int32_t*>(&value);
            if (v == nullptr) return {};
            // A keyed ChoiceKeys shows the stored number itself, not the text of its entry.
            if (kind == PropKind::ChoiceKeys && paramA != 0) return std::to_string(**v);
            const int index = ChoiceIndex();
            // A stored index outside the entries shows as "Illegal Value (n)" instead of indexing
            // past the list.
            if (index < 0) {
                std::snprintf(buffer, sizeof buffer, "Illegal Value (%d)", **v);
                return buffer;
            }
            return Entries()[static_cast<size_t>(index)];
        }
        case PropKind::Colour:
        case PropKind::Heading: return {};
    }
    return {};
}

// Clears itemEditing first, so the page reads false for unbound items and for kinds edited through
// the keyboard. In-place kinds set itemEditing and reset their scroll or list position. A
// ChoiceList starts on its current entry, or on 0 if the value is not found. Keyboard kinds write
// only when the keyboard returns text. std::get cannot throw here, because the constructor left
// either a matching non-null pointer or monostate, which returned above.
void PropItem::BeginEdit() {
    itemEditing = false;
    if (std::holds_alternative<std::monostate>(value)) return;
    switch (kind) {
        case PropKind::CheckBox:
        case PropKind::ChoiceKeys:
        case PropKind::Colour:
            scroll_ = 0;
            itemEditing = true;
            return;
        case PropKind::ChoiceList:
            listSelection_ = std::max(0, ChoiceIndex());
            itemEditing = true;
            return;
        case PropKind::Heading: return;
        case PropKind::Integer: {
            auto* v = std::get<std::int32_t*>(value);
            // The input is limited to 12 characters and the result is clamped to [paramA, paramB],
            // whichever order those come in.
            if (auto text = RunTextKeyboard(std::to_string(*v), 12, label))
                *v = ParseClampedInteger(*text, paramA, paramB);
            return;
        }
        case PropKind::Floating: {
            auto* v = std::get<double*>(value);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%f", *v);
            if (auto text = RunTextKeyboard(buffer, 24, label))
                *v = ParseClampedFloating(*text, paramA, paramB);
            return;
        }
        case PropKind::Text: {
            auto* v = std::get<std::string*>(value);
            // A non-positive paramB is passed as a limit of 0.
            const size_t limit = paramB > 0 ? static_cast<size_t>(paramB) : 0;
            if (auto text = RunTextKeyboard(*v, limit, label)) *v = *text;
            return;
        }
        case PropKind::Date: {
            auto* v = std::get<PropDate*>(value);
            // The keyboard opens with the current date text, and 10 characters fit two-digit day
            // and month, a four-digit year and two dots.
            if (auto text = RunTextKeyboard(ValueText(), 10, label)) {
                // Anything that is not a real day keeps the date.
                if (auto date = ParseDate(*text)) *v = *date;
            }
            return;
        }
    }
}

// Writes the entry in the form the item stores: the entry text, the entry parsed as a key, or its
// index.
void PropItem::StoreChoice(int entry) {
    const auto entries = Entries();
    // The entry is checked against the present list: a stale position never addresses past it.
    if (entry < 0 || entry >= static_cast<int>(entries.size())) return;
    if (kind == PropKind::ChoiceList && paramA != 0) {
        if (auto* s = std::get_if<std::string*>(&value)) **s = entries[static_cast<size_t>(entry)];
        return;
    }
    auto* v = std::get_if<std::int32_t*>(&value);
    if (v == nullptr) return;
    if (kind == PropKind::ChoiceKeys && paramA != 0)
        **v = ParseClampedInteger(entries[static_cast<size_t>(entry)], INT32_MIN, INT32_MAX);
    else
        **v = entry;
}

// rightKey is the right-column cell number 1 to 7, or 0 for none. otherKey is the raw key when no
// right cell matched. Returning true keeps the editor open and false ends it. A check box sets on
// with cell 1 and off with cell 2, and either one ends the edit. Cell 7 ends it unchanged, and any
// other key is ignored.
bool PropItem::HandleEditKey(int rightKey, int otherKey) {
    namespace vk = platform::vk;
    switch (kind) {
        case PropKind::CheckBox: {
            if (rightKey == 1 || rightKey == 2) {
                const bool on = rightKey == 1;
                if (auto* b = std::get_if<bool*>(&value)) **b = on;
                if (auto* i = std::get_if<std::int32_t*>(&value)) **i = on ? (**i | paramB) : (**i & ~paramB);
                return false;
            }
            return rightKey != 7;
        }
        case PropKind::ChoiceKeys:
        case PropKind::Colour: {
            const int count = kind == PropKind::Colour ? static_cast<int>(PropPalette().size())
                                                       : static_cast<int>(Entries().size());
            // With the 30 palette colours maxScroll is 26, so the last window shows entries 26 to
            // 29.
            const int maxScroll = std::max(0, count - kVisibleChoices);
            if (rightKey == 1 || otherKey == vk::kUp) {
                scroll_ = std::max(0, scroll_ - 1);
                return true;
            }
            if (rightKey == 6 || otherKey == vk::kDown) {
                scroll_ = std::min(maxScroll, scroll_ + 1);
                return true;
            }
            // Cells 2 to 5 map to scroll_ through scroll_ + 3, so cell 4 with scroll_ 3 picks
            // entry 5. A cell beyond the list picks nothing but still ends the edit.
            if (rightKey >= 2 && rightKey <= 5) {
                const int entry = scroll_ + rightKey - 2;
                if (entry < count) {
                    if (kind == PropKind::Colour) {
                        if (auto* c = std::get_if<std::uint32_t*>(&value)) **c = PropPalette()[static_cast<size_t>(entry)];
                    } else {
                        StoreChoice(entry);
                    }
                }
            }
            return false;  // a choice, "Return" or any other key ends
        }
        // Cell 1 or Up and cell 2 or Down move the highlight; nothing is stored until cell 7,
        // Return or a negative key. SkinnedPageHost::OnKeyDown sends -1 for bottom keys. Escape
        // closes without storing, and any other key leaves the list open.
        case PropKind::ChoiceList: {
            const int count = static_cast<int>(Entries().size());
            if (rightKey == 1 || otherKey == vk::kUp) {
                listSelection_ = std::max(0, listSelection_ - 1);
                return true;
            }
            if (rightKey == 2 || otherKey == vk::kDown) {
                // max(0, count - 1) keeps the upper bound from going negative.
                listSelection_ = std::min(std::max(0, count - 1), listSelection_ + 1);
                return true;
            }
            if (rightKey == 7 || otherKey == vk::kReturn || otherKey < 0) {
                StoreChoice(listSelection_);
                return false;
            }
            if (otherKey == vk::kEscape) return false;
            return true;
        }
        default: return false;
    }
}

// A bool flips. A flag word XORs every bit of paramB, so mask 0b0110 on value 0b0100 gives 0b0010,
// which still reads as on.
void PropItem::Toggle() {
    if (kind != PropKind::CheckBox) return;
    if (auto* b = std::get_if<bool*>(&value)) **b = !**b;
    if (auto* i = std::get_if<std::int32_t*>(&value)) **i ^= paramB;
}

// Returns seven labels in the same 1-to-7 cell order HandleEditKey uses, with label i on cell i +
// 1. ChoiceKeys puts the four visible entries from scroll_ between "Up" and "Down" and leaves
// cells past the end blank. Colour leaves those cells blank because DrawEditKeys paints swatches
// there.
std::vector<std::string> PropItem::EditKeyLabels() const {
    switch (kind) {
        case PropKind::CheckBox: return {"On", "Off", "", "", "", "", "Return"};
        case PropKind::ChoiceKeys: {
            const auto entries = Entries();
            std::vector<std::string> labels = {"Up"};
            for (int i = 0; i < kVisibleChoices; ++i) {
                const size_t e = static_cast<size_t>(scroll_ + i);
                labels.push_back(e < entries.size() ? entries[e] : "");
            }
            labels.push_back("Down");
            labels.push_back("Return");
            return labels;
        }
        case PropKind::Colour: return {"Up", "", "", "", "", "Down", "Return"};
        case PropKind::ChoiceList: return {"Up", "Down", "", "", "", "", "OK"};
        default: return {"", "", "", "", "", "", ""};
    }
}

void PropItem::DrawEditKeys(Canvas& canvas, const std::vector<Rect>& cells) const {
    CSKPropPage::DrawKeyColumn(canvas, cells, EditKeyLabels());
    if (kind != PropKind::Colour) return;
    const auto& palette = PropPalette();
    // Swatch i goes into cells[i + 1], inset 8 px, which is the same cell HandleEditKey maps to
    // entry scroll_ + i.
    for (int i = 0; i < kVisibleChoices && i + 1 < static_cast<int>(cells.size()); ++i) {
        const size_t e = static_cast<size_t>(scroll_ + i);
        if (e >= palette.size()) break;
        canvas.FillRect(cells[static_cast<size_t>(i + 1)].Inflate(-8, -8), palette[e]);
    }
}

// A colour draws as a framed box up to 100 px wide, 5 px in from the row's top and bottom. A check
// box draws as a white square with a two-stroke tick when on. Every other kind prints ValueText on
// one line, cut with an ellipsis.
void PropItem::DrawValue(Canvas& canvas, int x, const Rect& row, bool selected) const {
    const Rect r{x, row.top, row.right, row.bottom};
    if (kind == PropKind::Colour) {
        if (auto* c = std::get_if<std::uint32_t*>(&value)) {
            const Rect box{x, row.top + 5, std::min(row.right, x + 100), row.bottom - 5};
            canvas.FillRect(box, **c);
            canvas.SetPen(platform::Pen::Solid(platform::colours::kBlack));
            canvas.SetBrush(platform::Brush::Null());
            canvas.Rectangle(box);
        }
        return;
    }
    if (kind == PropKind::CheckBox) {
        bool on = false;
        if (auto* b = std::get_if<bool*>(&value)) on = **b;
        if (auto* i = std::get_if<std::int32_t*>(&value)) on = (**i & paramB) != 0;
        // The square side is the row height less 8, at most 20, so a 24 px row gives 16 and a 30
        // px row gives 20.
        const int s = std::min(row.Height() - 8, 20);
        const Rect box{x, row.top + 3, x + s, row.top + 3 + s};
        canvas.FillRect(box, platform::colours::kWhite);
        canvas.SetPen(platform::Pen::Solid(platform::colours::kBlack, 2));
        canvas.SetBrush(platform::Brush::Null());
        canvas.Rectangle(box);
        if (on) {
            canvas.Line({box.left + 4, box.top + s / 2}, {box.left + s / 2 - 1, box.bottom - 5});
            canvas.Line({box.left + s / 2 - 1, box.bottom - 5}, {box.right - 4, box.top + 4});
        }
        return;
    }
    canvas.DrawText(ValueText(), r, platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine |
                                        platform::text::kEndEllipsis);
    (void)selected;
}

// ---------------------------------------------------------------------------------------------
// CSKPropPage

CSKPropPage::CSKPropPage(std::string name, std::string title) : name_(std::move(name)), title_(std::move(title)) {}

// Items are held through unique_ptr, so the returned reference stays valid while more items are
// added or Sort reorders them, until that item is removed.
PropItem& CSKPropPage::AddItem(std::string label, PropKind kind, PropValue value, std::string unitText, int paramA,
                               int paramB) {
    items_.push_back(std::make_unique<PropItem>(std::move(label), kind, value, std::move(unitText), paramA, paramB));
    return *items_.back();
}

// Removing an item ends any edit, because the edited item may be the one gone, and clamps the
// current row. Removing the last of five items while row 4 is current moves the selection to row
// 3.
void CSKPropPage::RemoveItem(int index) {
    if (index < 0 || index >= ItemCount()) return;
    items_.erase(items_.begin() + index);
    editing_ = false;
    SetCurrentRow(currentRow_);
}

// Clamps both the current and the first shown row into the item range, or sets the current row to
// 0 on an empty page. Keeping the current row in view is left to Draw.
void CSKPropPage::SetCurrentRow(int row) {
    currentRow_ = ItemCount() == 0 ? 0 : std::clamp(row, 0, ItemCount() - 1);
    firstRow_ = std::clamp(firstRow_, 0, std::max(0, ItemCount() - 1));
}

// Moves the shown window and pulls the current row into it, using shownRows_ from the last Draw.
// With five rows shown, first row 0 and current row 0, a delta of +1 makes both 1.
void CSKPropPage::ScrollRows(int delta) {
    firstRow_ = std::clamp(firstRow_ + delta, 0, std::max(0, ItemCount() - 1));
    if (currentRow_ < firstRow_) currentRow_ = firstRow_;
    if (currentRow_ >= firstRow_ + shownRows_) currentRow_ = std::max(firstRow_, firstRow_ + shownRows_ - 1);
    SetCurrentRow(currentRow_);
}

// Walks delta rows at a time to the first selectable row in that direction. If none exists, the
// current row stays where it was.
void CSKPropPage::MoveSelection(int delta) {
    if (ItemCount() == 0) return;
    int row = std::clamp(currentRow_, 0, ItemCount() - 1);
    // Headings are passed over.
    for (int next = row + delta; next >= 0 && next < ItemCount(); next += delta) {
        if (items_[static_cast<size_t>(next)]->Selectable()) {
            row = next;
            break;
        }
    }
    SetCurrentRow(row);
}

// Maps a key to a right-cell number 1 to 7, or 0. Tapped cells arrive as kTappedRightKeyBase + 0
// to 6 from SkinnedPageHost::RightKeyCode. Hardware keys are matched against the toolkit's
// verticalKeys, which comes from CurrentToolkit() when the page has no host. Zero entries are
// skipped, so key 0 never matches.
int CSKPropPage::RightKeyIndex(int key) const {
    if (key >= kTappedRightKeyBase && key < kTappedRightKeyBase + 7) return key - kTappedRightKeyBase + 1;
    const Toolkit& kit = host_ != nullptr ? host_->Kit() : CurrentToolkit();
    for (int i = 0; i < 7; ++i)
        if (kit.verticalKeys[static_cast<size_t>(i)] != 0 && kit.verticalKeys[static_cast<size_t>(i)] == key) return i + 1;
    return 0;
}

void CSKPropPage::BeginEdit() {
    if (ItemCount() == 0) return;
    SetCurrentRow(currentRow_);
    PropItem& item = *items_[static_cast<size_t>(currentRow_)];
    if (!item.Selectable()) return;
    item.BeginEdit();
    // Keyboard kinds finish inside item.BeginEdit and leave itemEditing false, so the page only
    // enters editing for in-place editors.
    editing_ = item.itemEditing;
    // Resets the open list to its top. Draw then clamps listFirst_ so the highlighted entry is
    // shown.
    listFirst_ = 0;
    if (host_ != nullptr) host_->Invalidate();
}

// While editing, every key goes to the item and the call returns true. A right cell is passed as
// its number, and any other key as its raw code. When the item ends, EndEdit and Activate follow.
// Otherwise cells 1, 2 and 3 (or Up, Down and Return) move the selection or open the editor. Cell
// 7 or Escape returns false, which the host treats as closing.
bool CSKPropPage::HandleKey(int key) {
    namespace vk = platform::vk;
    const int right = RightKeyIndex(key);
    if (editing_) {
        SetCurrentRow(currentRow_);
        // Covers an item removed while its editor was open.
        if (ItemCount() == 0) {
            editing_ = false;
            return true;
        }
        PropItem& item = *items_[static_cast<size_t>(currentRow_)];
        if (!item.HandleEditKey(right, right == 0 ? key : 0)) {
            item.EndEdit();
            editing_ = false;
            Activate();
        }
        if (host_ != nullptr) host_->Invalidate();
        return true;
    }
    if (right == 1 || key == vk::kUp) MoveSelection(-1);
    else if (right == 2 || key == vk::kDown) MoveSelection(+1);
    else if (right == 3 || key == vk::kReturn) BeginEdit();
    else if (right == 7 || key == vk::kEscape) return false;
    if (host_ != nullptr) host_->Invalidate();
    return true;
}

// Cells with no matching label draw empty.
void CSKPropPage::DrawKeyColumn(Canvas& canvas, const std::vector<Rect>& cells, const std::vector<std::string>& labels) {
    for (size_t i = 0; i < cells.size(); ++i) DrawCell(canvas, cells[i], i < labels.size() ? labels[i] : std::string());
}

void CSKPropPage::DrawSoftKeys(Canvas& canvas, const std::vector<Rect>& cells) {
    DrawKeyColumn(canvas, cells, {"Up", "Down", "Menu", "", "", "", "Return"});
}

// While editing, only an open ChoiceList reacts, and every other tap is swallowed. Entry
// rectangles use Draw's geometry and the listFirst_ and listVisible_ it left. The highlight is
// moved by replaying Up and Down keys so it stays in bounds, and then cell 7 stores it. When not
// editing, a tap only selects the row under it, using the rectangles from the last Draw.
bool CSKPropPage::Tap(Point p) {
    if (editing_) {
        // A tap on the open list of a choice picks the entry under it.
        PropItem& item = *items_[static_cast<size_t>(currentRow_)];
        if (item.kind == PropKind::ChoiceList) {
            const int count = static_cast<int>(item.Entries().size());
            const Rect r = item.rect;
            for (int i = listFirst_; i < count && i < listFirst_ + listVisible_; ++i) {
                const int slot = i - listFirst_;
                const Rect entry{r.left + item.valueX - 20, r.bottom + slot * rowHeight_,
                                 r.left + item.valueX - 20 + item.listWidth, r.bottom + (slot + 1) * rowHeight_};
                if (entry.Contains(p)) {
                    while (item.ListSelection() < i) item.HandleEditKey(2, 0);
                    while (item.ListSelection() > i) item.HandleEditKey(1, 0);
                    item.HandleEditKey(7, 0);
                    item.EndEdit();
                    editing_ = false;
                    if (host_ != nullptr) host_->Invalidate();
                    return true;
                }
            }
        }
        return true;
    }
    for (int i = firstRow_; i < ItemCount() && i < firstRow_ + shownRows_; ++i) {
        const PropItem& item = *items_[static_cast<size_t>(i)];
        if (item.Selectable() && item.rect.Contains(p)) {
            currentRow_ = i;
            if (host_ != nullptr) host_->Invalidate();
            return true;
        }
    }
    return false;
}

// A double tap is ignored while editing. Otherwise it toggles a check box at once and opens the
// editor of any other selectable row. The first press of the pair has already gone through Tap.
bool CSKPropPage::DoubleTap(Point p) {
    if (editing_) return true;
    for (int i = firstRow_; i < ItemCount() && i < firstRow_ + shownRows_; ++i) {
        PropItem& item = *items_[static_cast<size_t>(i)];
        if (item.Selectable() && item.rect.Contains(p)) {
            currentRow_ = i;
            if (item.kind == PropKind::CheckBox) item.Toggle();
            else BeginEdit();  // a double tap on any other row opens its editor
            if (host_ != nullptr) host_->Invalidate();
            return true;
        }
    }
    return false;
}

// Case folding covers ASCII letters only. The stable sort keeps items with equal labels in
// insertion order. currentRow_ keeps its index, not its item.
void CSKPropPage::Sort() {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    };
    std::stable_sort(items_.begin(), items_.end(), [&](const auto& a, const auto& b) { return lower(a->label) < lower(b->label); });
}

// Rows available are the area height over rowHeight_, less one, and less another with a title. A
// 300 px area with 30 px rows gives 9 rows, or 8 with a title. Every item's rect is cleared first
// so rows off screen never match a tap. The open list is drawn after all rows so it covers the
// rows below.
void CSKPropPage::Draw(Canvas& canvas, const Rect& area) {
    const int dpi = host_ != nullptr ? host_->Kit().dpi : CurrentToolkit().dpi;
    canvas.SetFont(PageFont(dpi));
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    canvas.FillRect(area, platform::colours::kWhite);
    int y = area.top + 10;
    int rows = area.Height() / rowHeight_ - 1;
    const int left = area.left + 20, right = area.right - 20;
    if (!title_.empty()) {
        canvas.SetTextColour(kHeadingBlue);
        canvas.DrawText(title_, Rect{left, y, right, y + rowHeight_}, platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine);
        canvas.SetPen(platform::Pen::Solid(kTitleLine));
        canvas.Line({area.left, y + rowHeight_ - 4}, {area.right, y + rowHeight_ - 4});
        y += rowHeight_;
        --rows;
    }
    // shown is bounded by the item count while shownRows_ is not: 8 rows for 3 items gives shown 3
    // and shownRows_ 8.
    const int shown = std::max(1, std::min(rows, ItemCount()));
    shownRows_ = std::max(1, rows);
    SetCurrentRow(currentRow_);
    if (currentRow_ < firstRow_) firstRow_ = currentRow_;
    if (currentRow_ > firstRow_ + shown - 1) firstRow_ = currentRow_ - shown + 1;
    // The value column starts at two thirds of the width or at 300 px scaled to dpi with rounding,
    // whichever is less. At dpi 192 the scaled value is 600, so a 360 px area starts it at 240.
    const int valueX = std::min((area.Width()) / 3 * 2, (dpi * 300 + 48) / 96);
    for (auto& item : items_) item->rect = {};
    const PropItem* openList = nullptr;
    for (int i = firstRow_; i < ItemCount() && i < firstRow_ + shownRows_; ++i) {
        PropItem& item = *items_[static_cast<size_t>(i)];
        item.valueX = valueX;
        item.listWidth = valueX - 30;
        const Rect row{left, y, right, y + rowHeight_};
        item.rect = row;
        y += rowHeight_;
        if (item.kind == PropKind::Heading) {
            // A heading labelled "~" takes a row but draws nothing.
            if (item.label == "~") continue;
            const int mid = (row.top + row.bottom) / 2;
            canvas.SetPen(platform::Pen::Solid(kHeadingBlue));
            canvas.Line({row.left, mid}, {row.right, mid});
            if (!item.label.empty()) {
                const std::string text = " " + item.label + " ";
                const int w = canvas.TextExtent(text).width;
                const Rect t{(row.left + row.right - w) / 2, row.top, (row.left + row.right + w) / 2, row.bottom};
                canvas.FillRect(t, platform::colours::kWhite);
                canvas.SetTextColour(kHeadingBlue);
                canvas.DrawText(text, t, platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
            }
            continue;
        }
        const bool current = i == currentRow_;
        if (current) canvas.FillRect(row, kSelectedRow);
        canvas.SetTextColour(current ? platform::colours::kWhite : platform::colours::kBlack);
        canvas.DrawText(item.label, Rect{row.left + 10, row.top, row.left + valueX - 4, row.bottom},
                        platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine | platform::text::kEndEllipsis);
        item.DrawValue(canvas, row.left + valueX, row, current);
        if (current && editing_ && item.kind == PropKind::ChoiceList) openList = &item;
    }
    // Scroll mark: where the shown rows lie in the list.
    if (ItemCount() > shownRows_) {
        const Rect bar{area.right - 12, area.top + 10, area.right - 4, area.bottom - 10};
        canvas.FillRect(bar, platform::Rgb(220, 220, 220));
        const int h = bar.Height() * shownRows_ / ItemCount();
        const int top = bar.top + bar.Height() * firstRow_ / ItemCount();
        canvas.FillRect(Rect{bar.left, top, bar.right, std::min(bar.bottom, top + std::max(6, h))}, platform::Rgb(100, 100, 100));
    }
    if (openList != nullptr) {
        const auto entries = openList->Entries();
        const Rect r = openList->rect;
        const int x0 = r.left + openList->valueX - 20;
        // As many entries as fit below the row; the selection is always among them.
        listVisible_ = std::max(1, (area.bottom - r.bottom) / rowHeight_);
        // The window must hold the highlight. With 4 visible and entry 9 highlighted, listFirst_ 0
        // becomes 6, showing entries 6 to 9.
        listFirst_ = std::clamp(listFirst_, std::max(0, openList->ListSelection() - listVisible_ + 1),
                                openList->ListSelection());
        for (size_t e = static_cast<size_t>(listFirst_); e < entries.size() && static_cast<int>(e) < listFirst_ + listVisible_; ++e) {
            const int slot = static_cast<int>(e) - listFirst_;
            const Rect cell{x0, r.bottom + slot * rowHeight_, x0 + openList->listWidth, r.bottom + (slot + 1) * rowHeight_};
            const bool sel = static_cast<int>(e) == openList->ListSelection();
            canvas.FillRect(cell, sel ? kSelectedRow : kListBackground);
            canvas.SetTextColour(sel ? platform::colours::kWhite : platform::colours::kBlack);
            canvas.DrawText(entries[e], cell.Inflate(-6, 0), platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SkinnedPageHost

SkinnedPageHost::SkinnedPageHost(const Toolkit& toolkit) : toolkit_(toolkit) {}

// Stores the pointer as given and sets the page's back-pointer, which the page uses for Kit() and
// Invalidate(). A null page is ignored.
void SkinnedPageHost::AddPage(CSKPropPage* page) {
    if (page == nullptr) return;
    page->host_ = this;
    pages_.push_back(page);
}

CSKPropPage* SkinnedPageHost::Page(int index) const {
    return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

// Ignores the current page and indexes out of range. The old page leaves editing by clearing
// editing_ directly, without EndEdit and without storing a pending choice, and is deactivated
// before the new page is activated.
void SkinnedPageHost::SelectPage(int index) {
    if (index == currentPage_ || index < 0 || index >= PageCount()) return;
    if (CSKPropPage* old = Page(currentPage_)) {
        old->editing_ = false;
        old->Deactivate();
    }
    currentPage_ = index;
    KeepTabShown();
    pages_[static_cast<size_t>(index)]->Activate();
    Invalidate();
}

// The tab row shows five page tabs starting at firstTab_. With 8 pages and firstTab_ 0, selecting
// page 6 moves firstTab_ to 2, showing pages 2 to 6. The clamp keeps the window inside the page
// count.
void SkinnedPageHost::KeepTabShown() {
    if (currentPage_ < firstTab_) firstTab_ = currentPage_;
    if (currentPage_ > firstTab_ + 4) firstTab_ = currentPage_ - 4;
    firstTab_ = std::clamp(firstTab_, 0, std::max(0, PageCount() - 5));
}

// key is the bottom cell number 1 to 7. The arrows scroll the tab window first and change the page
// only once the window is at that end. Cells 2 to 6 pick the page in that tab; an empty tab picks
// nothing because SelectPage rejects it.
void SkinnedPageHost::Tab(int key) {
    if (key == 1) {
        if (firstTab_ > 0) --firstTab_;
        else SelectPage(currentPage_ - 1);
    } else if (key == 7) {
        if (firstTab_ < PageCount() - 5) ++firstTab_;
        else SelectPage(currentPage_ + 1);
    } else if (key >= 2 && key <= 6) {
        SelectPage(firstTab_ + key - 2);
    }
    Invalidate();
}

// Uses the toolkit's hardware code, or a synthetic code for cells with none, which RightKeyIndex
// maps back to the cell.
int SkinnedPageHost::RightKeyCode(int i) const {
    const int code = toolkit_.verticalKeys[static_cast<size_t>(i)];
    return code != 0 ? code : kTappedRightKeyBase + i;
}

int SkinnedPageHost::BottomKeyCode(int i) const {
    const int code = toolkit_.horizontalKeys[static_cast<size_t>(i)];
    return code != 0 ? code : kTappedBottomKeyBase + i;
}

// Run reads ended_ and result_ after the loop; EndModal is called only while running modally.
void SkinnedPageHost::End(int result) {
    ended_ = true;
    result_ = result;
    if (IsModal()) EndModal(result);
}

// Bottom-key codes are checked first. While an item edits, any bottom key goes to the page as -1.
// Otherwise Left and Right switch pages, and everything else goes to the page. A page that refuses
// a key is deactivated and the host ends with 1.
void SkinnedPageHost::OnKeyDown(int key) {
    for (int i = 0; i < 7; ++i) {
        if (key == BottomKeyCode(i)) {
            CSKPropPage* page = Page(currentPage_);
            // An open list takes the bottom keys as "OK".
            if (page != nullptr && page->Editing()) {
                page->HandleKey(-1);
                return;
            }
            Tab(i + 1);
            return;
        }
    }
    CSKPropPage* page = Page(currentPage_);
    const bool editing = page != nullptr && page->Editing();
    // The rocker keys choose pages, except while an item takes the keys.
    if (!editing && key == platform::vk::kLeft) {
        SelectPage(currentPage_ - 1);
        return;
    }
    if (!editing && key == platform::vk::kRight) {
        SelectPage(currentPage_ + 1);
        return;
    }
    if (page == nullptr) {
        End(1);
        return;
    }
    if (!page->HandleKey(key)) {
        page->Deactivate();
        End(1);
    }
}

// Key cells are checked first, bottom before right at each index, and taps on them go through
// OnKeyDown with the same codes hardware keys use. After a double tap, lastDownMs_ is pushed far
// back so a third quick press starts a new pair instead of pairing again.
void SkinnedPageHost::OnPointerDown(Point p) {
    lastPoint_ = p;
    dragAccumulated_ = 0;
    dragging_ = false;
    for (int i = 0; i < 7; ++i) {
        if (i < static_cast<int>(bottomKeys_.size()) && bottomKeys_[static_cast<size_t>(i)].Contains(p)) {
            OnKeyDown(BottomKeyCode(i));
            return;
        }
        if (i < static_cast<int>(rightKeys_.size()) && rightKeys_[static_cast<size_t>(i)].Contains(p)) {
            OnKeyDown(RightKeyCode(i));
            return;
        }
    }
    CSKPropPage* page = Page(currentPage_);
    if (page == nullptr) return;
    const int64_t now = platform::CurrentClock().SteadyMilliseconds();
    const bool doubleTap = now - lastDownMs_ < kDoubleTapMs && std::abs(p.x - lastDown_.x) < kDoubleTapDistance &&
                           std::abs(p.y - lastDown_.y) < kDoubleTapDistance;
    lastDownMs_ = doubleTap ? -100000 : now;
    lastDown_ = p;
    dragging_ = true;
    if (doubleTap) page->DoubleTap(p);
    else page->Tap(p);
    Invalidate();
}

void SkinnedPageHost::OnPointerMove(Point p, bool pressed) {
    if (!pressed || !dragging_) return;
    CSKPropPage* page = Page(currentPage_);
    // Dragging never scrolls while an editor is open.
    if (page == nullptr || page->Editing()) return;
    dragAccumulated_ += p.y - lastPoint_.y;
    lastPoint_ = p;
    const int step = std::max(1, page->RowHeight() / 2);
    // Up shows later rows, down earlier ones: one row once the finger has moved half a row
    // height, and the distance counts again from there.
    if (std::abs(dragAccumulated_) >= step) {
        page->ScrollRows(dragAccumulated_ < 0 ? +1 : -1);
        dragAccumulated_ = 0;
        // A drag that scrolls also cancels any pending double tap.
        lastDownMs_ = -100000;
    }
    Invalidate();
}

void SkinnedPageHost::OnPointerUp(Point) { dragging_ = false; }

void SkinnedPageHost::OnClose() {
    if (CSKPropPage* page = Page(currentPage_)) page->Deactivate();
    End(0);
}

void SkinnedPageHost::OnTimer(int timerId) {
    if (CSKPropPage* page = Page(currentPage_)) page->OnTimer(timerId);
}

// The bottom bar is SoftKeyBarHeight plus 2 px tall, and the right column is SoftKeyBarWidth wide;
// the page area is what remains. Bottom cells split the width less 1 px per side, and the last
// takes the remainder: width 242 gives cells 34 px wide, the last from 205 to 241. Right cells
// split the page area's height, varying by at most one pixel.
void SkinnedPageHost::Layout(const Rect& b) {
    layoutBounds_ = b;
    const int barH = SoftKeyBarHeight(b.Height()) + 2;
    const int barW = SoftKeyBarWidth(b.Height());
    pageArea_ = Rect{b.left, b.top, b.right - barW, b.bottom - barH};
    bottomKeys_.clear();
    rightKeys_.clear();
    const int cellW = (b.Width() - 2) / 7;
    for (int i = 0; i < 7; ++i) {
        const int left = b.left + 1 + i * cellW;
        const int right = i == 6 ? b.right - 1 : left + cellW;
        bottomKeys_.push_back(Rect{left, b.bottom - barH, right, b.bottom});
    }
    const int columnH = pageArea_.Height();
    for (int i = 0; i < 7; ++i) {
        const int top = b.top + i * columnH / 7;
        const int bottom = b.top + (i + 1) * columnH / 7;
        rightKeys_.push_back(Rect{b.right - barW, top, b.right, bottom});
    }
}

// Keeps the current origin and applies the new size.
void SkinnedPageHost::OnSize(platform::Size size) { Layout(Rect::FromSize(Bounds().left, Bounds().top, size.width, size.height)); }

// Layout runs again on every paint, so the key rectangles always match the drawn frame. The page
// draws clipped to its area, the key column shows edit keys only while editing a valid row, and
// the tab row follows.
void SkinnedPageHost::OnPaint(Canvas& canvas) {
    // A host that is not shown (tests) keeps the rectangle it was laid out for.
    const Rect bounds = Bounds().IsEmpty() ? layoutBounds_ : Bounds();
    Layout(bounds);
    const Rect area = pageArea_;
    canvas.FillRect(bounds, platform::colours::kWhite);
    CSKPropPage* page = Page(currentPage_);
    if (page != nullptr) {
        platform::CanvasStateSaver saver(canvas);
        canvas.SetClipRect(area);
        page->Draw(canvas, area);
    }
    // Key labels use 18 px on screens at least kSmallScreenLimit tall and 13 px otherwise.
    canvas.SetFont(platform::Font::Pixels("Tahoma", bounds.Height() >= kSmallScreenLimit ? 18 : 13, platform::weights::kBold));
    const auto& right = rightKeys_;
    if (page != nullptr) {
        if (page->Editing() && page->CurrentRow() < page->ItemCount()) page->Item(page->CurrentRow()).DrawEditKeys(canvas, right);
        else page->DrawSoftKeys(canvas, right);
    }
    // The tab row.
    const auto& bottom = bottomKeys_;
    for (int i = 0; i < 7; ++i) {
        const Rect& cell = bottom[static_cast<size_t>(i)];
        if (i == 0 || i == 6) {
            DrawCell(canvas, cell, "");
            // Each arrow is white when more tabs lie beyond that side and grey otherwise.
            const bool more = i == 0 ? firstTab_ > 0 : firstTab_ + 5 < PageCount();
            Triangle(canvas, cell, i == 0, more ? platform::colours::kWhite : kGreyArrow);
            continue;
        }
        const int index = firstTab_ + i - 1;
        CSKPropPage* tab = Page(index);
        if (tab == nullptr) {
            DrawCell(canvas, cell, "");
            continue;
        }
        // The current tab draws raised 2 px on white; names are cut to 99 characters and broken
        // once to fit the cell.
        std::string label = tab->Name().substr(0, 99);
        if (index == currentPage_) {
            const Rect lifted{cell.left, cell.top - 2, cell.right, cell.bottom};
            canvas.FillRect(lifted, platform::colours::kWhite);
            canvas.Draw3dRect(lifted, SoftKeyBar::kEdgeDark, SoftKeyBar::kEdgeDark);
            canvas.SetTextColour(platform::colours::kBlack);
            label = BreakLabelOnce(canvas, label, cell.Width() - 4);
            const int lines = 1 + static_cast<int>(std::count(label.begin(), label.end(), '\n'));
            const int shrink = std::max(0, (lifted.Height() - lines * canvas.LineHeight()) / 2);
            canvas.DrawText(label, Rect{lifted.left + 2, lifted.top + shrink, lifted.right - 2, lifted.bottom - shrink},
                            platform::text::kCentre | platform::text::kEndEllipsis);
        } else {
            DrawCell(canvas, cell, BreakLabelOnce(canvas, label, cell.Width() - 4));
        }
    }
}

// Returns 0 at once with no pages. The current page is activated even without a loop. The area is
// the full screen, or the main window when the host is not full screen and one exists. A close
// without End maps a loop result of 1 to 1 and anything else to 0; otherwise the value given to
// End is returned.
int SkinnedPageHost::Run() {
    ended_ = false;
    result_ = 0;
    if (PageCount() == 0) return 0;
    // Attached first, so a page can start its timers when it is activated.
    if (toolkit_.loop != nullptr) toolkit_.loop->Attach(*this);
    if (Page(currentPage_) != nullptr) Page(currentPage_)->Activate();
    if (toolkit_.loop == nullptr) {
        DebugLog::Log().Format("SkinnedPageHost: pages shown without a screen");
        return 0;
    }
    const platform::Size screen = toolkit_.loop->ScreenSize();
    const Rect area = toolkit_.fullScreen || toolkit_.mainWindow == nullptr ? Rect{0, 0, screen.width, screen.height}
                                                                            : toolkit_.mainWindow->Bounds();
    Layout(area);
    const int result = toolkit_.loop->RunModal(*this, area);
    if (!ended_) return result == 1 ? 1 : 0;
    return result_;
}

}  // namespace trelvo::ui
