/*
 * Keeps the instrument panels as plain data: the item table gives each item's caption, unit and
 * default cell, ResetPanelLayout places the panels on that grid, and LoadPanels and SavePanels map
 * them to the settings' text entries. A press, moves and a release pass through ButtonDown,
 * MouseMove and ButtonUp, which share draggedPanel_ and lastPoint_, so they must come in that
 * order. The list order is the drawing order, and hit testing walks it from the end. The setup
 * page's values are read and applied through InfoPageFrom and ApplyInfoPage.
 */
#include "view/PanelSet.hpp"

#include "app/SetupStore.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace trelvo {

namespace {

using platform::Rect;

// Indexed by item number; row and rightColumn choose the default cell, and visible says whether
// the item shows at first.
constexpr PanelItemInfo kItems[kPanelItems] = {
    {"TRK:", "Track", PanelUnit::Degrees, 0, false, true},
    {"BRG:", "Bearing next WP", PanelUnit::Degrees, 0, false, true},
    {"MHG:", "Mag. Heading", PanelUnit::Degrees, 0, false, true},
    {"GS:", "Ground Speed", PanelUnit::Speed, 0, false, true},
    {"NWP:", "Next WP", PanelUnit::None, 1, false, true},
    {"ETE:", "Est. Time Enroute", PanelUnit::None, 2, false, true},
    {"ETN:", "Est. Time to Next WP", PanelUnit::None, 2, false, true},
    {"VSN:", "Vertical Speed to Next WP", PanelUnit::FeetPerMinute, 3, false, false},
    {"DTD:", "Distance to Destination", PanelUnit::Distance, 3, false, false},
    {"DTN:", "Distance Next WP", PanelUnit::Distance, 3, false, false},
    {"ETA:", "Est. Time of Arrival", PanelUnit::None, 4, false, false},
    {"FRQ:", "Frequency Next WP", PanelUnit::None, 5, false, false},
    {"ALT MSL:", "Altitude MSL", PanelUnit::Altitude, 0, true, true},
    {"ALT GND:", "Altitude GND", PanelUnit::Altitude, 1, true, true},
    {"SATs:", "Num. Satellites", PanelUnit::None, 2, true, true},
    {"BAT:", "Bat. Power", PanelUnit::Percent, 2, true, true},
    {"UTC:", "Time", PanelUnit::None, 2, true, true},
    {"POSITION", "Position report", PanelUnit::None, 2, true, true},
    {"LAT:", "Latitude", PanelUnit::None, 3, true, false},
    {"LON:", "Longitude", PanelUnit::None, 4, true, false},
    {"FIS:", "FIS Frequency", PanelUnit::None, 5, true, false},
};

int Clamp(int v) { return std::clamp(v, kMinPanelSide, kMaxPanelSide); }

// The grid offset of one axis: the edge moves to the nearest multiple of the size.
int SnapAxis(int low, int high, int size, int clientHigh) {
    // Near the far edge the panel goes flush with it: high 790, client 800, size 60 gives |−10| <
    // 30, an offset of 10. Otherwise, for a non-negative low, it rounds to the nearest multiple:
    // low 95 gives −((125 % 60) − 30) = 25, so the panel moves to 120.
    if (std::abs(high - clientHigh) < size / 2) return clientHigh - high;
    return -(((low + size / 2) % size) - size / 2);
}

}  // namespace

// An out-of-range item number is clamped to the first or last entry, so the lookup never leaves
// the table.
const PanelItemInfo& PanelItemTable(int item) { return kItems[std::clamp(item, 0, kPanelItems - 1)]; }

std::string PanelUnitText(PanelUnit unit, const PanelUnits& units) {
    switch (unit) {
        case PanelUnit::None: return "";
        case PanelUnit::Degrees: return "\xC2\xB0";
        // A speedUnit of 1 selects km/h and any other value knots; the distance and altitude cases
        // follow the same pattern.
        case PanelUnit::Speed: return units.speedUnit == 1 ? "km\n/h" : "kn";
        case PanelUnit::FeetPerMinute: return "f/m";
        case PanelUnit::Distance: return units.distanceUnit == 1 ? "km" : "nm";
        case PanelUnit::Altitude: return units.altitudeUnit == 1 ? "m" : "ft";
        case PanelUnit::Percent: return "%";
    }
    return "";
}

