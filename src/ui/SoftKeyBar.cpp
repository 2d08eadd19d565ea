/*
 * Lays out, draws and drives a bar of seven key places along a window's bottom or right edge.
 * Entries live in keys_ by index, and EntryAtPlace maps a place to an entry. On a vertical bar
 * with more entries than places, places 0 and 5 become scroll arrows and the remaining places show
 * entries counted from firstShown_. Draw fills placeRects_ and each shown key's rect, so HitTest
 * only finds keys after a Draw. A hardware key sends or posts the key's command according to its
 * synchronous flag, while a tap always posts it.
 */
#include "ui/SoftKeyBar.hpp"

#include "platform/Window.hpp"

#include <algorithm>

namespace trelvo::ui {

namespace {

// Floor for the label font: DrawKey shrinks the font one pixel at a time down to this size, then
// draws even if a word is still wider than the key.
constexpr int kSmallestLabelPixels = 9;

// Width of the label's widest word in the canvas's current font, with words split at blanks and
// line breaks; empty runs between two separators are skipped. DrawKey compares it with the key's
// inner width to choose a font size.
int WidestWord(Canvas& canvas, const std::string& label) {
    int widest = 0;
    size_t i = 0;
    while (i < label.size()) {
        // find_first_of gives npos on the last word; clamping it to the size ends that word at the
        // string's end, and the loop then stops because end + 1 passes the size.
        const size_t end = std::min(label.find_first_of(" \n", i), label.size());
        if (end > i)
            widest = std::max(widest, canvas.MeasureText(std::string_view(label).substr(i, end - i), 0,
                                                         platform::text::kSingleLine).width);
        i = end + 1;
    }
    return widest;
}
// Places that turn into scroll arrows when the bar scrolls; EntryAtPlace, HandleKey, HitTest and
// Draw all test these same two places.
constexpr int kScrollUpPlace = 0;
constexpr int kScrollDownPlace = 5;
enum Arrow { kNoArrow = 0, kArrowUp = 1, kArrowDown = 2 };
}  // namespace

// Two command codes each count as page up or page down; DrawKey shows such keys as a triangle
// pointing that way instead of their label.
bool IsPageUpCommand(int command) { return command == 140 || command == 410; }
bool IsPageDownCommand(int command) { return command == 141 || command == 411; }

// keys_ starts with seven default entries, which are hidden and disabled, so every place has an
// entry until SetKey grows the list.
SoftKeyBar::SoftKeyBar(platform::Window* window, bool vertical, const Toolkit& toolkit)
    : window_(window), vertical_(vertical), toolkit_(toolkit), keys_(kPlaces) {}

// A negative index is ignored; an index past the end grows keys_ with default hidden, disabled
// entries in between, and more than seven entries make a vertical bar scroll. Setting a key always
// clears its check mark.
void SoftKeyBar::SetKey(int index, std::string label, int command, bool synchronous, bool visible,
                        bool enabled) {
    if (index < 0) return;
    if (index >= static_cast<int>(keys_.size())) keys_.resize(index + 1);
    SoftKey& key = keys_[index];
    key.label = std::move(label);
    key.command = command;
    key.synchronous = synchronous;
    key.visible = visible;
    key.enabled = enabled;
    key.checked = false;
    caption_ = "Moving Map";
}

void SoftKeyBar::SetEnabled(int index, bool enabled) {
    if (index >= 0 && index < static_cast<int>(keys_.size())) keys_[index].enabled = enabled;
}

// Returns false and changes nothing for an index out of range or a disabled key. Otherwise every
// check is cleared first, so at most one key is checked, and checked = false leaves none checked.
bool SoftKeyBar::SetChecked(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(keys_.size()) || !keys_[index].enabled) return false;
    for (auto& key : keys_) key.checked = false;
    keys_[index].checked = checked;
    return true;
}

// Back to seven blank entries at the top of the list, which also ends scrolling.
void SoftKeyBar::Clear() {
    keys_.assign(kPlaces, SoftKey{});
    firstShown_ = 0;
}

// A width set with SetWidth wins over the screen-based size, for either orientation.
int SoftKeyBar::Thickness(int screenHeight) const {
    if (width_ > 0) return width_;
    return vertical_ ? SoftKeyBarWidth(screenHeight) : SoftKeyBarHeight(screenHeight);
}

