// The waypoint keyboard behind "Direct to .." (166) and "Change Next WP" (167), and the waypoint
// editors of the tap-and-hold and position menus. The choosing is the keyboard's and the page's;
// what a choice does is the navigation's and the database's.
#include "view/MapView.hpp"

#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "navigation/Route.hpp"
#include "view/WaypointKeyboard.hpp"

namespace trelvo {

namespace {
constexpr int kDirectToCommand = 166;
constexpr int kWaypointKeyboardMenu = 6;  // openMenu_ while the keyboard is up
}  // namespace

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
            doc->ApplyNavigationSettings();
            doc->navigation.ChangeNextWaypoint(w);
            doc->PublishNavigationOutput(true);
            DebugLog::Log().Format("CMapView: next waypoint %s (%s)", w.locator.c_str(), w.name.c_str());
        }
    }
    UpdateStep();
}

}  // namespace trelvo
