#pragma once
// Helpers for the chart tests: real imagery from the fixtures, and map trees written with the
// project's own writers.
#include <algorithm>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <string>

#include "support/TestSupport.hpp"
#include "charts/ChartImport.hpp"
#include "charts/FmpFormat.hpp"
#include "charts/MapTextFormat.hpp"
#include "charts/QmpFormat.hpp"
#include "charts/TileDecoder.hpp"
#include "charts/TileEncoder.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/ProgramDirectory.hpp"

namespace trelvo::test {

namespace fs = std::filesystem;

// The Blue Marble crop: 210 x 120 pixels, 52N 4E to 44N 18E, 240 arc seconds per pixel.
constexpr double kBmngTopSec = 52 * 3600.0;
constexpr double kBmngLeftSec = 4 * 3600.0;
constexpr double kBmngSecPerPixel = 240.0;

inline TileImage DecodeJpegFile(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return TileImage();
    DecodeResult r = DecodeJpeg(f);
    std::fclose(f);
    return r.ok() ? std::move(*r.image) : TileImage();
}

inline TileImage Bmng() { return DecodeJpegFile(TestData("charts/bmng-200412-N52E004-S44E018.jpg")); }

inline void PutFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
}

inline QmpImportOptions BmngQmpOptions() {
    QmpImportOptions o;
    o.mapName = "Blue Marble Mitteleuropa";
    o.mapSet = "Übersicht";
    o.date = "2004-12";
    o.sourceNotice = "NASA Earth Observatory";
    o.topLatitudeSec = kBmngTopSec;
    o.leftLongitudeSec = kBmngLeftSec;
    o.longSecPerPixel = kBmngSecPerPixel;
    o.latSecPerPixel = kBmngSecPerPixel;
    o.tileSize = 64;
    o.quality = 90;
    return o;
}

inline FmpHeader ApproachHeader(const std::string& name, double topSec, double leftSec, int w, int h,
                                double secPerPixel, uint16_t kind) {
    FmpHeader f;
    f.kind = kind;
    f.mapName = name;
    f.topLatitudeSec = float(topSec);
    f.leftLongitudeSec = float(leftSec);
    f.width = uint16_t(w);
    f.height = uint16_t(h);
    f.longSecPerPixel = float(secPerPixel);
    f.latSecPerPixel = float(secPerPixel);
    f.mapSet = "AIP";
    f.zOrder = 1;
    return f;
}

// One layer of a QMP file put together from its tiles (BMP or JPEG); empty when unreadable.
inline TileImage ReadQmpLayerImage(const fs::path& path, int layerIndex, QmpHeader* headerOut = nullptr) {
    FileSource source;
    QmpHeader header;
    std::vector<QmpLayer> layers;
    if (!source.Open(path) || ReadQmpHeader(source, header) != kQmpOk ||
        ReadQmpLayers(source, header, layers) != kQmpOk || layerIndex >= int(layers.size()))
        return TileImage();
    if (headerOut) *headerOut = header;
    const QmpLayer& layer = layers[size_t(layerIndex)];
    const int f = layer.factor;
    TileImage out((header.width + f - 1) / f, (header.height + f - 1) / f, platform::Rgb(255, 0, 255));
    for (const QmpTileEntry& e : layer.tiles) {
        if (e.position == 0) continue;
        std::string bytes(size_t(e.size), '\0');
        if (!source.ReadAt(uint64_t(e.position) - 1, bytes.data(), bytes.size())) return TileImage();
        DecodeResult r;
        if (header.format == kQmpFormatBmp) {
            r = DecodeBmp(bytes, true);
        } else {
            std::FILE* f = ::fmemopen(bytes.data(), bytes.size(), "rb");
            if (!f) return TileImage();
            r = DecodeJpeg(f);
            std::fclose(f);
        }
        if (!r.ok()) return TileImage();
        const int x0 = (e.column - 1) * layer.tileWidth, y0 = (e.row - 1) * layer.tileHeight;
        for (int y = 0; y < std::min(r.image->Height(), layer.tileHeight) && y0 + y < out.Height(); ++y)
            for (int x = 0; x < std::min(r.image->Width(), layer.tileWidth) && x0 + x < out.Width(); ++x) out.Row(y0 + y)[x0 + x] = r.image->Row(y)[x];
    }
    return out;
}

// Log lines written during a test: the log file lives in the program directory.
class LogCapture {
public:
    LogCapture() {
        // The log goes to the program directory; a test program has none of its own, so it
        // gets one temporary directory for its whole run.
        static TempDir programDirectory;
        if (platform::ProgramDirectory() != programDirectory.path()) {
            platform::SetProgramDirectory(programDirectory.path());
            DebugLog::Log().ResetForTesting();
        }
        DebugLog::Log().Format("-- capture start --");
        file_ = DebugLog::Log().FileName();
        start_ = ReadFileBytes(file_).size();
    }
    std::string Text() const { return ReadFileBytes(file_).substr(start_); }
    size_t Count(const std::string& needle) const {
        const std::string t = Text();
        size_t n = 0;
        for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) ++n;
        return n;
    }

private:
    std::string file_;
    size_t start_ = 0;
};

}  // namespace trelvo::test
