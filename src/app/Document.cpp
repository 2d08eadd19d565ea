/*
 * Builds the moving-map document from the settings store and runs its start-up stages in a fixed
 * order, each announced through a StartupReporter. The constructor connects the settings to the
 * chart catalog, the NMEA context, the navigation, the flight recorder and the IMU service, then
 * publishes itself as the process-wide document. After start-up the view's timer calls
 * RecordingTick and NavigationTick. Route loading, direct-to and tapped edits each publish a fresh
 * navigation snapshot for the NMEA output. Shutdown stops the reader and attitude threads before
 * the data they write is destroyed.
 */
#include "app/Document.hpp"

#include "app/AppState.hpp"
#include "app/SetupStore.hpp"
#include "app/TextResources.hpp"
#include "sensors/GpsTime.hpp"
#include "sensors/ImuBoxLink.hpp"
#include "foundation/DebugLog.hpp"
#include "database/AirspaceLoader.hpp"
#include "navigation/RouteFile.hpp"
#include "sensors/NmeaSentence.hpp"
#include "platform/Files.hpp"
#include "sensors/TrafficMonitor.hpp"
#include "sensors/FtdiImuTransport.hpp"
#include "platform/Clock.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace trelvo {

namespace {
// Set as the constructor's last step. The destructor clears it only while it still points at the
// instance being destroyed.
CMovingMapDoc* g_document = nullptr;

// The real box over USB, matched as its settings say; without one attached the attitude
// thread logs "IMUInit: No IMU !" once and ends.
std::unique_ptr<ImuTransport> RealImuTransport() {
    // The settings are read from the store on each call, so starting the attitude thread uses
    // whatever device and EEPROM offset are configured at that moment.
    FtdiImuSettings settings;
    settings.device = Setup().imuDevice;
    settings.eepromOffset = Setup().imuEepromOffset;
    return std::make_unique<FtdiImuTransport>(std::move(settings));
}

// The loaders sit below the application; these adapters hand what they must say to the
// start-up window and the message box.
class ChartNotices final : public ChartReporter {
public:
    // Each adapter holds a reference to a reporter that must outlive it, so each is created on the
    // stack of the stage that uses it.
    explicit ChartNotices(StartupReporter& r) : r_(r) {}
    void ShowMessage(const std::string& text) override { r_.Notice(text); }

private:
    StartupReporter& r_;
};

class WaypointNotices final : public WaypointReporter {
public:
    explicit WaypointNotices(StartupReporter& r) : r_(r) {}
    void ShowMessage(const std::string& text) override { r_.Notice(text); }
    // Waypoint progress becomes a stage line, so the database rebuild's own steps appear like
    // pipeline stages.
    void Progress(const std::string& text) override { r_.Stage(text); }

private:
    StartupReporter& r_;
};

class LoadNotices final : public LoadFeedback {
public:
    explicit LoadNotices(StartupReporter& r) : r_(r) {}
    void Progress(std::string_view text) override { r_.Progress(std::string(text)); }
    // The icon is ignored: every loader message becomes a plain notice.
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
    // The cast to 64 bits comes before the shift, so large budgets do not overflow int. For
    // example, 64 MB becomes 64 << 20 = 67108864 bytes.
    s.tileCacheBudget = static_cast<uint64_t>(setup.tileCacheMegabytes) << 20;
    return s;
}

RecorderSettings RecorderSettingsFromSetup(const SetupStore& setup) {
    RecorderSettings r;
    r.trackDirectory = setup.trackDirectory;
    r.dataDirectory = setup.dataDirectory;
    r.stallSpeed = setup.stallSpeed;
    r.wpThreshold = setup.wpThreshold;
    // The logbook labels come from the text resources on every call, so a language change reaches
    // the next entry written.
    r.texts = LogbookTexts{LoadText(text::kLogDate), LoadText(text::kLogFlightTime), LoadText(text::kLogStart),
                           LoadText(text::kLogLanding)};
    return r;
}

// A fix silent for "GpsTimeout" ticks (five times as many at 200 ms) is no fix; 0 switches
// the time-out off.
bool GpsTimedOut(int32_t ticksSinceGps, int gpsTimeout, bool attitudeDisplay) {
    // For example, with GpsTimeout 3 the fix goes stale after 3 ticks, or after 15 with the
    // attitude display. A negative GpsTimeout also disables the check.
    return gpsTimeout > 0 && ticksSinceGps >= gpsTimeout * (attitudeDisplay ? 5 : 1);
}

SensorSettings SensorSettingsFromSetup(const SetupStore& setup) {
    SensorSettings s;
    // A one-to-one copy from the store; only the field names differ.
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

// Null before the constructor finishes and after the destructor runs.
CMovingMapDoc* TheDocument() { return g_document; }

// The chart catalog is initialised in the member list, so its settings are fixed before the body
// runs.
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
    // The destructor unbinds this source with nullptr, so the binding never outlives the NMEA
    // context.
    BindPositionSource(&nmea.positionSource);
    // The baud rate is fetched through a lambda on each use, so a changed IMU baud setting takes
    // effect without rebuilding the link.
    imuLink_ = std::make_unique<ImuBoxLink>(imu, [] { return Setup().imuBaud; });
    // The listener is registered before the first navigation settings are applied, so any
    // active-point change already reaches the document.
    navigation.SetListener(&navigationListener_);
    ApplyNavigationSettings();
    // The clock from the GPS ("SystemTimeFromGPS"): set only where the program may.
    deviceClock_ = std::make_unique<LinuxSystemTime>();
    // nmea holds only a raw pointer to the clock owned here; the destructor clears it after
    // Shutdown.
    nmea.systemTime = deviceClock_.get();
    recorder.Configure(RecorderSettingsFromSetup(setup));
    // The lambda captures this, so the recorder must not use it after the document is gone.
    recorder.SetTimeSource([this] { return CurrentTime(nmea); });
    // Published last, once every member is wired up.
    g_document = this;
}

CMovingMapDoc::~CMovingMapDoc() {
    // Threads are stopped first, so no reader writes to the fix, the clock or the position source
    // while they are being detached.
    Shutdown();
    nmea.systemTime = nullptr;
    BindPositionSource(nullptr);
    if (g_document == this) g_document = nullptr;
}

void CMovingMapDoc::Shutdown() {
    // The flag makes a second call, such as the destructor's after an explicit Shutdown, do
    // nothing.
    if (shutDown_) return;
    shutDown_ = true;
    // The reader threads write the fix and the traffic list: they are stopped and joined here,
    // before the data they write goes away.
    ports.reset();
    // The attitude thread writes the attitude record.
    imu.Stop();
    // The track points not yet in the day's file, and a flight log entry not yet written.
    recorder.FlushAtExit();
}

void CMovingMapDoc::RecordingTick(bool attitudeDisplay) {
    const SetupStore& setup = Setup();
    // The setup dialog and the language may have changed them since the last tick.
    recorder.Configure(RecorderSettingsFromSetup(setup));
    // The tick works on a copy, so reader-thread writes cannot change the fix partway through.
    GpsFix fix = nmea.fix.Snapshot();
    if (GetPositionSource() == kSimulation) {
        // In simulation the replayed fix always counts as valid, and the GPS time-out is not
        // applied.
        fix.positionValid = true;
    } else {
        // The time-out can only clear validity, never set it.
        if (GpsTimedOut(fix.ticksSinceGps, setup.gpsTimeout, attitudeDisplay)) fix.positionValid = false;
        // The first complete GPS time of the run sets the clock when the pilot asked for it.
        if (fix.positionValid) CurrentTime(nmea);
    }
    // Passing the loading flag lets the recorder tell ticks during start-up from ticks after it.
    recorder.Tick(fix, attitudeDisplay, LoadingInProgress());

    // A replayed flight (demonstration, track or route) drives the simulated IMU box when no
    // real one runs; manual moves and a live GPS never do.
    ApplyAttitudeSettings();
    const int kind = SimulationKind.load();
    const bool replayedFlight = GetPositionSource() == kSimulation &&
                                (kind == kDemoTrack || kind == kSimulateTrack || kind == kSimulateRoute);
    // The IMU gets steady-clock seconds. For example, 12345 ms becomes 12.345.
    imu.Tick(replayedFlight, fix, static_cast<double>(platform::CurrentClock().SteadyMilliseconds()) / 1000.0);
}

void CMovingMapDoc::ApplyAttitudeSettings() {
    const SetupStore& setup = Setup();
    AttitudeFilterSettings s;
    s.qAngle = setup.qAngle;
    s.qGyro = setup.qGyro;
    s.rAngle = setup.rAngle;
    s.steadyLimY = setup.steadyLimY;
    s.steadyLimG = setup.steadyLimG;
    s.steadyLimP = setup.steadyLimP;
    s.imuBaud = setup.imuBaud;
    s.qnh = setup.qnh;
    imu.SetSettings(s);
}

std::optional<AttitudeDiagnostics> CMovingMapDoc::ImuDiagnostics() const {
    const AttitudeThread* thread = imu.Thread();
    // Nullopt both when no thread exists and when the thread reports that no box was found.
    if (thread == nullptr || thread->RunState() == kImuAbsent) return std::nullopt;
    return thread->Diagnostics();
}

bool CMovingMapDoc::OnNewDocument(StartupReporter& reporter) {
    // The source waits for the GPS until a fix or a simulation replaces it.
    SetPositionSource(kWaitingForGps);

    reporter.Stage("Read map configuration ...");
    // Missing maps produce a notice and a log line only; start-up continues.
    if (!ReadMapConfig(reporter)) {
        const char* text = "No Maps installed !";
        reporter.Notice(text);
        DebugLog::Log().Format("CMovingMapDoc::OnNewDocument %s", text);
    }

    reporter.Stage("Load route ...");
    LoadStartupRoute(reporter);

    reporter.Stage("Load waypoints ...");
    LoadWaypoints(reporter);

    reporter.Stage("Load Elevation Model ...");
    LoadTerrain(reporter);

    reporter.Stage("Load Airspaces ...");
    LoadAirspaces(reporter);

    // The overlay stage runs only when the Top50 overlay is switched on.
    if (Setup().top50Overlay) {
        reporter.Stage("Load Top50 Overlay ...");
        LoadOverlays(reporter);
    }

    reporter.Stage("Open GPS Port ...");
    OpenGpsPort(reporter);
    // Only these two stages can end start-up early; loadingInProgress_ then stays true.
    if (!StartReaderThreads(reporter)) return false;
    if (!StartAttitudeThread(reporter)) return false;

    // A flight interrupted by switching off in the air goes on.
    recorder.ReadFlightState();
    // Cleared last, so RecordingTick treats every earlier tick as happening during loading.
    loadingInProgress_ = false;
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: loaded");
    return true;
}

bool CMovingMapDoc::ReadMapConfig(StartupReporter& reporter) {
    ChartNotices notices(reporter);
    // The catalog points at a stack-local adapter, so the pointer is reset before the adapter goes
    // out of scope.
    charts.SetReporter(&notices);
    const bool any = charts.ReadMapConfig();
    charts.SetReporter(nullptr);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu charts", charts.sheets.size());
    return any;
}

void CMovingMapDoc::LoadStartupRoute(StartupReporter& reporter) {
    std::string message;
    const std::string name = Setup().routeFile;
    // An empty RouteFile skips route loading without a log line.
    if (name.empty()) return;
    LoadRoute(name, &message);
    if (!message.empty()) reporter.Notice(message);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: route %s, %zu points", name.c_str(),
                           navigation.Points().size());
}