PanelGeometry LayoutPanel(const Rect& f, bool hasUnit, int dpi) {
    // The unit column takes a quarter of the width plus four dpi-scaled pixels; a panel without a
    // unit gives the whole width to its value.
    const int u = hasUnit ? (f.right - f.left) / 4 + platform::ScaleToDpi(4, dpi) : 0;
    const int m = platform::ScaleToDpi(2, dpi);
    PanelGeometry g;
    // The caption gets the top third plus a margin, shifted down 2 pixels; at height 39 that is 13
    // pixels plus the margin.
    g.caption = Rect{f.left, f.top, f.right, f.top + (f.bottom - f.top) / 3 + m}.Offset(0, 2);
    const int captionBottom = g.caption.bottom;
    // The value and unit boxes start one margin above the caption's bottom, so they overlap it
    // slightly.
    g.value = Rect{f.left + m, captionBottom - m, f.right - u, f.bottom};
    g.unit = Rect{f.right - u, captionBottom - m, f.right, f.bottom};
    return g;
}

std::optional<PanelEntry> ParsePanelEntry(const std::string& text) {
    std::istringstream in(text);
    long long n[5];
    // Exactly five integers are needed; a missing or non-numeric value rejects the entry.
    for (long long& v : n)
        if (!(in >> v)) return std::nullopt;
    std::string rest;
    if (in >> rest) return std::nullopt;  // a sixth value or trailing text
    for (int i = 0; i < 4; ++i)
        if (n[i] < -100000 || n[i] > 100000) return std::nullopt;
    PanelEntry e;
    e.frame = Rect{static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3])};
    e.visible = n[4] != 0;
    return e;
}

std::string FormatPanelEntry(const InfoPanel& p) {
    // Five ints of at most 11 characters each, plus four spaces, fit in 80 characters.
    char text[80];
    std::snprintf(text, sizeof text, "%d %d %d %d %d", p.frame.left, p.frame.top, p.frame.right, p.frame.bottom,
                  p.visible ? 1 : 0);
    return text;
}

Rect SnapPanel(const Rect& frame, const Rect& client) {
    // A width or height of at least 1 keeps SnapAxis from dividing by zero.
    const int w = std::max(1, frame.Width());
    const int h = std::max(1, frame.Height());
    Rect r = frame.Offset(SnapAxis(frame.left, frame.right, w, client.right),
                          SnapAxis(frame.top, frame.bottom, h, client.bottom));
    // A panel let go past an edge would be lost for good: it stays reachable inside.
    if (r.right > client.right) r = r.Offset(client.right - r.right, 0);
    if (r.bottom > client.bottom) r = r.Offset(0, client.bottom - r.bottom);
    if (r.left < client.left) r = r.Offset(client.left - r.left, 0);
    if (r.top < client.top) r = r.Offset(0, client.top - r.top);
    return r;
}

// Builds a layout for an 800×480 client at the default size, so the panels exist before LoadPanels
// runs.
PanelSet::PanelSet() { ResetPanelLayout(Rect{0, 0, 800, 480}); }

void PanelSet::SetSize(int width, int height) {
    width_ = Clamp(width);
    height_ = Clamp(height);
}

void PanelSet::Resize(int width, int height) {
    SetSize(width, height);
    for (InfoPanel& p : panels_) {
        // Each panel keeps its top-left corner and takes the new clamped size; its inner boxes are
        // then laid out again.
        p.frame = Rect::FromSize(p.frame.left, p.frame.top, width_, height_);
        Layout(p);
    }
}

void PanelSet::Layout(InfoPanel& p) const {
    p.geometry = LayoutPanel(p.frame, PanelItemTable(p.item).unit != PanelUnit::None, dpi_);
}

