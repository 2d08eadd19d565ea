/*
 * Decides what the view's menus offer for a given MenuContext. CommandAvailable says whether a
 * command number is handled at all. CommandEnabled adds mode and position-source gates on top of
 * it, and CommandChecked gives toggle check marks. BuildMainMenu asks both of the last two for
 * every item through Item, so a menu reflects the context at build time and must be rebuilt after
 * it changes. The remaining functions judge the result codes of the popup skins, map display-menu
 * buttons to handlers and chart map sets, flip map sets in a ChartCatalog, and lay out built-in
 * skins on a percent grid.
 */
#include "view/ViewMenus.hpp"

#include "app/AppState.hpp"
#include "app/MapViewBase.hpp"
#include "app/TrackReplay.hpp"
#include "view/ViewState.hpp"

#include <algorithm>

namespace trelvo {

namespace {

// Commands of the menus and keys, by number.
enum : int {
    // Command ids shared by menus, keys and skins. Several of them, such as kShowTerrain,
    // kShowAirspaces and kFlightPlan, appear in menus but are not listed in CommandAvailable, so
    // their items stay greyed.
    kNearestAirports = 119,
    kChecklistDialog = 127,
    kLookMinus = 128,
    kLookPlus = 129,
    kMenu = 131,
    kHideMenu = 132,
    kApproachChartKey = 151,
    kAirspaceSection = 172,
    kDirectTo = 166,
    kChangeNextWp = 167,
    kLookAhead = 169,
    kChecklist = 600,
    kEnrouteInfo = 602,
    kZoomIn = 2000,
    kZoomOut = 2001,
    kZoomOptimal = 2002,
    kMoveNorth = 2003,
    kMoveEast = 2004,
    kMoveWest = 2005,
    kMoveSouth = 2006,
    kFlightPlan = 2008,
    kSetup = 2009,
    kMovingMap = 2010,
    kStaticMap = 2011,
    kNextWaypoint = 2013,
    kHsi = 2014,
    kApproachChartShow = 2015,
    kShowApproachChart = 2795,
    kShowCdi = 2798,
    kShowTrack = 2800,
    kClearTrack = 2801,
    kHeadingUp = 2803,
    kLastWaypoint = 2804,
    kShowAirspaces = 2805,
    kShowTerrain = 2810,
    kEditRoute = 2811,
    kAddDelWaypoint = 2792,
    kAddCentrePoint = 608,
    kAddCentrePointSmart = 609,
    kShowNotams = 2813,
    kShowGafor = 2814,
    kGaforSlot0 = 2821,
    kGaforSlot1 = 2822,
    kGaforSlot2 = 2823,
    kShowTop50 = 2837,
    kGlideRange = 2839,
    kHorizon = 2840,
    kShowRadar = 2841,
    kRadarDownload = 2842,
    kBalloonReport = 2846,
    kShowZoomButtons = 2847,
    kShowScale = 2864,
};

// Enabled state and check mark are taken from the context at the moment the item is built.
ui::MenuItem Item(const MenuContext& c, const char* text, int command) {
    ui::MenuItem item;
    item.text = text;
    item.command = command;
    item.enabled = CommandEnabled(command, c);
    item.checked = CommandChecked(command, c);
    return item;
}

// Separators are disabled so they can never be chosen.
ui::MenuItem Separator() {
    ui::MenuItem item;
    item.separator = true;
    item.enabled = false;
    return item;
}

}  // namespace

// A command whose handler lands in the view, the frame or the application is listed here, so
// its menu item and soft key are no longer greyed.
bool CommandAvailable(int cmd, const MenuContext& c) {
    // Commands fall through to a shared return. Any id not listed reaches the default and is
    // reported as unavailable.
    switch (cmd) {
        // The view's own.
        case kMenu: case kHideMenu: case kLookAhead: case kLookMinus: case kLookPlus:
        case kZoomIn: case kZoomOut: case kZoomOptimal:
        case kMoveNorth: case kMoveEast: case kMoveWest: case kMoveSouth:
        case kMovingMap: case kStaticMap: case kHeadingUp:
        case kShowTrack: case kShowScale: case kClearTrack: case kShowZoomButtons:
        case command::kDemoModeCommand: case command::kMoveManualCommand:
        case command::kMainMenu:
        case kGlideRange:
        case kHorizon: case kHsi: case kShowCdi: case kAirspaceSection:
        case kSetup:  // the "Info" page until the other setup pages exist
        case 157:  // acknowledging airspace warnings
        // The application's and the frame's.
        case command::kExit: case command::kAbout: case command::kLanguage: case command::kMapCopyright:
            return true;
        // Replaying a track needs a track file to have been given.
        case command::kSimulateTrackCommand: return c.trackFileGiven;
        case command::kFlightLog: return c.flightLog;
        // Nearest aerodromes, the next/last waypoint, the route edits on the map, the route
        // simulation and the waypoint keyboard come with the route logic.
        case kNearestAirports: case kNextWaypoint: case kLastWaypoint:
        case kEditRoute: case kAddDelWaypoint: case kAddCentrePoint: case kAddCentrePointSmart:
        case command::kSimulateRouteCommand: case command::kStartSimulation:
        case kDirectTo: case kChangeNextWp:
            // Every command in this group depends only on the routeLogic flag, whatever the mode.
            return c.routeLogic;
        default: return false;
    }
}

bool CommandEnabled(int cmd, const MenuContext& c) {
    // Availability is checked first, so the mode gates below can only narrow the result, never
    // widen it.
    if (!CommandAvailable(cmd, c)) return false;
    switch (cmd) {
        case kNextWaypoint: case kLastWaypoint: case kHsi: case kShowCdi: case kAirspaceSection: case kHorizon:
            // For example, kHsi in static map is disabled even though it is available.
            return c.mode == MovingMap;
        case kMoveNorth: case kMoveEast: case kMoveWest: case kMoveSouth: return c.mode == StaticMap;
        // Adding or deleting a waypoint needs static map and route editing switched on together.
        case kAddDelWaypoint: return c.mode == StaticMap && c.routeEditEnable;  // as a double tap
        case command::kSimulateTrackCommand: case command::kMoveManualCommand: case command::kSimulateRouteCommand: case command::kDemoModeCommand:
            // The simulation commands can only be chosen while the simulation is the position
            // source.
            return c.simulation;
        default: return true;
    }
}

bool CommandChecked(int cmd, const MenuContext& c) {
    // Check marks ignore availability, so an item can show a check while greyed. kEditRoute, for
    // instance, follows routeEditEnable even when routeLogic is false.
    switch (cmd) {
        case kMovingMap: return c.mode == MovingMap;
        case kStaticMap: return c.mode == StaticMap;
        case kHeadingUp: return c.headingUp;
        case kShowTrack: return c.showTrack;
        case kShowScale: return c.showScale;
        case kGlideRange: return c.glideRange;
        case kEditRoute: return c.routeEditEnable;
        case kHorizon: return c.horizon;
        case kHsi: return c.hsi;
        case kShowCdi: return c.showCdi;
        case kAirspaceSection: return c.airspaceSection;
        case command::kDemoModeCommand: return c.simulationKind == kDemoTrack;
        case command::kSimulateRouteCommand: return c.simulationKind == kSimulateRoute;
        case command::kSimulateTrackCommand: return c.simulationKind == kSimulateTrack;
        case command::kMoveManualCommand: return c.simulationKind == kMoveManual;
        default: return false;
    }
}

std::vector<ui::MenuPopup> BuildMainMenu(const MenuContext& c) {
    // The four popups appear in this order, and each item list is shown in the order written.
    std::vector<ui::MenuPopup> menu(4);
    menu[0].title = "Trelvo";
    menu[0].items = {Item(c, "About ...", command::kAbout), Item(c, "Language", command::kLanguage),
                     Item(c, "Map Copyright ...", command::kMapCopyright), Item(c, "Flight Log ...", command::kFlightLog),
                     Separator(), Item(c, "Setup ...", kSetup), Separator(), Item(c, "Exit", command::kExit)};
    menu[1].title = "Display";
    menu[1].items = {Item(c, "Moving Map", kMovingMap), Item(c, "Static Map", kStaticMap),
                     Item(c, "Heading Up", kHeadingUp), Separator(),
                     Item(c, "Zoom +", kZoomIn), Item(c, "Zoom -", kZoomOut), Item(c, "Zoom Opt.", kZoomOptimal),
                     Separator(), Item(c, "Show Track", kShowTrack), Item(c, "Show Scale", kShowScale),
                     Item(c, "Show Airspaces", kShowAirspaces), Item(c, "Airspace Section", kAirspaceSection),
                     Item(c, "HSI", kHsi), Item(c, "Show CDI", kShowCdi), Item(c, "Horizon", kHorizon),
                     Item(c, "Show Gliderange", kGlideRange)};
    menu[2].title = "Map";
    menu[2].items = {Item(c, "Move North", kMoveNorth), Item(c, "Move East", kMoveEast),
                     Item(c, "Move West", kMoveWest), Item(c, "Move South", kMoveSouth), Separator(),
                     Item(c, "Show Terrain", kShowTerrain), Item(c, "Show Notams", kShowNotams),
                     Item(c, "Show GAFOR", kShowGafor), Item(c, "00 .. 02", kGaforSlot0),
                     Item(c, "02 ..04", kGaforSlot1), Item(c, "04..06", kGaforSlot2),
                     Item(c, "Show Radar", kShowRadar), Item(c, "Radar Download ...", kRadarDownload),
                     Item(c, "Show Top50", kShowTop50), Separator(),
                     Item(c, "Show Approach Chart", kShowApproachChart), Item(c, "Edit Route on Screen", kEditRoute),
                     Item(c, "Route/Waypoints ...", kFlightPlan), Item(c, "Next Waypoint", kNextWaypoint),
                     Item(c, "Last Waypoint", kLastWaypoint)};
    menu[3].title = "Options";
    menu[3].items = {Item(c, "Clear Track", kClearTrack), Separator(),
                     Item(c, "Demomode", command::kDemoModeCommand), Item(c, "Simulate Track ...", command::kSimulateTrackCommand),
                     Item(c, "Simulate Route", command::kSimulateRouteCommand), Item(c, "Move manual", command::kMoveManualCommand),
                     Separator(), Item(c, "Nearest Airports", kNearestAirports), Item(c, "Direct to ..", kDirectTo),
                     Item(c, "Enroute Info", kEnrouteInfo), Item(c, "Checklist", kChecklist),
                     Item(c, "Balloon report", kBalloonReport)};
    return menu;
}

// Result codes are the ids of the "PDATapNHold" skin. Results 4 and 6 ask CommandAvailable about
// kShowApproachChart and kChecklistDialog; neither is listed there, so both give false.
bool PdaMenuResultEnabled(int result, const MenuContext& c) {
    switch (result) {
        case 1: return c.routeLogic;                          // "PDANextAP"
        case 2: return CommandAvailable(kDirectTo, c);       // the "DirectTo" keyboard
        case 3: return true;                                  // "PosMenu"
        case 4: return CommandAvailable(kShowApproachChart, c);
        case 6: return CommandAvailable(kChecklistDialog, c);
        case 8: return true;                                  // "DisplayMenu"
        // Code 0 is Cancel and is always allowed. Any other unlisted code is refused.
        default: return result == 0;
    }
}

bool TapHoldResultEnabled(int result, const MenuContext& c, bool aerodromeLabel) {
    switch (result) {
        case 1:  // direct-to the point
        case 5:  // smart insertion into the route
            return c.routeLogic;
        // Result 6 is refused in every state.
        case 6: return false;  // aerodrome documents (offered on an "LF" label) are not part of this program yet
        case 2:  // the waypoint editor page
        case 3:  // deleting the database point found near it
            return true;
        default: return result == 0;
    }
}

bool PosMenuResultEnabled(int result, const MenuContext& c) {
    switch (result) {
        case 1: return true;          // save the present position as a user waypoint
        case 2: case 3: return c.routeLogic;  // direct-to the tapped point, smart insertion
        // Deleting a route point also needs the route to hold at least one point.
        case 4: return c.routeLogic && c.routePoints > 0;  // delete the route point there
        case 5: return CommandAvailable(kChangeNextWp, c);  // the "DirectTo" keyboard, change mode
        case 6: return true;  // a user waypoint at the tapped position ("User WP")
        default: return result == 0;
    }
}

namespace {
// Thirteen handlers in skin order. The map-set buttons sit at places 2, 5, 8 and 11, which is
// every third place starting from 2.
constexpr const char* kHandlers[kDisplayButtons] = {
    "OnMovingMap", "OnTerrain", "OnMap1", "OnStaticMap", "OnGafor", "OnMap2", "OnHSI",
    "OnNotams", "OnMap3", "OnHorizon", "OnRadar", "OnMap4", "OnHeadingUp"};
constexpr const char* kMapLabels[4] = {"ICAO", "VFR", "DGKFS", "TK50"};
// Each prefix is four characters long. The space in "VFR " means it matches only set names that
// continue with a space after "VFR".
constexpr std::string_view kMapPrefixes[4] = {"ICAO", "VFR ", "DGKF", "TK50"};
}  // namespace

std::string_view MapSetPrefix(int mapButton) {
    // An index outside 0..3 gives an empty view.
    return mapButton >= 0 && mapButton < 4 ? kMapPrefixes[mapButton] : std::string_view();
}

int DisplayButtonIndex(const std::string& handler) {
    // A linear search for an exact, case-sensitive match.
    for (int i = 0; i < kDisplayButtons; ++i)
        if (handler == kHandlers[i]) return i;
    return -1;
}

int FirstSheetOfMapSet(const ChartCatalog& catalog, std::string_view prefix) {
    for (size_t i = 0; i < catalog.sheets.size(); ++i) {
        const MapSheet& s = catalog.sheets[i];
        // A prefix match on the set name that skips sheets flagged aipChart. The first match in
        // catalog order wins.
        if (!s.aipChart && s.mapSet.compare(0, prefix.size(), prefix) == 0 && s.mapSet.size() >= prefix.size())
            return static_cast<int>(i);
    }
    return -1;
}

bool ToggleMapSet(ChartCatalog& catalog, std::string_view prefix) {
    const int first = FirstSheetOfMapSet(catalog, prefix);
    if (first < 0) return false;
    // The new state is the opposite of the first non-AIP sheet's state, even when the set's sheets
    // currently differ from one another.
    const bool on = !catalog.sheets[static_cast<size_t>(first)].active;
    int last = -1;
    for (size_t i = 0; i < catalog.sheets.size(); ++i) {
        MapSheet& s = catalog.sheets[i];
        // Unlike the search above, this loop also changes sheets flagged aipChart that carry the
        // prefix.
        if (s.mapSet.size() >= prefix.size() && s.mapSet.compare(0, prefix.size(), prefix) == 0) {
            s.active = on;
            last = static_cast<int>(i);
        }
    }
    // Switching on makes the last matching sheet current. Switching off leaves CurrentMapIndex as
    // it was.
    if (on && last >= 0) catalog.CurrentMapIndex = last;
    // false means either that no such set exists or that it was switched off. For example, with
    // sheets [VFR on, ICAO, VFR off], "VFR " turns both VFR sheets off and returns false.
    return on;
}

std::array<DisplayButton, kDisplayButtons> DisplayMenuButtons(const MenuContext& c, const ChartCatalog& catalog) {
    std::array<DisplayButton, kDisplayButtons> b;
    for (int i = 0; i < kDisplayButtons; ++i) b[i].handler = kHandlers[i];
    b[0].state = c.mode == MovingMap;
    b[3].state = c.mode == StaticMap;
    b[12].state = c.headingUp;
    b[6].state = c.hsi;
    b[9].state = c.horizon;
    // HSI at place 6 and Horizon at place 9 can only be pressed in moving map.
    b[6].enabled = b[9].enabled = c.mode == MovingMap;
    // The overlays are not part of this program yet.
    for (int i : {1, 4, 7, 10}) b[i].enabled = false;
    for (int m = 0; m < 4; ++m) {
        // Place 2 + 3·m gives 2, 5, 8 and 11 for m = 0..3. A set with no sheet shows "---", is
        // disabled and is never shown as on.
        DisplayButton& button = b[2 + 3 * m];
        const int first = FirstSheetOfMapSet(catalog, kMapPrefixes[m]);
        button.label = first >= 0 ? kMapLabels[m] : "---";
        button.enabled = first >= 0;
        button.state = first >= 0 && catalog.sheets[static_cast<size_t>(first)].active;
    }
    return b;
}

ui::SkinData DefaultMenuSkin(std::string_view name) {
    struct Entry {
        int id;
        const char* label;
        // The entry ids are the result codes that PdaMenuResultEnabled, TapHoldResultEnabled and
        // PosMenuResultEnabled judge.
        const char* exec;  // nullptr: the button returns its id
    };
    std::vector<Entry> entries;
    int columns = 1;
    if (name == "TapNHold") {
        entries = {{1, "Direct To Here", nullptr}, {2, "Edit Waypoint", nullptr}, {3, "Delete Waypoint", nullptr},
                   {5, "Insert into Route", nullptr}, {6, "Aerodrome Info", nullptr}, {0, "Cancel", nullptr}};
    } else if (name == "PDATapNHold") {
        columns = 2;
        entries = {{1, "Nearest Airports", nullptr}, {2, "Direct To ..", nullptr}, {3, "Position Menu", nullptr},
                   {4, "Approach Chart", nullptr},  {6, "Checklist", nullptr},    {8, "Display Menu", nullptr},
                   {0, "Cancel", nullptr}};
    } else if (name == "PosMenu") {
        columns = 2;
        entries = {{1, "Save Position", nullptr},      {2, "Direct To Here", nullptr}, {3, "Insert into Route", nullptr},
                   {4, "Delete Route Point", nullptr}, {5, "Change Next WP", nullptr}, {6, "New Waypoint", nullptr},
                   {0, "Cancel", nullptr}};
    } else if (name == "DisplayMenu") {
        columns = 3;
        const char* labels[kDisplayButtons] = {"Moving Map", "Terrain", "ICAO",    "Static Map", "GAFOR",
                                               "VFR",        "HSI",     "NOTAMs",  "DGKFS",      "Horizon",
                                               "Radar",      "TK50",    "Heading Up"};
        // Display-menu buttons run their handler text instead of returning an id. Only "OK" closes
        // the menu, with id 1.
        for (int i = 0; i < kDisplayButtons; ++i) entries.push_back({0, labels[i], kHandlers[i]});
        entries.push_back({1, "OK", "OnOK"});
    } else if (name == "PDANextAP") {
        for (int i = 1; i <= 5; ++i) entries.push_back({i, "----", nullptr});
        entries.push_back({7, "Next Page", nullptr});
        entries.push_back({6, "Last Route", nullptr});
        entries.push_back({0, "Cancel", nullptr});
    } else {
        // Any unknown name gets a single Cancel button.
        entries = {{0, "Cancel", nullptr}};
    }
    ui::SkinData skin;
    skin.identifier = std::string(name);
    skin.sizeUnit = '%';
    // Width in percent grows with the column count: 40, 60 or 72.
    skin.width = columns == 1 ? 40 : columns == 2 ? 60 : 72;
    skin.height = 80;
    // Rows round up. Cells share 96% of each side, with 2% margins and 2% gaps. For example,
    // "DisplayMenu" has 14 entries in 3 columns, giving 5 rows and cells 30 wide and 17 high;
    // entry 13 lands at x 34, y 78.
    const int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    const int w = (96 - (columns - 1) * 2) / columns;
    const int h = (96 - (rows - 1) * 2) / rows;
    for (size_t i = 0; i < entries.size(); ++i) {
        ui::SkinItem item;
        item.x = 2 + static_cast<int>(i % columns) * (w + 2);
        item.y = 2 + static_cast<int>(i / columns) * (h + 2);
        item.width = w;
        item.height = h;
        item.identifier = entries[i].id;
        item.text = entries[i].label;
        item.textColour = platform::Rgb(0, 0, 0);
        // Entries with a handler become "exec" items carrying it as command text. All others are
        // "returnid" items that end the menu with their identifier.
        item.valueKind = entries[i].exec != nullptr ? "exec" : "returnid";
        if (entries[i].exec != nullptr) item.commandText = entries[i].exec;
        skin.items.push_back(std::move(item));
    }
    return skin;
}

}  // namespace trelvo