// Without scrolling, place p shows entry firstShown_ + p; with scrolling the arrows take places 0
// and 5 and the other places are offset by one, so place 1 shows firstShown_.
int SoftKeyBar::EntryAtPlace(int place) const {
    if (place < 0 || place >= kPlaces) return -1;
    int entry;
    if (Scrolls()) {
        if (place == kScrollUpPlace || place == kScrollDownPlace) return -1;
        entry = firstShown_ + place - 1;
    } else {
        entry = firstShown_ + place;
    }
    // Near the end of a scrolled list the last place would address an entry past the end.
    return entry < static_cast<int>(keys_.size()) ? entry : -1;
}

// Clamps the first shown entry to 0 .. size - 4, so with 10 entries firstShown_ stays within 0..6;
// DrawKey greys the arrows at the same bounds. The window is repainted because the shown entries
// changed.
void SoftKeyBar::Scroll(int delta) {
    const int last = std::max(0, static_cast<int>(keys_.size()) - 4);
    firstShown_ = std::clamp(firstShown_ + delta, 0, last);
    if (window_ != nullptr) window_->Invalidate();
}

// A synchronous key runs the window's handler before Activate returns; otherwise the command is
// posted to the window's queue.
void SoftKeyBar::Activate(int entry) {
    const SoftKey& key = keys_[entry];
    if (!key.visible || window_ == nullptr) return;
    if (key.synchronous)
        window_->OnMessage(kCommandMessage, key.command, 0);
    else
        window_->PostMessage(kCommandMessage, key.command, 0);
}

// The hardware key table depends on orientation: entry i belongs to place i, and a zero entry
// means that place has no key. A matching key always clicks and is consumed, even when its place
// shows nothing.
bool SoftKeyBar::HandleKey(int keyCode) {
    const auto& hardware = vertical_ ? toolkit_.verticalKeys : toolkit_.horizontalKeys;
    for (int i = 0; i < kPlaces; ++i) {
        if (hardware[i] == 0 || keyCode != hardware[i]) continue;
        PlayKeyClick(toolkit_.dataDirectory);
        if (Scrolls() && i == kScrollUpPlace) {
            Scroll(-1);
        } else if (Scrolls() && i == kScrollDownPlace) {
            Scroll(+1);
        } else if (const int entry = EntryAtPlace(i); entry >= 0) {
            Activate(entry);
        }
        return true;
    }
    return false;
}

// Uses placeRects_ from the last Draw. An arrow hit scrolls. A place with no entry, or with a
// disabled or hidden key, does not consume the tap. A key's command is posted whatever its
// synchronous flag.
bool SoftKeyBar::HitTest(Point point) {
    for (int place = 0; place < kPlaces; ++place) {
        if (!placeRects_[place].Contains(point)) continue;
        if (Scrolls() && (place == kScrollUpPlace || place == kScrollDownPlace)) {
            PlayKeyClick(toolkit_.dataDirectory);
            Scroll(place == kScrollUpPlace ? -1 : +1);
            return true;
        }
        const int entry = EntryAtPlace(place);
        if (entry < 0 || !keys_[entry].enabled || !keys_[entry].visible) continue;
        PlayKeyClick(toolkit_.dataDirectory);
        if (window_ != nullptr) window_->PostMessage(kCommandMessage, keys_[entry].command, 0);
        return true;
    }
    return false;
}

void SoftKeyBar::Draw(Canvas& canvas, const Rect& area, int bottomReserve) {
    const int screenHeight = canvas.TargetSize().height;
    const int thickness = Thickness(screenHeight);
    for (int place = 0; place < kPlaces; ++place) {
        Rect r;
        if (vertical_) {
            // Vertical keys split the height left after bottomReserve equally; the rounding
            // remainder stays unused at the bottom.
            const int keyHeight = std::max(0, (area.Height() - bottomReserve) / kPlaces);
            r = {area.right - thickness, area.top + place * keyHeight, area.right, area.top + (place + 1) * keyHeight};
        } else {
            // Horizontal keys share the width and the last one takes the remainder: 480 pixels
            // give six keys 68 wide and a last one from 408 to 480, 72 wide.
            const int keyWidth = area.Width() / kPlaces;
            const int right = place == kPlaces - 1 ? area.right : area.left + (place + 1) * keyWidth;
            r = {area.left + place * keyWidth, area.bottom - thickness, right, area.bottom};
        }
        placeRects_[place] = r;
        for (int i = place; i < static_cast<int>(keys_.size()) && i < kPlaces; ++i) keys_[i].rect = Rect{};
    }
    for (int place = 0; place < kPlaces; ++place) {
        int arrow = kNoArrow;
        const SoftKey* key = nullptr;
        if (Scrolls() && place == kScrollUpPlace) {
            arrow = kArrowUp;
        } else if (Scrolls() && place == kScrollDownPlace) {
            arrow = kArrowDown;
        } else if (const int entry = EntryAtPlace(place); entry >= 0) {
            keys_[entry].rect = placeRects_[place];
            key = &keys_[entry];
        }
        // Horizontal bars leave invisible keys out; vertical bars show them as empty faces.
        if (!vertical_ && arrow == kNoArrow && (key == nullptr || !key->visible)) continue;
        DrawKey(canvas, placeRects_[place], key, arrow);
    }
}

