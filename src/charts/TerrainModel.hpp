#pragma once
// Terrain heights from elevation grid tiles: a BIL-style text header (".HDR") beside a raw grid
// of signed 16-bit heights (".DEM"). Only the headers are kept in memory; a lookup reads two
// bytes from the grid file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace trelvo {

// The in-band "no terrain height known" value of the whole program.
inline constexpr int32_t kUnknownTerrainElevation = -9999;
inline bool IsKnownTerrainElevation(int32_t metres) { return metres != kUnknownTerrainElevation; }

// Rectangle in milliseconds of arc, normalised: top <= bottom, so top holds the southern
// latitude and bottom the northern one.
struct TerrainBounds {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // Edges included on all sides: a position on the border of two tiles belongs to both, and
    // the one found first answers.
    bool Contains(int32_t longitude, int32_t latitude) const {
        return longitude >= left && longitude <= right && latitude >= top && latitude <= bottom;
    }
};

struct TerrainTile {
    int32_t rows = 0;          // "NROWS"
    int32_t columns = 0;       // "NCOLS"
    int32_t rowBytes = 0;      // "TOTALROWBYTES"
    double west = 0.0;         // "ULXMAP", ms of arc
    double north = 0.0;        // "ULYMAP", ms of arc
    double cellWidth = 0.0;    // "XDIM", ms of arc
    double cellHeight = 0.0;   // "YDIM", ms of arc
    int32_t noData = kUnknownTerrainElevation;  // "NODATA"
    TerrainBounds bounds;
    bool intelByteOrder = false;  // "BYTEORDER" starting with 'I'
    std::filesystem::path demPath;
};

// Header text to a tile (demPath left empty). Values are arc seconds until an "ULXMAP" below
// 200 in magnitude switches this and every later key to degrees. Returns nullopt for a header
// that cannot describe a usable grid: no rows or columns, a cell size that is not positive, or
// bounds outside the range of positions.
std::optional<TerrainTile> ParseTerrainHeader(std::string_view text);

// Grid indices for a position inside the tile, each rounded (add 0.5, truncate) and clamped
// to the grid, so a position on the southern or eastern edge reads the last row or column.
struct TerrainCell {
    int32_t row = 0;
    int32_t column = 0;
};
TerrainCell TerrainCellFor(const TerrainTile& tile, int32_t latitude, int32_t longitude);

class TerrainModel {
public:
    TerrainModel() = default;
    ~TerrainModel();
    TerrainModel(const TerrainModel&) = delete;
    TerrainModel& operator=(const TerrainModel&) = delete;

    // Rebuilds the tile list from every "*.HDR" below dataDirectory: subdirectories first, "AIP"
    // folders skipped, names compared without regard to case. Returns the number of tiles.
    size_t LoadTerrain(const std::filesystem::path& dataDirectory);

    // Adds one tile (tests, tools). Invalid cell sizes are refused.
    bool AddTile(TerrainTile tile);

    // Height in metres at the position from the first tile (in list order) that contains it;
    // kUnknownTerrainElevation and false when no tile gives a value.
    bool TerrainElevation(int32_t latitude, int32_t longitude, int32_t* elevation);

    // Keeps each grid file open after its first lookup (the default). Off, every lookup opens
    // and closes the file; the values are the same either way.
    void SetKeepFilesOpen(bool keep);

    const std::vector<TerrainTile>& Tiles() const { return tiles_; }
    void Clear();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

    std::optional<int16_t> ReadCell(size_t tileIndex, const TerrainCell& cell);

    std::vector<TerrainTile> tiles_;
    std::vector<FilePtr> openFiles_;
    bool keepFilesOpen_ = true;
};

}  // namespace trelvo
