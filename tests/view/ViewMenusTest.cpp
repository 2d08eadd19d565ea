/*
 * Checks the menu builders directly against a MenuContext, with no view or window running. The
 * tests cover the main menu's popups and items, which items are checked or enabled for each map
 * mode, simulation kind and route-logic setting, and which results of the pop-up menus may be
 * chosen. They also cover the display menu's buttons and map-set toggling over a ChartCatalog, and
 * require the built-in menu skins to equal the skin files shipped in the data. Find does every
 * item lookup, so an item missing from the menu fails its ASSERT before any state is read.
 */
#include "view/ViewMenus.hpp"

#include "app/AppState.hpp"
#include "app/MapViewBase.hpp"
#include "app/TrackReplay.hpp"
#include "support/TestSupport.hpp"
#include "ui/SkinFile.hpp"
#include "view/ViewState.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// Searches the popups in order and returns the first item whose text matches, or nullptr; the
// pointer points into the menu vector, so it stays valid only while that local vector lives.
const ui::MenuItem* Find(const std::vector<ui::MenuPopup>& menu, const std::string& text) {
    for (const auto& popup : menu)
        for (const auto& item : popup.items)
            if (item.text == text) return &item;
    return nullptr;
}

// With a default context, greyed items are still built into the menu rather than left out, so Find
// must reach each of them.
TEST(ViewMenus, MainMenuHasItsFourPopupsAndGreysWhatIsNotBuilt) {
    MenuContext c;
    const auto menu = BuildMainMenu(c);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].title, "Trelvo");
    EXPECT_EQ(menu[1].title, "Display");
    EXPECT_EQ(menu[2].title, "Map");
    EXPECT_EQ(menu[3].title, "Options");
    // Present but greyed: nothing is left out.
    for (const char* text : {"Show Airspaces", "Show Terrain", "Route/Waypoints ...", "Checklist",
                             "Flight Log ..."}) {
        const ui::MenuItem* item = Find(menu, text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_FALSE(item->enabled) << text;
    }
    for (const char* text : {"About ...", "Language", "Map Copyright ...", "Setup ...", "Exit", "Zoom +", "Show Track", "Show Scale",
                             "Heading Up", "Clear Track", "Moving Map", "Static Map", "Horizon", "HSI", "Show CDI",
                             "Airspace Section"}) {
        const ui::MenuItem* item = Find(menu, text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_TRUE(item->enabled) << text;
    }
}

TEST(ViewMenus, ChecksAndEnabledStatesFollowTheState) {
    struct Case {
        const char* name;
        MenuContext context;
        std::vector<std::pair<const char*, bool>> checked;
        std::vector<std::pair<const char*, bool>> enabled;
    };
    // Contexts are built by copying: staticMap, demo and routes start from moving, and manual from
    // demo, so each case keeps every field set on the one it copied.
    MenuContext moving;
    moving.mode = MovingMap;
    MenuContext staticMap = moving;
    staticMap.mode = StaticMap;
    staticMap.headingUp = true;
    staticMap.showTrack = true;
    staticMap.showScale = true;
    MenuContext demo = moving;
    demo.simulation = true;
    demo.simulationKind = kDemoTrack;
    MenuContext manual = demo;
    manual.simulationKind = kMoveManual;
    manual.trackFileGiven = true;
    MenuContext routes = moving;
    routes.routeLogic = true;
    // Only the items named in a case are checked; in the moving map all the named move, simulation
    // and route items are off, and each later case expects on the ones its context allows.
    const Case cases[] = {
        {"moving map", moving,
         {{"Moving Map", true}, {"Static Map", false}, {"Heading Up", false}, {"Show Track", false}},
         {{"Move North", false}, {"Move West", false}, {"Demomode", false}, {"Move manual", false},
          {"Next Waypoint", false}, {"Nearest Airports", false}}},
        {"static map", staticMap,
         {{"Moving Map", false}, {"Static Map", true}, {"Heading Up", true}, {"Show Track", true}, {"Show Scale", true}},
         {{"Move North", true}, {"Move South", true}}},
        {"demonstration", demo,
         {{"Demomode", true}, {"Move manual", false}},
         {{"Demomode", true}, {"Move manual", true}, {"Simulate Track ...", false}}},
        {"move manual", manual,
         {{"Demomode", false}, {"Move manual", true}},
         {{"Simulate Track ...", true}}},
        {"with the route logic", routes, {}, {{"Next Waypoint", true}, {"Last Waypoint", true}, {"Nearest Airports", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto menu = BuildMainMenu(c.context);
        for (const auto& [text, on] : c.checked) {
            const ui::MenuItem* item = Find(menu, text);
            ASSERT_NE(item, nullptr) << text;
            EXPECT_EQ(item->checked, on) << text;
        }
        for (const auto& [text, on] : c.enabled) {
            const ui::MenuItem* item = Find(menu, text);
            ASSERT_NE(item, nullptr) << text;
            EXPECT_EQ(item->enabled, on) << text;
        }
    }
    // Next waypoint stays a moving-map command even with the route logic.
    MenuContext routesStatic = routes;
    routesStatic.mode = StaticMap;
    // With the route logic on, the switch to StaticMap alone is expected to turn command 2013 off.
    EXPECT_FALSE(CommandEnabled(2013, routesStatic));
}

TEST(ViewMenus, PopupMenuResultsThatCanBeChosen) {
    MenuContext c;
    EXPECT_TRUE(PdaMenuResultEnabled(3, c));   // position menu
    EXPECT_TRUE(PdaMenuResultEnabled(8, c));   // display menu
    EXPECT_TRUE(PdaMenuResultEnabled(0, c));   // cancel
    EXPECT_FALSE(PdaMenuResultEnabled(1, c));  // nearest aerodromes need the route logic
    EXPECT_FALSE(PdaMenuResultEnabled(6, c));  // checklists are not built
    EXPECT_TRUE(PosMenuResultEnabled(1, c));   // save the position
    EXPECT_FALSE(PosMenuResultEnabled(4, c));
    EXPECT_TRUE(TapHoldResultEnabled(0, c, false));
    // Without the route logic, tap-and-hold results 1 and 5 and position-menu result 2 are off;
    // setting routeLogic below turns them on, while result 4 stays off.
    EXPECT_FALSE(TapHoldResultEnabled(1, c, false));
    EXPECT_FALSE(TapHoldResultEnabled(5, c, false));
    EXPECT_FALSE(PosMenuResultEnabled(2, c));
    c.routeLogic = true;
    EXPECT_TRUE(PdaMenuResultEnabled(1, c));
    // Direct-to the point and the smart insertion, from both menus.
    EXPECT_TRUE(TapHoldResultEnabled(1, c, false));
    EXPECT_TRUE(TapHoldResultEnabled(5, c, false));
    EXPECT_TRUE(PosMenuResultEnabled(2, c));
    EXPECT_TRUE(PosMenuResultEnabled(3, c));
    // Deleting a route point needs a route.
    EXPECT_FALSE(PosMenuResultEnabled(4, c));
    // Two route points are enough for result 4; the route logic alone is not.
    c.routePoints = 2;
    EXPECT_TRUE(PosMenuResultEnabled(4, c));
    // The aerodrome documents belong to pages not built here; the waypoint page, the database
    // delete and the "User WP" page are.
    EXPECT_FALSE(TapHoldResultEnabled(6, c, true));
    for (int r : {2, 3}) EXPECT_TRUE(TapHoldResultEnabled(r, c, false)) << r;
    EXPECT_TRUE(PosMenuResultEnabled(6, c));
    // The waypoint keyboard, for a direct-to and for the next waypoint.
    EXPECT_TRUE(PdaMenuResultEnabled(2, c));
    EXPECT_TRUE(PosMenuResultEnabled(5, c));
    EXPECT_TRUE(CommandEnabled(166, c));
    EXPECT_TRUE(CommandEnabled(167, c));
}

TEST(ViewMenus, RouteEditAndSimulationCommandsComeWithTheRouteLogic) {
    MenuContext c;
    c.mode = MovingMap;
    // The same six commands are all unavailable without the route logic and all available with it;
    // availability alone does not enable them, as 2792 and 2827 show just below.
    for (int cmd : {2811, 2792, 608, 609, 2827, 159}) EXPECT_FALSE(CommandAvailable(cmd, c)) << cmd;
    c.routeLogic = true;
    for (int cmd : {2811, 2792, 608, 609, 2827, 159}) EXPECT_TRUE(CommandAvailable(cmd, c)) << cmd;
    // "Edit Route on Screen" shows RouteEditEnable; 2792 edits as a double tap does, on the
    // static map with editing on; "Simulate Route" while the simulation is the position source.
    EXPECT_FALSE(CommandChecked(2811, c));
    EXPECT_FALSE(CommandEnabled(2792, c));
    EXPECT_FALSE(CommandEnabled(2827, c));
    EXPECT_TRUE(CommandEnabled(159, c));
    EXPECT_TRUE(CommandEnabled(608, c));
    // Three fields change at once, so the checks after this do not tell which of them each command
    // needs.
    c.routeEditEnable = true;
    c.mode = StaticMap;
    c.simulation = true;
    EXPECT_TRUE(CommandChecked(2811, c));
    EXPECT_TRUE(CommandEnabled(2792, c));
    EXPECT_TRUE(CommandEnabled(2827, c));
    const auto menu = BuildMainMenu(c);
    for (const char* text : {"Edit Route on Screen", "Simulate Route", "Nearest Airports"}) {
        const ui::MenuItem* item = Find(menu, text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_TRUE(item->enabled) << text;
    }
    EXPECT_TRUE(Find(menu, "Edit Route on Screen")->checked);
}

// A chart sheet of the given map set; aip marks an approach chart, which the display buttons pass
// over when reading a set's state.
MapSheet Sheet(const std::string& set, bool active, bool aip = false) {
    MapSheet s;
    s.mapSet = set;
    s.active = active;
    s.aipChart = aip;
    return s;
}

TEST(ViewMenus, DisplayMenuButtonsAndMapSets) {
    ChartCatalog catalog;
    // Five sheets: two of ICAO Germany (the first active but an approach chart), an active VFR
    // Bavaria, an active ICAO Austria, and an inactive VFRx that shares only the letters of the
    // VFR prefix.
    catalog.sheets = {Sheet("ICAO Germany", true, true), Sheet("ICAO Germany", false), Sheet("VFR Bavaria", true),
                      Sheet("ICAO Austria", true), Sheet("VFRx", false)};
    MenuContext c;
    c.mode = StaticMap;
    c.headingUp = true;
    // Buttons are read by index: 0, 3 and 12 carry the map-mode and heading states, 2 and 5 the
    // map sets.
    const auto b = DisplayMenuButtons(c, catalog);
    EXPECT_EQ(b[0].state, 0);  // moving map
    EXPECT_EQ(b[3].state, 1);  // static map
    EXPECT_EQ(b[12].state, 1);  // heading up
    for (int i : {1, 4, 6, 7, 9, 10}) EXPECT_FALSE(b[i].enabled) << i;
    // Sheet 0 is active but an approach chart, so the ICAO button reads sheet 1 and shows off.
    EXPECT_EQ(b[2].label, "ICAO");
    EXPECT_EQ(b[2].state, 0);  // the first ICAO sheet that is not an approach chart is off
    EXPECT_EQ(b[5].label, "VFR");  // "VFR " with its blank: "VFRx" is not of the set
    EXPECT_EQ(b[5].state, 1);
    // A button with no map set shows "---" and is greyed.
    EXPECT_EQ(b[8].label, "---");
    EXPECT_FALSE(b[8].enabled);
    EXPECT_EQ(DisplayButtonIndex("OnMap4"), 11);
    EXPECT_EQ(DisplayButtonIndex("OnNothing"), -1);

    // Switching the ICAO set on switches every sheet of it on and makes the last current.
    EXPECT_TRUE(ToggleMapSet(catalog, MapSetPrefix(0)));
    EXPECT_TRUE(catalog.sheets[1].active);
    EXPECT_TRUE(catalog.sheets[3].active);
    EXPECT_EQ(catalog.CurrentMapIndex, 3);
    EXPECT_FALSE(ToggleMapSet(catalog, MapSetPrefix(0)));
    EXPECT_FALSE(catalog.sheets[0].active);
    EXPECT_FALSE(catalog.sheets[3].active);
    EXPECT_FALSE(catalog.sheets[4].active);  // untouched
    EXPECT_TRUE(catalog.sheets[2].active);
}

// The built-in menus answer exactly like the shipped skins: same order, end codes, handlers.
TEST(ViewMenus, BuiltInMenusMatchTheShippedSkins) {
    // Both the plain and the 480x272 skin file of each menu are compared with the built-in one
    // item by item: item counts first, so the indexed loop stays in range, then identifier, value
    // kind and command text.
    for (const char* name : {"TapNHold", "PDATapNHold", "PosMenu", "DisplayMenu", "PDANextAP"}) {
        SCOPED_TRACE(name);
        const ui::SkinData builtIn = DefaultMenuSkin(name);
        for (const std::string& file : {std::string(name) + ".xml", std::string(name) + "480x272.xml"}) {
            const auto parsed = ui::ParseSkin(test::ReadFileBytes(test::SourcePath("data/program/Skin/" + file)));
            ASSERT_TRUE(parsed.ok) << file;
            ASSERT_EQ(parsed.skin.items.size(), builtIn.items.size()) << file;
            for (size_t i = 0; i < builtIn.items.size(); ++i) {
                EXPECT_EQ(parsed.skin.items[i].identifier, builtIn.items[i].identifier) << file << " " << i;
                EXPECT_EQ(parsed.skin.items[i].valueKind, builtIn.items[i].valueKind) << file << " " << i;
                EXPECT_EQ(parsed.skin.items[i].commandText, builtIn.items[i].commandText) << file << " " << i;
            }
        }
    }
}

}  // namespace
}  // namespace trelvo
