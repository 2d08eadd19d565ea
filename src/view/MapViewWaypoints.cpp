// The waypoint keyboard behind "Direct to .." (166) and "Change Next WP" (167), and the waypoint
// editors of the tap-and-hold and position menus. The choosing is the keyboard's and the page's;
// what a choice does is the navigation's and the database's.
#include "view/MapView.hpp"

#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "navigation/Route.hpp"
#include "database/WaypointDatabase.hpp"
#include "database/WaypointEdit.hpp"
#include "navigation/Navigation.hpp"
#include "ui/MessageBox.hpp"
#include "ui/PageHost.hpp"
#include "view/WaypointKeyboard.hpp"

namespace trelvo {

namespace {
constexpr int kDirectToCommand = 166;
constexpr int kWaypointKeyboardMenu = 6;  // openMenu_ while the keyboard is up
}  // namespace

// Only 166 opens the direct-to mode; any other command, 167 included, opens Change Next WP.
void CMapView::OpenWaypointKeyboard(int command) {
    if (openMenu_ != 0) return;
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress() || !doc->waypoints) {
        DebugLog::Log().Format("CMapView: no waypoint database for the waypoint keyboard");
        return;
    }
    const WaypointKeyboardMode mode =
        command == kDirectToCommand ? WaypointKeyboardMode::DirectTo : WaypointKeyboardMode::ChangeNextWp;
    openMenu_ = kWaypointKeyboardMenu;
    ++menusOpened_;
    // The keyboard gets a copy of the default locator and may change it. The new value is stored,
    // with a delayed save, only when a waypoint was chosen and the value differs.
    std::string defLoc = Setup().defLoc;
    const auto choice = RunWaypointKeyboard(mode, doc->waypoints->Waypoints(), doc->PresentPosition(),
                                            Setup().positionUnit, defLoc);
    openMenu_ = 0;
    if (choice && defLoc != Setup().defLoc) {
        Setup().defLoc = defLoc;
        SaveSetupLater();
    }
    if (choice) {
        Waypoint w = choice->waypoint;
        // A typed position is named compactly on the map, as a tapped one is.
        if (choice->index < 0) w.name = RoutePointAtPosition(GeoPos{w.latitude, w.longitude}).name;
        if (mode == WaypointKeyboardMode::DirectTo) {
            RoutePoint to = RoutePointFromWaypoint(w);
            doc->DirectTo(to, false);
            DebugLog::Log().Format("CMapView: direct to %s (%s)", w.locator.c_str(), w.name.c_str());
        } else {
            // Settings are applied before the next waypoint changes, and the output is published
            // after, as in the route edits of the menus.
            doc->ApplyNavigationSettings();
            doc->navigation.ChangeNextWaypoint(w);
            doc->PublishNavigationOutput(true);
            DebugLog::Log().Format("CMapView: next waypoint %s (%s)", w.locator.c_str(), w.name.c_str());
        }
    }
    UpdateStep();
}

