#pragma once
// The instrument panels as a model: the 21 items, their places, stacking order and visibility,
// the pointer handling that drags, snaps and stacks them, and their storage in the settings.
// No drawing here (InfoPanelLayer draws them), so the behaviour is testable without a window.
#include "navigation/PanelValues.hpp"
#include "platform/Canvas.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

struct SetupStore;

// Smaller panels leave no room for their text (and 0 would divide in the snapping).
inline constexpr int kMinPanelSide = 20;
inline constexpr int kMaxPanelSide = 2000;

enum class PanelUnit { None, Degrees, Speed, FeetPerMinute, Distance, Altitude, Percent };

struct PanelItemInfo {
    const char* shortCaption;
    const char* longCaption;
    PanelUnit unit;
    int row;
    bool rightColumn;
    bool visible;
};
// The item table, by item number.
const PanelItemInfo& PanelItemTable(int item);

// The unit text of an item for the pilot's units ("" without a unit).
std::string PanelUnitText(PanelUnit unit, const PanelUnits& units);

struct PanelGeometry {
    platform::Rect caption;
    platform::Rect value;
    platform::Rect unit;
};
// The caption, value and unit rectangles of a panel frame (dpi: horizontal).
PanelGeometry LayoutPanel(const platform::Rect& frame, bool hasUnit, int dpi);

struct InfoPanel {
    int item = 0;
    platform::Rect frame;
    bool visible = true;
    PanelGeometry geometry;
};

// A "Panel" text "%d %d %d %d %d" (left, top, right, bottom, visible); nullopt unless it holds
// exactly five numbers.
struct PanelEntry {
    platform::Rect frame;
    bool visible = true;
};
std::optional<PanelEntry> ParsePanelEntry(const std::string& text);
std::string FormatPanelEntry(const InfoPanel& panel);

// Where a dragged panel comes to rest: flush with the client's right (bottom) edge when within
// half its size of it, else on the grid of its own size; then kept inside the client.
platform::Rect SnapPanel(const platform::Rect& frame, const platform::Rect& client);

// What a press on the panels did.
enum class PanelPress { None, DragStarted, NextWaypoint, BroughtToFront };

class PanelSet {
public:
    PanelSet();

    // Settings of the panels.
    platform::Colour captionColour = platform::colours::kYellow;
    platform::Colour valueColour = platform::colours::kWhite;
    platform::Colour backgroundColour = platform::colours::kBlack;
    platform::Colour borderColour = platform::colours::kWhite;
    bool transparent = false;
    bool moveable = true;
    bool snap = true;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Clamped to kMinPanelSide..kMaxPanelSide.
    void SetSize(int width, int height);
    // The new size for every panel, each keeping its top-left corner.
    void Resize(int width, int height);
    void SetDpi(int dpi) { dpi_ = dpi; }
    int Dpi() const { return dpi_; }

    // The 21 panels at their default places and visibility, for the client rectangle.
    void ResetPanelLayout(const platform::Rect& client);
    // The settings of the panels; loading first resets the layout, then every well-formed
    // "Panel" entry places the panel at that position of the list.
    void LoadPanels(const SetupStore& setup, const platform::Rect& client);
    void SavePanels(SetupStore& setup) const;

    const std::vector<InfoPanel>& Panels() const { return panels_; }
    std::vector<InfoPanel>& MutablePanels() { return panels_; }
    // The panel of an item, or nullptr.
    const InfoPanel* Find(int item) const;
    // The index of the topmost visible panel containing p, or -1.
    int HitTest(platform::Point p) const;

    // Pointer handling in the moving map. ButtonDown says what the press did; MouseMove and
    // ButtonUp return whether the event was the panels'. ButtonUp returns the settings-changed
    // state through `layoutChanged` (a drag ended: save now).
    PanelPress ButtonDown(platform::Point p);
    bool MouseMove(platform::Point p);
    bool ButtonUp(platform::Point p, const platform::Rect& client, bool* layoutChanged = nullptr);
    bool Dragging() const { return draggedPanel_ >= 0; }
    int DraggedPanel() const { return draggedPanel_; }
    // The frame of the panel being dragged (empty when none).
    platform::Rect DragFrame() const;

private:
    void Layout(InfoPanel& p) const;

    std::vector<InfoPanel> panels_;
    int width_ = 60;
    int height_ = 38;
    int dpi_ = platform::kDefaultDpi;
    int draggedPanel_ = -1;
    platform::Point lastPoint_;
};

// The setup dialog's "Info" page: what it edits, its labels, and what OK does with it.
inline constexpr const char* kResetPanelsQuestion = "Reset to default state and layout ?";
inline constexpr const char* kResetPanelsCaption = "Reset Info Panels";

struct InfoPageValues {
    platform::Colour valueColour = 0;
    platform::Colour captionColour = 0;
    platform::Colour backgroundColour = 0;
    platform::Colour borderColour = 0;
    bool transparent = false;
    bool moveable = false;
    bool snap = true;
    int width = 60;   // "Width" and "Height": 0 to 100 pixels
    int height = 38;
    bool reset = false;
    std::vector<bool> visible;  // "Values to show:", in list order
};
InfoPageValues InfoPageFrom(const PanelSet& panels);
// "Track (TRK:)" per panel in list order (the long caption alone without a short one).
std::vector<std::string> InfoPageValueLabels(const PanelSet& panels);
// OK on the page: the values are taken over; a new size goes to every panel (corners kept);
// with "Reset" checked and `confirmReset` answering yes, colours and switches return to their
// defaults and the layout is reset (the size stays).
void ApplyInfoPage(PanelSet& panels, const InfoPageValues& values, const platform::Rect& client,
                   const std::function<bool()>& confirmReset);

}  // namespace trelvo