void CMovingMapDoc::ApplyNavigationSettings() {
    const SetupStore& s = Setup();
    navigation.settings.wpThreshold = s.wpThreshold;
    navigation.settings.routeSegmentLength = s.routeSegmentLength;
    navigation.settings.glidefactor = s.glidefactor;
    navigation.settings.nmeaOutputActive = s.nmeaOutActive;
    // Passes null while the waypoints are not yet loaded, as when the constructor calls this.
    navigation.SetWaypoints(waypoints ? &waypoints->Waypoints() : nullptr);
}

GeoPos CMovingMapDoc::PresentPosition() const {
    const GpsFix fix = nmea.fix.Snapshot();
    return GeoPos{fix.latitude, fix.longitude};
}

bool CMovingMapDoc::LoadRoute(const std::string& name, std::string* message) {
    ApplyNavigationSettings();
    const std::filesystem::path file = ResolveRoutePath(Setup().routeDirectory, name);
    RouteReadResult r;
    // The FliteStar import matches plan points against the waypoint database, using an empty list
    // before the waypoints are loaded.
    if (IsFliteStarName(name)) {
        // A static empty vector, so the reference passed to the import stays valid.
        static const std::vector<Waypoint> kNoWaypoints;
        r = ImportFliteStarFile(file, waypoints ? waypoints->Waypoints() : kNoWaypoints);
        if (!r.message.empty()) {
            DebugLog::Log().Format("CMovingMapDoc::LoadRoute: %s", r.message.c_str());
            if (message != nullptr) *message = r.message;
            // A plan that cannot be read loads nothing.
            return false;
        }
        // The route is cleared only after a successful import, so a failed import leaves the
        // current route in place.
        navigation.ClearRoute();
    } else {
        // Here the route is cleared before reading, so a file that cannot be opened leaves the
        // route empty.
        navigation.ClearRoute();
        r = ReadRouteFile(file);
        if (!r.opened) DebugLog::Log().Format("CMovingMapDoc::LoadRoute: Cannot Open %s", file.string().c_str());
    }
    const bool any = !r.points.empty();
    // RouteFile is remembered only when points were read, so the next start reloads the last route
    // that loaded.
    if (any) Setup().routeFile = name;
    // Called even with no points, which hands the navigation an empty route.
    navigation.SetRoute(std::move(r.points), PresentPosition());
    PublishNavigationOutput(true);
    return any;
}

