#include "app/Document.hpp"

#include "app/AppState.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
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
}  // namespace

CMovingMapDoc* TheDocument() { return g_document; }

CMovingMapDoc::CMovingMapDoc() {
    const SetupStore& setup = Setup();
    currentPosition = GeoPos{setup.defaultLat, setup.defaultLon};
    g_document = this;
}

CMovingMapDoc::~CMovingMapDoc() {
    Shutdown();
    if (g_document == this) g_document = nullptr;
}

void CMovingMapDoc::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Reader threads are stopped and joined here, before the data they write goes away.
}

bool CMovingMapDoc::OnNewDocument(StartupReporter& reporter) {
    PositionSource = kWaitingForGps;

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

bool CMovingMapDoc::ReadMapConfig(StartupReporter&) {
    NothingLoadedYet("map catalog");
    return mapCount > 0;
}

void CMovingMapDoc::LoadRoute(StartupReporter&) { NothingLoadedYet("route"); }
void CMovingMapDoc::LoadWaypoints(StartupReporter&) { NothingLoadedYet("waypoints"); }
void CMovingMapDoc::LoadTerrain(StartupReporter&) { NothingLoadedYet("elevation model"); }
void CMovingMapDoc::LoadAirspaces(StartupReporter&) { NothingLoadedYet("airspaces"); }
void CMovingMapDoc::LoadOverlays(StartupReporter&) { NothingLoadedYet("overlays"); }
void CMovingMapDoc::OpenGpsPort(StartupReporter&) { NothingLoadedYet("GPS port"); }
bool CMovingMapDoc::StartReaderThreads(StartupReporter&) {
    NothingLoadedYet("reader threads");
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