void PanelSet::ResetPanelLayout(const Rect& client) {
    panels_.clear();
    draggedPanel_ = -1;
    for (int item = 0; item < kPanelItems; ++item) {
        const PanelItemInfo& info = kItems[item];
        InfoPanel p;
        p.item = item;
        const int left = info.rightColumn ? client.right - width_ : client.left;
        // Rows stack by the panel height: row 2 with height 38 and client top 0 starts at 76.
        p.frame = Rect::FromSize(left, client.top + info.row * height_, width_, height_);
        p.visible = info.visible;
        Layout(p);
        panels_.push_back(p);
    }
}

void PanelSet::LoadPanels(const SetupStore& s, const Rect& client) {
    captionColour = static_cast<platform::Colour>(s.captionColor);
    valueColour = static_cast<platform::Colour>(s.valueColor);
    backgroundColour = static_cast<platform::Colour>(s.bgrColor);
    borderColour = static_cast<platform::Colour>(s.borderColor);
    moveable = s.panelMove;
    snap = s.panelSnap;
    transparent = s.panelTransp;
    SetSize(s.panelWidth, s.panelHeight);
    // The reset comes first, so items without a valid entry keep their defaults, and list position
    // equals item number. The id therefore matches the item number that SavePanels keys by.
    ResetPanelLayout(client);
    for (const auto& [id, text] : s.panels) {
        if (id < 0 || id >= static_cast<int>(panels_.size())) continue;
        const auto entry = ParsePanelEntry(text);
        if (!entry) continue;
        InfoPanel& p = panels_[static_cast<size_t>(id)];
        // A stored frame too small to hold its text takes the minimum size at its place.
        p.frame = Rect::FromSize(entry->frame.left, entry->frame.top, std::max(entry->frame.Width(), kMinPanelSide),
                                 std::max(entry->frame.Height(), kMinPanelSide));
        p.visible = entry->visible;
    }
    // Every panel is laid out afresh, because loaded frames may have changed size.
    for (InfoPanel& p : panels_) Layout(p);
}

void PanelSet::SavePanels(SetupStore& s) const {
    s.panelsActive = true;
    s.captionColor = static_cast<int>(captionColour);
    s.valueColor = static_cast<int>(valueColour);
    s.bgrColor = static_cast<int>(backgroundColour);
    s.borderColor = static_cast<int>(borderColour);
    s.panelMove = moveable;
    s.panelSnap = snap;
    s.panelTransp = transparent;
    s.panelWidth = width_;
    s.panelHeight = height_;
    // Old entries are dropped and one entry is written per panel, keyed by item number, not by
    // list position.
    s.panels.clear();
    for (const InfoPanel& p : panels_) s.panels[p.item] = FormatPanelEntry(p);
}

const InfoPanel* PanelSet::Find(int item) const {
    for (const InfoPanel& p : panels_)
        if (p.item == item) return &p;
    return nullptr;
}

int PanelSet::HitTest(platform::Point p) const {
    // The walk runs from the end of the list, because later panels are drawn over earlier ones.
    for (int i = static_cast<int>(panels_.size()) - 1; i >= 0; --i) {
        const InfoPanel& panel = panels_[static_cast<size_t>(i)];
        if (panel.visible && panel.frame.Contains(p)) return i;
    }
    return -1;
}

PanelPress PanelSet::ButtonDown(platform::Point p) {
    const int hit = HitTest(p);
    if (hit < 0) {
        draggedPanel_ = -1;
        return PanelPress::None;
    }
    // lastPoint_ is the base for the incremental offsets in MouseMove.
    lastPoint_ = p;
    if (moveable) {
        draggedPanel_ = hit;
        return PanelPress::DragStarted;
    }
    // −2 marks a press the panels took without a drag, so MouseMove and ButtonUp claim the events
    // but move nothing.
    draggedPanel_ = -2;
    if (panels_[static_cast<size_t>(hit)].item == kPanelNextWaypoint) return PanelPress::NextWaypoint;
    // To the front of the list: the bottom of the drawing order, showing the panel under it.
    const InfoPanel tapped = panels_[static_cast<size_t>(hit)];
    panels_.erase(panels_.begin() + hit);
    panels_.insert(panels_.begin(), tapped);
    return PanelPress::BroughtToFront;
}

