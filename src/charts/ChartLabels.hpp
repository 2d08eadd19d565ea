#pragma once
// Which waypoints get a chart label on the static map: those whose location indicator names an
// aerodrome chart in the chart folder (MapPath "\AIP\"). The folder is listed once and the
// per-point searches run on that listing.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

// Only letters and digits reach a file search: separators, "..", wildcards or an empty text
// would search other names or other folders.
bool IsChartSearchLocator(std::string_view locator);

class ChartFolderListing {
public:
    // Lists the regular files of the folder (none when it is missing).
    void Load(const std::filesystem::path& folder);
    void SetNames(std::vector<std::string> names);  // for tests
    // The search of one point: locator + ".*", else locator + "*.*"; a ".bmp" found is looked
    // for again as locator + "*.map". True when the file found is a ".fmp" or ".map" chart.
    bool HasChart(std::string_view locator) const;
    // The extension (last four characters, lower case) of the first name matching a '*'/'?'
    // pattern without regard to case; empty when none matches.
    std::string FirstExtension(std::string_view pattern) const;

private:
    std::vector<std::string> names_;  // sorted, as the file system's listing
};

}  // namespace trelvo
