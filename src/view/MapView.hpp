#pragma once
// The moving-map view: the view state, the frame, the commands, the timers, touch and keys. The
// data sets that the document does not own yet (chart catalog, fix, recorded track, replay) are
// held here behind clearly named members until the document takes them over.
#include "app/MapViewBase.hpp"
#include "app/TrackFile.hpp"
#include "app/TrackReplay.hpp"
#include "charts/ChartCatalog.hpp"
#include "charts/DrawList.hpp"
#include "sensors/GpsFix.hpp"
#include "sensors/GpsSupervisor.hpp"
#include "sensors/DemoTraffic.hpp"
#include "sensors/NmeaLogPort.hpp"
#include "sensors/TrafficMonitor.hpp"
#include "sensors/TrafficSpeech.hpp"
#include "ui/SkinDialog.hpp"
#include "ui/SoftKeyBar.hpp"
#include "view/FrameRenderer.hpp"
#include "view/PanelPointLayers.hpp"
#include "view/ViewMenus.hpp"
#include "view/ViewState.hpp"

#include <memory>
#include <string>
#include <vector>

namespace trelvo {

// Commands of the view.
namespace command {
constexpr int kLookMinus = 128;
constexpr int kLookPlus = 129;
constexpr int kMenu = 131;
constexpr int kHideMenu = 132;
constexpr int kLookAhead = 169;
constexpr int kZoomIn = 2000;
constexpr int kZoomOut = 2001;
constexpr int kZoomOptimal = 2002;
constexpr int kMoveNorth = 2003;
constexpr int kMoveEast = 2004;
constexpr int kMoveWest = 2005;
constexpr int kMoveSouth = 2006;
constexpr int kMovingMap = 2010;
constexpr int kStaticMap = 2011;
constexpr int kHeadingUp = 2803;
constexpr int kShowTrack = 2800;
constexpr int kClearTrack = 2801;
constexpr int kShowZoomButtons = 2847;
constexpr int kShowScale = 2864;
constexpr int kShowGlideRange = 2839;
constexpr int kAirspaceSectionCommand = 172;
constexpr int kHsiCommand = 2014;
constexpr int kShowCdiCommand = 2798;
constexpr int kHorizonCommand = 2840;
}  // namespace command

// View timers.
constexpr int kViewTimer = 1;
constexpr int kFlingTimer = 6;
constexpr int kSaveTimer = 7;
// Writes a replayed NMEA log into its GPS port, paced by the log's own times.
constexpr int kNmeaReplayTimer = 20;

// Opens one of the view's pop-up menus once the current event is handled (wParam: the menu,
// lParam: the point, x in the low and y in the high 16 bits).
constexpr uint32_t kOpenMenuMessage = 0x0400 + 60;
enum ViewMenu : int { kTapHoldMenu = 1, kPdaMenu = 2, kPositionMenu = 3, kDisplayMenu = 4, kNearestMenu = 5 };

class CMapView final : public CMapViewBase {
public:
    explicit CMapView(CMovingMapApp& app);
    ~CMapView() override;

    // Drawing of one complete frame onto `target` (the window's frame).
    void OnDraw(platform::Canvas& target);
    // The update step: copies the fix, recomputes the extent and the draw list, invalidates.
    void UpdateStep();
    void SaveSetupLater();
    // One tick of the view timer.
    void ViewTick();

    // Demonstration and replay.
    bool StartDemonstration();
    bool StartTrackReplay(const std::filesystem::path& file);
    bool StartNmeaReplay(const std::filesystem::path& file);

