#pragma once
// XMP charts (an XML description plus one BMP file per tile) and the sheet block that
// "maps.xml" shares with them.
#include <filesystem>
#include <string>
#include <vector>

#include "charts/ChartTypes.hpp"
#include "foundation/XmlFile.hpp"

namespace trelvo {

// Reads a sheet description (the "maps.xml" block of formats 0 and 5, or an XMP "Header")
// below reader.CurrentPath. "Layers" is not read back. False when the description cannot be a
// chart (missing or impossible resolution or size).
bool ReadSheetBlock(XmlReader& reader, MapSheet& sheet);
// Writes the description elements of a sheet (inside a block opened by the caller).
bool WriteSheetBlock(XmlWriter& writer, const MapSheet& sheet);

// A "TopLatitude"/"TopLongitude" value: integer milliseconds of arc, or dotted text.
int32_t ReadCoordinateElement(XmlReader& reader, const char* key);

// The ids of the "<name id=...>" blocks the file holds, ascending and each once. Loops over a
// declared count visit these only: a corrupt count or one absurd id cannot make them run for
// billions of empty lookups.
std::vector<int32_t> PresentBlockIds(const XmlReader& reader, std::string_view name);

struct XmpTile {
    std::string fileName;  // relative to the XMP file's directory
    int32_t topLatitude = 0;
    int32_t topLongitude = 0;
    int32_t pixWidth = 0;
    int32_t pixHeight = 0;
    double longSecPerPixel = 0;
    double latSecPerPixel = 0;
};

// Writes an XMP file: header from the sheet (its fileName is not written), then the tiles.
bool WriteXmp(const std::filesystem::path& path, const MapSheet& sheet, const std::vector<XmpTile>& tiles);

}  // namespace trelvo
