#pragma once
// The chart catalog: every known sheet, the tile list of the active ones, the approach charts
// on display and the route's approach charts. "maps.xml" in the map directory keeps it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "charts/ChartTypes.hpp"
#include "charts/TileCache.hpp"

namespace trelvo {

// The settings the chart code reads (the settings store passes them in).
struct ChartSettings {
    std::filesystem::path mapDirectory;  // "MapPath"
    bool useScaleInfo = true;            // "UseScaleInfo"
    int zoomOptMode = 1;                 // "ZoomOptMode"
    bool showMap = true;                 // "ShowMap"
    uint64_t tileCacheBudget = kDefaultTileCacheBudget;
};

// What the catalog must tell the pilot or show while it works; the application wires it to
// its message box and cursor. The defaults do nothing (tests, tools).
class ChartReporter {
public:
    virtual ~ChartReporter() = default;
    virtual void ShowMessage(const std::string& text) {}
    virtual void BeginWait() {}
    virtual void EndWait() {}
};

// One approach chart available for an aerodrome of the route.
struct RouteChart {
    GeoRect bounds;
    std::string locator;
    int32_t routePointIndex = -1;
    double latMsPerPixel = 0;
};

// Sentinels of the approach-chart state.
constexpr int32_t kNoApproachChart = -1;
constexpr int32_t kHandOverNearFirstChart = 10;

class ChartCatalog {
public:
    explicit ChartCatalog(ChartSettings settings = {}, ChartReporter* reporter = nullptr);

    ChartSettings& Settings() { return settings_; }
    const ChartSettings& Settings() const { return settings_; }
    void SetReporter(ChartReporter* reporter) { reporter_ = reporter ? reporter : &silent_; }

    // ---- the catalog ------------------------------------------------------------------------
    // False when the catalog is empty afterwards (the caller shows "No Maps installed !").
    bool ReadMapConfig();
    bool WriteMapConfig();
    void DiscoverMaps();
    int AddSheet(MapSheet sheet);
    // Removes a sheet and shifts every index that refers to a later one.
    void RemoveSheet(int index);
    // Loads the tiles of every active sheet; unknown formats are reported and removed.
    void LoadTilesOfActiveSheets();
    bool LoadApproachCharts(std::string_view locator);
    // One locator per route point (empty for points that are not aerodromes).
    void BuildRouteChartList(const std::vector<std::string>& routePointLocators);

    // ---- readers: index -1 reads the description and appends a sheet (returns its index),
    // index >= 0 appends that sheet's tiles (returns the index). -1 on failure. -------------
    int ReadXMLMap(const std::string& fileName, int index);
    int ReadQMPMap(const std::string& fileName, int index, bool active = true);
    int ReadMAPMap(const std::string& fileName, int index);
    int ReadFMPMap(const std::string& name, int index);

    // Where a catalog file name is on disk: names below the map directory are stored
    // relative to it and resolved without regard to case.
    std::filesystem::path ResolveMapFile(const std::string& fileName) const;
    // Where the image of a tile is, by the sheet's format.
    std::filesystem::path TileImagePath(const TileRecord& tile) const;
    // An aerodrome locator that may become part of a file name: four letters or digits.
    static bool IsValidLocator(std::string_view locator);
    bool InApproachList(int mapIndex) const;

    // ---- state ------------------------------------------------------------------------------
    std::vector<MapSheet> sheets;
    std::vector<int32_t> approachCharts;  // catalog indices, coarsest first after loading
    std::vector<RouteChart> routeCharts;
    TileCache tiles;
    int32_t CurrentMapIndex = -1;
    int32_t ApproachChartMark = kNoApproachChart;
    int32_t ApproachHandOver = kNoApproachChart;
    int32_t LastAutoChart = -1;
    int32_t ActiveChartCount = 0;
    bool approachDisplay = false;
    bool drawListReady = false;
    // Tiles known to be undecodable (logged once, then skipped).
    size_t badTileCount = 0;

private:
    void ReportUnknownFormat(const std::string& fileName, int32_t format);
    std::string StoredName(const std::filesystem::path& found) const;

    ChartSettings settings_;
    ChartReporter silent_;
    ChartReporter* reporter_;
};

}  // namespace trelvo
