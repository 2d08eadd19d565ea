#pragma once
// What the view's menus offer: the main menu ("Trelvo", "Display", "Map", "Options"), the
// display menu's buttons and the results of the tap-and-hold, key and position menus, each with
// its check mark and whether it can be chosen in the present state. Pure, so every state's menu
// is testable without a window. A command whose function this program does not have yet is
// shown greyed, never dropped, so the pilot sees what there will be.
#include "charts/ChartCatalog.hpp"
#include "ui/PopupMenu.hpp"
#include "ui/SkinFile.hpp"

#include <array>
#include <string>
#include <vector>

namespace trelvo {

namespace command {
// Opens the main menu (a key, the "Main Menu" key of the menu bar).
constexpr int kMainMenu = 2870;
}  // namespace command

// The state the menus show.
struct MenuContext {
    int mode = 0;  // MovingMap / StaticMap
    bool headingUp = false;
    bool showTrack = false;
    bool showScale = false;
    bool simulation = false;   // the position source is the simulation
    int simulationKind = 0;    // SimulationKind
    bool trackFileGiven = false;  // "Simulate Track ..." has a file to replay
    bool routeLogic = false;   // nearest aerodromes and direct-to are part of this program
    bool flightLog = false;    // the flight-log viewer is part of this program
    bool glideRange = false;   // Glidefactor is positive: the glide range rings are shown
    bool routeEditEnable = false;  // RouteEditEnable: route editing on the map
    int routePoints = 0;       // points of the route
    bool horizon = false;      // ShowHorizont: the attitude display
    bool hsi = false;          // the HSI
    bool showCdi = false;      // the CDI strip
    bool airspaceSection = false;  // ShowAirspaceSection
};

// True when this program carries out the command (in some state).
bool CommandAvailable(int command, const MenuContext& context);
// True when the command can be chosen now (available, and allowed in this mode/source).
bool CommandEnabled(int command, const MenuContext& context);
// The check mark of a toggle's menu item.
bool CommandChecked(int command, const MenuContext& context);

std::vector<ui::MenuPopup> BuildMainMenu(const MenuContext& context);

// Results of the "PDATapNHold", "TapNHold" and "PosMenu" menus that can be chosen.
bool PdaMenuResultEnabled(int result, const MenuContext& context);
bool TapHoldResultEnabled(int result, const MenuContext& context, bool aerodromeLabel);
bool PosMenuResultEnabled(int result, const MenuContext& context);

// The display menu's thirteen buttons by their place in the skin.
struct DisplayButton {
    std::string handler;  // the command text of the skin ("OnMovingMap", ...)
    std::string label;    // empty: keep the skin's
    int state = 0;
    bool enabled = true;
};
constexpr int kDisplayButtons = 13;
std::array<DisplayButton, kDisplayButtons> DisplayMenuButtons(const MenuContext& context, const ChartCatalog& catalog);
// The place of a display-menu handler, or -1.
int DisplayButtonIndex(const std::string& handler);

// The built-in skin of a view menu ("TapNHold", "PDATapNHold", "PosMenu", "DisplayMenu",
// "PDANextAP"): plain buttons in percent units with the same order and end codes as the shipped
// files, used when no skin file can be read.
ui::SkinData DefaultMenuSkin(std::string_view name);

// Map set buttons 2, 5, 8, 11: the prefixes of their map sets.
std::string_view MapSetPrefix(int mapButton);  // 0..3
// The first sheet of a map set that is not an approach chart, or -1.
int FirstSheetOfMapSet(const ChartCatalog& catalog, std::string_view prefix);
// Flips a map set: every sheet of it gets the new state; switching on makes the last of them
// the current sheet. Returns the new state.
bool ToggleMapSet(ChartCatalog& catalog, std::string_view prefix);

}  // namespace trelvo