    ViewState& State() { return state_; }
    const GpsFix& Fix() const { return fix_; }
    const TrackRing& RecordedTrack() const { return track_; }
    const FrameRenderer& Renderer() const { return renderer_; }
    bool BarsShown() const { return barsShown_; }
    const ui::SoftKeyBar& RightBar() const { return rightBar_; }
    const ui::SoftKeyBar& BottomBar() const { return bottomBar_; }
    ChartCatalog& Catalog() { return *catalog_; }
    int TimerPeriod() const;
    // What the menus show now.
    MenuContext CurrentMenuContext();
    // While a modal dialog, menu or page is shown over the map, the map is neither redrawn nor
    // given input; the document's work (recording, supervision, simulation) goes on.
    bool DrawingPaused() const;
    // The menu open now (0: none) and how many pop-up menus were opened (tests).
    int OpenMenu() const { return openMenu_; }
    int MenusOpened() const { return menusOpened_; }
    const ui::SoftKeyBar& MenuBar() const { return menuBar_; }
    // The skinned menu shown now, or nullptr.
    ui::CSKInputDialog* ActiveMenuDialog() { return activeDialog_; }
    const TrafficPicture& Traffic() const { return trafficMonitor_.Picture(); }
    PanelPointLayers& PanelsAndPoints() { return panelsAndPoints_; }
    // The instruments (MapViewInstruments.cpp): the CDI strip and HSI switches, and where the
    // last attitude frame put its altitude tape (empty while none is shown).
    bool CdiShown() const { return showCdi_; }
    bool HsiShown() const { return state_.settings.hsiOn; }
    const platform::Rect& AltimeterRect() const { return altimeterRect_; }
    TrafficSpeech& Speech() { return trafficSpeech_; }

protected:
    void PaintView(platform::Canvas& canvas) override;
    bool OnViewCommand(int command) override;
    void OnViewTimer(int timerId) override;
    void OnDocumentReady() override;
    void OnPointerDown(platform::Point p) override;
    void OnPointerMove(platform::Point p, bool pressed) override;
    void OnPointerUp(platform::Point p) override;
    void OnKeyDown(int virtualKey) override;
    void OnKeyUp(int virtualKey) override;
    void OnSize(platform::Size size) override;
    void OnViewMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override;

private:
    void BuildBars();
    void SelectBars();
    void GreyUnavailableKeys();
    void Relayout();
    void ApplySettings();
    bool RebuildDrawList();
    void SetMode(int mode);
    void ToggleHeadingUp();
    void ToggleLookAhead(bool changeKeyText);
    void ZoomOptimal();
    void SetNativeScale();
    void SuperviseGps();
    // The simulated position becomes the document's fix, so navigation and the NMEA output see
    // it like a received one (a manual move changes only the position and the track).
    void PublishSimulatedFix(bool withMotion);
    void AdvanceSimulation();
    // The navigation of the tick: values of the active leg, switching, the output snapshot.
    void NavigationTick();
    // "Next WP ->" / "<- Last WP".
    void StepWaypoint(bool forward);
    // The nearest aerodromes on the right bar (keys 400 to 404), and the choice made there.
    void ShowNearestAirports();
    void NearestAirportChosen(int command);
    // The double-tap route edit at a screen point: delete a point hit, insert into a leg hit,
    // else append (or, with smartEdit, the route's own insertion). anyMode: the commands that
    // add a point at the centre also act in the moving map.
    void RouteEditAt(platform::Point at, bool smartEdit, bool anyMode = false);
    GeoPos ScreenToGeo(platform::Point at) const;
    // The route simulation: "Simulate Route" and "Start simulation ?".
    bool StartRouteSimulation();
    void AskRouteSimulation();
    void FeedNmeaReplay();
    void LookUpTerrain();
    // The warnings of this tick over the whole airspace data set, whatever is shown; their
    // sounds and records.
    void EvaluateWarnings();
    // The strip, command 157 and SK_V7: true when something shown was acknowledged.
    bool AcknowledgeWarnings();
    void FillWarningLayers(FrameInputs& in);
    void WaitForGpsReader();
    // The traffic alarm, inset, speech and ageing of this tick.
    void TickTraffic();
    // The demonstration's traffic through the traffic port, at the flown point's time.
    void StartDemoTraffic();
    void StopDemoTraffic();
    void FeedDemoTraffic(int pointIndex);
    // The file of a spoken alert's clip.
    std::filesystem::path TrafficClipFile(const std::string& clip) const;
    bool HandleKeyDown(int vk);
    bool HandleKeyUp(int vk);
    bool RunKeyAction(int action);
    void ReturnToAutomaticSelection();
    void ClearTrack();
    // "Move manual": the move commands move the simulated aircraft.
    bool MoveManually(MoveDirection direction);

    // Places where later subsystems plug in; each does nothing yet.
    // A press on the instrument panels (moving map): true when they took it.
    bool PressOnPanels(platform::Point p);
    // A tap on a chart label of the static map loads that point's charts.
    void ChooseChartLabel(platform::Point p);
    void HookTapAndHoldMenu(platform::Point at);
    void HookDoubleTapRouteEdit(platform::Point at);
    void HookApproachChartDisplay();
    void HookFuelReminder();
    bool HookUnbuiltCommand(int command);

    // The instruments (MapViewInstruments.cpp): "Horizon", "HSI", "Show CDI", "Airspace
    // Section", the display cycle of the approach-chart key, QNH steps, and the frame's slots.
    void ToggleHorizon();
    void ToggleHsi();
    void ToggleCdi();
    void ToggleAirspaceSection();
    void CycleDisplay();
    void ChangeQnh(int delta);
    // A tap on the altitude tape while the attitude display is shown: true when it took it.
    bool PressOnAltimeter(platform::Point p);
    void FillInstrumentLayers(FrameInputs& in, CMovingMapDoc& doc);

