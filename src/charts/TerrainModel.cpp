#include "charts/TerrainModel.hpp"

#include "foundation/DebugLog.hpp"
#include "foundation/Rounding.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace trelvo {

namespace fs = std::filesystem;

namespace {

// Header words are read as by "%20s%20s": runs of non-blank characters, cut into pieces of
// at most 20 characters.
constexpr size_t kMaxHeaderWord = 20;
constexpr double kArcSecondsFactor = 1000.0;
constexpr double kDegreesFactor = 3600000.0;
// An "ULXMAP" below this magnitude can only be degrees.
constexpr double kDegreesThreshold = 200.0;
// Positions beyond two turns of longitude are nonsense; keeping bounds inside this also keeps
// every int32 conversion below defined.
constexpr double kMaxBoundsArc = 2.0 * 648000000.0;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::vector<std::string_view> HeaderWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i]) && i - start < kMaxHeaderWord) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// atoi: leading sign and digits, 0 when there are none; saturates instead of overflowing.
int32_t IntegerValue(std::string_view word) {
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    int64_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        value = value * 10 + (word[i] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            value = std::numeric_limits<int32_t>::max();
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// atof without the locale: the longest decimal number at the start, 0 when there is none.
double DecimalValue(std::string_view word) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result.ec != std::errc()) return 0.0;
    return value;
}

bool FiniteWithin(double value, double limit) {
    return std::isfinite(value) && std::fabs(value) <= limit;
}

}  // namespace

std::optional<TerrainTile> ParseTerrainHeader(std::string_view text) {
    TerrainTile tile;
    double factor = kArcSecondsFactor;
    const auto words = HeaderWords(text);
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string_view key = words[i];
        const std::string_view value = words[i + 1];
        if (key == "NROWS") {
            tile.rows = IntegerValue(value);
        } else if (key == "NCOLS") {
            tile.columns = IntegerValue(value);
        } else if (key == "TOTALROWBYTES") {
            tile.rowBytes = IntegerValue(value);
        } else if (key == "NODATA") {
            tile.noData = IntegerValue(value);
        } else if (key == "BYTEORDER") {
            tile.intelByteOrder = !value.empty() && value.front() == 'I';
        } else if (key == "ULXMAP") {
            const double degreesOrSeconds = DecimalValue(value);
            if (std::fabs(degreesOrSeconds) < kDegreesThreshold) factor = kDegreesFactor;
            tile.west = degreesOrSeconds * factor;
        } else if (key == "ULYMAP") {
            tile.north = DecimalValue(value) * factor;
        } else if (key == "XDIM") {
            tile.cellWidth = DecimalValue(value) * factor;
        } else if (key == "YDIM") {
            tile.cellHeight = DecimalValue(value) * factor;
        }
    }
    if (tile.rows <= 0 || tile.columns <= 0) return std::nullopt;
    // A zero cell size would divide by zero at every lookup; a negative one turns the grid
    // inside out. Neither describes a usable tile.
    if (!(tile.cellWidth > 0.0) || !(tile.cellHeight > 0.0)) return std::nullopt;
    if (!FiniteWithin(tile.west, kMaxBoundsArc) || !FiniteWithin(tile.north, kMaxBoundsArc) ||
        !FiniteWithin(tile.cellWidth, kMaxBoundsArc) || !FiniteWithin(tile.cellHeight, kMaxBoundsArc))
        return std::nullopt;

    const int64_t left = RoundHalfUpTruncate(tile.west);
    const int64_t top = RoundHalfUpTruncate(tile.north);
    const int64_t right = left + int64_t{RoundHalfUpTruncate(tile.cellWidth)} * tile.columns;
    const int64_t bottom = top - int64_t{RoundHalfUpTruncate(tile.cellHeight)} * tile.rows;
    const auto inRange = [](int64_t v) { return v >= -kMaxBoundsArc && v <= kMaxBoundsArc; };
    if (!inRange(right) || !inRange(bottom)) return std::nullopt;
    tile.bounds.left = static_cast<int32_t>(std::min(left, right));
    tile.bounds.right = static_cast<int32_t>(std::max(left, right));
    tile.bounds.top = static_cast<int32_t>(std::min(top, bottom));
    tile.bounds.bottom = static_cast<int32_t>(std::max(top, bottom));
    return tile;
}

TerrainCell TerrainCellFor(const TerrainTile& tile, int32_t latitude, int32_t longitude) {
    const double row = (tile.north - latitude) / tile.cellHeight + 0.5;
    const double column = (longitude - tile.west) / tile.cellWidth + 0.5;
    // Bounds are built from rounded cell sizes, so a position just inside the southern or
    // eastern edge can round to one past the last cell: clamp instead of reading beyond the row.
    const auto clamp = [](double value, int32_t count) {
        if (!(value > 0.0)) return int32_t{0};
        if (value >= static_cast<double>(count)) return count - 1;
        return std::min(static_cast<int32_t>(value), count - 1);
    };
    return {clamp(row, tile.rows), clamp(column, tile.columns)};
}

TerrainModel::~TerrainModel() = default;

void TerrainModel::Clear() {
    tiles_.clear();
    openFiles_.clear();
}

