#include "app/Document.hpp"

#include "app/AppState.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "database/AirspaceLoader.hpp"
#include "platform/Files.hpp"

#include <fstream>
#include <iterator>

namespace trelvo {

namespace {
CMovingMapDoc* g_document = nullptr;

// A stage whose subsystem is not part of this build yet says so in the log, so a missing data
// set is never mistaken for a failed load.
void NothingLoadedYet(const char* stage) {
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %s: nothing loaded yet", stage);
}

// The loaders sit below the application; these adapters hand what they must say to the
// start-up window and the message box.
class ChartNotices final : public ChartReporter {
public:
    explicit ChartNotices(StartupReporter& r) : r_(r) {}
    void ShowMessage(const std::string& text) override { r_.Notice(text); }

private:
    StartupReporter& r_;
};

class WaypointNotices final : public WaypointReporter {
public:
    explicit WaypointNotices(StartupReporter& r) : r_(r) {}
    void ShowMessage(const std::string& text) override { r_.Notice(text); }
    void Progress(const std::string& text) override { r_.Stage(text); }

private:
    StartupReporter& r_;
};

class LoadNotices final : public LoadFeedback {
public:
    explicit LoadNotices(StartupReporter& r) : r_(r) {}
    void Progress(std::string_view text) override { r_.Progress(std::string(text)); }
    void Message(std::string_view text, Icon) override { r_.Notice(std::string(text)); }

private:
    StartupReporter& r_;
};

ChartSettings ChartSettingsFromSetup(const SetupStore& setup) {
    ChartSettings s;
    s.mapDirectory = setup.mapDirectory;
    s.useScaleInfo = setup.useScaleInfo;
    s.zoomOptMode = setup.zoomOptMode;
    s.showMap = setup.showMap;
    s.tileCacheBudget = static_cast<uint64_t>(setup.tileCacheMegabytes) << 20;
    return s;
}

SensorSettings SensorSettingsFromSetup(const SetupStore& setup) {
    SensorSettings s;
    s.GpsPort = setup.gpsPort;
    s.GpsBaud = setup.gpsBaud;
    s.AutoSearchCom = setup.autoSearchCom;
    s.GpsTimeout = setup.gpsTimeout;
    s.GpsInitString = setup.gpsInitString;
    s.GPSLatency = setup.gpsLatency;
    s.GpsWarning = setup.gpsWarning;
    s.NMEAOutPort = setup.nmeaOutPort;
    s.NMEAOutBaud = setup.nmeaOutBaud;
    s.NMEAOutActive = setup.nmeaOutActive;
    s.TCASPort = setup.tcasPort;
    s.TCASBaud = setup.tcasBaud;
    s.TCASActive = setup.tcasActive;
    s.SpeedScale = setup.speedScale;
    s.SpeedOffset = setup.speedOffset;
    s.AltScale = setup.altScale;
    s.AltOffset = setup.altOffset;
    s.AltitudeOffset = setup.altitudeOffset;
    s.SystemTimeFromGPS = setup.systemTimeFromGps;
    s.AcceptGnssTalkers = setup.acceptGnssTalkers;
    s.SerialPortMap = setup.serialPortMap;
    return s;
}
}  // namespace

CMovingMapDoc* TheDocument() { return g_document; }

CMovingMapDoc::CMovingMapDoc() : charts(ChartSettingsFromSetup(Setup())) {
    const SetupStore& setup = Setup();
    currentPosition = GeoPos{setup.defaultLat, setup.defaultLon};
    nmea.SetSettings(SensorSettingsFromSetup(setup));
    // Until a receiver says otherwise the aircraft is at the configured start position.
    nmea.fix.Update([&setup](LiveFix& live) {
        live.fix.latitude = setup.defaultLat;
        live.fix.longitude = setup.defaultLon;
        live.fix.altitude = kStartAltitudeMetres;
    });
    BindPositionSource(&nmea.positionSource);
    g_document = this;
}

CMovingMapDoc::~CMovingMapDoc() {
    Shutdown();
    BindPositionSource(nullptr);
    if (g_document == this) g_document = nullptr;
}

void CMovingMapDoc::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The reader threads write the fix and the traffic list: they are stopped and joined here,
    // before the data they write goes away.
    ports.reset();
}

