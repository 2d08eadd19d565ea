#pragma once
// MAP files: a key=value text description of one sheet with one BMP image beside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelvo {

struct MapTextDescription {
    std::string mapName;
    std::string mapSet;
    int32_t topLatitude = 0;   // ms of arc
    int32_t topLongitude = 0;  // ms of arc
    double longSecPerPixel = 0;
    double latSecPerPixel = 0;
    int32_t pixWidth = 1;
    int32_t pixHeight = 1;
    int32_t zOrder = 1;
    std::string fileName;  // image, relative to the MAP file's directory
};

enum class MapTextResult { Ok, NotAMap, BadValues };

// Parses the 8-bit text; texts come back as UTF-8. NotAMap: no "MapName" line (ignored
// silently); BadValues: a missing or impossible resolution or size.
MapTextResult ParseMapText(std::string_view bytes, MapTextDescription& out);

// The text the parser reads back (coordinates as dotted degrees.minutes.seconds.thousandths).
std::string WriteMapText(const MapTextDescription& description);

}  // namespace trelvo