    // The menus (MapViewMenus.cpp).
    void PostMenu(ViewMenu menu, platform::Point at);
    void OpenMainMenu();
    void OpenTapAndHoldMenu(platform::Point at);
    void OpenPdaMenu();
    void OpenPositionMenu();
    void OpenDisplayMenu();
    void OpenNearestAirportsMenu();
    ui::SkinPlace CurrentSkinPlace();
    void RunMenuCommand(int command);
    int RunMenuDialog(ui::CSKInputDialog& dialog);
    void SavePositionAsWaypoint();
    // The route choices of the tap-and-hold and position menus at a point of the screen.
    enum class MenuRouteAction { DirectTo, Insert, DeletePoint };
    void MenuRouteChoice(MenuRouteAction action, platform::Point at);
    void ApplyMapSetChange();
    // The waypoint keyboard and editors (MapViewWaypoints.cpp).
    void OpenWaypointKeyboard(int command);
    // The waypoint page of the tap-and-hold menu, or (userWpDialog) the "User WP" dialog of the
    // position menu, for the point near a screen position or a new one there.
    void EditWaypointAt(platform::Point at, bool userWpDialog);
    // The tap-and-hold menu's delete of the database point near a screen position.
    void DeleteWaypointAt(platform::Point at);
    // "Setup ...": the page set with the "Info" page (MapViewSetup.cpp).
    void ShowSetupPages();

    ViewState state_;
    FrameRenderer renderer_;
    // The instrument panels, the waypoint overlay and the chart labels.
    PanelPointLayers panelsAndPoints_;
    ui::SoftKeyBar menuBar_;
    ui::SoftKeyBar bottomBar_;
    ui::SoftKeyBar rightBar_;
    bool barsShown_ = false;
    bool headingUpKeyShown_ = false;  // the heading-up command has put its key on the right bar
    bool ready_ = false;
    int openMenu_ = 0;
    int menusOpened_ = 0;
    ui::CSKInputDialog* activeDialog_ = nullptr;
    platform::Point lastTapScreenPoint_{};
    // The CDI strip's switch (the HSI's is the view setting hsiOn), and the altitude tape of the
    // last attitude frame.
    bool showCdi_ = false;
    platform::Rect altimeterRect_;

    // Held here until the document owns them.
    ChartCatalog ownCatalog_;  // empty: stands in while there is no document
    ChartCatalog* catalog_ = &ownCatalog_;
    std::vector<DrawListEntry> drawList_;
    bool drawListValid_ = false;
    GpsFix fix_;
    bool positionReceived_ = false;
    // The recorded track is the document's; without a document the view keeps its own.
    TrackRing ownTrack_;
    TrackRing& track_;
    ReplayState replay_;
    // An NMEA log replayed through a pseudo-terminal as the document's GPS port.
    std::unique_ptr<NmeaLogPort> nmeaLog_;
    uint64_t nmeaParsedBase_ = 0;
    // The supervision of the document's GPS port (receiving state, re-open, demo question).
    std::unique_ptr<GpsSupervisor> supervisor_;
    int64_t nmeaStartMs_ = 0;

    // The demonstration's traffic (while no traffic unit of the pilot's has the port).
    std::unique_ptr<DemoTrafficFeed> demoTraffic_;
    std::vector<int32_t> demoSeconds_;
    uint64_t demoTrafficParsedBase_ = 0;
    // Traffic: the speech worker before the monitor that starts it, so it outlives it.
    TrafficSpeech trafficSpeech_;
    TrafficMonitor trafficMonitor_;

    platform::Bitmap frameSurface_;
    platform::Bitmap rotationSurface_;
    int mapChangedFrames_ = 0;

    // Input state.
    platform::Point pressPoint_{-9999, 0};
    platform::Point lastMove_{};
    int holdTicks_ = -1;
    bool consumedPress_ = false;
    int64_t lastUpMs_ = -1;
    platform::Point lastUp_{};

    // Route editing on the map: the point being dragged (-1: none), the route shown as edited.
    int draggingRoutePoint_ = -1;
    bool routeEditing_ = false;
    bool nearestBarShown_ = false;
    int navigationLogTicks_ = 0;
    std::string lastNavigationLog_;

    // Timer-driven work.
    int simulationTicks_ = 0;
    int dpi_ = platform::kDefaultDpi;
    // Highest terrain of the previous section profile (metres), for its vertical scale.
    int maxProfileHeight_ = 0;
};

}  // namespace trelvo
