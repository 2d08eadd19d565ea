#pragma once
// A bar of seven soft keys along the bottom (horizontal) or the right edge (vertical) of a
// window. Each place also belongs to a hardware key beside the screen, so a key can be pressed
// by touch or with the button next to it. More than seven entries scroll (vertical bars).
#include "ui/Toolkit.hpp"

#include <string>
#include <vector>

namespace trelvo::ui {

struct SoftKey {
    std::string label;  // may contain a line break
    bool enabled = false;
    bool visible = false;
    bool synchronous = false;  // sent at once instead of posted
    bool checked = false;
    int command = 0;
    Rect rect;
};

// Commands whose keys show a triangle instead of a label (page up/down).
bool IsPageUpCommand(int command);
bool IsPageDownCommand(int command);

class SoftKeyBar {
public:
    static constexpr int kPlaces = 7;
    static constexpr Colour kFillColour = platform::Rgb(0, 44, 165);
    static constexpr Colour kTextColour = platform::Rgb(255, 255, 255);
    static constexpr Colour kCheckedTextColour = platform::Rgb(255, 255, 0);
    static constexpr Colour kDisabledTextColour = platform::Rgb(150, 150, 150);
    static constexpr Colour kArrowDisabledColour = platform::Rgb(128, 128, 128);
    static constexpr Colour kEdgeLight = platform::Rgb(240, 240, 240);
    static constexpr Colour kEdgeDark = platform::Rgb(64, 64, 64);

    // `window` receives the commands; `toolkit` gives the hardware keys and the data directory.
    SoftKeyBar(platform::Window* window, bool vertical, const Toolkit& toolkit = CurrentToolkit());

    void SetKey(int index, std::string label, int command, bool synchronous = false, bool visible = true,
                bool enabled = true);
    void SetEnabled(int index, bool enabled);
    // Only an enabled key can be checked; checking clears every other key's check first.
    bool SetChecked(int index, bool checked);
    void SetWidth(int pixels) { width_ = pixels; }
    void Clear();

    // Draws the bar into `area` (the client area of its window, in canvas coordinates): a
    // vertical bar at its right edge (leaving `bottomReserve` pixels at the bottom for a
    // horizontal bar), a horizontal one at its bottom edge.
    void Draw(Canvas& canvas, const Rect& area, int bottomReserve = 0);
    // A hardware key; true when it belongs to this bar.
    bool HandleKey(int keyCode);
    // A tap; true when it hit an enabled key (or a scroll arrow) of this bar.
    bool HitTest(Point point);

    bool Vertical() const { return vertical_; }
    // Thickness for a screen of this height (SetWidth overrides it).
    int Thickness(int screenHeight) const;
    int FirstShown() const { return firstShown_; }
    bool Scrolls() const { return vertical_ && static_cast<int>(keys_.size()) > kPlaces; }
    const std::vector<SoftKey>& Keys() const { return keys_; }
    const std::string& Caption() const { return caption_; }
    // The entry shown at a place, or -1 (a scroll arrow, or nothing there).
    int EntryAtPlace(int place) const;

private:
    void Activate(int entry);
    void Scroll(int delta);
    void DrawKey(Canvas& canvas, const Rect& r, const SoftKey* key, int arrow);

    platform::Window* window_;
    bool vertical_;
    const Toolkit& toolkit_;
    std::vector<SoftKey> keys_;
    int firstShown_ = 0;
    int width_ = 0;
    std::string caption_;
    Rect placeRects_[kPlaces];
};

}  // namespace trelvo::ui