bool CMovingMapDoc::SaveRoute(const std::string& name) {
    const std::filesystem::path file = ResolveRoutePath(Setup().routeDirectory, name);
    std::error_code ec;
    // Directory creation errors are ignored here; a failure shows up as a write error below.
    std::filesystem::create_directories(file.parent_path(), ec);
    // A fresh writer is used, not the document's shared xml_.
    XmlFile writer;
    if (!WriteRouteFile(writer, file, navigation.Points())) {
        DebugLog::Log().Format("CMovingMapDoc::SaveRoute: %s: %s", file.string().c_str(), writer.LastError.c_str());
        return false;
    }
    return true;
}

void CMovingMapDoc::SaveEditedRoute() {
    // RouteFile is switched before saving, whether or not the save then succeeds.
    Setup().routeFile = kDefaultRouteFile;
    SaveRoute(kDefaultRouteFile);
}

void CMovingMapDoc::NavigationTick(const GpsFix& fix, bool approachChartShown) {
    // Settings are applied on every tick, and the snapshot is republished with radioChanged false.
    ApplyNavigationSettings();
    NavPosition at{fix.latitude, fix.longitude, fix.groundSpeed, fix.altitude};
    navigation.Tick(at, approachChartShown);
    PublishNavigationOutput(false);
}

