#pragma once
// The one document: it owns every loaded data set, the live fix and the shared XML file
// object, and runs the load pipeline once at start-up. The view and the pages read it and change
// it on the user-interface thread only; reader threads are owned here and stopped before the
// data they write is destroyed.
#include "app/FlightRecorder.hpp"
#include "app/StartupReporter.hpp"
#include "charts/ChartCatalog.hpp"
#include "charts/TerrainModel.hpp"
#include "database/AirspaceDatabase.hpp"
#include "database/OverlayStore.hpp"
#include "database/Runway.hpp"
#include "database/WaypointDatabase.hpp"
#include "foundation/GeoPos.hpp"
#include "foundation/XmlFile.hpp"
#include "navigation/Navigation.hpp"
#include "navigation/Warnings.hpp"
#include "sensors/GpsSupervisor.hpp"
#include "sensors/ImuService.hpp"
#include "sensors/NmeaContext.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

class CMovingMapDoc;
class ImuServiceLink;

// What the navigation asks of the program when its active point or route changes.
class DocumentNavigationListener final : public NavigationListener {
public:
    explicit DocumentNavigationListener(CMovingMapDoc& doc) : doc_(doc) {}
    void ActivePointChanged(const NavState& nav) override;
    void RouteChanged() override;

private:
    CMovingMapDoc& doc_;
};

// Posted to the view when loading has finished (wParam 1).
constexpr uint32_t kDocumentReadyMessage = 0x0400 + 43;

inline constexpr int kStartAltitudeMetres = 600;

class CMovingMapDoc {
public:
    CMovingMapDoc();
    ~CMovingMapDoc();
    CMovingMapDoc(const CMovingMapDoc&) = delete;
    CMovingMapDoc& operator=(const CMovingMapDoc&) = delete;

    // The load pipeline, in its fixed order, each stage announced through `reporter`.
    // False aborts start-up.
    bool OnNewDocument(StartupReporter& reporter);

    // Stops and joins every worker thread and flushes what must be kept. Called at exit before
    // the document is destroyed; safe to call twice.
    void Shutdown();

    bool LoadingInProgress() const { return loadingInProgress_.load(); }

    // The document's part of one tick of the view's timer: the flight recording and take-off
    // and landing detection on the current fix, and the clock from the GPS. Needs no window:
    // whatever keeps ticking while a page or dialog is open calls it.
    void RecordingTick(bool attitudeDisplay);
    XmlFile& Xml() { return xml_; }

    // The current position (starts at the settings' default position, 600 m).
    GeoPos currentPosition;
    int currentAltitude = kStartAltitudeMetres;

    // The text of the map source notice, or nullopt when there is none to show. An empty
    // notice file is deleted.
    std::optional<std::string> MapSourceNotice() const;

    // The one acknowledgement of everything shown in the warning strip (a tap on the strip,
    // SK_V7): airspace and minimum-altitude warnings, fuel and descent reminders, and the traffic
    // unit's fault ("TCAS Error").
    void AcknowledgeWarnings();
    // A warning, reminder or fault is shown that the acknowledgement would take away.
    bool WarningsShown() const;

    // The data sets, each loaded by its stage of the pipeline.
    ChartCatalog charts;
    std::unique_ptr<WaypointDatabase> waypoints;
    TerrainModel terrain;
    // Ground elevation under the current position, metres; unknown when no tile covers it.
    int32_t terrainElevation = kUnknownTerrainElevation;
    AirspaceDatabase airspaces;
    // The warnings and reminders over the airspaces and the aircraft state, and the airspace
    // texts of the panels; fed by the view every tick.
    WarningMonitor warnings;
    OverlaySet overlays;
    // The live fix, traffic and attitude record the reader threads write, and their ports.
    NmeaContext nmea;
    std::unique_ptr<SensorPorts> ports;
    // The IMU box and its attitude thread (writing nmea.attitude); during a demonstration or
    // replay without a real box, the simulated box driven by the replayed flight.
    ImuService imu{nmea};

