/*
 * RunMenu copies the popups into a MenuWindow, counts it as open and runs it modally over the main
 * window, minus a margin; the result is the command of the chosen item, or 0. Every paint lays the
 * window out again: a row of equal title cells plus one close cell, then the open popup's items
 * from the top, in as many columns as they need. A pointer press marks an item, and the release
 * chooses it only inside that same item's rectangle. The arrow keys switch popups and move a
 * highlight that Return chooses.
 */
#include "ui/PopupMenu.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/KeyCodes.hpp"

#include <algorithm>
#include <atomic>

namespace trelvo::ui {

namespace {

constexpr Colour kBackground = platform::Rgb(236, 238, 242);
constexpr Colour kTitleBackground = platform::Rgb(200, 206, 218);
constexpr Colour kSelected = platform::Rgb(0, 44, 165);
constexpr Colour kText = platform::Rgb(0, 0, 0);
constexpr Colour kGreyText = platform::Rgb(150, 150, 150);
constexpr Colour kFrame = platform::Rgb(40, 40, 48);

// Raised and lowered around each RunMenu's modal loop, so MenuIsOpen stays true through nested
// menus.
std::atomic<int> openMenus{0};

// Disabled items and separators are skipped by highlight moves and ignored by taps and Choose.
bool Selectable(const MenuItem& item) { return item.enabled && !item.separator; }

}  // namespace

bool MenuIsOpen() { return openMenus.load() > 0; }

MenuWindow::MenuWindow(std::vector<MenuPopup> popups, int openPopup, const Toolkit& toolkit)
    : popups_(std::move(popups)), toolkit_(toolkit) {
    // With no popups open_ is 0, but it is never used as an index then, because each use first
    // checks popups_.empty().
    open_ = popups_.empty() ? 0 : std::clamp(openPopup, 0, static_cast<int>(popups_.size()) - 1);
}

Rect MenuWindow::TitleRect(int popup) const {
    return popup >= 0 && popup < static_cast<int>(titleRects_.size()) ? titleRects_[popup] : Rect{};
}

Rect MenuWindow::ItemRect(int item) const {
    return item >= 0 && item < static_cast<int>(itemRects_.size()) ? itemRects_[item] : Rect{};
}

void MenuWindow::Layout() {
    const Rect b = Bounds();
    const int screenHeight = Loop() != nullptr ? Loop()->ScreenSize().height : b.Height();
    rowHeight_ = screenHeight < kSmallScreenLimit ? 24 : 34;
    titleHeight_ = rowHeight_ + 6;
    titleRects_.clear();
    // The titles, then the close key: on a touch screen nothing else closes the menu.
    const int titles = static_cast<int>(popups_.size()) + 1;
    for (int i = 0; i < titles; ++i) {
        // Integer division spreads the leftover pixels, so the cells meet without gaps: width 400
        // with 2 popups gives 3 cells, 0..133, 133..266 and 266..400.
        const int left = b.left + b.Width() * i / titles;
        const int right = b.left + b.Width() * (i + 1) / titles;
        titleRects_.push_back({left, b.top, right, b.top + titleHeight_});
    }
    itemRects_.clear();
    if (popups_.empty()) return;
    const auto& items = popups_[open_].items;
    const int top = b.top + titleHeight_ + 4;
    // Never less than one row, so the column count below never divides by zero.
    const int available = std::max(rowHeight_, b.bottom - 4 - top);
    // Columns side by side when one column would run off the bottom.
    int needed = 0;
    for (const MenuItem& item : items) needed += item.separator ? rowHeight_ / 3 : rowHeight_;
    // Ceiling division: 10 rows of 34 need 340 pixels, and with 150 available that is (340 + 149)
    // / 150 = 3 columns.
    const int columns = std::max(1, (needed + available - 1) / available);
    const int columnWidth = b.Width() / columns;
    int column = 0, y = top;
    for (const MenuItem& item : items) {
        const int h = item.separator ? rowHeight_ / 3 : rowHeight_;
        // The last column takes whatever is left and may run past the bottom, so no item is
        // dropped; there is one rect per item, separators included, so rect indices match item
        // indices.
        if (y + h > top + available && column + 1 < columns) {
            ++column;
            y = top;
        }
        const int left = b.left + column * columnWidth;
        itemRects_.push_back({left + 2, y, left + columnWidth - 2, y + h});
        y += h;
    }
}

void MenuWindow::OnPaint(Canvas& canvas) {
    // Laid out on every paint, so the rectangles follow the current bounds and open popup, and the
    // pointer handlers hit-test the last painted layout.
    Layout();
    const Rect b = Bounds();
    canvas.FillRect(b, kBackground);
    canvas.Draw3dRect(b, kFrame, kFrame);
    const int screenHeight = canvas.TargetSize().height;
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    canvas.SetFont(platform::Font::Pixels("Tahoma", screenHeight < kSmallScreenLimit ? 14 : 18, platform::weights::kBold));
    for (int i = 0; i < static_cast<int>(titleRects_.size()); ++i) {
        const Rect r = titleRects_[i];
        const bool close = i == static_cast<int>(popups_.size());
        canvas.FillRect(r, close ? platform::Rgb(150, 30, 30) : i == open_ ? kSelected : kTitleBackground);
        canvas.Draw3dRect(r, platform::colours::kWhite, kFrame);
        canvas.SetTextColour(close || i == open_ ? platform::colours::kWhite : kText);
        canvas.DrawText(close ? toolkit_.ButtonText(kIdCancel) : popups_[i].title, r,
                        platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
    }
    if (popups_.empty()) return;
    canvas.SetFont(platform::Font::Pixels("Tahoma", screenHeight < kSmallScreenLimit ? 13 : 17));
    const auto& items = popups_[open_].items;
    // The tick size also sets the text indent: a row of 34 gives mark 25, and the text starts 39
    // pixels in.
    const int mark = rowHeight_ * 3 / 4;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        const Rect r = itemRects_[i];
        if (item.separator) {
            canvas.FillRect({r.left + 4, r.Centre().y, r.right - 4, r.Centre().y + 1}, kGreyText);
            continue;
        }
        // An item lights up for the keyboard highlight or for a press still held; disabled items
        // are never filled.
        const bool lit = static_cast<int>(i) == highlighted_ || static_cast<int>(i) == pressedItem_;
        if (lit && item.enabled) canvas.FillRect(r, kSelected);
        const Colour colour = !item.enabled ? kGreyText : lit ? platform::colours::kWhite : kText;
        canvas.SetTextColour(colour);
        if (item.checked) {
            // A tick in the margin, drawn so no font needs the glyph.
            const int x = r.left + 6, y = r.top + rowHeight_ / 2;
            canvas.SetPen(platform::Pen::Solid(colour, 3));
            const Point tick[] = {{x, y}, {x + mark / 3, y + mark / 3}, {x + mark, y - mark / 2}};
            canvas.Polyline(tick);
        }
        canvas.DrawText(item.text, Rect{r.left + mark + 14, r.top, r.right - 4, r.bottom},
                        platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine |
                            platform::text::kEndEllipsis);
    }
}

void MenuWindow::OnPointerDown(Point p) {
    // Cleared on every press, so a press outside any item leaves nothing to choose on release.
    pressedItem_ = -1;
    if (!Bounds().Contains(p)) return;
    for (int i = 0; i < static_cast<int>(titleRects_.size()); ++i) {
        if (titleRects_[i].Contains(p)) {
            if (i == static_cast<int>(popups_.size())) {
                EndModal(0);
                return;
            }
            open_ = i;
            // The highlight index belonged to the previous popup's items, so it starts over.
            highlighted_ = -1;
            Invalidate();
            return;
        }
    }
    if (popups_.empty()) return;
    const auto& items = popups_[open_].items;
    // Bounded by both sizes, because the rectangles come from the last paint.
    for (int i = 0; i < static_cast<int>(itemRects_.size()) && i < static_cast<int>(items.size()); ++i) {
        if (itemRects_[i].Contains(p) && Selectable(items[i])) {
            pressedItem_ = i;
            Invalidate();
            return;
        }
    }
}

void MenuWindow::OnPointerUp(Point p) {
    const int item = pressedItem_;
    pressedItem_ = -1;
    // Moving off the item before lifting cancels the choice.
    if (item < 0) return;
    Invalidate();
    if (ItemRect(item).Contains(p)) Choose(item);
}

void MenuWindow::Choose(int item) {
    if (popups_.empty()) return;
    const auto& items = popups_[open_].items;
    // Return with no highlight passes -1, which returns here without closing.
    if (item < 0 || item >= static_cast<int>(items.size()) || !Selectable(items[item])) return;
    EndModal(items[item].command);
}

void MenuWindow::MoveHighlight(int direction) {
    if (popups_.empty()) return;
    const auto& items = popups_[open_].items;
    const int n = static_cast<int>(items.size());
    if (n == 0) return;
    int i = highlighted_;
    for (int step = 0; step < n; ++step) {
        // From no highlight, the first step goes to the first item (down) or the last (up); after
        // that it wraps. With n = 5, i = 0 and up, (0 - 1 + 5) % 5 = 4. At most n steps, so a
        // popup with nothing selectable changes nothing.
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (Selectable(items[i])) {
            highlighted_ = i;
            Invalidate();
            return;
        }
    }
}

void MenuWindow::OnKeyDown(int vk) {
    const int n = static_cast<int>(popups_.size());
    switch (vk) {
        case platform::vk::kLeft:
        case platform::vk::kRight:
            if (n > 0) {
                // Adding n - 1 modulo n steps back one: with 3 popups, left from 0 opens 2.
                open_ = (open_ + (vk == platform::vk::kRight ? 1 : n - 1)) % n;
                highlighted_ = -1;
                Invalidate();
            }
            break;
        case platform::vk::kUp: MoveHighlight(-1); break;
        case platform::vk::kDown: MoveHighlight(+1); break;
        case platform::vk::kReturn: Choose(highlighted_); break;
        case platform::vk::kEscape:
        case platform::vk::kF10: EndModal(0); break;
        default: break;
    }
}

void MenuWindow::OnClose() { EndModal(0); }

int RunMenu(const std::vector<MenuPopup>& popups, int openPopup) {
    Toolkit& toolkit = CurrentToolkit();
    if (toolkit.loop == nullptr) {
        DebugLog::Log().Format("RunMenu: no screen for the menu");
        return 0;
    }
    const platform::Size screen = toolkit.loop->ScreenSize();
    const Rect main = toolkit.mainWindow != nullptr ? toolkit.mainWindow->Bounds() : Rect{0, 0, screen.width, screen.height};
    // A sheet over most of the window: the map stays visible around it.
    const int marginX = main.Width() / 20, marginY = main.Height() / 24;
    MenuWindow window(popups, openPopup, toolkit);
    ++openMenus;
    const int result = toolkit.loop->RunModal(window, main.Inflate(-marginX, -marginY));
    --openMenus;
    // An aborted loop counts as closed, like Cancel, Escape or F10.
    return result == platform::kModalAborted ? 0 : result;
}

}  // namespace trelvo::ui
