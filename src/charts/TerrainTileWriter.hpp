#pragma once
// Writing terrain tiles: SRTM ".hgt" grids (signed 16-bit big-endian heights, row 0 at the
// north edge, samples on whole-degree lines) become a ".HDR"/".DEM" pair the terrain model
// reads. The grid bytes are kept as they are.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trelvo {

inline constexpr int32_t kSrtmVoid = -32768;

struct SrtmTileName {
    int latitude = 0;   // south edge, whole degrees
    int longitude = 0;  // west edge, whole degrees
};
// "N49E011.hgt" -> 49, 11; "S12W077" -> -12, -77. Case does not matter.
std::optional<SrtmTileName> ParseSrtmTileName(std::string_view fileName);

// Samples per side of an SRTM grid of that many bytes: 1201 (3") or 3601 (1"); 0 otherwise.
int SrtmSamplesPerSide(uint64_t byteCount);

// Header text for a big-endian grid of samples x samples whose north-west sample lies at
// (latitude + 1, longitude). Written in arc seconds, which are exact for SRTM spacing; a tile
// whose west edge is within 200 arc seconds of Greenwich is written in degrees, since the reader
// takes so small an "ULXMAP" for degrees.
std::string SrtmHeaderText(const SrtmTileName& tile, int samples);

// Converts one ".hgt" file into outputDirectory/<name>.HDR and .DEM. Returns an error text,
// empty on success.
std::string ConvertSrtmTile(const std::filesystem::path& hgtFile, const std::filesystem::path& outputDirectory);

}  // namespace trelvo
