/*
 * Converts an SRTM height file into the header and grid pair that the terrain loader reads.
 * ConvertSrtmTile takes the tile's corner from the file name and the grid's side from the file's
 * byte count. It writes the bytes unchanged as the .DEM, then a generated .HDR that declares them
 * big-endian with the SRTM void value as NODATA.
 */
#include "charts/TerrainTileWriter.hpp"

#include "platform/Files.hpp"

#include <cstdio>
#include <cstdlib>

namespace trelvo {

namespace {

constexpr int kArcSecondsPerDegree = 3600;
// The reader switches to degrees below this "ULXMAP" magnitude.
constexpr int kDegreesThreshold = 200;

// ASCII-only upper-casing, enough for the letters of an SRTM name.
std::string ToUpper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::optional<SrtmTileName> ParseSrtmTileName(std::string_view fileName) {
    const std::string name = ToUpper(fileName);
    // Seven characters are needed: hemisphere letter, two latitude digits, hemisphere letter,
    // three longitude digits.
    if (name.size() < 7) return std::nullopt;
    const char ns = name[0];
    const char ew = name[3];
    if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return std::nullopt;
    const auto digits = [&](size_t from, size_t count) -> std::optional<int> {
        int v = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            v = v * 10 + (name[i] - '0');
        }
        return v;
    };
    const auto lat = digits(1, 2);
    const auto lon = digits(4, 3);
    // A latitude of 90 or more cannot be a tile's south edge; longitudes up to 180 are accepted.
    if (!lat || !lon || *lat > 89 || *lon > 180) return std::nullopt;
    // Anything after the seven characters must start with a dot, so "N49E011.hgt" and a bare
    // "N49E011" parse but "N49E0112" does not.
    if (name.size() > 7 && name[7] != '.') return std::nullopt;
    return SrtmTileName{ns == 'S' ? -*lat : *lat, ew == 'W' ? -*lon : *lon};
}

int SrtmSamplesPerSide(uint64_t byteCount) {
    // Only the two exact sizes count, e.g. 1201 × 1201 × 2 = 2 884 802 bytes; any other length,
    // even one byte off, gives 0.
    if (byteCount == 1201ull * 1201ull * 2ull) return 1201;
    if (byteCount == 3601ull * 3601ull * 2ull) return 3601;
    return 0;
}

std::string SrtmHeaderText(const SrtmTileName& tile, int samples) {
    // 3600 / 1200 = 3 and 3600 / 3600 = 1, both exact integers.
    const int spacing = kArcSecondsPerDegree / (samples - 1);  // arc seconds between samples
    const int west = tile.longitude * kArcSecondsPerDegree;
    const int north = (tile.latitude + 1) * kArcSecondsPerDegree;
    char text[512];
    // west is a whole number of degrees times 3600, so this holds only for longitude 0; e.g.
    // N49E011 instead writes ULXMAP 39600 and ULYMAP 180000 in arc seconds.
    const bool inDegrees = std::abs(west) < kDegreesThreshold;
    if (inDegrees) {
        // Every word must stay within 20 characters for the reader.
        std::snprintf(text, sizeof text,
                      "BYTEORDER M\nLAYOUT BIL\nNROWS %d\nNCOLS %d\nNBANDS 1\nNBITS 16\nBANDROWBYTES %d\n"
                      "TOTALROWBYTES %d\nBANDGAPBYTES 0\nNODATA %d\nULXMAP %d\nULYMAP %d\nXDIM %.17f\nYDIM %.17f\n",
                      samples, samples, samples * 2, samples * 2, kSrtmVoid, tile.longitude, tile.latitude + 1,
                      1.0 / (samples - 1), 1.0 / (samples - 1));
        // "%.17f" of 1/1200 is 19 characters; of 1/3600 as well.
    } else {
        std::snprintf(text, sizeof text,
                      "BYTEORDER M\nLAYOUT BIL\nNROWS %d\nNCOLS %d\nNBANDS 1\nNBITS 16\nBANDROWBYTES %d\n"
                      "TOTALROWBYTES %d\nBANDGAPBYTES 0\nNODATA %d\nULXMAP %d\nULYMAP %d\nXDIM %d\nYDIM %d\n",
                      samples, samples, samples * 2, samples * 2, kSrtmVoid, west, north, spacing, spacing);
    }
    return text;
}

std::string ConvertSrtmTile(const std::filesystem::path& hgtFile, const std::filesystem::path& outputDirectory) {
    const auto name = ParseSrtmTileName(hgtFile.filename().string());
    if (!name) return "not an SRTM tile name (like N49E011.hgt): " + hgtFile.string();
    const auto grid = platform::ReadFile(hgtFile);
    if (!grid) return "cannot read " + hgtFile.string();
    const int samples = SrtmSamplesPerSide(grid->size());
    if (samples == 0) return "not a 1201 x 1201 or 3601 x 3601 grid: " + hgtFile.string();
    // The first seven characters keep the input's own case; the parse above has already accepted
    // them as a tile name.
    const std::string stem = hgtFile.filename().string().substr(0, 7);
    std::string error;
    // The grid is written before its header, so a scan for .HDR files never finds a header whose
    // grid failed to write; a failed header write leaves the .DEM in place.
    if (!platform::WriteFileAtomically(outputDirectory / (stem + ".DEM"), *grid, &error)) return error;
    if (!platform::WriteFileAtomically(outputDirectory / (stem + ".HDR"), SrtmHeaderText(*name, samples), &error))
        return error;
    return {};
}

}  // namespace trelvo