// Paints one place: the glass bitmap stretched over it when available, else the flat fill. A
// checked key gets a sunken edge, enabled keys and arrows a raised one, and other disabled keys no
// edge. The canvas state is restored when saver leaves scope.
void SoftKeyBar::DrawKey(Canvas& canvas, const Rect& r, const SoftKey* key, int arrow) {
    if (r.IsEmpty()) return;
    platform::CanvasStateSaver saver(canvas);
    if (const platform::Bitmap* glass = GlassButtonBitmap(toolkit_.dataDirectory); glass != nullptr)
        canvas.StretchBlit(r, *glass, glass->Bounds());
    else
        canvas.FillRect(r, kFillColour);

    const bool enabled = key != nullptr && key->enabled;
    const bool checked = key != nullptr && key->checked;
    if (checked)
        canvas.Draw3dRect(r, kEdgeDark, kEdgeLight);
    else if (enabled || arrow != kNoArrow)
        canvas.Draw3dRect(r, kEdgeLight, kEdgeDark);

    const Rect inner = r.Inflate(-3, -3);
    // Filled triangle centred in the inner rectangle, its half width a third of the shorter side
    // but at least 3: an inner 30 x 24 gives half 8 and dy 4, so an up triangle has its base 4
    // below the centre and its tip 4 above.
    auto triangle = [&](bool up, Colour colour) {
        const int half = std::max(3, std::min(inner.Width(), inner.Height()) / 3);
        const Point c = inner.Centre();
        const int dy = up ? half / 2 : -half / 2;
        const Point points[3] = {{c.x - half, c.y + dy}, {c.x + half, c.y + dy}, {c.x, c.y - dy}};
        canvas.SetPen(platform::Pen::Solid(colour));
        canvas.SetBrush(platform::Brush::Solid(colour));
        canvas.Polygon(points);
    };

    if (arrow != kNoArrow) {
        const bool possible = arrow == kArrowUp ? firstShown_ > 0
                                                : firstShown_ < static_cast<int>(keys_.size()) - 4;
        triangle(arrow == kArrowUp, possible ? kTextColour : kArrowDisabledColour);
        return;
    }
    if (key == nullptr || !key->visible) return;
    if (IsPageUpCommand(key->command) || IsPageDownCommand(key->command)) {
        triangle(IsPageUpCommand(key->command), enabled ? kTextColour : kArrowDisabledColour);
        return;
    }
    const bool large = canvas.TargetSize().height >= kSmallScreenLimit;
    const bool twoLines = key->label.find('\n') != std::string::npos;
    // Lines break between words only: a word wider than the key ("Checklist" on a narrow side
    // bar) makes the font smaller instead of being split in two.
    int pixels = twoLines ? (large ? 16 : 13) : (large ? 18 : 13);
    // Tries sizes downward from the start size, one pixel at a time, stopping at the first size
    // where the widest word fits or at 9 pixels.
    for (;; --pixels) {
        canvas.SetFont(platform::Font::Pixels("Tahoma", pixels, platform::weights::kBold));
        if (pixels <= kSmallestLabelPixels || WidestWord(canvas, key->label) <= inner.Width()) break;
    }
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    canvas.SetTextColour(checked ? kCheckedTextColour : enabled ? kTextColour : kDisabledTextColour);
    const platform::Size block = canvas.MeasureText(key->label, inner.Width(), platform::text::kCentre | platform::text::kWordBreak);
    Rect textRect = inner;
    // The wrapped block's height centres the label vertically; a block taller than the key starts
    // at the inner top.
    textRect.top = inner.top + std::max(0, (inner.Height() - block.height) / 2);
    canvas.DrawText(key->label, textRect, platform::text::kCentre | platform::text::kWordBreak);
}

}  // namespace trelvo::ui
