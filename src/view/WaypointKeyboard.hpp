#pragma once
// The waypoint keyboard: the skin "DirectTo", on which the pilot types the beginning of a name or
// locator (or a position) and picks one of four offered points, nearest first. It serves
// Direct-To (166), Change next WP (167) and Select WP. Items of the skin by place: 1 the input
// box, 3..6 the result keys ("DirectTo1".."DirectTo4"), 7 "Last4", 8 "Next4", 9..38 character
// keys with 29 and 38 the mode keys. The keyboard only chooses; the caller acts on the choice.
//
// `WaypointKeyboardModel` is the typing, the search and the paging (pure, tested without a
// window); `CWaypointKeyboard` the dialog.
#include "database/Waypoint.hpp"
#include "foundation/GeoPos.hpp"
#include "ui/SkinDialog.hpp"
#include "ui/TextKeyboard.hpp"

#include <optional>
#include <string>
#include <vector>

namespace trelvo {

enum class WaypointKeyboardMode { DirectTo, ChangeNextWp, SelectWp };
enum class WaypointLayout { Letters, Digits, Special };

inline constexpr int kWpInputItem = 1;
inline constexpr int kWpFirstResult = 3;
inline constexpr int kWpLast4Item = 7;
inline constexpr int kWpNext4Item = 8;
inline constexpr int kWpFirstKey = 9;
inline constexpr int kWpLastKey = 38;
inline constexpr int kWpModeKey1 = 29;
inline constexpr int kWpModeKey2 = 38;

// Characters by key position (position k is item k + 9); "_" types a blank.
std::vector<std::string> WaypointKeyboardLayout(WaypointLayout layout, bool tall);
// The grey prompt of the empty input box.
std::string WaypointKeyboardPrompt(WaypointKeyboardMode mode, bool tall);

struct WaypointChoice {
    Waypoint waypoint;  // a copy (the typed point is no database entry)
    int index = -1;     // database index, -1 for a typed position
};

class WaypointKeyboardModel {
public:
    WaypointKeyboardModel(const std::vector<Waypoint>& waypoints, GeoPos from, int positionUnit, std::string defLoc,
                          std::size_t maxCharacters = kWaypointNameChars);

    // Typing searches at once; a typed character shows the first page again.
    void Type(std::string_view character);
    void TypeText(std::string_view text);
    void Backspace();
    void Clear();
    const std::string& Text() const { return text_.Input(); }

    // Results: database indices, -1 for the typed position.
    const std::vector<int>& Results() const { return results_; }
    int Page() const { return page_; }
    bool CanPageBack() const;
    bool CanPageForward() const;
    void PageBack();
    void PageForward();
    // The label of result key 0..3: name, line feed, locator ("---" without an entry).
    std::string ResultLabel(int key) const;
    // Result key 0..3 chosen: nullopt when it shows no entry. Updates DefLoc as the pilot
    // typed it (the first two letters of the chosen locator when typed).
    std::optional<WaypointChoice> Choose(int key);
    const std::string& DefLoc() const { return defLoc_; }

private:
    void Search();

    const std::vector<Waypoint>& waypoints_;
    GeoPos from_;
    int positionUnit_;
    std::string defLoc_;
    ui::TextKeyboardModel text_;
    std::vector<int> results_;
    std::optional<Waypoint> typedPoint_;
    int page_ = 0;
};

class CWaypointKeyboard : public ui::CSKInputDialog {
public:
    CWaypointKeyboard(WaypointKeyboardMode mode, const std::vector<Waypoint>& waypoints, GeoPos from, int positionUnit,
                      std::string defLoc);

    WaypointKeyboardModel& Model() { return model_; }
    const std::optional<WaypointChoice>& Chosen() const { return chosen_; }
    WaypointLayout Layout() const { return layout_; }
    bool Tall() const;
    // A command as the skin's keys give it.
    void Command(const std::string& text);

    void OnKeyDown(int virtualKey) override;
    void OnText(std::string_view utf8) override;
    void OnClose() override;

protected:
    void OnCharacter(char c) override;
    void OnCharacterItem(int index) override;
    int OnCommandText(const std::string& text) override;

private:
    void SetLayout(WaypointLayout layout);
    void Refresh();

    WaypointKeyboardMode mode_;
    WaypointKeyboardModel model_;
    WaypointLayout layout_ = WaypointLayout::Letters;
    std::optional<WaypointChoice> chosen_;
    bool firstRefresh_ = true;
    std::int64_t lastBackspaceMs_ = -1000000;
};

}  // namespace trelvo

namespace trelvo {
// Shows the waypoint keyboard modally; the chosen point, or nullopt (cancelled, no skin, no
// screen). `defLoc` is updated as the pilot's choice asks.
std::optional<WaypointChoice> RunWaypointKeyboard(WaypointKeyboardMode mode, const std::vector<Waypoint>& waypoints,
                                                  GeoPos from, int positionUnit, std::string& defLoc);
}  // namespace trelvo
