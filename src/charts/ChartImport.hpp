#pragma once
// Making QMP charts from a georeferenced north-up plate-carree image: a resolution pyramid cut
// into tiles, each tile encoded as JPEG (or BMP).
#include <cstdint>
#include <optional>
#include <string>

#include "charts/TileImage.hpp"

namespace trelvo {

struct QmpImportOptions {
    std::string mapName;
    std::string mapSet;
    std::string date;
    std::string sourceNotice;
    double topLatitudeSec = 0;    // north edge of the top pixel row
    double leftLongitudeSec = 0;  // west edge of the left pixel column
    double longSecPerPixel = 0;
    double latSecPerPixel = 0;
    int tileSize = 256;
    int quality = 85;
    bool jpeg = true;
    int32_t zOrder = 20;
    // Scale range in arc seconds per screen pixel; written only when set.
    bool scaleInfo = false;
    double minScale = 0;
    double maxScale = 0;
    // Number of layers; 0 = until the whole image fits one tile (at most 16).
    int layers = 0;
};

// The image reduced by an integer factor, each pixel the mean of its factor x factor block.
TileImage Downsample(const TileImage& image, int factor);
// A copy of the w x h rectangle at (x, y), clipped to the image.
TileImage Crop(const TileImage& image, int x, int y, int w, int h);

// Pixels square on the ground at the chart's middle latitude (longitude arc = latitude arc /
// cos(middle latitude)), so the view, which draws a chart at its own pixel arcs, shows it
// without an east-west stretch. The axis whose pixels are longer on the ground is stretched
// (linear interpolation) to the finer one's length: no detail is lost, the covered area stays
// exactly the same, and the arcs in `options` become the new ones. Nothing changes when the
// pixel count would move by less than one pixel over the whole chart. False with `error` when
// the options are unusable or the result would pass the bitmap's side limit.
bool MakeGroundSquare(TileImage& image, QmpImportOptions& options, std::string* error);

// The whole QMP file; nullopt when the image or the options cannot make one.
std::optional<std::string> BuildQmp(const TileImage& image, const QmpImportOptions& options);

}  // namespace trelvo