bool PanelSet::MouseMove(platform::Point p) {
    if (draggedPanel_ == -2) return true;
    if (draggedPanel_ < 0) return false;
    InfoPanel& panel = panels_[static_cast<size_t>(draggedPanel_)];
    // Moves by the delta since the last event, not from the press point.
    panel.frame = panel.frame.Offset(p.x - lastPoint_.x, p.y - lastPoint_.y);
    lastPoint_ = p;
    return true;
}

bool PanelSet::ButtonUp(platform::Point p, const Rect& client, bool* layoutChanged) {
    // The flag is cleared first, so every return path leaves it defined.
    if (layoutChanged != nullptr) *layoutChanged = false;
    if (draggedPanel_ == -2) {
        draggedPanel_ = -1;
        return true;
    }
    if (draggedPanel_ < 0) return false;
    // The release point counts as a final move before snapping.
    MouseMove(p);
    InfoPanel& panel = panels_[static_cast<size_t>(draggedPanel_)];
    if (snap) panel.frame = SnapPanel(panel.frame, client);
    Layout(panel);
    draggedPanel_ = -1;
    if (layoutChanged != nullptr) *layoutChanged = true;
    return true;
}

Rect PanelSet::DragFrame() const {
    // Both the idle state (−1) and the tap state (−2) give an empty rectangle.
    if (draggedPanel_ < 0) return {};
    return panels_[static_cast<size_t>(draggedPanel_)].frame;
}

InfoPageValues InfoPageFrom(const PanelSet& p) {
    InfoPageValues v;
    v.valueColour = p.valueColour;
    v.captionColour = p.captionColour;
    v.backgroundColour = p.backgroundColour;
    v.borderColour = p.borderColour;
    v.transparent = p.transparent;
    v.moveable = p.moveable;
    v.snap = p.snap;
    v.width = p.Width();
    v.height = p.Height();
    // The visibility flags follow list order, which taps can make differ from item order.
    for (const InfoPanel& panel : p.Panels()) v.visible.push_back(panel.visible);
    return v;
}

std::vector<std::string> InfoPageValueLabels(const PanelSet& p) {
    std::vector<std::string> labels;
    for (const InfoPanel& panel : p.Panels()) {
        const PanelItemInfo& info = PanelItemTable(panel.item);
        // An entry with an empty short caption is labelled with its long caption alone.
        const std::string shortCaption = info.shortCaption;
        labels.push_back(shortCaption.empty() ? std::string(info.longCaption)
                                              : std::string(info.longCaption) + " (" + shortCaption + ")");
    }
    return labels;
}

void ApplyInfoPage(PanelSet& p, const InfoPageValues& v, const Rect& client, const std::function<bool()>& confirmReset) {
    p.valueColour = v.valueColour;
    p.captionColour = v.captionColour;
    p.backgroundColour = v.backgroundColour;
    p.borderColour = v.borderColour;
    p.transparent = v.transparent;
    p.moveable = v.moveable;
    p.snap = v.snap;
    auto& panels = p.MutablePanels();
    // Entries are matched by list position; a shorter `visible` vector leaves the remaining panels
    // unchanged.
    for (size_t i = 0; i < panels.size() && i < v.visible.size(); ++i) panels[i].visible = v.visible[i];
    // SetSize clamps the values, so a page width of 0 becomes kMinPanelSide, and the sizes may
    // differ again on the next apply.
    if (v.width != p.Width() || v.height != p.Height()) p.Resize(v.width, v.height);
    // confirmReset is asked only when Reset is checked and a callback is set.
    if (v.reset && confirmReset && confirmReset()) {
        p.captionColour = platform::colours::kYellow;
        p.valueColour = platform::colours::kWhite;
        p.backgroundColour = platform::colours::kBlack;
        p.borderColour = platform::colours::kWhite;
        p.transparent = false;
        p.moveable = false;
        p.snap = true;
        // The layout is rebuilt with the current width_ and height_, so the size chosen on the
        // page stays.
        p.ResetPanelLayout(client);
    }
}

}  // namespace trelvo
