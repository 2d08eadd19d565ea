#pragma once
// Value types shared by the chart catalog, the file readers and the tile cache.
#include <cstdint>
#include <memory>
#include <string>

#include "charts/TileImage.hpp"

namespace trelvo {

// A rectangle in milliseconds of arc. Normalised rectangles keep top <= bottom, so `top` holds
// the southern and `bottom` the northern latitude; left/right are west/east longitudes.
struct GeoRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const GeoRect&) const = default;
    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(bottom) - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Half-open like the device's rectangle test: the right and bottom edges are outside.
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

GeoRect Normalised(GeoRect r);
// The overlap of two normalised rectangles; nothing when they do not overlap.
bool Intersect(const GeoRect& a, const GeoRect& b, GeoRect* out);
inline bool Intersects(const GeoRect& a, const GeoRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Catalog format codes, stored in "maps.xml".
enum ChartFormat : int32_t {
    kFormatXmp = 0,
    kFormatQmpBmp = 1,
    kFormatQmpJpeg = 2,
    kFormatFmpAipBmp = 3,
    kFormatFmpAipJpeg = 4,
    kFormatMap = 5,
    kFormatFpkJpeg = 6,
    kFormatFpkBmp = 7,
};
// Coordinates of a chart, milliseconds of arc: half a turn beyond the date line either way still
// fits; anything further is garbage.
constexpr int64_t kPlausibleLimitMs = int64_t(2) * 180 * 3600000;

// The highest code a catalog entry may carry.
constexpr int32_t kMaxCatalogFormat = 6;

constexpr double kDefaultMinScale = 0.0;
constexpr double kDefaultMaxScale = 1000000.0;
// QMP sheets without scale information are usable at every scale.
constexpr double kQmpOpenMaxScale = 100000000.0;
constexpr int32_t kQmpDefaultZOrder = 20;
// Priority above every real zOrder: "no sheet chosen yet".
constexpr int32_t kNoZOrder = 10000;

// One catalog entry: a north-up chart image whose corner and pixel size are known.
struct MapSheet {
    std::string fileName;
    std::string mapName;
    std::string sourceNotice;
    std::string date;
    std::string mapSet;
    int32_t topLatitude = 0;
    int32_t topLongitude = 0;
    double longMsPerPixel = 0;
    double latMsPerPixel = 0;
    int32_t pixWidth = 0;
    int32_t pixHeight = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t format = kFormatXmp;
    int32_t zOrder = 0;
    int32_t layers = 1;
    bool active = false;
    bool aipChart = false;
    double minScale = kDefaultMinScale;
    double maxScale = kDefaultMaxScale;
    GeoRect bounds;
};

// Sets sheet.bounds from its corner, size and resolution.
void ComputeSheetBounds(MapSheet& sheet);

// True when the corner, size and resolution can describe a chart on the earth: positive
// finite resolutions and sizes, and an extent that fits the 32-bit millisecond grid.
bool PlausibleGeometry(double topLatMs, double leftLonMs, double width, double height,
                       double longMsPerPixel, double latMsPerPixel);

// One tile of one sheet in the tile list.
struct TileRecord {
    std::string path;
    int32_t mapIndex = -1;
    int32_t factor = 1;
    GeoRect bounds;
    GeoRect visible;
    int32_t dataOffset = 1;
    int32_t dataSize = 0;
    int32_t zOrder = 0;
    std::unique_ptr<TileImage> bitmap;
    int32_t lastUsed = 0;
    // In the current draw list when equal to the cache's generation (clearing every flag is a
    // counter increment rather than a walk over all records).
    uint32_t inUseGeneration = 0;
    // The image could not be decoded for a reason other than memory: never tried again.
    bool bad = false;
};

}  // namespace trelvo
