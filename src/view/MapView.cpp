/*
 * The map window. It keeps a ViewState of the map, its own copy of the GPS fix and three soft-key
 * bars, and composes every frame off-screen from the chart draw list, track, route, airspaces,
 * warnings, traffic and panels before copying it to the window. A timer of 1 s, or 200 ms with the
 * attitude display, runs ViewTick: terrain, fuel reminder, recording, position supervision (which
 * moves the simulation or copies the document's fix and then calls UpdateStep), navigation,
 * warnings and traffic. Keys, soft keys and taps all end in OnViewCommand, with KeyDispatch
 * mapping hardware keys to actions first. OnDocumentReady must run before layout and drawing: it
 * sets catalog_, which most methods dereference.
 */
#include "view/MapView.hpp"

#include "app/AppState.hpp"
#include "app/Application.hpp"
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "app/TextResources.hpp"
#include "app/WarningOutput.hpp"
#include "foundation/DebugLog.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/Units.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "sensors/GpsSupervisor.hpp"
#include "ui/MessageBox.hpp"
#include "ui/Toolkit.hpp"
#include "view/AirspaceLayer.hpp"
#include "view/AirspaceSectionLayer.hpp"
#include "view/FrameGeometry.hpp"
#include "view/KeyDispatch.hpp"
#include "view/WarningBanner.hpp"
#include "view/RouteLayer.hpp"
#include "navigation/RouteFile.hpp"
#include "navigation/RouteSimulation.hpp"
#include "sensors/NavigationOutput.hpp"
#include "view/TrafficLayer.hpp"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace trelvo {

namespace {

// TimerPeriod picks between the 1 s tick and the 200 ms attitude tick. Counts made in ticks are
// scaled to match: the GPS time-out by 5, and the simulation steps only on every fifth fast tick.
constexpr int kTickMs = 1000;
constexpr int kHorizonTickMs = 200;
// Period of the fling timer, which replaces the view timer while a flung map coasts.
constexpr int kFlingTickMs = 200;
constexpr int kSaveDelayMs = 10000;
// A press counts as moved once |dx| + |dy| from the press point exceeds 3 px. Such a press cancels
// tap-and-hold and is no tap.
constexpr int kHoldMoveTolerance = 3;
// A release counts as a double tap when it comes within 500 ms of the previous release and within
// 8 px of it on each axis, without moving.
constexpr int kDoubleTapMs = 500;
constexpr int kDoubleTapPixels = 8;
// Look-ahead moves in steps of 20 and is clamped to 0..200, so ten "plus" presses from 0 reach the
// maximum.
constexpr int kLookStep = 20;
constexpr int kLookMax = 200;
// Stored in pressPoint_.x to mean that no map press is in progress.
constexpr int kNoPress = -9999;

// Places on the right bar that are rewritten later, by the heading-up and look-ahead commands.
constexpr int kHeadingUpKeyPlace = 5;
constexpr int kLookAheadKeyPlace = 6;
constexpr int kNearestAirports = 119;
constexpr int kDirectTo = 166;
constexpr int kChangeNextWp = 167;
constexpr int kApproachChartShow = 2015;
constexpr int kApproachChartKey = 151;
constexpr int kEnrouteInfo = 602;
constexpr int kSetupDialog = 2009;
constexpr int kFlightPlan = 2008;
constexpr int kChecklist = 600;
constexpr int kNextWaypoint = 2013;
constexpr int kLastWaypoint = 2804;
constexpr int kBalloonReport = 2846;
// The five nearest-airport keys send 400..404. 406 reloads the last route and 407 closes the list.
constexpr int kNearestFirst = 400;
constexpr int kNearestLast = 404;
constexpr int kNearestLastRoute = 406;
constexpr int kNearestCancel = 407;
constexpr int kNearestKeys = 5;
// The right bar is 240 px wide while it lists airports; a key at least 41 px tall also shows the
// distance.
constexpr int kNearestBarWidth = 240;
constexpr int kNearestLongLabelHeight = 41;
constexpr int kEditRouteOnScreen = 2811;
constexpr int kAddDelWaypoint = 2792;
constexpr int kAddCentrePoint = 608;
constexpr int kAddCentrePointSmart = 609;
// The simulated altitude of the route simulation: the setup dialog's "Simulation altitude"
// starts at 3000 ft.
constexpr int kSimulationAltitudeFeet = 3000;

constexpr int kAcknowledgeCommand = 157;
// One knot flown for one minute covers 1.852 / 60 = 0.0308667 km. Example: 5 minutes at 120 kt
// gives 5 * 120 * 0.0308667 = 18.5 km.
constexpr double kMinutesToKm = 0.0308667;  // knots x minutes -> km

// Used for the Manhattan distances of the move tolerance and the double-tap test.
int Abs(int v) { return v < 0 ? -v : v; }

// Built anew on each call from the store, so a changed setup applies from the next tick.
WarningSettings WarningSettingsFromSetup(const SetupStore& s) {
    WarningSettings w;
    w.safetyMargin = s.safetyMargin;
    w.minAltitude = s.minAltitude;
    w.minSpeed = s.minSpeed;
    w.warnFlags = s.warnFlags;
    w.fuelRemindTime = s.fuelRemindTime;
    w.descentValue = s.descentValue;
    return w;
}

// The end of the heading line: HeadingLineLen km, or minutes of flight at the ground speed.
GeoPos HeadingLineEnd(const ViewState& v, const SetupStore& s) {
    // headingLineUnit 1 means a length in km; otherwise the length counts minutes at the current
    // ground speed. Example: 3 minutes at 100 kt gives 3 * 100 * 0.0308667 = 9.26 km. At zero
    // ground speed the line ends at the aircraft.
    const double km = s.headingLineUnit == 1 ? s.headingLineLen : s.headingLineLen * v.groundSpeed * kMinutesToKm;
    // The end point lies along a rhumb line in the direction of the aircraft's track.
    return RhumbDestination(v.aircraftPos, v.aircraftTrack, km);
}

// Settings of the frame from the store.
FrameSettings FrameSettingsFromSetup(const SetupStore& s) {
    // OnDraw rebuilds this on every frame, so a changed setting shows in the next frame.
    FrameSettings f;
    f.showTrack = s.showTrack;
    f.showCompassArc = s.showCompassArc;
    f.showScale = s.showScale;
    // distanceUnit 1 selects kilometres; any other value does not.
    f.kilometres = s.distanceUnit == 1;
    f.planeSize = s.planeSize;
    f.planeColor = static_cast<platform::Colour>(s.planeColor);
    f.headingColor = static_cast<platform::Colour>(s.headingColor);
    f.headingLineWidth = s.headingLineWidth;
    f.headingLineLen = s.headingLineLen;
    f.headingLineUnit = s.headingLineUnit;
    f.showHeadingLine = s.showHeadingLine;
    f.trackColor = static_cast<platform::Colour>(s.trackColor);
    f.trackLineWidth = s.trackLineWidth;
    f.infoColor1 = static_cast<platform::Colour>(s.infoColor1);
    f.infoColor2 = static_cast<platform::Colour>(s.infoColor2);
    f.gpsWarning = s.gpsWarning;
    return f;
}

}  // namespace

// track_ is bound to the document recorder's track when a document exists, otherwise to the view's
// own ring. The traffic monitor finds its voice clips through TrafficClipFile.
CMapView::CMapView(CMovingMapApp& app)
    : CMapViewBase(app),
      menuBar_(this, false),
      bottomBar_(this, false),
      rightBar_(this, true),
      track_(TheDocument() != nullptr ? TheDocument()->recorder.Track() : ownTrack_),
      trafficMonitor_(&trafficSpeech_, [this](const std::string& clip) { return TrafficClipFile(clip); }) {
    ownTrack_.Clear();
    // The bars are built from the initial state_, before OnDocumentReady has applied any settings.
    BuildBars();
}

// The traffic port is closed before the terminal that feeds it goes.
CMapView::~CMapView() { StopDemoTraffic(); }

// OnDocumentReady, the yes/no questions and the end of a fling all restart the view timer with
// this period.
int CMapView::TimerPeriod() const { return Setup().showHorizont ? kHorizonTickMs : kTickMs; }

// ---------------------------------------------------------------------------------------------
// Soft keys

void CMapView::BuildBars() {
    // The menu bar, shown while the other bars are hidden, carries only "Menu" and "Main Menu".
    menuBar_.Clear();
    menuBar_.SetKey(0, "Menu", command::kMenu);
    // The main menu: a touch screen has no menu bar, so it gets a key of its own.
    menuBar_.SetKey(1, "Main\nMenu", command::kMainMenu);
    SelectBars();
}

void CMapView::SelectBars() {
    // Both bars are emptied first, so no key of the other mode survives a mode change.
    bottomBar_.Clear();
    rightBar_.Clear();
    const SetupStore& s = Setup();
    // Both modes' bottom bars share the menu and zoom keys; the right bars share "Setup".
    bottomBar_.SetKey(0, "Hide Menu", command::kHideMenu);
    bottomBar_.SetKey(2, "Zoom -", command::kZoomOut);
    bottomBar_.SetKey(3, "Zoom opt.", command::kZoomOptimal);
    bottomBar_.SetKey(4, "Zoom +", command::kZoomIn);
    rightBar_.SetKey(0, "Setup", kSetupDialog);
    if (state_.mode == MovingMap) {
        bottomBar_.SetKey(1, "Static Map", command::kStaticMap);
        bottomBar_.SetKey(5, "<- Last WP", kLastWaypoint);
        bottomBar_.SetKey(6, "Next WP ->", kNextWaypoint);
        rightBar_.SetKey(1, "Nearest\nAirports", kNearestAirports);
        // The balloon setting puts the balloon report in place 2 instead of "Direct to".
        if (s.bvFlag)
            rightBar_.SetKey(2, "Balloon", kBalloonReport);
        else
            rightBar_.SetKey(2, "Direct\nto ..", kDirectTo);
        rightBar_.SetKey(3, "Approach\nChart", kApproachChartShow);
        rightBar_.SetKey(4, "Change\nNext WP", kChangeNextWp);
        // The enroute page's key, until the heading-up command puts its state key here (naming
        // the state it selects).
        if (headingUpKeyShown_)
            rightBar_.SetKey(kHeadingUpKeyPlace, state_.headingUp ? "North\nUp" : "Heading\nUp", command::kHeadingUp);
        else
            rightBar_.SetKey(kHeadingUpKeyPlace, "Enroute\nInfo", kEnrouteInfo);
        // The key names what a press would select: "Center Pos." while look-ahead is on, "Look
        // Ahead" while it is off.
        rightBar_.SetKey(kLookAheadKeyPlace, state_.lookAhead != 0 ? "Center\nPos." : "Look\nAhead", command::kLookAhead);
    } else {
        bottomBar_.SetKey(1, "Moving Map", command::kMovingMap);
        bottomBar_.SetKey(5, "Move West", command::kMoveWest);
        bottomBar_.SetKey(6, "Move East", command::kMoveEast);
        rightBar_.SetKey(1, "Flight\nPlan", kFlightPlan);
        rightBar_.SetKey(2, "Checklist", kChecklist);
        rightBar_.SetKey(3, "Approach\nChart", kApproachChartKey);
        rightBar_.SetKey(4, "Move\nNorth", command::kMoveNorth);
        rightBar_.SetKey(5, "Move\nSouth", command::kMoveSouth);
        rightBar_.SetKey(6, "Exit", command::kExit);
    }
    // Greying runs after every rebuild, because each rebuild sets every key again.
    GreyUnavailableKeys();
}

