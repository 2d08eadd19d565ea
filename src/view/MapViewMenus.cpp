// The view's pop-up menus: the main menu, the tap-and-hold and key menus, the position and
// display menus. Each is opened after the event that asked for it has been handled (a posted
// message), so the view timer keeps running underneath and the document's work goes on while
// the pilot chooses.
#include "view/MapView.hpp"

#include "app/AppState.hpp"
#include "app/Application.hpp"
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "ui/PopupMenu.hpp"
#include "ui/SkinDialog.hpp"
#include "view/RouteLayer.hpp"

#include <cstdio>

namespace trelvo {

namespace {
constexpr int kNoPressX = -9999;
// Command numbers posted through RunMenuCommand, so the frame and the application handle them like
// any other command.
constexpr int kDirectToCommand = 166;
constexpr int kChangeNextWpCommand = 167;
constexpr int kChecklistDialogCommand = 127;
constexpr int kShowApproachChartCommand = 2795;

void LogNotAvailable(const char* menu, int result) {
    DebugLog::Log().Format("CMapView: %s choice %d is not available in this build", menu, result);
}
}  // namespace

// A snapshot of the view and settings flags that the menu builders and the ...Enabled checks use
// to disable items. Without a document, routePoints is 0.
MenuContext CMapView::CurrentMenuContext() {
    MenuContext c;
    c.mode = state_.mode;
    c.headingUp = state_.headingUp;
    c.showTrack = Setup().showTrack;
    c.showScale = Setup().showScale;
    c.glideRange = Setup().glidefactor > 0;
    c.simulation = GetPositionSource() == kSimulation;
    c.simulationKind = SimulationKind.load();
    c.trackFileGiven = !App().Options().replayFile.empty();
    c.routeLogic = true;  // nearest aerodromes, next/last waypoint, direct-to, route edits
    c.routeEditEnable = Setup().routeEditEnable;
    c.routePoints = TheDocument() != nullptr ? static_cast<int>(TheDocument()->navigation.Points().size()) : 0;
    c.horizon = Setup().showHorizont;
    c.hsi = state_.settings.hsiOn;
    c.showCdi = showCdi_;
    c.airspaceSection = Setup().showAirspaceSection;
    return c;
}

// True while any modal loop is running, such as one of these menus.
bool CMapView::DrawingPaused() const { return Loop() != nullptr && Loop()->ModalDepth() > 0; }

void CMapView::PostMenu(ViewMenu menu, platform::Point at) {
    // x goes in the low 16 bits and y in the next 16. OnViewMessage reads them back as signed
    // 16-bit values, so -5 travels as 0xFFFB and returns as -5. Coordinates outside -32768..32767
    // do not survive the trip.
    const intptr_t point = (static_cast<intptr_t>(at.x) & 0xFFFF) | ((static_cast<intptr_t>(at.y) & 0xFFFF) << 16);
    PostMessage(kOpenMenuMessage, menu, point);
}

void CMapView::OnViewMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
    if (message != kOpenMenuMessage) return;
    const platform::Point at{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    // Unknown menu numbers are ignored.
    switch (static_cast<int>(wParam)) {
        case kTapHoldMenu: OpenTapAndHoldMenu(at); break;
        case kPdaMenu: OpenPdaMenu(); break;
        case kPositionMenu: OpenPositionMenu(); break;
        case kDisplayMenu: OpenDisplayMenu(); break;
        case kNearestMenu: OpenNearestAirportsMenu(); break;
        default: break;
    }
}

void CMapView::RunMenuCommand(int cmd) {
    // Through the usual route, so the frame and the application answer theirs.
    PostMessage(ui::kCommandMessage, cmd);
}

ui::SkinPlace CMapView::CurrentSkinPlace() {
    ui::SkinPlace place;
    place.dataDirectory = Setup().dataDirectory;
    place.language = Setup().language;
    // The screen size comes from the loop when there is one; otherwise the view's bounds are used.
    place.screen = Loop() != nullptr ? Loop()->ScreenSize() : platform::Size{Bounds().Width(), Bounds().Height()};
    return place;
}

// activeDialog_ points at the caller's stack dialog only while RunModal runs and is cleared right
// after, so it never outlives the dialog.
int CMapView::RunMenuDialog(ui::CSKInputDialog& dialog) {
    ++menusOpened_;
    activeDialog_ = &dialog;
    const int result = dialog.RunModal();
    activeDialog_ = nullptr;
    return result;
}

void CMapView::OpenMainMenu() {
    // Also refuses while a menu is open elsewhere (ui::MenuIsOpen). openMenu_ holds -1 while this
    // menu runs.
    if (openMenu_ != 0 || ui::MenuIsOpen()) return;
    openMenu_ = -1;
    ++menusOpened_;
    DebugLog::Log().Format("CMapView: main menu");
    const int cmd = ui::RunMenu(BuildMainMenu(CurrentMenuContext()));
    openMenu_ = 0;
    UpdateStep();
    // The chosen command is posted only after openMenu_ is reset, so a command that opens another
    // menu is not turned away.
    if (cmd != 0) RunMenuCommand(cmd);
}

void CMapView::OpenTapAndHoldMenu(platform::Point at) {
    // One at a time: a second hold while one is open is ignored.
    if (openMenu_ != 0) return;
    pressPoint_.x = kNoPressX;
    lastTapScreenPoint_ = at;
    DebugLog::Log().Format("CMapView: tap-and-hold menu at %d,%d", at.x, at.y);
    const MenuContext context = CurrentMenuContext();
    const ui::SkinPlace place = CurrentSkinPlace();
    ui::CSKInputDialog dialog;
    openMenu_ = kTapHoldMenu;
    dialog.Create("TapNHold", place, DefaultMenuSkin("TapNHold"));
    // Each item is disabled when TapHoldResultEnabled rejects its identifier for the current
    // context.
    for (int i = 0; i < dialog.ItemCount(); ++i)
        dialog.SetItemDisabled(i, !TapHoldResultEnabled(dialog.Item(i)->identifier, context, false));
    // Its top-left corner at the point, kept on the screen.
    dialog.PlaceAt(at, Bounds(), platform::Rect{0, 0, place.screen.width, place.screen.height});
    const int result = RunMenuDialog(dialog);
    openMenu_ = 0;
    UpdateStep();
    // Results 1, 2, 3 and 5 act on the held point; 4 and any other nonzero result is only logged.
    switch (result) {
        case 0: break;
        case 1: MenuRouteChoice(MenuRouteAction::DirectTo, at); break;
        case 2: EditWaypointAt(at, false); break;  // the waypoint page
        case 3: DeleteWaypointAt(at); break;
        case 5: MenuRouteChoice(MenuRouteAction::Insert, at); break;
        default: LogNotAvailable("TapNHold", result); break;  // the aerodrome documents
    }
}

void CMapView::OpenPdaMenu() {
    if (openMenu_ != 0) return;
    const MenuContext context = CurrentMenuContext();
    ui::CSKInputDialog dialog;
    openMenu_ = kPdaMenu;
    const ui::SkinPlace p = CurrentSkinPlace();
    dialog.Create("PDATapNHold", p, DefaultMenuSkin("PDATapNHold"));
    for (int i = 0; i < dialog.ItemCount(); ++i)
        dialog.SetItemDisabled(i, !PdaMenuResultEnabled(dialog.Item(i)->identifier, context));
    DebugLog::Log().Format("CMapView: key menu");
    const int result = RunMenuDialog(dialog);
    // Reset before the switch, because OpenNearestAirportsMenu, OpenPositionMenu and
    // OpenDisplayMenu are called directly from it, and the last two return at once while openMenu_
    // is nonzero.
    openMenu_ = 0;
    UpdateStep();
    switch (result) {
        case 0: break;
        case 1: OpenNearestAirportsMenu(); break;
        case 2: RunMenuCommand(kDirectToCommand); break;
        case 3: OpenPositionMenu(); break;
        case 4: RunMenuCommand(kShowApproachChartCommand); break;
        case 6: RunMenuCommand(kChecklistDialogCommand); break;
        case 8: OpenDisplayMenu(); break;
        default: break;  // 5 and the others do nothing
    }
}

void CMapView::OpenPositionMenu() {
    if (openMenu_ != 0) return;
    const MenuContext context = CurrentMenuContext();
    ui::CSKInputDialog dialog;
    openMenu_ = kPositionMenu;
    const ui::SkinPlace p = CurrentSkinPlace();
    dialog.Create("PosMenu", p, DefaultMenuSkin("PosMenu"));
    for (int i = 0; i < dialog.ItemCount(); ++i)
        dialog.SetItemDisabled(i, !PosMenuResultEnabled(dialog.Item(i)->identifier, context));
    DebugLog::Log().Format("CMapView: position menu");
    const int result = RunMenuDialog(dialog);
    openMenu_ = 0;
    UpdateStep();
    // The route actions use lastTapScreenPoint_, which OpenTapAndHoldMenu records, rather than a
    // fresh tap.
    switch (result) {
        case 0: break;
        case 1: SavePositionAsWaypoint(); break;
        case 2: MenuRouteChoice(MenuRouteAction::DirectTo, lastTapScreenPoint_); break;
        case 3: MenuRouteChoice(MenuRouteAction::Insert, lastTapScreenPoint_); break;
        case 4: MenuRouteChoice(MenuRouteAction::DeletePoint, lastTapScreenPoint_); break;
        case 5: RunMenuCommand(kChangeNextWpCommand); break;
        case 6: EditWaypointAt(lastTapScreenPoint_, true); break;  // the "User WP" page
        default: LogNotAvailable("PosMenu", result); break;
    }
}

void CMapView::OpenNearestAirportsMenu() {
    // The nearest aerodromes on the right bar, with direct-to on each.
    RunMenuCommand(119);
}

void CMapView::OpenDisplayMenu() {
    if (openMenu_ != 0) return;
    ui::CSKInputDialog dialog;
    openMenu_ = kDisplayMenu;
    const ui::SkinPlace p = CurrentSkinPlace();
    dialog.Create("DisplayMenu", p, DefaultMenuSkin("DisplayMenu"));
    // Map set toggles only set this flag; the catalogue work runs once, after the dialog closes.
    bool mapSetChanged = false;
    // Every button's check state (and the map set labels) after each press.
    auto refresh = [&] {
        // buttons is indexed by the value DisplayButtonIndex gives for each item's command text.
        // Items that map to no button (-1) keep what the skin gave them, and an empty label keeps
        // the skin's text.
        const auto buttons = DisplayMenuButtons(CurrentMenuContext(), *catalog_);
        for (int i = 0; i < dialog.ItemCount(); ++i) {
            const int b = DisplayButtonIndex(dialog.Item(i)->commandText);
            if (b < 0) continue;
            dialog.SetItemState(i, buttons[b].state);
            dialog.SetItemDisabled(i, !buttons[b].enabled);
            if (!buttons[b].label.empty()) dialog.SetItemText(i, buttons[b].label);
        }
    };
    refresh();
    dialog.SetCommandCallback([&](const std::string& handler) {
        // Each handled press refreshes every button and returns 0; only OnOK returns -1.
        if (handler == "OnOK") return -1;
        const int b = DisplayButtonIndex(handler);
        switch (b) {
            case 0: SetMode(MovingMap); break;
            case 3: SetMode(StaticMap); break;
            case 12: ToggleHeadingUp(); break;
            case 6: ToggleHsi(); break;
            case 9: ToggleHorizon(); break;
            case 2: case 5: case 8: case 11: {
                // The four map set buttons sit three apart, so 2, 5, 8 and 11 give sets 0, 1, 2
                // and 3. A set with no sheet in the catalogue is not toggled.
                const std::string_view prefix = MapSetPrefix((b - 2) / 3);
                if (FirstSheetOfMapSet(*catalog_, prefix) >= 0) {
                    ToggleMapSet(*catalog_, prefix);
                    mapSetChanged = true;
                }
                break;
            }
            default: DebugLog::Log().Format("CMapView: DisplayMenu %s is not available in this build", handler.c_str()); break;
        }
        refresh();
        return 0;
    });
    DebugLog::Log().Format("CMapView: display menu");
    RunMenuDialog(dialog);
    openMenu_ = 0;
    // The map set change is applied only when a set really changed. Relayout and UpdateStep run
    // after every close, since the other buttons act at once.
    if (mapSetChanged) ApplyMapSetChange();
    Relayout();
    UpdateStep();
}

void CMapView::ApplyMapSetChange() {
    // The catalogue keeps the pilot's choice, and the sheet under the map centre with the
    // smallest zOrder sets the scale.
    catalog_->WriteMapConfig();
    // The configuration is written and then read back, so the sheet search below sees the
    // catalogue as reloaded.
    catalog_->ReadMapConfig();
    const GeoPos centre = state_.PixelToGeo(state_.mapRectCentre.x, state_.mapRectCentre.y);
    int best = -1;
    // Among active, non-AIP sheets that contain the centre, the smallest zOrder wins and a tie
    // keeps the earlier sheet; with zOrders 3 and then 1, the second sheet is chosen. Without any
    // such sheet, the index and scale stay as they were.
    for (size_t i = 0; i < catalog_->sheets.size(); ++i) {
        const MapSheet& s = catalog_->sheets[i];
        if (!s.active || s.aipChart || !s.bounds.Contains(centre.longitude, centre.latitude)) continue;
        if (best < 0 || s.zOrder < catalog_->sheets[static_cast<size_t>(best)].zOrder) best = static_cast<int>(i);
    }
    if (best >= 0) {
        catalog_->CurrentMapIndex = best;
        state_.latScale = catalog_->sheets[static_cast<size_t>(best)].latMsPerPixel;
        state_.lonScale = catalog_->sheets[static_cast<size_t>(best)].longMsPerPixel;
    }
    // Forces the draw list to be rebuilt for the new sheets.
    drawListValid_ = false;
}

void CMapView::MenuRouteChoice(MenuRouteAction action, platform::Point at) {
    CMovingMapDoc* doc = TheDocument();
    // Nothing is done while the document is loading.
    if (doc == nullptr || doc->LoadingInProgress()) return;
    // at is a screen point and must lie inside the map rectangle.
    if (!state_.mapRect.Contains(at)) {
        DebugLog::Log().Format("CMapView: %d,%d is not on the map", at.x, at.y);
        return;
    }
    const GeoPos g = ScreenToGeo(at);
    const bool approachChartShown = catalog_->ApproachChartMark != kNoApproachChart;
    switch (action) {
        case MenuRouteAction::DirectTo:
            doc->DirectToPosition(g);
            DebugLog::Log().Format("CMapView: direct to %s", doc->navigation.State().activePoint.name.c_str());
            break;
        case MenuRouteAction::Insert:
            doc->InsertTappedPosition(g, approachChartShown);
            break;
        case MenuRouteAction::DeletePoint: {
            Navigation& nav = doc->navigation;
            // Hit testing works in map-local pixels: a tap at 120,80 on a map rectangle whose
            // top-left corner is 20,30 becomes 100,50.
            const platform::Point local{at.x - state_.mapRect.left, at.y - state_.mapRect.top};
            const int hit = HitRoutePoint(state_, nav.Points(), local, Setup().selDist);
            if (hit < 0) {
                DebugLog::Log().Format("CMapView: no route point at %d,%d", at.x, at.y);
                return;
            }
            // Navigation settings are applied before the point is removed.
            doc->ApplyNavigationSettings();
            nav.DeleteRoutePoint(static_cast<size_t>(hit));
            // As a tapped edit: the leg is chosen anew unless an approach chart is shown.
            if (approachChartShown)
                nav.RebuildRouteSegments();
            else
                nav.RouteEdited(GeoPos{fix_.latitude, fix_.longitude});
            // After a delete the route is saved and the navigation output is published again.
            doc->SaveEditedRoute();
            doc->PublishNavigationOutput(true);
            break;
        }
    }
    UpdateStep();
}

void CMapView::SavePositionAsWaypoint() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || !doc->waypoints) {
        DebugLog::Log().Format("CMapView: no waypoint database to save the position in");
        return;
    }
    const platform::CivilTime t = platform::CurrentClock().UtcNow();
    char name[48];
    // The name is SP_ followed by the zero-padded day, month and four-digit year, a space, then
    // hour and minute in UTC; the 48 bytes hold it.
    std::snprintf(name, sizeof name, "SP_%02d%02d%04d %02d%02d", t.day, t.month, t.year, t.hour, t.minute);
    Waypoint w;
    w.name = name;
    w.locator = "SP";
    w.type = 0;
    w.latitude = fix_.latitude;
    w.longitude = fix_.longitude;
    w.elevation = 0;
    w.userPoint = true;
    doc->waypoints->Waypoints().push_back(w);
    doc->waypoints->SortWaypoints();
    // The save counts as done only if both writes succeed; the cache is not written when the XML
    // save fails.
    const bool saved = doc->waypoints->XMLSaveUserWaypoints() && doc->waypoints->SaveWaypointCache();
    DebugLog::Log().Format("CMapView: position saved as %s%s", name, saved ? "" : " (the database could not be written)");
}

}  // namespace trelvo