void CMapView::EditWaypointAt(platform::Point at, bool userWpDialog) {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress() || !doc->waypoints) {
        DebugLog::Log().Format("CMapView: no waypoint database to edit");
        return;
    }
    // This check comes after the database check, so a missing database is logged even while a menu
    // is open.
    if (openMenu_ != 0) return;
    const GeoPos p = ScreenToGeo(at);
    const int positionUnit = Setup().positionUnit;
    auto& points = doc->waypoints->Waypoints();

    // The database point near the tap, if any, is edited; otherwise a new one is made there.
    RoutePoint probe = RoutePointAtPosition(p);
    // Name and key are cleared so that only a match, not the position's generated name, counts as
    // found below.
    probe.name.clear();
    probe.key.clear();
    const int found = MatchWaypointNear(probe, points, Setup().wpThreshold);
    std::optional<std::size_t> index;
    // Without a match the form starts from a new user waypoint at the tapped position. index then
    // stays empty, which makes the store add a point rather than replace one.
    Waypoint base = NewUserWaypoint(p.latitude, p.longitude);
    if (found >= 0 && (!probe.name.empty() || !probe.key.empty())) {
        index = static_cast<std::size_t>(found);
        base = points[*index];
    }
    WaypointForm form = FormFromWaypoint(base, positionUnit, userWpDialog);
    // The plain page lists its own set of types, so the type is turned into a choice index here
    // and turned back after OK. The user dialog uses the type value directly.
    std::int32_t typeChoice = userWpDialog ? form.type : WaypointTypeToPageChoice(form.type);
    // The N|S and E|W choice lists hold 0 or 1.
    std::int32_t south = form.south ? 1 : 0, west = form.west ? 1 : 0;

    // The user dialog is always captioned Edit Waypoint, even for a new point.
    const std::string caption = userWpDialog || index ? "Edit Waypoint" : "New Waypoint";
    ui::CSKPropPage page(caption, caption);
    page.AddItem("Name", ui::PropKind::Text, &form.name, "", 0, static_cast<int>(kWaypointNameChars));
    page.AddItem("Locator", ui::PropKind::Text, &form.locator, "", 0, static_cast<int>(kWaypointLocatorChars));
    const std::string types = userWpDialog ? AllWaypointTypeNames() : std::string(kWaypointPageTypes);
    page.AddItem(userWpDialog ? "Type" : "Typ", ui::PropKind::ChoiceList, &typeChoice, types, 0, 0);
    if (userWpDialog) page.AddItem("Frequency", ui::PropKind::Floating, &form.frequency, "MHz", 0, 0);
    // The DDD.MM.SS hint shows only in the user dialog, and only when positionUnit is not 1.
    page.AddItem("Latitude", ui::PropKind::Text, &form.latitude, userWpDialog && positionUnit != 1 ? "DDD.MM.SS" : "", 0, 20);
    if (userWpDialog) page.AddItem("", ui::PropKind::ChoiceList, &south, "N|S", 0, 0);
    page.AddItem("Longitude", ui::PropKind::Text, &form.longitude, userWpDialog && positionUnit != 1 ? "DDD.MM.SS" : "", 0, 20);
    if (userWpDialog) page.AddItem("", ui::PropKind::ChoiceList, &west, "E|W", 0, 0);
    if (!userWpDialog) page.AddItem("Frequency", ui::PropKind::Floating, &form.frequency, "MHz", 0, 0);

    ui::SkinnedPageHost host;
    host.AddPage(&page);
    // The keyboard's openMenu_ value is reused, so the other menus refuse to open while the page
    // is up.
    openMenu_ = kWaypointKeyboardMenu;
    ++menusOpened_;
    DebugLog::Log().Format("CMapView: %s at %d,%d", caption.c_str(), at.x, at.y);
    const int result = host.Run();
    openMenu_ = 0;
    if (result != 1) {
        UpdateStep();
        return;  // closed without "Return": nothing is stored
    }
    form.type = userWpDialog ? typeChoice : WaypointPageChoiceToType(typeChoice);
    form.south = south != 0;
    form.west = west != 0;
    std::vector<std::string> problems;
    // Conversion problems do not stop the store. They are gathered and shown after it, in one
    // message together with any write failure.
    const Waypoint edited = WaypointFromForm(form, base, positionUnit, userWpDialog, &problems);
    const bool saved = StoreEditedWaypoint(*doc->waypoints, index, edited);
    // Panels and the draw list are refreshed whether or not the write succeeded.
    panelsAndPoints_.PointsChanged();
    drawListValid_ = false;
    DebugLog::Log().Format("CMapView: waypoint %s %s%s", edited.name.c_str(), index ? "changed" : "added",
                           saved ? "" : " (the database could not be written)");
    std::string notice;
    for (const auto& problem : problems) notice += problem + "\n";
    if (!saved) notice += "The waypoint database could not be written";
    if (!notice.empty()) ui::ShowMessage(notice, "Trelvo", ui::kMbOk | ui::kMbIconExclamation);
    UpdateStep();
}

void CMapView::DeleteWaypointAt(platform::Point at) {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress() || !doc->waypoints) return;
    RoutePoint probe = RoutePointAtPosition(ScreenToGeo(at));
    probe.name.clear();
    probe.key.clear();
    const int found = MatchWaypointNear(probe, doc->waypoints->Waypoints(), Setup().wpThreshold);
    // Uses the same match as EditWaypointAt, so a tap with no matching database point deletes
    // nothing.
    if (found < 0 || (probe.name.empty() && probe.key.empty())) {
        DebugLog::Log().Format("CMapView: no waypoint to delete at %d,%d", at.x, at.y);
        return;
    }
    const bool saved = DeleteWaypoint(*doc->waypoints, static_cast<std::size_t>(found));
    panelsAndPoints_.PointsChanged();
    drawListValid_ = false;
    DebugLog::Log().Format("CMapView: waypoint %s deleted%s", probe.name.c_str(),
                           saved ? "" : " (the database could not be written)");
    if (!saved) ui::ShowMessage("The waypoint database could not be written", "Trelvo", ui::kMbOk | ui::kMbIconExclamation);
    UpdateStep();
}

}  // namespace trelvo