    // ---- IMU box -------------------------------------------------------------------------
    // The attitude thread the IMU page pauses (ImuThread()->Pause()); null when none runs.
    // Its RunState() is kImuAbsent when no box was found.
    AttitudeThread* ImuThread() { return imu.Thread(); }
    // The attitude comes from the simulated box (the displays say "SIMULATED").
    bool ImuSimulated() const { return imu.Simulated(); }
    // The filter diagnostics and sensor temperatures ("ShowAHRSParams", the IMU page); none
    // while no filter runs (no box).
    std::optional<AttitudeDiagnostics> ImuDiagnostics() const;
    // The filter settings from the settings store; taken by the thread at its next cycle.
    void ApplyAttitudeSettings();
    // The recorded track, the track files, the flight log and the flight state.
    FlightRecorder recorder;
    // The IMU box's service operations for the IMU page; null while no box support runs.
    ImuServiceLink* ImuLink() { return imuLink_.get(); }

    // ---- Route and navigation ------------------------------------------------------------
    // The one route, its segment list and the navigation state of the active leg.
    Navigation navigation;
    // Runways and radio frequencies of the active aerodrome (emptied for other points).
    std::vector<Runway> runways;
    std::vector<AerodromeFrequency> frequencies;
    // The radio panel texts of the active point: its key (or "FREQ:") and "%7.3f" (or "---.---").
    std::string frequencyLabel = "FREQ:";
    std::string frequencyText = "---.---";
    // The FIS frequency the view shows (MHz, 0 = none); the airspace warnings set it.
    double FisFrequency() const { return fisFrequency_; }
    void SetFisFrequency(double mhz);

    // Loads a ".route" file or imports a FliteStar ".txt" plan (a name beginning with '\' is a
    // full path, else relative to RoutePath); true when at least one point was read. What the
    // pilot must be told goes to `message` (empty when nothing).
    bool LoadRoute(const std::string& name, std::string* message = nullptr);
    bool SaveRoute(const std::string& name);
    // After an on-screen edit: RouteFile becomes "default.route" and the route is saved there.
    void SaveEditedRoute();
    // The navigation settings from the settings store (called before each use).
    void ApplyNavigationSettings();
    // One view tick: navigation values, automatic switching, the output snapshot.
    void NavigationTick(const GpsFix& fix, bool approachChartShown);
    // The present position as the navigation sees it.
    GeoPos PresentPosition() const;
    // Publishes the immutable snapshot the NMEA output reads on the reader thread.
    void PublishNavigationOutput(bool radioChanged);
    // Direct-to from the present position; sends "$PDNSM" to the GPS with DKG4Flag on.
    void DirectTo(const RoutePoint& to, bool matchBoth);
    // Direct-to a tapped map position (a database point within WpThreshold takes its place).
    void DirectToPosition(GeoPos tapped);
    // A tapped map position into the route where it fits best (matched to the database while
    // no approach chart is shown); the route is saved as "default.route".
    void InsertTappedPosition(GeoPos tapped, bool approachChartShown);

private:
    // The stages; each logs and reports what it did.
    bool ReadMapConfig(StartupReporter& reporter);
    void LoadStartupRoute(StartupReporter& reporter);
    void LoadWaypoints(StartupReporter& reporter);
    void LoadTerrain(StartupReporter& reporter);
    void LoadAirspaces(StartupReporter& reporter);
    void LoadOverlays(StartupReporter& reporter);
    void OpenGpsPort(StartupReporter& reporter);
    bool StartReaderThreads(StartupReporter& reporter);
    bool StartAttitudeThread(StartupReporter& reporter);

    XmlFile xml_;
    DocumentNavigationListener navigationListener_{*this};
    double fisFrequency_ = 0.0;
    std::unique_ptr<SystemTimeService> deviceClock_;
    std::atomic<bool> loadingInProgress_{true};
    bool shutDown_ = false;
    std::unique_ptr<ImuServiceLink> imuLink_;
};

// The process-wide document (set by its constructor, cleared by its destructor).
CMovingMapDoc* TheDocument();

}  // namespace trelvo
