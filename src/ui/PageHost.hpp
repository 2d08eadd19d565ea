#pragma once
// Parameter pages: one full-screen window (`SkinnedPageHost`) shows one page at a time, a row of
// seven page tabs along the bottom and a column of seven soft keys along the right edge.
// Everything works with the hardware keys beside the two bars alone, and by touch.
//
// How to put a page on the host
// -----------------------------
//   ui::SkinnedPageHost host;                 // covers the main window
//   ui::CSKPropPage general("General");       // a page of typed items ...
//   general.AddItem("Name", ui::PropKind::Text, &name, "", 0, 31);
//   general.AddItem("Volume", ui::PropKind::Integer, &volume, "%", 0, 100);
//   MyOwnPage info("Info");                   // ... or a page of its own kind (below)
//   host.AddPage(&general);
//   host.AddPage(&info);
//   const int result = host.Run();            // 1 when the pilot pressed "Return"
// The caller owns the pages (they must outlive Run); items write into the given variables at
// once while the pilot edits, so the caller applies side effects after Run.
//
// A page of its own kind derives from CSKPropPage and overrides any of:
//   Draw(canvas, area)        draw the page into `area` (the host has cleared it)
//   DrawSoftKeys(canvas, r)   the right column (DrawKeyColumn draws seven labels)
//   HandleKey(key) -> bool    a key: RightKeyIndex(key) gives 1..7 for the right keys (hardware
//                             or tapped); false ("not consumed") closes the page set
//   Tap(point) / DoubleTap(point) -> bool, Activate() / Deactivate()
//   OnTimer(id)               a timer the page set on its host (Host()->SetTimer) fired
// and calls Host()->Invalidate() when it changed. Its keys must leave right key 7 to "Return"
// (return false) so every page can be left the same way.
//
// Host keys: the bottom keys (SK_H1..SK_H7) pick tabs: 1 and 7 move the tab row (or the page at
// its ends), 2..6 choose a shown tab; RKLeft/RKRight choose the previous/next page. A tap on a
// key cell acts as its hardware key. A drag scrolls the page's rows.
#include "ui/Toolkit.hpp"

#include "platform/Window.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trelvo::ui {

class SkinnedPageHost;

enum class PropKind : int {
    CheckBox = 0,    // bool*, or std::int32_t* holding the bits of paramB
    Integer = 1,     // std::int32_t*, paramA..paramB
    Floating = 2,    // double*, paramA..paramB (no limits when they are equal)
    Text = 3,        // std::string*, at most paramB characters when paramB > 0
    ChoiceKeys = 4,  // std::int32_t*: entry index, or (paramA != 0) the number written in the entry
    Colour = 5,      // std::uint32_t* 0x00BBGGRR
    Date = 6,        // PropDate*
    Heading = 7,     // no value: "~" a blank row, "" a line, else a line with the label
    ChoiceList = 8,  // std::int32_t* entry index, or (paramA != 0) std::string* entry text
};

struct PropDate {
    int day = 1, month = 1, year = 2000;
    friend bool operator==(const PropDate&, const PropDate&) = default;
};
// A real calendar day (years 1900..2999).
bool ValidDate(const PropDate& date);

using PropValue = std::variant<std::monostate, bool*, std::int32_t*, double*, std::string*, std::uint32_t*, PropDate*>;

// The 30 colours of the colour editor, as 0x00BBGGRR.
const std::vector<std::uint32_t>& PropPalette();

// Reading typed numbers: decimal, saturated at the type's limits, then clamped to [lo, hi];
// text that is no number reads as 0 (before clamping).
std::int32_t ParseClampedInteger(std::string_view text, std::int32_t lo, std::int32_t hi);
// A decimal number (a comma counts as the point); not a finite number reads as 0. Clamped when
// lo != hi.
double ParseClampedFloating(std::string_view text, double lo, double hi);
// "dd.mm.yyyy" (three numbers); nullopt when it is not three numbers or no real day.
std::optional<PropDate> ParseDate(std::string_view text);

class PropItem {
public:
    PropItem(std::string label, PropKind kind, PropValue value, std::string unitText, int paramA, int paramB);

    // The value as the row shows it.
    std::string ValueText() const;
    // The choice entries (kinds 4 and 8).
    std::vector<std::string> Entries() const;
    bool Selectable() const { return kind != PropKind::Heading; }

    // Editing. Keyboard kinds (1, 2, 3, 6) run the text keyboard inside BeginEdit and are not
    // editing afterwards; the others take the right keys until HandleEditKey returns false.
    void BeginEdit();
    // `rightKey` 1..7, or 0 for any other key; `up`/`down` for the arrow keys. True: stays editing.
    bool HandleEditKey(int rightKey, int otherKey);
    void EndEdit() { itemEditing = false; }
    void Toggle();  // a double tap: check boxes flip
    // The labels of the seven right keys while editing.
    std::vector<std::string> EditKeyLabels() const;
    // Drawing of the value column; the list of kind 8 is drawn by the page over the rows.
    void DrawValue(Canvas& canvas, int x, const Rect& row, bool selected) const;
    void DrawEditKeys(Canvas& canvas, const std::vector<Rect>& cells) const;

