#pragma once
// Map overlays: line drawings exported by a topographic map program as text files (".ovl",
// sections of key=value lines) in "Overlays" below the data directory. Only polyline objects
// (type 3) are kept; their points share one array.
#include "database/AirspaceFeedback.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

namespace trelvo {

inline constexpr const char* kOverlayFolder = "\\Overlays\\";
inline constexpr int32_t kOverlayPolyline = 3;
// "Size" in the file is the line width plus this.
inline constexpr int32_t kOverlaySizeOffset = 100;

struct OverlayObject {
    int32_t minLongitude = std::numeric_limits<int32_t>::max();
    int32_t minLatitude = std::numeric_limits<int32_t>::max();
    int32_t maxLongitude = std::numeric_limits<int32_t>::min();
    int32_t maxLatitude = std::numeric_limits<int32_t>::min();
    int32_t firstPoint = 0;
    int32_t pointCount = 0;
    int32_t typ = 0;
    uint32_t color = 0;  // 0x00BBGGRR
    int32_t size = 0;    // line width
    friend bool operator==(const OverlayObject&, const OverlayObject&) = default;
};

struct OverlayPoint {
    int32_t longitude = 0;
    int32_t latitude = 0;
    friend bool operator==(const OverlayPoint&, const OverlayPoint&) = default;
};

struct OverlaySet {
    std::vector<OverlayObject> objects;
    std::vector<OverlayPoint> points;
};

// The file's "Col" index to a colour: 0 white, 1 red, 2 green, 3 blue, 4 cyan, 5 yellow,
// 6 and 7 blue; anything else red.
uint32_t OverlayColor(int32_t colorIndex);

// Adds the polyline objects of one file's text to the set; returns how many were stored.
// An object is stored when the next section header is read, so a "Symbol" section at the very
// end of a file is not.
int ParseOverlayText(std::string_view text, OverlaySet& set);

// Loads every "*.ovl" of the overlay folder below dataDirectory, replacing what was loaded.
// True when at least one object was stored; otherwise the pilot is told "No Overlays found".
// A file that cannot be read ends the load with false.
bool LoadOverlays(OverlaySet& set, const std::filesystem::path& dataDirectory, LoadFeedback& feedback);

// Empties both arrays.
void ClearOverlays(OverlaySet& set);

}  // namespace trelvo
