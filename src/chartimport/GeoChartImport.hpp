#pragma once
// Charts as pilots have them, turned into the program's plate-carree QMP charts: GeoTIFF files
// in any projection GDAL knows, scans with a calibration file, and MBTiles tile sets. The
// chart is warped to north-up latitude/longitude with ground-square pixels at its middle
// latitude, as fine as the source at its centre, and streamed through in chunks so memory
// follows the limit given, not the chart's size.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "charts/ChartImport.hpp"

namespace trelvo {

enum class ChartFileKind { Unknown, GeoTiff, Calibration, MBTiles, PlainImage };

// From the file's first bytes; Unknown also when it cannot be read (reason in `error`).
ChartFileKind DetectChartFileKind(const std::filesystem::path& path, std::string* error = nullptr);
const char* ChartFileKindName(ChartFileKind kind);

struct GeoImportRequest {
    std::filesystem::path input;
    std::filesystem::path output;
    // Name, set, tile size, quality...; the georeference fields are filled by the import. An
    // empty mapName takes the chart's own title or the file's stem.
    QmpImportOptions options;
    int zoom = -1;  // MBTiles level; -1 the most detailed
    size_t maxMemoryBytes = size_t(256) << 20;
    std::function<void(double)> progress;  // 0..1
    // Set from elsewhere (a signal handler) to stop; the chart is then not written.
    const volatile std::sig_atomic_t* cancel = nullptr;
};

struct GeoImportResult {
    bool ok = false;
    std::string error;  // the reason, without the file's name
    int width = 0, height = 0;
    uint64_t bytes = 0;
    double west = 0, south = 0, east = 0, north = 0;  // degrees
    double longSecPerPixel = 0, latSecPerPixel = 0;
};

GeoImportResult ImportGeoChart(const GeoImportRequest& request);

// Smallest memory limit the import accepts.
constexpr size_t kMinImportMemoryBytes = size_t(16) << 20;

// A bar on standard error, redrawn when the percentage changes; finished with a line end.
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    void Update(double fraction);

private:
    std::string label_;
    int shown_ = -1;
};

}  // namespace trelvo
