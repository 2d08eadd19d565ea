// trelvo-terrain: terrain tiles for the program and a look at what it reads from them.
//
//   trelvo-terrain convert OUTDIR FILE.hgt...   SRTM ".hgt" tiles -> ".HDR"/".DEM" pairs
//   trelvo-terrain height DIR LAT LON           the height the program reads at a position
//                                               (milliseconds of arc; metres, -9999 unknown)
//   trelvo-terrain relief DIR --area W,S,E,N [--pixel LON[,LAT]] -o OUT.bmp|OUT.jpg
//       shaded relief with hypsometric tints of the area (milliseconds of arc; pixel size in
//       milliseconds of arc, default 3000 = 3"), plus OUT's world file (.bpw/.jgw) and
//       OUT.txt with the edges and pixel size in arc seconds
#include "charts/TerrainModel.hpp"
#include "charts/TerrainRelief.hpp"
#include "charts/TerrainTileWriter.hpp"
#include "charts/TileEncoder.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"

#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace trelvo;
namespace fs = std::filesystem;

int Usage() {
    std::cerr << "usage: trelvo-terrain convert OUTDIR FILE.hgt...\n"
                 "       trelvo-terrain height DIR LAT LON\n"
                 "       trelvo-terrain relief DIR --area W,S,E,N [--pixel LON[,LAT]] -o OUT.bmp|OUT.jpg\n";
    return 2;
}

// Strips one leading '+' because std::from_chars does not accept it, then requires the whole text
// to be a number, so "+47123000" gives 47123000 while "12x" or an empty string fails.
bool ParseInt(std::string_view s, int32_t* v) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Also rejects zero and negative values, so a pixel size taken from here is always above 0; "0" or
// "-3000" fails like "3k".
bool ParseDouble(std::string_view s, double* v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v > 0;
}

// Cuts at every comma and keeps empty fields, so "1,,2" gives three parts with an empty middle
// one; without a comma the whole text is the single part, because substr clamps the npos length to
// the end.
std::vector<std::string_view> Split(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (true) {
        const size_t comma = s.find(',', pos);
        parts.push_back(s.substr(pos, comma - pos));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return parts;
}

// argv[2] is the output folder and every later argument is one tile, converted on its own, so one
// bad tile does not stop the rest and only sets the exit code to 1.
int Convert(int argc, char** argv) {
    if (argc < 4) return Usage();
    const fs::path out = argv[2];
    std::error_code ec;
    fs::create_directories(out, ec);
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string error = ConvertSrtmTile(argv[i], out);
        if (!error.empty()) {
            std::cerr << "trelvo-terrain: " << error << "\n";
            ++failures;
        } else {
            // The message names the pair by the first seven characters of the input's file name,
            // e.g. "N47E011.hgt" becomes "N47E011".
            std::cerr << argv[i] << " -> " << (out / fs::path(argv[i]).filename().string().substr(0, 7)).string()
                      << ".HDR/.DEM\n";
        }
    }
    return failures ? 1 : 0;
}

// Takes exactly DIR, LAT and LON; the value printed is whatever metres holds after the lookup,
// starting from the unknown height, and the exit code stays 0 either way.
int Height(int argc, char** argv) {
    int32_t lat = 0, lon = 0;
    if (argc != 5 || !ParseInt(argv[3], &lat) || !ParseInt(argv[4], &lon)) return Usage();
    TerrainModel model;
    model.LoadTerrain(argv[2]);
    int32_t metres = kUnknownTerrainElevation;
    model.TerrainElevation(lat, lon, &metres);
    std::cout << metres << "\n";
    return 0;
}

// Options may come in any order after DIR; a repeated option replaces the earlier value, and an
// option lacking its value falls through to Usage.
int Relief(int argc, char** argv) {
    ReliefArea area;
    bool haveArea = false;
    fs::path output;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--area" && i + 1 < argc) {
            const auto parts = Split(argv[++i]);
            haveArea = parts.size() == 4 && ParseInt(parts[0], &area.west) && ParseInt(parts[1], &area.south) &&
                       ParseInt(parts[2], &area.east) && ParseInt(parts[3], &area.north);
            if (!haveArea) return Usage();
        } else if (arg == "--pixel" && i + 1 < argc) {
            const auto parts = Split(argv[++i]);
            if (parts.empty() || parts.size() > 2 || !ParseDouble(parts[0], &area.lonMsPerPixel)) return Usage();
            // One value sets both axes; a second value then replaces the latitude size, so
            // "--pixel 3000,1500" gives 3000 across and 1500 down.
            area.latMsPerPixel = area.lonMsPerPixel;
            if (parts.size() == 2 && !ParseDouble(parts[1], &area.latMsPerPixel)) return Usage();
        } else if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!haveArea || output.empty()) return Usage();
    TerrainModel model;
    // Finding no tiles is only a warning; the relief is still rendered from the empty model.
    if (model.LoadTerrain(argv[2]) == 0) std::cerr << "trelvo-terrain: no terrain tiles below " << argv[2] << "\n";
    const TileImage image = RenderRelief(model, area);
    if (image.IsEmpty()) {
        std::cerr << "trelvo-terrain: the area or pixel size gives no image\n";
        return 1;
    }
    std::string ext = output.extension().string();
    // The extension is compared in lower case, so "OUT.JPG" is accepted as JPEG.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::optional<std::string> bytes;
    std::string worldExtension;
    if (ext == ".jpg" || ext == ".jpeg") {
        bytes = EncodeJpeg(image, 92);
        worldExtension = ".jgw";
    } else if (ext == ".bmp") {
        bytes = EncodeBmp(image);
        worldExtension = ".bpw";
    } else {
        std::cerr << "trelvo-terrain: the output must end in .bmp or .jpg\n";
        return 2;
    }
    std::string error;
    // The world file and the text file share OUT's stem, e.g. area.jpg also writes area.jgw and
    // area.txt.
    fs::path world = output;
    world.replace_extension(worldExtension);
    fs::path geo = output;
    geo.replace_extension(".txt");
    // The three writes run in order and stop at the first failure, so a failed image leaves the
    // other two unwritten; the message names OUT whichever write failed.
    if (!bytes || !platform::WriteFileAtomically(output, *bytes, &error) ||
        !platform::WriteFileAtomically(world, ReliefWorldFileText(area), &error) ||
        !platform::WriteFileAtomically(geo, ReliefGeoreferenceText(area, image.Width(), image.Height()), &error)) {
        std::cerr << "trelvo-terrain: cannot write " << output.string() << ": " << error << "\n";
        return 1;
    }
    std::cerr << output.string() << ": " << image.Width() << " x " << image.Height() << " pixels, "
              << world.string() << ", " << geo.string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every command needs at least one argument after its name; each command checks its own count
    // after this.
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    platform::SetProgramDirectory(platform::DefaultProgramDirectory(), "trelvo-terrain");
    if (command == "convert") return Convert(argc, argv);
    if (command == "height") return Height(argc, argv);
    if (command == "relief") return Relief(argc, argv);
    return Usage();
}