bool CMovingMapDoc::OnNewDocument(StartupReporter& reporter) {
    SetPositionSource(kWaitingForGps);

    reporter.Stage("Read map configuration ...");
    if (!ReadMapConfig(reporter)) {
        const char* text = "No Maps installed !";
        reporter.Notice(text);
        DebugLog::Log().Format("CMovingMapDoc::OnNewDocument %s", text);
    }

    reporter.Stage("Load route ...");
    LoadRoute(reporter);

    reporter.Stage("Load waypoints ...");
    LoadWaypoints(reporter);

    reporter.Stage("Load Elevation Model ...");
    LoadTerrain(reporter);

    reporter.Stage("Load Airspaces ...");
    LoadAirspaces(reporter);

    if (Setup().top50Overlay) {
        reporter.Stage("Load Top50 Overlay ...");
        LoadOverlays(reporter);
    }

    reporter.Stage("Open GPS Port ...");
    OpenGpsPort(reporter);
    if (!StartReaderThreads(reporter)) return false;
    if (!StartAttitudeThread(reporter)) return false;

    loadingInProgress_ = false;
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: loaded");
    return true;
}

bool CMovingMapDoc::ReadMapConfig(StartupReporter& reporter) {
    ChartNotices notices(reporter);
    charts.SetReporter(&notices);
    const bool any = charts.ReadMapConfig();
    charts.SetReporter(nullptr);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu charts", charts.sheets.size());
    return any;
}

void CMovingMapDoc::LoadRoute(StartupReporter&) { NothingLoadedYet("route"); }

void CMovingMapDoc::LoadWaypoints(StartupReporter& reporter) {
    WaypointNotices notices(reporter);
    waypoints = std::make_unique<WaypointDatabase>(Setup().waypointDirectory, &notices);
    if (waypoints->LoadWaypointCache()) {
        // The rebuild announces its own steps ("Update Waypoint database...", "Sort
        // Waypoints ...", "Save Database ...") and shows no dialog.
        waypoints->Rebuild();
    }
    waypoints->SetReporter(nullptr);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu waypoints", waypoints->Waypoints().size());
}

void CMovingMapDoc::LoadTerrain(StartupReporter&) {
    const size_t tiles = terrain.LoadTerrain(Setup().configuredDataDirectory);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu terrain tiles", tiles);
}

void CMovingMapDoc::LoadAirspaces(StartupReporter& reporter) {
    LoadNotices notices(reporter);
    const AirspaceLoadResult result = XMLLoadAirspace(airspaces, Setup().configuredDataDirectory, notices);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu airspaces (%s)", airspaces.airspaces.size(),
                           result.fromCache ? "cache" : "parsed");
    warnings.SetDatabase(&airspaces);
}

void CMovingMapDoc::AcknowledgeWarnings() { warnings.Acknowledge(); }

bool CMovingMapDoc::WarningsShown() const { return warnings.AnyShown(); }

void CMovingMapDoc::LoadOverlays(StartupReporter& reporter) {
    LoadNotices notices(reporter);
    trelvo::LoadOverlays(overlays, Setup().dataDirectory, notices);
}

void CMovingMapDoc::OpenGpsPort(StartupReporter&) {
    ports = std::make_unique<SensorPorts>(nmea);
}

bool CMovingMapDoc::StartReaderThreads(StartupReporter&) {
    // Opens the GPS port (with its initialisation string), the NMEA output and the traffic
    // port, and starts both reader threads; ports that cannot be opened are logged and the
    // program runs on.
    ports->Start();
    return true;
}

bool CMovingMapDoc::StartAttitudeThread(StartupReporter&) {
    NothingLoadedYet("attitude thread");
    return true;
}

std::optional<std::string> CMovingMapDoc::MapSourceNotice() const {
    const auto file = platform::ResolvePath(Setup().mapDirectory, "\\Aip\\AIPLF.txt");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto bytes = platform::ReadFile(file);
    if (!bytes) return std::nullopt;
    if (bytes->empty()) {
        std::filesystem::remove(file, ec);
        return std::nullopt;
    }
    return *bytes;
}

}  // namespace trelvo