void CMovingMapDoc::SetFisFrequency(double mhz) {
    // An exact comparison: setting the same frequency again publishes nothing.
    if (mhz == fisFrequency_) return;
    fisFrequency_ = mhz;
    PublishNavigationOutput(true);
}

void CMovingMapDoc::PublishNavigationOutput(bool radioChanged) {
    // A new snapshot is built on every call and handed over whole, so the NMEA output thread never
    // sees one that is half-filled.
    auto s = std::make_shared<NavOutputSnapshot>();
    const NavState& nav = navigation.State();
    const auto& points = navigation.Points();
    s->routePointCount = static_cast<int>(points.size());
    s->activeIndex = nav.activeIndex;
    s->identifier = nav.activePoint.key;
    s->latitude = nav.activePoint.latitude;
    s->longitude = nav.activePoint.longitude;
    s->frequency = nav.activePoint.frequency;
    s->legCourse = nav.legCourse;
    // A leg start exists only for an active index of 1 or more within the route. For example,
    // index 2 of 5 points takes points[1]; index 0 has none.
    if (nav.activeIndex >= 1 && static_cast<size_t>(nav.activeIndex) < points.size()) {
        s->hasLegStart = true;
        s->legStartLatitude = points[static_cast<size_t>(nav.activeIndex - 1)].latitude;
        s->legStartLongitude = points[static_cast<size_t>(nav.activeIndex - 1)].longitude;
    }
    for (const AerodromeFrequency& f : frequencies) s->frequencies.push_back({f.type, f.frequency});
    s->fisFrequency = fisFrequency_;
    nmea.navOutput.Publish(std::move(s), radioChanged);
}

void CMovingMapDoc::DirectTo(const RoutePoint& to, bool matchBoth) {
    ApplyNavigationSettings();
    const auto sentence =
        navigation.MakeDirectRoute(Navigation::RoutePointFromPosition(PresentPosition()), to, matchBoth, Setup().dkg4Flag);
    // The sentence goes to the GPS only when one was produced and the ports exist, which they do
    // only after OpenGpsPort.
    if (sentence && ports) SendNmeaSentence(&ports->Gps(), *sentence, true);
    PublishNavigationOutput(true);
}

void CMovingMapDoc::DirectToPosition(GeoPos tapped) {
    RoutePoint to = RoutePointAtPosition(tapped);
    // A tapped position carries no elevation.
    to.elevation = kRouteElevationUnknown;
    DirectTo(to, true);
}

void CMovingMapDoc::InsertTappedPosition(GeoPos tapped, bool approachChartShown) {
    ApplyNavigationSettings();
    // Database matching applies only while no approach chart is shown.
    navigation.InsertTappedPosition(tapped, !approachChartShown, PresentPosition());
    SaveEditedRoute();
    PublishNavigationOutput(true);
}