void CMapView::GreyUnavailableKeys() {
    // A key whose function this program does not have yet is shown greyed, not left out.
    const MenuContext context = CurrentMenuContext();
    // Only visible keys are checked; a key the command context does not offer is disabled but
    // stays in its place.
    for (ui::SoftKeyBar* bar : {&bottomBar_, &rightBar_}) {
        for (size_t i = 0; i < bar->Keys().size(); ++i) {
            const ui::SoftKey& key = bar->Keys()[i];
            if (key.visible && !CommandAvailable(key.command, context)) bar->SetEnabled(static_cast<int>(i), false);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Document, layout, draw list

void CMapView::ApplySettings() {
    // Copies the store's view settings into state_.settings; OnDocumentReady calls it before the
    // first layout.
    const SetupStore& s = Setup();
    ViewSettings& v = state_.settings;
    v.moveStep = s.moveStep;
    v.zoomStep = s.zoomStep;
    v.zoomOptMode = s.zoomOptMode;
    v.gpsLatency = s.gpsLatency;
    v.ipFaktor = s.ipFaktor;
    v.showRubberband = s.showRubberband;
    v.showAirspaceSection = s.showAirspaceSection;
    v.showMap = s.showMap;
    v.terrainMap = s.terrainMap;
    v.showHorizont = s.showHorizont;
    v.panelHeight = s.panelHeight;
}

void CMapView::OnDocumentReady() {
    // ready_ lets OnSize relayout and PaintView draw; before it is set the window is painted
    // white.
    ready_ = true;
    // Without a loop the previous dpi_ is kept.
    if (Loop() != nullptr) dpi_ = Loop()->Dpi();
    ApplySettings();
    const SetupStore& s = Setup();
    // Both the view and the fix start at the default position, so the aircraft is drawn there
    // until a position arrives.
    state_.Reset(GeoPos{s.defaultLat, s.defaultLon});
    fix_.latitude = s.defaultLat;
    fix_.longitude = s.defaultLon;

    // The document loaded the catalog in its pipeline (and told the pilot when there were no
    // charts); reading it again here would only repeat the discovery. Without a document the
    // view draws no charts.
    CMovingMapDoc* doc = TheDocument();
    // Without a document catalog_ points at the view's own, empty catalog, so later code can
    // dereference it without checking for null.
    catalog_ = doc != nullptr ? &doc->charts : &ownCatalog_;
    // The supervisor needs both the document and its ports; without one of them SuperviseGps reads
    // the fix and offers the demonstration itself.
    if (doc != nullptr && doc->ports) {
        SupervisionCallbacks callbacks;
        // Headless (no loop) always counts as active; otherwise only when this view is the active
        // window.
        callbacks.mainWindowActive = [this] { return Loop() == nullptr || Loop()->ActiveWindow() == this; };
        callbacks.askYesNo = [this](const std::string& text, const std::string& caption) {
            // No second question from the next tick while this one is open.
            KillTimer(kViewTimer);
            const bool yes = ui::ShowMessage(text, caption, ui::kMbYesNo | ui::kMbIconQuestion) == ui::kIdYes;
            // The timer is restarted with the current TimerPeriod whatever the answer.
            SetTimer(kViewTimer, TimerPeriod());
            return yes;
        };
        callbacks.startDemonstration = [this] {
            replay_.speed = kReplayNormal;
            StartDemonstration();
        };
        supervisor_ = std::make_unique<GpsSupervisor>(doc->nmea, doc->ports->Gps(), std::move(callbacks));
    }
    DebugLog::Log().Format("CMapView::OnDocumentReady: %d chart sheets", static_cast<int>(catalog_->sheets.size()));
    // The warning logic is started with the current UTC time in milliseconds.
    if (doc != nullptr) doc->warnings.Start(platform::CurrentClock().UtcMilliseconds());

    // Layout comes before the panels start, so that Bounds() and the map rectangle are current
    // when the panels place themselves.
    Relayout();
    panelsAndPoints_.Start(s, Bounds(), dpi_);
    SetTimer(kViewTimer, TimerPeriod());

    const ProgramOptions& options = App().Options();
    // The demo option switches the position source to simulation, so SuperviseGps advances the
    // demonstration from the first tick.
    if (options.demo) {
        // As if the pilot had answered Yes to the demonstration question.
        SetPositionSource(kSimulation);
        replay_.speed = kReplayNormal;
        StartDemonstration();
    }
    if (!options.replayFile.empty()) {
        const auto bytes = platform::ReadFile(options.replayFile);
        // Only the first 64 bytes are parsed as a track header; a version other than 0 means a
        // track file. Anything else, including a file that cannot be read, goes to the NMEA
        // replay, which reports "Cannot Open".
        const bool isTrack = bytes && ParseTrackFile(bytes->substr(0, 64)).version != 0;
        if (isTrack) StartTrackReplay(options.replayFile);
        else StartNmeaReplay(options.replayFile);
    }
    // Draws the first frame from the fix, which is the default position unless a demonstration or
    // replay has already set it.
    UpdateStep();
}

void CMapView::OnSize(platform::Size) {
    // Size changes before the document is ready are ignored; OnDocumentReady lays out with the
    // size current then.
    if (ready_) Relayout();
}

void CMapView::Relayout() {
    // The draw list is marked invalid before the rebuild, so a failed rebuild leaves OnDraw to try
    // again.
    state_.Layout(Bounds(), barsShown_, dpi_);
    drawListValid_ = false;
    RebuildDrawList();
    Invalidate();
}

// Builds the draw list from the current view. SetupDrawList may change the scales, for instance
// fitting them to a sheet at the optimal zoom, and uses recomputeVisibleArea to get the extent for
// a scale it sets. When the returned scales differ, a second pass runs over the new extent so that
// the tiles match the scale. Returns whether the list is valid, and stores that in drawListValid_.
bool CMapView::RebuildDrawList() {
    DrawListView v;
    v.visibleArea = state_.viewExtent;
    v.latScale = state_.latScale;
    v.lonScale = state_.lonScale;
    v.overviewLatScale = state_.overviewLatScale;
    v.overviewLonScale = state_.overviewLonScale;
    v.aircraft = state_.aircraftPos;
    v.movingMap = state_.mode == MovingMap;
    // Lets the builder write its scales into state_ and get the extent that follows from them in
    // the middle of the build.
    v.recomputeVisibleArea = [this](DrawListView& dv) {
        state_.latScale = dv.latScale;
        state_.lonScale = dv.lonScale;
        state_.ComputeExtent();
        dv.visibleArea = state_.viewExtent;
    };
    // At the optimal zoom, the first draw list that finds a sheet fits the scale to it.
    v.fitScale = state_.zoomFactor;
    DrawListNavigation nav;  // route navigation plugs in here
    const bool ok = SetupDrawList(*catalog_, v, nav, drawList_);
    // True when the builder returned scales that differ from those in state_ at this point.
    const bool fitted = v.latScale != state_.latScale || v.lonScale != state_.lonScale;
    state_.latScale = v.latScale;
    state_.lonScale = v.lonScale;
    state_.overviewLatScale = v.overviewLatScale;
    state_.overviewLonScale = v.overviewLonScale;
    drawListValid_ = ok;
    // The second pass runs only when the first succeeded and changed the scale.
    if (ok && fitted) {
        // The visible area follows the new scale, and so do the tiles.
        state_.ComputeExtent();
        v.visibleArea = state_.viewExtent;
        drawListValid_ = SetupDrawList(*catalog_, v, nav, drawList_);
        return drawListValid_;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Update step and frame

void CMapView::SaveSetupLater() {
    // Quick changes are saved ten seconds after the last one; exit saves one still waiting.
    MarkSetupChanged();
    // The save timer's handler kills the timer before saving, so a burst of changes is saved once.
    SetTimer(kSaveTimer, 10000);
}

void CMapView::UpdateStep() {
    // The view follows fix_, whichever path filled it: simulation, GPS snapshot, replay or manual
    // move.
    state_.aircraftPos = GeoPos{fix_.latitude, fix_.longitude};
    state_.aircraftTrack = fix_.track;
    state_.groundSpeed = fix_.groundSpeed;
    // Course-up follows the active leg's course.
    state_.legCourse.reset();
    // An active index of at least 1 means a leg into the active point exists; otherwise legCourse
    // stays empty.
    if (const CMovingMapDoc* doc = TheDocument(); doc != nullptr && doc->navigation.State().activeIndex >= 1)
        state_.legCourse = doc->navigation.State().legCourse;
    // Under a modal dialog the map is not drawn: the step after it closes catches up.
    if (DrawingPaused()) return;
    // The panel texts, extent and draw list are recomputed before invalidating, so the next paint
    // draws the new position.
    panelsAndPoints_.UpdateTexts(TheDocument(), fix_, state_, Setup());
    state_.ComputeExtent();
    RebuildDrawList();
    Invalidate();
}

void CMapView::PaintView(platform::Canvas& canvas) {
    // Until the document is ready the window only gets a white fill.
    if (!ready_) {
        canvas.FillRect(Bounds(), platform::colours::kWhite);
        return;
    }
    OnDraw(canvas);
}

void CMapView::OnDraw(platform::Canvas& target) {
    CMovingMapDoc* doc = TheDocument();
    // While the document loads nothing is painted at all.
    if (doc == nullptr || doc->LoadingInProgress()) return;
    platform::Clock& clock = platform::CurrentClock();
    const int64_t started = clock.PerformanceCounter();
    const platform::Rect client = Bounds();
    if (client.IsEmpty()) return;
    // The kept frame is reused only while it matches the client size; after a resize the map is
    // composed again.
    if (DrawingPaused() && frameSurface_.GetSize() == platform::Size{client.Width(), client.Height()}) {
        // The last frame stays under the dialog.
        target.Blit(client, frameSurface_, {0, 0});
        return;
    }
    if (panelsAndPoints_.Panels().Dragging() && frameSurface_.GetSize() == platform::Size{client.Width(), client.Height()}) {
        // While a panel is dragged the map is not composed: the last frame with the drag frame.
        target.Blit(client, frameSurface_, {0, 0});
        // pressPoint_ equals lastMove_ until the pointer first moves, so the frame is 1 px wide at
        // the start of a drag and 3 px after.
        DrawPanelDragFrame(target, panelsAndPoints_.Panels().DragFrame(), pressPoint_ == lastMove_ ? 1 : 3);
        return;
    }
    // The surface is recreated only on a size change, otherwise just cleared to white; if creation
    // fails the frame is skipped.
    if (frameSurface_.GetSize() != platform::Size{client.Width(), client.Height()}) {
        if (!frameSurface_.Create(client.Width(), client.Height(), platform::colours::kWhite)) return;
    } else {
        frameSurface_.Fill(platform::colours::kWhite);
    }
    platform::Canvas& frame = frameSurface_.GetCanvas();
    frame.SetDpi(dpi_);
    frame.ClearClip();

    // A draw list that Relayout or an earlier rebuild left invalid is built again before use.
    if (!drawListValid_) {
        state_.ComputeExtent();
        RebuildDrawList();
    }

    const SetupStore& s = Setup();
    FrameInputs in;
    in.state = &state_;
    in.settings = FrameSettingsFromSetup(s);
    in.dpi = dpi_;
    in.client = client;
    for (const DrawListEntry& e : drawList_) {
        // Entries whose tile index falls outside the catalog are skipped.
        if (e.tileIndex < 0 || static_cast<size_t>(e.tileIndex) >= catalog_->tiles.Size()) continue;
        const TileRecord& tile = catalog_->tiles[static_cast<size_t>(e.tileIndex)];
        if (!ShouldPaintTile(*catalog_, tile)) continue;
        const MapSheet& sheet = catalog_->sheets[static_cast<size_t>(tile.mapIndex)];
        const TileCopy copy = ComputeTileCopy(tile, sheet, state_.viewExtent, state_.lonScale, state_.latScale);
        in.tiles.push_back(TileBlit{tile.bitmap.get(),
                                    {copy.source.left, copy.source.top, copy.source.right, copy.source.bottom},
                                    {copy.destination.left, copy.destination.top, copy.destination.right,
                                     copy.destination.bottom}});
    }
    // Copies the positions of the recorded or replayed track, as the ring orders them.
    for (const TrackPoint& p : track_.Ordered()) in.track.push_back(p.pos);
    in.replayingTrack = SimulationKind == kSimulateTrack;
    // The receiver's own verdict counts (RMC "V", GGA quality 0), not only that positions come.
    in.fixValid = fix_.positionValid && (fix_.statusValid || GetPositionSource() == kSimulation);
    // Positions count as arriving while fewer than kReceivingTicks ticks have passed since GPS
    // data, and always in simulation.
    in.gpsArriving = GetPositionSource() == kSimulation || fix_.ticksSinceGps < kReceivingTicks;
    in.positionReceived = positionReceived_;
    in.approachChartShown = catalog_->ApproachChartMark != kNoApproachChart;
    FillWarningLayers(in);
    panelsAndPoints_.FillFrame(in, *doc, state_, s, dpi_, fix_.altitude);
    FillInstrumentLayers(in, *doc);
    in.onlyMenuBar = !barsShown_;
    // The menu bar covers two of the soft-key places across the width.
    in.menuBarWidth = 2 * client.Width() / ui::SoftKeyBar::kPlaces;  // "Menu" and "Main Menu"
    in.menuBarHeight = menuBar_.Thickness(client.Height());
    // The right bar is drawn with the bottom bar's thickness, so it ends where the bottom bar
    // begins.
    in.drawSoftKeys = [this, client](platform::Canvas& c) {
        if (barsShown_) {
            rightBar_.Draw(c, client, bottomBar_.Thickness(client.Height()));
            bottomBar_.Draw(c, client);
        } else {
            menuBar_.Draw(c, client);
        }
    };

    // Traffic: a copy of the list, taken under its lock, while the readers go on merging.
    const std::vector<TrafficTarget> traffic = doc->nmea.traffic.Targets();
    const TrafficPicture& trafficPicture = trafficMonitor_.Picture();
    // No traffic layer is drawn when no target is known.
    if (!traffic.empty()) {
        in.drawTraffic = [this, &traffic](platform::Canvas& c) {
            DrawTrafficTargets(c, state_, traffic, state_.mapRect, dpi_);
        };
    }
    // The fault banner goes to the front of the list, ahead of every warning banner.
    if (TrafficMonitor::FaultShown(doc->nmea.traffic)) in.banners.insert(in.banners.begin(), kTrafficFaultPrefix + doc->nmea.traffic.ErrorCode());
    in.trafficAlert = trafficPicture.alertText;
    if (trafficPicture.insetVisible) {
        in.drawTrafficInset = [this, &trafficPicture, &in](platform::Canvas& c) {
            // Above the banner strip, and above the menu key while it is the only one.
            int lift = platform::ScaleToDpi(10, dpi_) + platform::ScaleToDpi(34, dpi_);
            if (in.onlyMenuBar) lift += in.menuBarHeight;
            DrawTrafficInset(c, trafficPicture.insetAlarm, TrafficInsetRect(state_.mapRect.bottom, lift), dpi_);
        };
    }

    const bool headingUp = state_.HeadingUpMovingMap();
    // The bearing to the active point is given only while a point is active.
    if (doc->navigation.State().activeIndex >= 0) in.bearingToActive = doc->navigation.State().bearingToNext;
    in.drawRoute = [this, doc, headingUp, &s](platform::Canvas& c) {
        RouteLayerInput r;
        r.state = &state_;
        r.points = &doc->navigation.Points();
        r.segments = &doc->navigation.Segments();
        r.activeIndex = doc->navigation.State().activeIndex;
        r.editing = routeEditing_;
        r.showRubberband = s.showRubberband;
        r.mapChanged = state_.mapChanged;
        r.colour1 = static_cast<platform::Colour>(s.routeColor1);
        r.colour2 = static_cast<platform::Colour>(s.routeColor2);
        r.lineWidth = s.routeLineWidth;
        r.selDist = s.selDist;
        r.aircraft = state_.aircraftPos;
        // In heading-up mode the route is drawn into the rotation square from its origin and
        // clipped to it; otherwise it is drawn into the frame at the map rectangle's position.
        r.origin = headingUp ? platform::Point{0, 0} : state_.mapRect.TopLeft();
        r.clip = headingUp ? platform::Rect{0, 0, state_.rotationSize, state_.rotationSize} : state_.mapRect;
        DrawRouteLayer(r, c);
    };
    platform::Canvas* square = nullptr;
    RotationReadRows readRows;  // the square's runs that the rotation reads: cleared, then drawn
    if (headingUp) {
        // Made once per size; each frame only clears it.
        const int side = state_.rotationSize;
        // The spans are computed anew for each frame's angle, because the rotation reads different
        // rows at each angle.
        readRows = RotationReadSpans(side, state_.mapRect, state_.RotationAngle());
        in.rotationRead = &readRows;
        // Creation fails only for a new size; on failure the whole frame is abandoned.
        if (rotationSurface_.Width() != side || rotationSurface_.Height() != side) {
            if (!rotationSurface_.Create(side, side, platform::colours::kWhite)) return;
        } else {
            // Only what the rotation reads; the rest of the square never reaches the frame.
            ClearRotationReadArea(rotationSurface_, readRows, platform::colours::kWhite, OpaqueTileAreas(in.tiles));
        }
        square = &rotationSurface_.GetCanvas();
        square->SetDpi(dpi_);
    }
    // Render calls this after drawing into the square, to turn the square into the map rectangle
    // of the frame.
    auto rotate = [&] {
        // Drawing into the frame surface is finished before its pixels are written directly.
        frame.ClearClip();
        (void)frame.GetPixel({0, 0});
        (void)square->GetPixel({0, 0});
        RotateIntoFrame(rotationSurface_, frameSurface_, state_.mapRect, state_.RotationAngle(),
                        [] { const CMovingMapDoc* d = TheDocument(); return d == nullptr || d->LoadingInProgress(); });
        frame.SetPixel({0, 0}, frame.GetPixel({0, 0}));  // the canvas takes the new pixels
    };
    // Render draws the layers into the frame, or into the square when heading-up, and calls rotate
    // when a square is used.
    renderer_.Render(in, frame, square, rotate);

    target.Blit(client, frameSurface_, {0, 0});
    const int64_t frequency = clock.PerformanceFrequency();
    // Draw time in seconds from the performance counter; 0 when the clock reports no frequency.
    state_.drawTime = frequency > 0 ? static_cast<double>(clock.PerformanceCounter() - started) / frequency : 0;

    // mapChanged stays set for three frames after a change; OnPointerDown sets it again and resets
    // the count.
    if (state_.mapChanged && ++mapChangedFrames_ >= 3) {
        state_.mapChanged = false;
        mapChangedFrames_ = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Operations

void CMapView::SetMode(int mode) {
    // SetMode returns false when the mode is already set, and then nothing is rebuilt.
    if (!state_.SetMode(mode)) return;
    SelectBars();
    Relayout();
}

void CMapView::ToggleHeadingUp() {
    state_.ToggleHeadingUp();
    // The heading-up choice is stored in the setup.
    Setup().headingUp = state_.headingUp;
    // From then on, for the rest of the run, place 5 of the right bar shows the heading-up key
    // instead of "Enroute Info".
    headingUpKeyShown_ = true;
    SelectBars();
    Relayout();
}

// A tap on the aircraft passes false: look-ahead toggles but the key keeps its text until the bars
// are next rebuilt.
void CMapView::ToggleLookAhead(bool changeKeyText) {
    const bool on = state_.ToggleLookAhead();
    if (changeKeyText && state_.mode == MovingMap)
        rightBar_.SetKey(kLookAheadKeyPlace, on ? "Center\nPos." : "Look\nAhead", command::kLookAhead);
    RebuildDrawList();
    Invalidate();
}

void CMapView::SetNativeScale() {
    const MapSheet* sheet = nullptr;
    // Chooses the sheet whose native scale the view takes: the approach chart at the mark when one
    // is shown, else the current map sheet, else none.
    const int mark = catalog_->ApproachChartMark;
    if (mark >= 0 && !catalog_->approachCharts.empty()) {
        // A mark past the end of the chart list falls back to the first chart. Example: mark 3
        // with two charts uses index 0.
        const size_t at = static_cast<size_t>(mark) < catalog_->approachCharts.size() ? static_cast<size_t>(mark) : 0;
        const int index = catalog_->approachCharts[at];
        if (index >= 0 && static_cast<size_t>(index) < catalog_->sheets.size()) sheet = &catalog_->sheets[static_cast<size_t>(index)];
    } else if (catalog_->CurrentMapIndex != -1 && mark < 0 &&
               static_cast<size_t>(catalog_->CurrentMapIndex) < catalog_->sheets.size()) {
        sheet = &catalog_->sheets[static_cast<size_t>(catalog_->CurrentMapIndex)];
    }
    // Terrain shown instead of charts, no approach chart: the terrain grid sets the scale.
    const CMovingMapDoc* doc = TheDocument();
    const bool approachChart = mark >= 0 && !catalog_->approachCharts.empty();
    // With charts hidden, terrain shown and no approach chart, the first terrain tile's cell
    // height and width set the scale instead.
    if (!state_.settings.showMap && state_.settings.terrainMap && !approachChart && doc != nullptr &&
        !doc->terrain.Tiles().empty()) {
        const TerrainTile& first = doc->terrain.Tiles().front();
        state_.SetNativeScale(sheet, first.cellHeight, first.cellWidth);
        return;
    }
    state_.SetNativeScale(sheet);
}

void CMapView::ZoomOptimal() {
    state_.mapChanged = true;
    const int before = catalog_->ApproachChartMark;
    // StepApproachChartMark decides the next mark from the current one and the number of approach
    // charts.
    const int after = StepApproachChartMark(before, static_cast<int>(catalog_->approachCharts.size()),
                                            state_.mode == MovingMap && false /* no active waypoint yet */);
    if (after != before) {
        catalog_->ApproachChartMark = after;
        // When automatic chart selection is tracking a chart (LastAutoChart not -1), it follows
        // the new mark.
        if (catalog_->LastAutoChart != -1) catalog_->LastAutoChart = after;
    }
    SetNativeScale();
    state_.ComputeExtent();
    RebuildDrawList();
    // The overview scale is remembered only when no approach chart is shown;
    // ReturnToAutomaticSelection restores it.
    if (catalog_->ApproachChartMark < 0) {
        state_.overviewLatScale = state_.latScale;
        state_.overviewLonScale = state_.lonScale;
    }
    Invalidate();
}

void CMapView::ReturnToAutomaticSelection() {
    // Restores the scale kept by ZoomOptimal, then the extent and draw list follow from it.
    catalog_->ApproachChartMark = kNoApproachChart;
    state_.latScale = state_.overviewLatScale;
    state_.lonScale = state_.overviewLonScale;
    state_.ComputeExtent();
    RebuildDrawList();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CMapView::OnViewCommand(int cmd) {
    using namespace command;
    // Read once before the switch and passed to the zoom commands, which take the approach chart
    // mark into account.
    const int mark = catalog_->ApproachChartMark;
    // "Move manual" moves the simulated aircraft; otherwise the keys move the map.
    const auto move = [this](MoveDirection d) {
        // MoveManually returns false outside manual simulation in moving-map mode; then the map
        // itself moves.
        if (!MoveManually(d)) state_.Move(d);
        UpdateStep();
        return true;
    };
    switch (cmd) {
        case kMenu:
            // The full bars are rebuilt before they are shown, so they reflect the current mode.
            barsShown_ = true;
            SelectBars();
            Relayout();
            return true;
        case kHideMenu:
            barsShown_ = false;
            Relayout();
            return true;
        case kZoomIn: state_.ZoomIn(mark); UpdateStep(); return true;
        case kZoomOut: state_.ZoomOut(mark); UpdateStep(); return true;
        case kZoomOptimal: ZoomOptimal(); return true;
        case kMoveNorth: return move(MoveDirection::North);
        case kMoveSouth: return move(MoveDirection::South);
        case kMoveEast: return move(MoveDirection::East);
        case kMoveWest: return move(MoveDirection::West);
        case kMovingMap: SetMode(MovingMap); UpdateStep(); return true;
        case kStaticMap: SetMode(StaticMap); UpdateStep(); return true;
        case kHeadingUp: ToggleHeadingUp(); UpdateStep(); return true;
        case kLookAhead: ToggleLookAhead(true); return true;
        case kLookMinus:
        case kLookPlus:
            // The look commands do nothing outside the moving map.
            if (state_.mode != MovingMap) return true;
            // With the attitude display, plus and minus change QNH by one step instead of the
            // look-ahead.
            if (Setup().showHorizont) {
                ChangeQnh(cmd == kLookPlus ? 1 : -1);
                return true;
            }
            // Example: at 0 a minus does nothing; a plus gives 20; at 200 a plus stays at 200
            // after clamping.
            if (state_.lookAhead != 0 || cmd == kLookPlus) {
                state_.lookAhead = std::clamp(state_.lookAhead + (cmd == kLookPlus ? kLookStep : -kLookStep), 0.0,
                                              static_cast<double>(kLookMax));
            }
            UpdateStep();
            return true;
        case kHorizonCommand: ToggleHorizon(); return true;
        case kHsiCommand: ToggleHsi(); return true;
        case kShowCdiCommand: ToggleCdi(); return true;
        case kAirspaceSectionCommand: ToggleAirspaceSection(); return true;
        case kShowTrack: Setup().showTrack = !Setup().showTrack; SaveSetupLater(); Invalidate(); return true;
        case kShowScale: Setup().showScale = !Setup().showScale; SaveSetupLater(); Invalidate(); return true;
        case kShowGlideRange:
            // The sign switches the rings; the glide ratio itself is kept.
            Setup().glidefactor = -Setup().glidefactor;
            SaveSetupLater();
            Invalidate();
            return true;
        case kShowZoomButtons:
            // Showing the zoom buttons again needs a relayout, because the buttons take room on
            // the map.
            state_.zoomButtonsHidden = false;
            Relayout();
            return true;
        case kClearTrack:
            if (ui::ShowMessage(LoadText(text::kDeleteTrack), "Track", ui::kMbYesNo | ui::kMbIconQuestion) == ui::kIdYes)
                ClearTrack();
            Invalidate();
            return true;
        case kDemoModeCommand:
            // The demonstration restarts only while the position source is the simulation.
            if (GetPositionSource() != kSimulation) return true;
            StartDemonstration();
            return true;
        case kMoveManualCommand:
            if (GetPositionSource() == kSimulation) {
                // Only the simulation kind changes; the aircraft then moves with the move keys
                // through MoveManually.
                SimulationKind = kMoveManual;
                DebugLog::Log().Format("CMapView::OnCommand: Move manual");
            }
            return true;
        case kSimulateTrackCommand:
            if (GetPositionSource() != kSimulation) return true;
            // The file-open page comes with the toolkit; a file given on the command line is used.
            if (!App().Options().replayFile.empty()) StartTrackReplay(App().Options().replayFile);
            return true;
        // The replay speeds are read by ReplayStep on the next simulation step.
        case kReplayPause: replay_.speed = kReplayPaused; return true;
        case kReplayPlay: replay_.speed = kReplayNormal; return true;
        case kReplayFastForward: replay_.speed = kReplayForward; return true;
        case kReplayRewindCommand: replay_.speed = kReplayRewind; return true;
        case kAcknowledgeCommand: AcknowledgeWarnings(); return true;
        // Returning false passes the command on; from a key, RunKeyAction hands it to the
        // application.
        case kExit: return false;  // the frame asks
        case kNextWaypoint:
        case kLastWaypoint:
            // Waypoint stepping acts only on the moving map, but the command counts as handled in
            // either mode.
            if (state_.mode == MovingMap) StepWaypoint(cmd == kNextWaypoint);
            return true;
        case kNearestAirports: ShowNearestAirports(); return true;
        case kNearestLastRoute:
        case kNearestCancel: NearestAirportChosen(cmd); return true;
        case kEditRouteOnScreen:
            Setup().routeEditEnable = !Setup().routeEditEnable;
            if (!Setup().routeEditEnable) routeEditing_ = false;
            Invalidate();
            return true;
        case kAddDelWaypoint: RouteEditAt(lastTapScreenPoint_, Setup().smartEdit); return true;
        case kAddCentrePoint:
        case kAddCentrePointSmart: RouteEditAt(state_.mapRectCentre, cmd == kAddCentrePointSmart, true); return true;
        case kSimulateRouteCommand:
            if (GetPositionSource() != kSimulation) return true;
            if (StartRouteSimulation()) ClearTrack();
            return true;
        case kStartSimulation: AskRouteSimulation(); return true;
        case kMainMenu: OpenMainMenu(); return true;
        case kSetupDialog: ShowSetupPages(); return true;
        case kDirectTo:
        case kChangeNextWp: OpenWaypointKeyboard(cmd); return true;
        default:
            // Commands 400..404 select an airport from the nearest list.
            if (cmd >= kNearestFirst && cmd <= kNearestLast) {
                NearestAirportChosen(cmd);
                return true;
            }
            // Anything else is checked against the commands of pages this program does not
            // contain.
            return HookUnbuiltCommand(cmd);
    }
}

// Returns true for a known command with no handler here, logging it so the caller does not pass it
// on. The commands 180..186 are swallowed without a log entry, and every other command returns
// false.
bool CMapView::HookUnbuiltCommand(int cmd) {
    // Commands of pages and layers that later subsystems bring: route and
    // waypoint pages and dialogs (2008), approach charts (151, 180..186, 2015, 2795),
    // enroute page (602, 140, 141, 603, 612), checklists (127, 600), airspaces (157, 2805),
    // overlays (2810, 2813, 2814, 2821..2823, 2837, 2841, 2842), balloon (2846).
    static const int kKnown[] = {2008, 151, 2015, 2795, 602, 140, 141, 603, 612,
                                 127, 600, 157, 2805, 2810, 2813, 2814, 2845, 2821, 2822,
                                 2823, 2837, 2841, 2842, 2846};
    if (cmd == command::kFlightLog) {
        DebugLog::Log().Format("CMapView::OnCommand: %d is not available in this build", cmd);
        return true;
    }
    for (int k : kKnown)
        if (k == cmd) {
            DebugLog::Log().Format("CMapView::OnCommand: %d is not available in this build", cmd);
            return true;
        }
    if (cmd >= 180 && cmd <= 186) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Simulation

namespace {
// Headless only: real time allowed for the terminal to take a replayed log's lines, and for the
// port's reader to show progress before the lines count as lost.
constexpr int kReplayWriteWaitMs = 1000;
// Headless only: how long the GPS reader may go without progress, and how long the traffic reader
// may take overall, before the written lines count as lost.
constexpr int kReaderStallMs = 2000;
}  // namespace

// Clears the recorded track, loads the demo track, and returns false when it has no points; the
// track is cleared even then. Traffic starts before the first step, so the first point already
// gets its traffic; the demo route is loaded after it.
bool CMapView::StartDemonstration() {
    ClearTrack();
    auto demo = LoadDemoTrack(Setup().trackDirectory);
    if (!demo || demo->points.empty()) return false;
    replay_.track = std::move(demo->points);
    replay_.index = 0;
    // The seconds of day run parallel to the track's points; FeedDemoTraffic indexes them by point
    // index.
    demoSeconds_ = std::move(demo->secondsOfDay);
    SimulationKind = kDemoTrack;
    StartDemoTraffic();
    DebugLog::Log().Format("CMapView::StartDemonstration: %d points, route %s", static_cast<int>(replay_.track.size()),
                           demo->routeFile.c_str());
    AdvanceSimulation();
    // The demonstration flies its own route, selected from where the track starts.
    if (CMovingMapDoc* doc = TheDocument()) doc->LoadRoute(demo->routeFile);
    return true;
}

// With a document the recorder's track is cleared; otherwise the view's own ring.
void CMapView::ClearTrack() {
    if (CMovingMapDoc* doc = TheDocument())
        doc->recorder.ClearTrack();
    else
        track_.Clear();
}

bool CMapView::MoveManually(MoveDirection direction) {
    // Manual moves act only in manual simulation, with simulation as the position source, and on
    // the moving map.
    if (SimulationKind != kMoveManual || GetPositionSource() != kSimulation || state_.mode != MovingMap) return false;
    const GeoPos to = state_.MovedByStep(GeoPos{fix_.latitude, fix_.longitude}, direction);
    // Indexed by the MoveDirection value, so that enum must list North, South, East, West in this
    // order.
    static constexpr int kCourse[] = {0, 180, 90, 270};  // North, South, East, West
    fix_.latitude = to.latitude;
    fix_.longitude = to.longitude;
    fix_.track = kCourse[static_cast<int>(direction)];
    fix_.positionValid = true;
    positionReceived_ = true;
    // Only position, track and validity are published; altitude and speed stay as they were.
    PublishSimulatedFix(false);
    return true;
}

void CMapView::PublishSimulatedFix(bool withMotion) {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr) return;
    // The lambda works on a copy of fix_, so the update reads a consistent set of values.
    const GpsFix f = fix_;
    doc->nmea.fix.Update([&f, withMotion](LiveFix& live) {
        live.fix.latitude = f.latitude;
        live.fix.longitude = f.longitude;
        live.fix.track = f.track;
        live.fix.positionValid = true;
        if (!withMotion) return;
        live.fix.altitude = f.altitude;
        live.fix.groundSpeed = f.groundSpeed;
        live.fix.statusValid = true;
    });
}

// Loads a recorded track file; on failure the loader's message is shown and nothing changes. On
// success the file's points drive the simulation, the loaded ring becomes the shown track, and any
// demonstration traffic stops.
bool CMapView::StartTrackReplay(const std::filesystem::path& file) {
    TrackRing ring;
    std::string message;
    if (!LoadTrackFile(file, ring, &message)) {
        ui::ShowMessage(message, "Trelvo", ui::kMbOk | ui::kMbIconExclamation);
        return false;
    }
    replay_.track = ToSimulationTrack(ring.Ordered());
    replay_.index = 0;
    StopDemoTraffic();
    track_ = std::move(ring);
    SetPositionSource(kSimulation);
    SimulationKind = kSimulateTrack;
    AdvanceSimulation();
    return true;
}

// Replays an NMEA log by making it the GPS port of this run. The log is served under a device path
// and the GPS port is reopened on it, while the in-memory sensor settings take that path so that
// the supervisor's reopens find it. A missing file, document or ports, or a failed start of the
// log, shows "Cannot Open".
bool CMapView::StartNmeaReplay(const std::filesystem::path& file) {
    CMovingMapDoc* doc = TheDocument();
    const auto bytes = platform::ReadFile(file);
    auto port = std::make_unique<NmeaLogPort>();
    if (!bytes || doc == nullptr || !doc->ports || !port->Start(*bytes)) {
        ui::ShowMessage("Cannot Open\n" + file.string(), "Trelvo", ui::kMbOk | ui::kMbIconExclamation);
        return false;
    }
    // The log's terminal is the GPS port of this run, so the supervision's re-opens find it
    // too; the settings file keeps the pilot's own port.
    const SensorSettings previous = *doc->nmea.Settings();
    SensorSettings settings = previous;
    settings.GpsPort = port->DevicePath();
    PortLink& gps = doc->ports->Gps();
    if (!gps.Open(settings.GpsPort, settings.GpsBaud)) {
        // The pilot's receiver stays the GPS.
        if (!previous.GpsPort.empty()) gps.Open(previous.GpsPort, previous.GpsBaud);
        ui::ShowMessage("Cannot Open\n" + settings.GpsPort, "Trelvo", ui::kMbOk | ui::kMbIconExclamation);
        return false;
    }
    doc->nmea.SetSettings(settings);
    DebugLog::Log().Format("CMapView::StartNmeaReplay: %s on %s", file.c_str(), settings.GpsPort.c_str());
    nmeaLog_ = std::move(port);
    nmeaStartMs_ = platform::CurrentClock().UtcMilliseconds();
    // The reader's byte count so far becomes the base, so that later comparisons count only bytes
    // of the log.
    nmeaParsedBase_ = gps.BytesParsed();
    // The log is the GPS: no simulation runs meanwhile (it would make the parser ignore it),
    // and a position the simulation left is no fix of this receiver.
    SetPositionSource(kWaitingForGps);
    SimulationKind = kSimulationNone;
    StopDemoTraffic();
    // The old position is marked invalid and the silence counter starts afresh, so time-outs and
    // the demonstration question count from the start of the log.
    doc->nmea.fix.Update([](LiveFix& live) { live.fix.positionValid = false; });
    doc->nmea.fix.ticksSinceGps = kInitialTicksSinceGps;
    // The first lines are fed at once; the replay timer takes over from then on.
    FeedNmeaReplay();
    return true;
}

void CMapView::FeedNmeaReplay() {
    if (!nmeaLog_) return;
    // Without a window the clock waits for the terminal to take the lines; in a window the
    // user interface never stalls for it (a full terminal drops them, like a receiver's).
    const bool headless = App().Options().headless;
    // Feed writes the lines due by the elapsed time and returns the milliseconds until the next
    // line, or a negative value at the end of the log.
    const int64_t next =
        nmeaLog_->Feed(platform::CurrentClock().UtcMilliseconds() - nmeaStartMs_, headless ? kReplayWriteWaitMs : 0);
    WaitForGpsReader();
    if (next >= 0) {
        // The wait until the next line is capped at 60 s.
        SetTimer(kNmeaReplayTimer, static_cast<int>(std::min<int64_t>(next, 60000)));
    } else {
        KillTimer(kNmeaReplayTimer);
        const GpsFix last = TheDocument() != nullptr ? TheDocument()->nmea.fix.Snapshot() : fix_;
        DebugLog::Log().Format("CMapView::FeedNmeaReplay: end of the log at %d %d (ms of arc)", last.latitude,
                               last.longitude);
        App().OnReplayFinished();
    }
}

// Headless only: polls every 1 ms until the reader has parsed, since the base, as many bytes as
// the log has written. When the count stops moving for 2 s the base is shifted so the counts
// match. Example: base 1000, 500 written, parse count stuck at 1300 gives a new base of 800, since
// 1300 - 800 = 500.
void CMapView::WaitForGpsReader() {
    // Simulated time does not wait for the port's reader thread: it gets real time to parse
    // what was written, so each frame shows where the log says the aircraft is then. In real
    // time (a window) the reader keeps up by itself.
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || !doc->ports || !nmeaLog_ || !App().Options().headless) return;
    const PortLink& gps = doc->ports->Gps();
    // The parse count last seen; each change restarts the stall clock.
    uint64_t seen = gps.BytesParsed();
    auto lastProgress = std::chrono::steady_clock::now();
    while (gps.BytesParsed() - nmeaParsedBase_ < nmeaLog_->BytesWritten()) {
        const uint64_t now = gps.BytesParsed();
        if (now != seen) {
            seen = now;
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::milliseconds(kReaderStallMs)) {
            // The reader took nothing for a while: the lines are lost (written while the port
            // was closed for a re-open). Count from here on.
            nmeaParsedBase_ = now - nmeaLog_->BytesWritten();
            DebugLog::Log().Format("CMapView::FeedNmeaReplay: the GPS port did not read the log in time");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CMapView::StartDemoTraffic() {
    CMovingMapDoc* doc = TheDocument();
    // Nothing happens when traffic already runs, when the document or its ports are missing, or
    // when the demonstration has no seconds of day.
    if (demoTraffic_ || doc == nullptr || !doc->ports || demoSeconds_.empty()) return;
    PortLink& port = doc->ports->Traffic();
    if (port.IsOpen()) return;  // a traffic unit of the pilot's keeps its port
    // The demo traffic comes from Demo.nmea in the track directory; without it the flight has no
    // traffic.
    const auto log = platform::ReadFile(platform::ResolvePath(Setup().trackDirectory, "\\Demo.nmea"));
    auto feed = std::make_unique<DemoTrafficFeed>();
    if (!log || !feed->Start(*log)) return;  // a flight without traffic
    if (!port.Open(feed->DevicePath(), Setup().tcasBaud)) {
        DebugLog::Log().Format("CMapView::StartDemonstration: Cannot open %s for TCAS Input", feed->DevicePath().c_str());
        return;
    }
    DebugLog::Log().Format("CMapView::StartDemonstration: traffic of the demo flight on %s", feed->DevicePath().c_str());
    // The parse base makes FeedDemoTraffic count only the bytes of the demo traffic.
    demoTrafficParsedBase_ = port.BytesParsed();
    demoTraffic_ = std::move(feed);
}

void CMapView::StopDemoTraffic() {
    if (!demoTraffic_) return;
    // The traffic port is closed only when the demo feed opened it, because the early return
    // leaves a pilot's traffic unit untouched.
    if (CMovingMapDoc* doc = TheDocument(); doc != nullptr && doc->ports) doc->ports->Traffic().Close();
    demoTraffic_.reset();
}

// Writes the demo traffic up to the second of day of the given point. Headless, it then waits up
// to 2 s in total for the port's reader; on time-out the base is shifted so the counts match, as
// for the GPS log.
void CMapView::FeedDemoTraffic(int pointIndex) {
    if (!demoTraffic_ || pointIndex < 0 || static_cast<size_t>(pointIndex) >= demoSeconds_.size()) return;
    const bool headless = App().Options().headless;
    demoTraffic_->FeedUntil(demoSeconds_[static_cast<size_t>(pointIndex)], headless ? kReplayWriteWaitMs : 0);
    CMovingMapDoc* doc = TheDocument();
    if (!headless || doc == nullptr || !doc->ports) return;
    // In simulated time the frame shows the traffic of the flown point: the reader gets real
    // time to parse it, as for a replayed GPS log.
    const PortLink& port = doc->ports->Traffic();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReaderStallMs);
    while (port.BytesParsed() - demoTrafficParsedBase_ < demoTraffic_->BytesWritten()) {
        if (std::chrono::steady_clock::now() > deadline) {
            demoTrafficParsedBase_ = port.BytesParsed() - demoTraffic_->BytesWritten();
            DebugLog::Log().Format("CMapView: the traffic port did not read the demo traffic in time");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Moves the simulation one step with ReplayStep and copies the resulting point into fix_ and the
// document. restarting is true when the index lies outside the track, that is at the start or
// after the last point. A copy of the state is taken first, so that a lap ending on a restart can
// be undone.
void CMapView::AdvanceSimulation() {
    if (SimulationKind == kMoveManual) return;
    const int pointsBefore = static_cast<int>(replay_.track.size());
    const bool restarting = replay_.index < 0 || replay_.index >= pointsBefore;
    ReplayState before = replay_;
    const ReplayResult r = ReplayStep(replay_, SimulationKind);
    // Without a window the run ends with the replay: the last frame shows its last point, not
    // the first one again (a step that passes the end at fast forward still shows its point).
    if (r.lapCompleted && restarting && App().OnReplayFinished()) {
        replay_ = std::move(before);
        return;
    }
    // The lap ended on a step from inside the track: this point is shown first, and the end is
    // reported afterwards.
    const bool finishedAfterThisPoint = r.lapCompleted && !restarting;
    // Traffic is fed for the point flown: the index before the step, or 0 on a restart.
    if (SimulationKind == kDemoTrack && r.fix) FeedDemoTraffic(restarting ? 0 : before.index);
    // A headless run that ends after this point keeps its recorded track.
    if (r.clearRecordedTrack && !(finishedAfterThisPoint && App().Options().headless)) ClearTrack();
    if (!r.fix) return;
    fix_.latitude = r.fix->latitude;
    fix_.longitude = r.fix->longitude;
    fix_.altitude = r.fix->altitude;
    fix_.track = r.fix->course;
    fix_.groundSpeed = r.fix->speed;
    fix_.positionValid = true;
    fix_.statusValid = true;
    positionReceived_ = true;
    // The simulated position is the program's position: whatever reads the document's fix
    // (navigation, the NMEA output) sees it like a received one.
    PublishSimulatedFix(true);
    // With NMEA output active, the simulated position is sent out like a received one.
    if (CMovingMapDoc* doc = TheDocument(); doc != nullptr && Setup().nmeaOutActive) SendNavigationOutput(doc->nmea);
    if (finishedAfterThisPoint) App().OnReplayFinished();
}

// ---------------------------------------------------------------------------------------------
// Timers

void CMapView::OnViewTimer(int timerId) {
    switch (timerId) {
        case kViewTimer: ViewTick(); break;
        case kFlingTimer:
            // FlingTick returns false once the fling has run out; the view timer, killed when the
            // fling started, then resumes.
            if (state_.FlingTick()) {
                RebuildDrawList();
                Invalidate();
            } else {
                KillTimer(kFlingTimer);
                SetTimer(kViewTimer, TimerPeriod());
            }
            break;
        case kSaveTimer:
            // The timer is killed first, so the delayed save runs once.
            KillTimer(kSaveTimer);
            SaveSetup();
            break;
        case kNmeaReplayTimer: FeedNmeaReplay(); break;
        default: break;
    }
}

void CMapView::ViewTick() {
    const bool horizon = Setup().showHorizont;
    // holdTicks_ is -1 while no hold is counted, and OnPointerDown sets it to 0. The menu opens on
    // the first tick after the press, or on the fourth 200 ms tick with the attitude display.
    // While drawing is paused the count stands still.
    if (holdTicks_ != -1 && !DrawingPaused()) {
        const int before = holdTicks_++;
        if (before == (horizon ? 3 : 0)) {
            holdTicks_ = -1;
            HookTapAndHoldMenu(pressPoint_);
        }
    }
    // The terrain lookup uses the fix_ of the previous tick, since SuperviseGps refreshes fix_
    // later in this tick; EvaluateWarnings then reads the elevation.
    LookUpTerrain();
    // Recording and take-off and landing detection are the document's: they go on whatever
    // the view shows.
    HookFuelReminder();
    if (CMovingMapDoc* doc = TheDocument()) doc->RecordingTick(horizon);
    SuperviseGps();
    NavigationTick();
    EvaluateWarnings();
    TickTraffic();
}

void CMapView::TickTraffic() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    TrafficTickInputs in;
    // The monitor's clock advances by the view timer's period in milliseconds.
    in.tickMs = TimerPeriod();
    in.attitudeShown = Setup().showHorizont;
    // The warning flag with value 2 switches the acoustic traffic warnings.
    in.acousticWarnings = (Setup().warnFlags & 2) != 0;
    // The frame of this tick (the update step invalidates) shows what this evaluation found.
    const std::string before = trafficMonitor_.Picture().alertText;
    const TrafficPicture& picture = trafficMonitor_.Tick(doc->nmea.traffic, in);
    // Logged as the alarm begins (its clock turns with every circle the aircraft flies).
    if (before.empty() && !picture.alertText.empty())
        DebugLog::Log().Format("CMapView: traffic alert \"%s\" (%d m)", picture.alertText.c_str(),
                               picture.alarm ? picture.alarm->relativeDistance : 0);
}

std::filesystem::path CMapView::TrafficClipFile(const std::string& clip) const {
    // The data set's own clip first, else the program's.
    return FindSoundFile(std::filesystem::path(Setup().configuredDataDirectory) / "Data" / "Airspaces", clip);
}

void CMapView::StepWaypoint(bool forward) {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    // The document is ticked at once, so the new active point's data shows without waiting for the
    // next timer tick.
    doc->navigation.StepActiveWaypoint(forward, false);
    doc->NavigationTick(fix_, catalog_->ApproachChartMark != kNoApproachChart);
    UpdateStep();
}

void CMapView::ShowNearestAirports() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    // The current navigation settings are applied before the search.
    doc->ApplyNavigationSettings();
    const size_t count = doc->navigation.FindNearestAerodromes(GeoPos{fix_.latitude, fix_.longitude});
    DebugLog::Log().Format("CMapView::OnCommand: %d nearest airports", static_cast<int>(count));
    if (count == 0) return;
    const auto& list = doc->navigation.NearestAerodromes();
    const platform::Rect client = Bounds();
    // Each key's height is the space above the bottom bar divided by the number of key places;
    // labels show the distance only when that height reaches 41 px.
    const int keyHeight = (client.Height() - bottomBar_.Thickness(client.Height())) / ui::SoftKeyBar::kPlaces;
    const bool withDistance = keyHeight >= kNearestLongLabelHeight;
    rightBar_.Clear();
    rightBar_.SetWidth(kNearestBarWidth);
    for (int i = 0; i < kNearestKeys; ++i) {
        // When fewer than five airports are found, the remaining keys show "----" and reload the
        // last route.
        if (static_cast<size_t>(i) < list.size())
            rightBar_.SetKey(i, NearestAerodromeText(list[static_cast<size_t>(i)], withDistance, Setup().distanceUnit == 1),
                             kNearestFirst + i);
        else
            rightBar_.SetKey(i, "----", kNearestLastRoute);
    }
    rightBar_.SetKey(5, "Last Route", kNearestLastRoute);
    rightBar_.SetKey(6, "Cancel", kNearestCancel);
    nearestBarShown_ = true;
    // The bars are shown if hidden, so the list is visible.
    if (!barsShown_) {
        barsShown_ = true;
        Relayout();
    }
    Invalidate();
}

// Acts only while the nearest bar is shown. A key 400..404 whose index lies within the list goes
// direct to that airport, and "Last Route" reloads the route file. Every command, including
// Cancel, restores the normal right bar.
void CMapView::NearestAirportChosen(int cmd) {
    CMovingMapDoc* doc = TheDocument();
    if (doc != nullptr && !doc->LoadingInProgress()) {
        const auto& list = doc->navigation.NearestAerodromes();
        const size_t index = static_cast<size_t>(cmd - kNearestFirst);
        if (cmd >= kNearestFirst && cmd <= kNearestLast && nearestBarShown_ && index < list.size()) {
            const RoutePoint to = RoutePointFromNearest(list[index]);
            doc->DirectTo(to, false);
            DebugLog::Log().Format("CMapView::OnCommand: direct to %s (%s)", to.key.c_str(), to.name.c_str());
        } else if (cmd == kNearestLastRoute && nearestBarShown_) {
            doc->LoadRoute(Setup().routeFile);
        }
    }
    // The previous right bar in every case.
    nearestBarShown_ = false;
    // The 240 px width set for the list is cleared before the normal keys return.
    rightBar_.SetWidth(0);
    SelectBars();
    UpdateStep();
}

GeoPos CMapView::ScreenToGeo(platform::Point at) const {
    // Screen coordinates are made relative to the map rectangle before conversion.
    return state_.PixelToGeo(at.x - state_.mapRect.left, at.y - state_.mapRect.top);
}

// The first match wins: a tapped route point is deleted, a tapped leg gets a new point before it,
// smart edit inserts the position where it fits, and otherwise the point is appended. The edited
// route is then saved and published.
void CMapView::RouteEditAt(platform::Point at, bool smartEdit, bool anyMode) {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    // The centre-point commands pass anyMode; taps edit only on the static map with route editing
    // enabled.
    if (!anyMode && (state_.mode != StaticMap || !Setup().routeEditEnable)) return;
    if (!state_.mapRect.Contains(at)) return;
    doc->ApplyNavigationSettings();
    Navigation& nav = doc->navigation;
    const platform::Point local{at.x - state_.mapRect.left, at.y - state_.mapRect.top};
    const GeoPos g = ScreenToGeo(at);
    const GeoPos aircraft{fix_.latitude, fix_.longitude};
    const int selDist = Setup().selDist;
    if (const int hit = HitRoutePoint(state_, nav.Points(), local, selDist); hit >= 0) {
        nav.DeleteRoutePoint(static_cast<size_t>(hit));
    } else if (const int leg = HitRouteLeg(state_, nav.Points(), local, selDist); leg >= 0) {
        nav.InsertRoutePointBefore(static_cast<size_t>(leg), RoutePointAtPosition(g));
    } else if (smartEdit) {
        nav.InsertTappedPosition(g, catalog_->ApproachChartMark == kNoApproachChart, aircraft);
    } else {
        nav.AppendRoutePoint(RoutePointAtPosition(g));
    }
    nav.RouteEdited(aircraft);
    doc->SaveEditedRoute();
    doc->PublishNavigationOutput(true);
    UpdateStep();
}

// Builds the simulated track from the route at the current altitude, steps once to its first
// point, then sets the index back to 0. The active leg is then chosen from the simulated start. A
// paused replay resumes at normal speed.
bool CMapView::StartRouteSimulation() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return false;
    if (doc->navigation.Points().empty()) {
        ui::ShowMessage("No Route active", "Trelvo", ui::kMbOk | ui::kMbIconExclamation);
        return false;
    }
    const std::vector<RouteSimulationPoint> route = BuildRouteSimulation(doc->navigation.Points(), fix_.altitude);
    replay_.track.clear();
    for (const RouteSimulationPoint& p : route)
        replay_.track.push_back({p.latitude, p.longitude, p.altitude, p.speed, p.course});
    replay_.index = 0;
    if (replay_.speed == kReplayPaused) replay_.speed = kReplayNormal;
    SimulationKind = kSimulateRoute;
    AdvanceSimulation();
    replay_.index = 0;
    doc->navigation.MutableState().waypointPassed = false;
    doc->navigation.SelectActiveLeg(GeoPos{fix_.latitude, fix_.longitude}, false);
    doc->NavigationTick(fix_, catalog_->ApproachChartMark != kNoApproachChart);
    DebugLog::Log().Format("CMapView::StartRouteSimulation: %d points", static_cast<int>(replay_.track.size()));
    UpdateStep();
    return true;
}

void CMapView::AskRouteSimulation() {
    // A running route simulation is stopped: replay paused, track cleared, and the position source
    // back to waiting for GPS.
    if (SimulationKind == kSimulateRoute) {
        SimulationKind = kSimulationNone;
        replay_.speed = kReplayPaused;
        ClearTrack();
        SetPositionSource(kWaitingForGps);
        UpdateStep();
        return;
    }
    // The timer is stopped while the question is open, so the next tick cannot ask again.
    KillTimer(kViewTimer);
    const bool yes =
        ui::ShowMessage("Start simulation ?", "Are you shure ?", ui::kMbYesNo | ui::kMbIconQuestion) == ui::kIdYes;
    SetTimer(kViewTimer, TimerPeriod());
    if (!yes) return;
    SetPositionSource(kSimulation);
    // The simulation starts at 3000 ft, converted to about 914 m.
    fix_.altitude = ScaleRound(kSimulationAltitudeFeet, kFeetToMetres);
    if (!StartRouteSimulation()) return;
    replay_.speed = kReplayNormal;
    ClearTrack();
}

void CMapView::NavigationTick() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    const int before = doc->navigation.State().activeIndex;
    doc->NavigationTick(fix_, catalog_->ApproachChartMark != kNoApproachChart);
    const NavState& nav = doc->navigation.State();
    // The values of the leg go to the log when the point changes and once a minute while they
    // change: an aircraft standing without a receiver does not grow the log.
    if (nav.activeIndex >= 0 && (nav.activeIndex != before || ++navigationLogTicks_ >= 60)) {
        navigationLogTicks_ = 0;
        char line[256];
        std::snprintf(line, sizeof line, "%s point %d %s: %.1f km, bearing %03.0f, ETE %d s, destination %.1f km, ETE %d s",
                      nav.activeIndex != before ? "new active" : "active", nav.activeIndex,
                      nav.activePoint.name.c_str(), nav.distanceToNext, nav.bearingToNext, nav.eteNext,
                      nav.distanceToDestination, nav.eteDestination);
        if (line != lastNavigationLog_) {
            lastNavigationLog_ = line;
            DebugLog::Log().Format("CMapView::NavigationTick: %s", line);
        }
    }
}

// A time-out of 0 switches it off, as for the re-open of the port.
static bool GpsTimedOut(int32_t ticksSinceGps, int gpsTimeout, bool horizon) {
    // The time-out is given in seconds of 1 s ticks. Example: gpsTimeout 10 means 10 ticks
    // normally, or 50 ticks of 200 ms with the attitude display, 10 s either way.
    return gpsTimeout > 0 && ticksSinceGps >= gpsTimeout * (horizon ? 5 : 1);
}

// Three paths. In simulation it steps the simulation. With the supervisor it copies the document's
// fix. Without one it copies the fix and asks the demonstration question itself. Each path except
// an early return after the demonstration starts ends in UpdateStep.
void CMapView::SuperviseGps() {
    const bool horizon = Setup().showHorizont;
    if (GetPositionSource() == kSimulation) {
        // With the attitude display the simulation steps only every fifth 200 ms tick, so it keeps
        // one point per second.
        if (SimulationKind != kMoveManual && (!horizon || ++simulationTicks_ % 5 == 0)) AdvanceSimulation();
        fix_.positionValid = true;
        UpdateStep();
        // The silence counter also counts in simulation; the frame treats simulation as arriving
        // regardless.
        ++fix_.ticksSinceGps;
        return;
    }
    // The GPS port of the document: its reader threads parse into the document's fix, and the
    // sensors' supervision keeps the receiving state, re-opens a silent port and asks about
    // the demonstration.
    CMovingMapDoc* doc = TheDocument();
    if (doc != nullptr && supervisor_) {
        supervisor_->Step(TimerPeriod());
        // The supervisor's question may have started the demonstration during this step, which
        // already set fix_.
        if (GetPositionSource() == kSimulation) return;  // the demonstration has just started
        fix_ = doc->nmea.fix.Snapshot();
        if (fix_.positionValid) positionReceived_ = true;
        // A fix older than the time-out is marked invalid in the view's copy only.
        if (GpsTimedOut(fix_.ticksSinceGps, Setup().gpsTimeout, horizon)) fix_.positionValid = false;
        UpdateStep();
        return;
    }
    if (doc != nullptr) {
        fix_ = doc->nmea.fix.Snapshot();
        if (fix_.positionValid) positionReceived_ = true;
    }
    // Recent data marks the GPS as receiving.
    if (fix_.ticksSinceGps < kReceivingTicks) SetPositionSource(kGpsReceiving);
    // After seven silent ticks the demonstration is offered.
    if (GetPositionSource() == kWaitingForGps && fix_.ticksSinceGps >= kDemoQuestionTicks) {
        // The source is set to receiving before asking, so the question is not repeated on the
        // next tick.
        SetPositionSource(kGpsReceiving);
        KillTimer(kViewTimer);
        const bool yes = ui::ShowMessage(kActivateDemoQuestion, kActivateDemoCaption, ui::kMbYesNo | ui::kMbIconQuestion) ==
                         ui::kIdYes;
        if (yes) {
            SetPositionSource(kSimulation);
            replay_.speed = kReplayNormal;
            StartDemonstration();
        }
        SetTimer(kViewTimer, TimerPeriod());
    }
    if (GetPositionSource() == kSimulation) return;  // the demonstration has just started
    if (GpsTimedOut(fix_.ticksSinceGps, Setup().gpsTimeout, horizon)) fix_.positionValid = false;
    UpdateStep();
    // The silence counter is the document's when one exists, otherwise the view's own.
    if (doc != nullptr)
        ++doc->nmea.fix.ticksSinceGps;
    else
        ++fix_.ticksSinceGps;
}

// ---------------------------------------------------------------------------------------------
// Touch

void CMapView::OnPointerDown(platform::Point p) {
    // The press point is cleared first; only a press that reaches the map sets it again. Tests run
    // in order: aircraft, bars, warning strip, zoom buttons, altimeter, panels, then the map.
    pressPoint_.x = kNoPress;
    state_.mapChanged = true;
    mapChangedFrames_ = 0;
    consumedPress_ = false;
    // On the moving map, a tap on the aircraft toggles look-ahead without changing the key text.
    if (renderer_.AircraftTapBox().Contains(p) && state_.mode == MovingMap) {
        ToggleLookAhead(false);
        consumedPress_ = true;
        return;
    }
    bool hit = barsShown_ ? (rightBar_.HitTest(p) || bottomBar_.HitTest(p)) : menuBar_.HitTest(p);
    if (!hit) {
        // A greyed key takes the press too: it is no tap on the map.
        const ui::SoftKeyBar* shown[] = {barsShown_ ? &rightBar_ : &menuBar_, barsShown_ ? &bottomBar_ : &menuBar_};
        for (const ui::SoftKeyBar* bar : shown)
            for (const ui::SoftKey& key : bar->Keys())
                if (key.visible && key.rect.Contains(p)) hit = true;
    }
    if (hit) {
        consumedPress_ = true;
        return;
    }
    // A tap on the warning strip acknowledges what it shows.
    if (TheDocument() != nullptr && TheDocument()->WarningsShown() &&
        WarningStrip(state_.mapRect, dpi_, false, 0).Contains(p) && AcknowledgeWarnings()) {
        consumedPress_ = true;
        return;
    }
    if (!state_.zoomButtonsHidden) {
        if (state_.zoomButtonPlus.Contains(p) || state_.zoomButtonMinus.Contains(p)) {
            // The zoom is posted as a command message, so it runs through the same path as the
            // soft keys.
            PostMessage(ui::kCommandMessage, state_.zoomButtonPlus.Contains(p) ? command::kZoomIn : command::kZoomOut);
            consumedPress_ = true;
            return;
        }
    }
    if (PressOnAltimeter(p)) return;
    if (state_.mode == MovingMap && PressOnPanels(p)) return;
    // A hold already being counted keeps its count.
    if (holdTicks_ == -1) holdTicks_ = 0;
    pressPoint_ = p;
    lastMove_ = p;
    draggingRoutePoint_ = -1;
    if (const CMovingMapDoc* doc = TheDocument();
        doc != nullptr && state_.mode == StaticMap && Setup().routeEditEnable && state_.mapRect.Contains(p)) {
        const platform::Point local{p.x - state_.mapRect.left, p.y - state_.mapRect.top};
        draggingRoutePoint_ = HitRoutePoint(state_, doc->navigation.Points(), local, Setup().selDist);
        routeEditing_ = draggingRoutePoint_ >= 0;
    }
}

void CMapView::OnPointerMove(platform::Point p, bool pressed) {
    // A panel drag takes the move before anything else.
    if (pressed && panelsAndPoints_.PointerMove(p)) {
        lastMove_ = p;
        Invalidate();
        return;
    }
    // Map dragging and route-point dragging happen only on the static map during a press.
    if (!pressed || state_.mode != StaticMap) return;
    if (pressPoint_.x == kNoPress) return;
    // Moving beyond the tolerance cancels tap-and-hold.
    if (Abs(p.x - pressPoint_.x) + Abs(p.y - pressPoint_.y) > kHoldMoveTolerance) holdTicks_ = -1;
    if (CMovingMapDoc* doc = TheDocument(); doc != nullptr && draggingRoutePoint_ >= 0) {
        // The picked route point follows the pointer; the map stays.
        const auto& points = doc->navigation.Points();
        if (static_cast<size_t>(draggingRoutePoint_) < points.size()) {
            RoutePoint moved = points[static_cast<size_t>(draggingRoutePoint_)];
            const GeoPos g = ScreenToGeo(p);
            moved.latitude = g.latitude;
            moved.longitude = g.longitude;
            doc->navigation.MoveRoutePoint(static_cast<size_t>(draggingRoutePoint_), moved);
        }
        lastMove_ = p;
        Invalidate();
        return;
    }
    // The offset is taken from the last move, so each event drags the map by its own increment.
    const int dx = p.x - lastMove_.x;
    const int dy = p.y - lastMove_.y;
    lastMove_ = p;
    if (dx == 0 && dy == 0) return;
    state_.DragBy(dx, dy);
    // Dragging an approach chart consumes the press, so the release does not return to automatic
    // selection.
    if (catalog_->ApproachChartMark != kNoApproachChart) consumedPress_ = true;
    // A fast enough drag starts a fling, which replaces the view timer with the fling timer.
    if (state_.StartFling(dx, dy)) {
        KillTimer(kViewTimer);
        SetTimer(kFlingTimer, kFlingTickMs);
    }
    RebuildDrawList();
    Invalidate();
}

void CMapView::OnPointerUp(platform::Point p) {
    holdTicks_ = -1;
    bool saveLayout = false;
    if (panelsAndPoints_.PointerUp(p, Bounds(), Setup(), &saveLayout)) {
        // The layout is saved at once instead of through the delayed save.
        if (saveLayout) SaveSetup();  // a moved panel is kept at once
        consumedPress_ = false;
        pressPoint_.x = kNoPress;
        Invalidate();
        return;
    }
    if (CMovingMapDoc* doc = TheDocument(); doc != nullptr && draggingRoutePoint_ >= 0 && state_.mode == StaticMap) {
        // The dragged point is placed where it was let go: a new position point.
        const size_t index = static_cast<size_t>(draggingRoutePoint_);
        draggingRoutePoint_ = -1;
        routeEditing_ = false;
        // A point released without moving is not moved; the release then goes on as an ordinary
        // tap.
        const bool moved = Abs(p.x - pressPoint_.x) + Abs(p.y - pressPoint_.y) > kHoldMoveTolerance;
        if (moved && index < doc->navigation.Points().size()) {
            doc->navigation.MoveRoutePoint(index, RoutePointAtPosition(ScreenToGeo(p)));
            doc->navigation.RouteEdited(GeoPos{fix_.latitude, fix_.longitude});
            doc->SaveEditedRoute();
            doc->PublishNavigationOutput(true);
            pressPoint_.x = kNoPress;
            UpdateStep();
            return;
        }
    }
    draggingRoutePoint_ = -1;
    routeEditing_ = false;
    const bool moved = pressPoint_.x != kNoPress &&
                       Abs(p.x - pressPoint_.x) + Abs(p.y - pressPoint_.y) > kHoldMoveTolerance;
    // A release outside the map, or of a press already taken, only ends the press.
    if (!state_.mapRect.Contains(p) || consumedPress_) {
        consumedPress_ = false;
        pressPoint_.x = kNoPress;
        return;
    }
    const int64_t now = platform::CurrentClock().SteadyMilliseconds();
    // The first release after start has lastUpMs_ below 0 and can never complete a double tap.
    const bool doubleTap = !moved && lastUpMs_ >= 0 && now - lastUpMs_ <= kDoubleTapMs &&
                           Abs(p.x - lastUp_.x) <= kDoubleTapPixels && Abs(p.y - lastUp_.y) <= kDoubleTapPixels;
    lastUpMs_ = now;
    lastUp_ = p;
    lastTapScreenPoint_ = p;
    // On the static map a double tap edits the route. A still tap leaves an approach chart, or
    // opens the chart of a tapped label when none is shown. On the moving map a still tap goes to
    // the approach-chart hook, which does nothing.
    if (state_.mode == StaticMap) {
        if (doubleTap) {
            HookDoubleTapRouteEdit(p);
        } else if (catalog_->ApproachChartMark != kNoApproachChart && !moved) {
            ReturnToAutomaticSelection();
        } else if (catalog_->ApproachChartMark == kNoApproachChart && !moved) {
            ChooseChartLabel(p);
        }
    } else if (!moved) {
        HookApproachChartDisplay();
    }
    pressPoint_.x = kNoPress;
}

// ---------------------------------------------------------------------------------------------
// Keys

void CMapView::OnKeyDown(int vk) {
    // The shown soft-key bars see a key first; only keys they do not take reach the hardware-key
    // map.
    const bool handled = barsShown_ ? (rightBar_.HandleKey(vk) || bottomBar_.HandleKey(vk)) : menuBar_.HandleKey(vk);
    if (handled) return;
    // The keys a desktop opens its menu bar with.
    if (vk == platform::vk::kF10 || vk == platform::vk::kApps) {
        RunMenuCommand(command::kMainMenu);
        return;
    }
    HandleKeyDown(vk);
}

void CMapView::OnKeyUp(int vk) { HandleKeyUp(vk); }

// Turns a KeyDispatch action into work: the negative actions are handled here, and any other value
// runs as a command, by the view or else by the application. Only kKeyUnhandled returns false.
bool CMapView::RunKeyAction(int action) {
    switch (action) {
        case kKeyUnhandled: return false;
        case kKeyApproachChartReset:
            // A static map showing an approach chart returns to automatic selection.
            if (catalog_->ApproachChartMark != kNoApproachChart) {
                catalog_->ApproachChartMark = kNoApproachChart;
                ZoomOptimal();
            }
            return true;
        case kKeyDisplayCycle: CycleDisplay(); return true;
        case kKeyPdaMenu: PostMenu(kPdaMenu, lastUp_); return true;
        case kKeyAcknowledge: AcknowledgeWarnings(); return true;
        default:
            if (!OnViewCommand(action)) App().OnCommand(action);
            return true;
    }
}

bool CMapView::HandleKeyDown(int vk) {
    const bool warningsShown = TheDocument() != nullptr && TheDocument()->WarningsShown();
    // Warnings shown on screen let the last soft-key code acknowledge them.
    return RunKeyAction(KeyDownAction(Setup(), state_.mode, Setup().showHorizont, vk, warningsShown));
}

bool CMapView::HandleKeyUp(int vk) {
    return RunKeyAction(KeyUpAction(Setup(), state_.mode, Setup().showHorizont, vk));
}

// ---------------------------------------------------------------------------------------------
// Hooks for later subsystems

bool CMapView::PressOnPanels(platform::Point p) {
    // A press on a panel is consumed and starts a possible drag from that point.
    const PanelPress press = panelsAndPoints_.PointerDown(p);
    if (press == PanelPress::None) return false;
    consumedPress_ = true;
    pressPoint_ = p;
    lastMove_ = p;
    // Pressing the next-waypoint panel steps the active waypoint forward.
    if (press == PanelPress::NextWaypoint) StepWaypoint(true);
    Invalidate();
    return true;
}

void CMapView::ChooseChartLabel(platform::Point p) {
    const auto& labels = panelsAndPoints_.ChartLabels();
    // A tapped chart label loads that airfield's approach charts; if loading fails the view stays
    // as it was. Otherwise the map centres on the label and shows the first chart at its native
    // scale.
    const int hit = HitChartLabel(labels, p);
    if (hit < 0) return;
    const ChartLabel& label = labels[static_cast<size_t>(hit)];
    DebugLog::Log().Format("CMapView: chart label %s", label.identifier.c_str());
    if (!catalog_->LoadApproachCharts(label.identifier)) return;
    state_.mapCentre = label.position;
    state_.selectedChartLabel = hit;
    catalog_->ApproachChartMark = 0;
    SetNativeScale();
    state_.ComputeExtent();
    RebuildDrawList();
    Invalidate();
}

void CMapView::HookTapAndHoldMenu(platform::Point at) {
    // The press ends here, so the release that follows is no tap.
    pressPoint_.x = kNoPress;
    // Opened once this tick is over, so the view timer keeps running under the menu.
    PostMenu(kTapHoldMenu, at);
}
void CMapView::HookDoubleTapRouteEdit(platform::Point at) { RouteEditAt(at, Setup().smartEdit); }
void CMapView::HookApproachChartDisplay() {}
void CMapView::LookUpTerrain() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    // Sets the elevation, or the unknown value when no tile covers the position.
    doc->terrain.TerrainElevation(fix_.latitude, fix_.longitude, &doc->terrainElevation);
}
void CMapView::HookFuelReminder() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    // The fuel reminder runs on UTC milliseconds with the current warning settings.
    doc->warnings.FuelTick(platform::CurrentClock().UtcMilliseconds(), WarningSettingsFromSetup(Setup()));
}

void CMapView::EvaluateWarnings() {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr || doc->LoadingInProgress()) return;
    const SetupStore& s = Setup();
    const WarningSettings settings = WarningSettingsFromSetup(s);
    // Position warnings wait for the first received position. FIS changes, sounds and events are
    // taken on every tick regardless.
    if (positionReceived_) {
        WarningInput in;
        in.aircraft = state_.aircraftPos;
        in.headingLineEnd = HeadingLineEnd(state_, s);
        in.altitudeMetres = fix_.altitude;
        in.groundMetres = doc->terrainElevation;
        in.groundSpeed = fix_.groundSpeed;
        doc->warnings.Evaluate(in, settings);
        doc->warnings.DescentUpdate(DescentInputFrom(doc->navigation.State(), fix_.groundSpeed, fix_.altitude),
                                    settings);
    }
    // The radio output announces the FIS sector's frequency as the aircraft changes sector.
    if (doc->warnings.TakeFisFrequencyChange())
        doc->SetFisFrequency(doc->warnings.State().fisAirspace.frequency);
    const std::filesystem::path configured = s.configuredDataDirectory;
    // Sounds are looked for in the data set's Airspaces folder and then in the data directory.
    PlayWarningSounds(doc->warnings.TakeSounds(), {configured / "Data" / "Airspaces", s.dataDirectory});
    RecordWarningEvents(doc->warnings.TakeEvents(), platform::CurrentClock().UtcNow(), s.trackDirectory);
}

bool CMapView::AcknowledgeWarnings() {
    CMovingMapDoc* doc = TheDocument();
    // Returns false when nothing is shown, so a tap on the strip then falls through to the map.
    if (doc == nullptr || !doc->WarningsShown()) return false;
    doc->AcknowledgeWarnings();
    // Acknowledging produces events, which are recorded at once.
    RecordWarningEvents(doc->warnings.TakeEvents(), platform::CurrentClock().UtcNow(), Setup().trackDirectory);
    Invalidate();
    return true;
}

void CMapView::FillWarningLayers(FrameInputs& in) {
    CMovingMapDoc* doc = TheDocument();
    if (doc == nullptr) return;
    const SetupStore& s = Setup();
    const WarningState& w = doc->warnings.State();
    const bool headingUp = state_.HeadingUpMovingMap();
    // The airspace layer draws in the same coordinates as the route: the square's origin when
    // heading-up, the map rectangle otherwise.
    in.drawAirspaces = [this, doc, &s, headingUp](platform::Canvas& c) {
        AirspaceLayerInputs a;
        a.db = &doc->airspaces;
        a.warnings = &doc->warnings.State();
        a.state = &state_;
        a.origin = headingUp ? platform::Point{0, 0} : state_.mapRect.TopLeft();
        a.showAirspace = s.showAirspace;
        a.altSelective = s.asAltSelective;
        a.safetyMargin = s.safetyMargin;
        // Airspace fills are drawn only with no approach chart shown and no active charts.
        a.fillsAllowed = catalog_->ApproachChartMark == kNoApproachChart && catalog_->ActiveChartCount <= 0;
        a.dpi = dpi_;
        DrawAirspaceLayer(c, a);
    };
    for (std::string& text : WarningBannerTexts(w, s.warnFlags)) in.banners.push_back(std::move(text));
    // The airspace banner is drawn only when the warning state and flags call for it.
    if (AirspaceBannerShown(w, s.warnFlags)) {
        in.drawWarningBanner = [this, doc, &s](platform::Canvas& c) {
            const platform::Rect client = Bounds();
            // The strip's position depends on whether only the menu bar is shown and on the width
            // of one key place.
            const platform::Rect strip = WarningStrip(state_.mapRect, dpi_, !barsShown_, client.Width() / ui::SoftKeyBar::kPlaces);
            AirspaceBannerStyle style;
            style.infoColor1 = static_cast<platform::Colour>(s.infoColor1);
            style.infoColor2 = static_cast<platform::Colour>(s.infoColor2);
            style.background = BannerBackground(style.infoColor2);
            style.dpi = dpi_;
            style.mapWidth = state_.mapWidth;
            DrawAirspaceWarningBanner(c, strip, doc->warnings.State().warnedAirspace, style);
        };
    }
    // The airspace section is drawn only when enabled, with the map shown, on the moving map.
    if (s.showAirspaceSection && s.showMap && state_.mode == MovingMap) {
        in.drawAirspaceSection = [this, doc, &s](platform::Canvas& c) {
            SectionLayout layout;
            layout.panelWidth = s.panelWidth;
            layout.panelHeight = s.panelHeight;
            layout.attitudeShown = s.showHorizont;
            layout.twoBars = barsShown_;
            layout.softKeyWidth = barsShown_ ? rightBar_.Thickness(Bounds().Height()) : 0;
            SectionInputs si;
            si.db = &doc->airspaces;
            si.aircraft = state_.aircraftPos;
            si.track = state_.aircraftTrack;
            si.altitudeMetres = fix_.altitude;
            si.scaleNm = s.sectionScaleX;
            si.kilometres = s.distanceUnit == 1;
            si.planeColor = static_cast<platform::Colour>(s.planeColor);
            si.dpi = dpi_;
            // Points without terrain give the unknown elevation.
            si.height = [doc](int32_t lat, int32_t lon) {
                int32_t h = kUnknownTerrainElevation;
                doc->terrain.TerrainElevation(lat, lon, &h);
                return h;
            };
            const SectionResult r = DrawAirspaceSection(c, SectionRect(state_.mapRect, layout), si, maxProfileHeight_);
            // The largest profile height is carried over from frame to frame through
            // maxProfileHeight_.
            maxProfileHeight_ = r.maxProfileHeight;
        };
    }
}

}  // namespace trelvo
