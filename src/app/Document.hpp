#pragma once
// The one document: it owns every loaded data set, the live fix and the shared XML file
// object, and runs the load pipeline once at start-up. The view and the pages read it and change
// it on the user-interface thread only; reader threads are owned here and stopped before the
// data they write is destroyed.
#include "app/StartupReporter.hpp"
#include "charts/ChartCatalog.hpp"
#include "charts/TerrainModel.hpp"
#include "database/AirspaceDatabase.hpp"
#include "database/OverlayStore.hpp"
#include "database/WaypointDatabase.hpp"
#include "foundation/GeoPos.hpp"
#include "foundation/XmlFile.hpp"
#include "navigation/Warnings.hpp"
#include "sensors/GpsSupervisor.hpp"
#include "sensors/NmeaContext.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace trelvo {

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
    XmlFile& Xml() { return xml_; }

    // The current position (starts at the settings' default position, 600 m).
    GeoPos currentPosition;
    int currentAltitude = kStartAltitudeMetres;

    // The text of the map source notice, or nullopt when there is none to show. An empty
    // notice file is deleted.
    std::optional<std::string> MapSourceNotice() const;

    // The one acknowledgement of everything shown in the warning strip (a tap on the strip,
    // SK_V7): airspace and minimum-altitude warnings, fuel and descent reminders. Traffic
    // faults are acknowledged here too once traffic is shown.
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

private:
    // The stages; each logs and reports what it did.
    bool ReadMapConfig(StartupReporter& reporter);
    void LoadRoute(StartupReporter& reporter);
    void LoadWaypoints(StartupReporter& reporter);
    void LoadTerrain(StartupReporter& reporter);
    void LoadAirspaces(StartupReporter& reporter);
    void LoadOverlays(StartupReporter& reporter);
    void OpenGpsPort(StartupReporter& reporter);
    bool StartReaderThreads(StartupReporter& reporter);
    bool StartAttitudeThread(StartupReporter& reporter);

    XmlFile xml_;
    std::atomic<bool> loadingInProgress_{true};
    bool shutDown_ = false;
};

// The process-wide document (set by its constructor, cleared by its destructor).
CMovingMapDoc* TheDocument();

}  // namespace trelvo