void DocumentNavigationListener::ActivePointChanged(const NavState& nav) {
    const RoutePoint& p = nav.activePoint;
    // The key labels the panel, or "FREQ:" when the point has none.
    doc_.frequencyLabel = p.key.empty() ? "FREQ:" : p.key;
    if (p.frequency != 0.0) {
        char text[32];
        // For example, 118.5 becomes "118.500", which fills the seven-character field exactly.
        std::snprintf(text, sizeof text, "%7.3f", p.frequency);
        doc_.frequencyText = text;
    } else {
        // With no frequency, the label falls back to "FREQ:" even when the point has a key.
        doc_.frequencyLabel = "FREQ:";
        doc_.frequencyText = "---.---";
    }
    if (IsAerodromeKey(p.key)) {
        // Only aerodrome points load runways and frequencies from the waypoint directory.
        XMLLoadRunways(Setup().waypointDirectory, p.key, doc_.runways, doc_.frequencies);
    } else {
        doc_.frequencies.clear();
    }
    doc_.PublishNavigationOutput(true);
}

// Route changes need nothing from the document.
void DocumentNavigationListener::RouteChanged() {}

void CMovingMapDoc::LoadWaypoints(StartupReporter& reporter) {
    WaypointNotices notices(reporter);
    waypoints = std::make_unique<WaypointDatabase>(Setup().waypointDirectory, &notices);
    // Rebuild runs only when the cache call returns true.
    if (waypoints->LoadWaypointCache()) {
        // The rebuild announces its own steps ("Update Waypoint database...", "Sort
        // Waypoints ...", "Save Database ...") and shows no dialog.
        waypoints->Rebuild();
    }
    // Detached before the stack-local adapter is destroyed.
    waypoints->SetReporter(nullptr);
    // The recorder keeps a pointer into the database, which the document owns for its lifetime.
    recorder.SetWaypoints(&waypoints->Waypoints());
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu waypoints", waypoints->Waypoints().size());
}

void CMovingMapDoc::LoadTerrain(StartupReporter&) {
    const size_t tiles = terrain.LoadTerrain(Setup().configuredDataDirectory);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu terrain tiles", tiles);
}

void CMovingMapDoc::LoadAirspaces(StartupReporter& reporter) {
    LoadNotices notices(reporter);
    // The warnings are pointed at the database only after it is filled.
    const AirspaceLoadResult result = XMLLoadAirspace(airspaces, Setup().configuredDataDirectory, notices);
    DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: %zu airspaces (%s)", airspaces.airspaces.size(),
                           result.fromCache ? "cache" : "parsed");
    warnings.SetDatabase(&airspaces);
}

void CMovingMapDoc::AcknowledgeWarnings() {
    warnings.Acknowledge();
    // The traffic unit's fault goes until the unit reports the next one.
    nmea.traffic.AcknowledgeError();
}

bool CMovingMapDoc::WarningsShown() const {
    return warnings.AnyShown() || TrafficMonitor::FaultShown(nmea.traffic);
}

void CMovingMapDoc::LoadOverlays(StartupReporter& reporter) {
    LoadNotices notices(reporter);
    // Qualified with the namespace, so this calls the free loader rather than this member.
    trelvo::LoadOverlays(overlays, Setup().dataDirectory, notices);
}

void CMovingMapDoc::OpenGpsPort(StartupReporter&) {
    // The ports are only created here; StartReaderThreads opens them, so it must run after this
    // stage.
    ports = std::make_unique<SensorPorts>(nmea);
}

bool CMovingMapDoc::StartReaderThreads(StartupReporter&) {
    // Opens the GPS port (with its initialisation string), the NMEA output and the traffic
    // port, and starts both reader threads; ports that cannot be opened are logged and the
    // program runs on.
    ports->Start();
    return true;
}

bool CMovingMapDoc::StartAttitudeThread(StartupReporter& reporter) {
    // The attitude source is always the USB box. Without a box the thread logs that no IMU
    // was found and ends; the program runs on without attitude.
    ApplyAttitudeSettings();
    // Failing to start the thread gives a notice only; start-up still continues.
    if (!imu.StartReal(RealImuTransport())) {
        reporter.Notice("Cannot create Thread for IMU Communication");
    }
    return true;
}

std::optional<std::string> CMovingMapDoc::MapSourceNotice() const {
    // The notice file lives in the map directory's Aip folder.
    const auto file = platform::ResolvePath(Setup().mapDirectory, "\\Aip\\AIPLF.txt");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto bytes = platform::ReadFile(file);
    if (!bytes) return std::nullopt;
    // An empty file is deleted, so it is not checked again on later calls, even though the method
    // is const.
    if (bytes->empty()) {
        std::filesystem::remove(file, ec);
        return std::nullopt;
    }
    return *bytes;
}

}  // namespace trelvo
