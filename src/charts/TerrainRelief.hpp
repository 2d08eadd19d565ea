#pragma once
// A shaded relief with hypsometric tints rendered from the terrain tiles: a north-up
// plate-carree image whose pixels are equal steps of longitude and latitude, ready to be
// imported as a chart.
#include "charts/TerrainModel.hpp"
#include "charts/TileImage.hpp"

#include <cstdint>
#include <string>

namespace trelvo {

struct ReliefArea {
    int32_t west = 0;   // edges in milliseconds of arc
    int32_t south = 0;
    int32_t east = 0;
    int32_t north = 0;
    double lonMsPerPixel = 3000.0;
    double latMsPerPixel = 3000.0;
};

// Colour for a height in metres (0x00RRGGBB): greens in the lowlands through yellows and
// browns to grey-white on the summits; unknown heights are neutral grey.
uint32_t HypsometricTint(int32_t metres);

// Renders the area; an empty image when the area or the pixel size is unusable. Lighting comes
// from the north-west, 45 degrees high.
TileImage RenderRelief(TerrainModel& terrain, const ReliefArea& area);

// The georeference of a rendered image as text: edges of the pixel area and pixel size in
// arc seconds, the values a chart import takes.
std::string ReliefGeoreferenceText(const ReliefArea& area, int width, int height);
// An ESRI world file: pixel size and the centre of the top-left pixel, in degrees.
std::string ReliefWorldFileText(const ReliefArea& area);

}  // namespace trelvo