    // Kind 4/5/8 editor state (tests read it).
    int Scroll() const { return scroll_; }
    int ListSelection() const { return listSelection_; }
    // The index of the current choice, clamped to the entries (-1 when outside them).
    int ChoiceIndex() const;

    std::string label;
    PropKind kind;
    PropValue value;
    std::string unitText;
    int paramA = 0;
    int paramB = 0;
    bool itemEditing = false;
    Rect rect;
    int valueX = 0;
    int listWidth = 0;

private:
    void StoreChoice(int entry);
    int scroll_ = 0;
    int listSelection_ = 0;
};

class CSKPropPage {
public:
    explicit CSKPropPage(std::string name, std::string title = {});
    virtual ~CSKPropPage() = default;

    PropItem& AddItem(std::string label, PropKind kind, PropValue value, std::string unitText = {}, int paramA = 0,
                      int paramB = 0);
    int ItemCount() const { return static_cast<int>(items_.size()); }
    PropItem& Item(int index) { return *items_[static_cast<size_t>(index)]; }
    // Removes an item (lists of their own kind); the selection stays within the rest.
    void RemoveItem(int index);

    virtual void Draw(Canvas& canvas, const Rect& area);
    virtual bool HandleKey(int key);
    virtual void DrawSoftKeys(Canvas& canvas, const std::vector<Rect>& cells);
    virtual void Activate() {}
    virtual void Deactivate() {}
    // A timer set on the host while this page is shown.
    virtual void OnTimer(int timerId) {}
    virtual bool Tap(Point p);
    virtual bool DoubleTap(Point p);
    virtual void MoveSelection(int delta);
    virtual void BeginEdit();
    virtual void Sort();

    const std::string& Name() const { return name_; }
    const std::string& Title() const { return title_; }
    int CurrentRow() const { return currentRow_; }
    int FirstRow() const { return firstRow_; }
    bool Editing() const { return editing_; }
    void SetCurrentRow(int row);
    void ScrollRows(int delta);
    int RowHeight() const { return rowHeight_; }
    SkinnedPageHost* Host() const { return host_; }

    // 1..7 for a right key (its hardware key, or a tap on its cell), else 0.
    int RightKeyIndex(int key) const;
    // Draws seven key cells with these labels (empty: a blank key).
    static void DrawKeyColumn(Canvas& canvas, const std::vector<Rect>& cells, const std::vector<std::string>& labels);

private:
    friend class SkinnedPageHost;
    std::string name_;
    std::string title_;
    std::vector<std::unique_ptr<PropItem>> items_;
    int currentRow_ = 0;
    int firstRow_ = 0;
    bool editing_ = false;
    int rowHeight_ = 30;
    int shownRows_ = 1;
    int listFirst_ = 0;    // an open list: its first shown entry
    int listVisible_ = 1;  // and how many fit
    SkinnedPageHost* host_ = nullptr;
};

class SkinnedPageHost final : public platform::Window {
public:
    explicit SkinnedPageHost(const Toolkit& toolkit = CurrentToolkit());

    void AddPage(CSKPropPage* page);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int CurrentPage() const { return currentPage_; }
    int FirstTab() const { return firstTab_; }
    CSKPropPage* Page(int index) const;
    void SelectPage(int index);
    // Runs modally over the main window; 1 when "Return" closed it, 0 otherwise (closed, no
    // screen).
    int Run();
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    // Layout for the window's rectangle in screen coordinates (Run and painting do it; tests
    // may call it to find the cells).
    void Layout(const Rect& bounds);
    Rect PageArea() const { return pageArea_; }
    const std::vector<Rect>& BottomKeys() const { return bottomKeys_; }
    const std::vector<Rect>& RightKeys() const { return rightKeys_; }
    const Toolkit& Kit() const { return toolkit_; }
    // The key code a tap on right cell i (0..6) sends.
    int RightKeyCode(int i) const;
    int BottomKeyCode(int i) const;

    void OnPaint(Canvas& canvas) override;
    void OnKeyDown(int virtualKey) override;
    void OnPointerDown(Point p) override;
    void OnPointerMove(Point p, bool pressed) override;
    void OnPointerUp(Point p) override;
    void OnSize(platform::Size size) override;
    void OnClose() override;
    void OnTimer(int timerId) override;

private:
    void End(int result);
    void Tab(int bottomKey);  // 1..7
    void KeepTabShown();

    const Toolkit& toolkit_;
    std::vector<CSKPropPage*> pages_;
    int currentPage_ = 0;
    int firstTab_ = 0;
    Rect layoutBounds_;
    Rect pageArea_;
    std::vector<Rect> bottomKeys_;
    std::vector<Rect> rightKeys_;
    Point lastPoint_;
    int dragAccumulated_ = 0;
    bool dragging_ = false;
    int64_t lastDownMs_ = -100000;
    Point lastDown_;
    bool ended_ = false;
    int result_ = 0;
};

// Key codes a tap on a cell sends when its hardware key is unassigned.
inline constexpr int kTappedRightKeyBase = 0x10000;
inline constexpr int kTappedBottomKeyBase = 0x10010;

}  // namespace trelvo::ui