void TerrainModel::SetKeepFilesOpen(bool keep) {
    keepFilesOpen_ = keep;
    if (!keep) {
        for (auto& file : openFiles_) file.reset();
    }
}

bool TerrainModel::AddTile(TerrainTile tile) {
    if (tile.rows <= 0 || tile.columns <= 0 || !(tile.cellWidth > 0.0) || !(tile.cellHeight > 0.0))
        return false;
    tiles_.push_back(std::move(tile));
    openFiles_.emplace_back();
    return true;
}

namespace {

bool MatchesExtensionNoCase(const fs::path& file, std::string_view extension) {
    const std::string ext = file.extension().string();
    if (ext.size() != extension.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(ext[i]) != lower(extension[i])) return false;
    }
    return true;
}

bool IsAipFolder(const fs::path& dir) {
    const std::string name = dir.filename().string();
    return name.size() == 3 && (name[0] == 'a' || name[0] == 'A') && (name[1] == 'i' || name[1] == 'I') &&
           (name[2] == 'p' || name[2] == 'P');
}

// The chart discovery order: in each folder its subfolders first (by name), then its files.
void CollectHeaders(const fs::path& dir, std::vector<fs::path>& out, int depth) {
    if (depth > 32) return;  // guards against folder cycles the caller cannot see
    std::error_code ec;
    std::vector<fs::path> subdirs;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (statusError) continue;
        if (fs::is_directory(status)) {
            if (!IsAipFolder(it->path())) subdirs.push_back(it->path());
        } else if (MatchesExtensionNoCase(it->path(), ".hdr") && fs::is_regular_file(it->path(), statusError)) {
            files.push_back(it->path());
        }
    }
    std::sort(subdirs.begin(), subdirs.end());
    std::sort(files.begin(), files.end());
    for (const auto& sub : subdirs) CollectHeaders(sub, out, depth + 1);
    out.insert(out.end(), files.begin(), files.end());
}

// The grid file beside a header: same name with ".DEM", found without regard to case as on
// the memory card's file system.
fs::path DemPathFor(const fs::path& header) {
    fs::path wanted = header;
    wanted.replace_extension(".DEM");
    std::error_code ec;
    if (fs::exists(wanted, ec)) return wanted;
    const std::string stem = header.stem().string();
    for (fs::directory_iterator it(header.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& candidate = it->path();
        if (candidate.stem().string() == stem && MatchesExtensionNoCase(candidate, ".dem")) return candidate;
    }
    return wanted;
}

}  // namespace

size_t TerrainModel::LoadTerrain(const fs::path& dataDirectory) {
    Clear();
    std::vector<fs::path> headers;
    CollectHeaders(dataDirectory, headers, 0);
    for (const auto& header : headers) {
        std::FILE* f = std::fopen(header.c_str(), "rb");
        if (!f) continue;  // unreadable headers are skipped without a message
        std::string text;
        char buffer[4096];
        size_t n;
        // A header is a few hundred bytes; anything far larger is not one.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20))
            text.append(buffer, n);
        std::fclose(f);
        auto tile = ParseTerrainHeader(text);
        if (!tile) {
            DebugLog::Log().Format("CMovingMapDoc::LoadTerrain: skipped %s", header.c_str());
            continue;
        }
        tile->demPath = DemPathFor(header);
        AddTile(std::move(*tile));
    }
    return tiles_.size();
}

std::optional<int16_t> TerrainModel::ReadCell(size_t tileIndex, const TerrainCell& cell) {
    const TerrainTile& tile = tiles_[tileIndex];
    const int64_t offset = (int64_t{cell.row} * tile.rowBytes + int64_t{cell.column} * 2) & ~int64_t{1};
    if (offset < 0) return std::nullopt;

    FilePtr transient;
    std::FILE* f = nullptr;
    if (keepFilesOpen_) {
        if (!openFiles_[tileIndex]) openFiles_[tileIndex].reset(std::fopen(tile.demPath.c_str(), "rb"));
        f = openFiles_[tileIndex].get();
    } else {
        transient.reset(std::fopen(tile.demPath.c_str(), "rb"));
        f = transient.get();
    }
    if (!f) return std::nullopt;

    unsigned char bytes[2];
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(bytes, 1, 2, f) != 2) {
        // A short grid file: forget the handle so a replaced file is picked up next time.
        std::clearerr(f);
        if (keepFilesOpen_) openFiles_[tileIndex].reset();
        return std::nullopt;
    }
    const uint16_t raw = tile.intelByteOrder ? uint16_t(bytes[0] | (bytes[1] << 8)) : uint16_t((bytes[0] << 8) | bytes[1]);
    return static_cast<int16_t>(raw);
}

bool TerrainModel::TerrainElevation(int32_t latitude, int32_t longitude, int32_t* elevation) {
    int32_t result = kUnknownTerrainElevation;
    bool found = false;
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const TerrainTile& tile = tiles_[i];
        if (!tile.bounds.Contains(longitude, latitude)) continue;
        // Only the first containing tile is consulted, even when it has no value here.
        const auto value = ReadCell(i, TerrainCellFor(tile, latitude, longitude));
        if (value && *value != tile.noData) {
            result = *value;
            found = true;
        }
        break;
    }
    if (elevation) *elevation = result;
    return found;
}

}  // namespace trelvo
