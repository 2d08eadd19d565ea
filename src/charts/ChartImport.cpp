/*
 * Builds QMP chart files from one georeferenced image. MakeGroundSquare can first stretch the
 * image so its pixels are square on the ground, and it rewrites the pixel arcs in the options to
 * match. BuildQmp then checks the geometry and picks a layer count. For each layer, Downsample
 * shrinks the image by a power of two and Crop cuts it into tiles, row by row. Each tile is
 * encoded as JPEG or BMP, and WriteQmp assembles header and layers into one string. Stretch is a
 * private helper used only by MakeGroundSquare.
 */
#include "charts/ChartImport.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "charts/ChartTypes.hpp"
#include "charts/QmpFormat.hpp"
#include "charts/TileEncoder.hpp"

namespace trelvo {

// The output size rounds up, so blocks on the right and bottom edges may be partial. n counts only
// the pixels really present, so those blocks still get a true mean. For example, 5x3 at factor 2
// gives 3x2, and its last column averages one source column. A factor of 1 or less returns a copy.
TileImage Downsample(const TileImage& image, int factor) {
    if (factor <= 1) return image.Clone();
    const int w = (image.Width() + factor - 1) / factor;
    const int h = (image.Height() + factor - 1) / factor;
    TileImage out(w, h, platform::colours::kBlack);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t n = 0;
            // The block start is always inside the image because the output size is rounded up, so
            // n is at least 1 and the division below is defined.
            for (int sy = y * factor; sy < std::min(image.Height(), (y + 1) * factor); ++sy)
                for (int sx = x * factor; sx < std::min(image.Width(), (x + 1) * factor); ++sx) {
                    const uint32_t v = image.Row(sy)[sx];
                    // The channel bytes sit at bits 16, 8 and 0; any bits above 23 are dropped and
                    // not carried into the output.
                    sum[0] += (v >> 16) & 0xff;
                    sum[1] += (v >> 8) & 0xff;
                    sum[2] += v & 0xff;
                    ++n;
                }
            // Adding n/2 before dividing rounds each mean to the nearest integer instead of
            // truncating.
            out.Row(y)[x] = PixelWord(uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n),
                                      uint8_t((sum[2] + n / 2) / n));
        }
    }
    return out;
}

namespace {

// `source` stretched to `width` x `height`, interpolating between pixel centres.
TileImage Stretch(const TileImage& source, int width, int height) {
    TileImage out(width, height, platform::colours::kBlack);
    // These are source pixels per output pixel on each axis.
    const double fx = double(source.Width()) / width, fy = double(source.Height()) / height;
    auto lerp = [](uint32_t a, uint32_t b, double t) {
        uint32_t v = 0;
        for (int shift : {16, 8, 0}) {
            const double ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
            v |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
        }
        return v;
    };
    // Clamping the sample position makes edge pixels reuse the border row or column, and i1 never
    // passes the last index. t is the weight of i1.
    auto at = [](double centre, int size, int& i0, int& i1, double& t) {
        const double p = std::clamp(centre, 0.0, double(size - 1));
        i0 = int(p);
        i1 = std::min(i0 + 1, size - 1);
        t = p - i0;
    };
    for (int y = 0; y < height; ++y) {
        int y0, y1;
        double ty;
        // Output pixel centres map onto source pixel centres. Halving 4 rows to 2 gives fy = 2, so
        // y = 0 samples 0.5: rows 0 and 1 at equal weight.
        at((y + 0.5) * fy - 0.5, source.Height(), y0, y1, ty);
        for (int x = 0; x < width; ++x) {
            int x0, x1;
            double tx;
            at((x + 0.5) * fx - 0.5, source.Width(), x0, x1, tx);
            // Bilinear: it blends along x in rows y0 and y1, then blends those two results along
            // y.
            out.Row(y)[x] = lerp(lerp(source.Row(y0)[x0], source.Row(y0)[x1], tx),
                                 lerp(source.Row(y1)[x0], source.Row(y1)[x1], tx), ty);
        }
    }
    return out;
}

}  // namespace

bool MakeGroundSquare(TileImage& image, QmpImportOptions& o, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const int w = image.Width(), h = image.Height();
    // Writing !(a > 0) also rejects NaN arcs, which a plain a <= 0 test would let through.
    if (w <= 0 || h <= 0 || !(o.longSecPerPixel > 0) || !(o.latSecPerPixel > 0) ||
        !std::isfinite(o.longSecPerPixel) || !std::isfinite(o.latSecPerPixel) || !std::isfinite(o.topLatitudeSec))
        return fail("the image or its pixel size is empty");
    const double lonExtent = w * o.longSecPerPixel, latExtent = h * o.latSecPerPixel;
    // This is the middle latitude in degrees: the top edge minus half the latitude extent, with
    // seconds converted to degrees.
    const double middle = (o.topLatitudeSec - latExtent / 2) / 3600.0;
    if (!(std::fabs(middle) < 89)) return fail("the chart lies too near a pole for square pixels");
    const double c = std::cos(middle * std::numbers::pi / 180.0);
    // When the longitude pixel is shorter on the ground, the height is stretched. For example, at
    // 60° (c = 0.5) with both arcs 2 and h = 100, groundLon is 1 and exact is 200. So newH becomes
    // 200 and latSecPerPixel becomes 1.
    const double groundLon = o.longSecPerPixel * c;  // in arc of latitude
    int newW = w, newH = h;
    if (groundLon < o.latSecPerPixel) {
        const double exact = latExtent / groundLon;
        // A change of under one pixel over the whole chart leaves the image and options untouched,
        // and this still counts as success.
        if (std::fabs(exact - h) < 1) return true;
        if (exact > platform::kMaxBitmapSide)
            return fail("square pixels would make it " + std::to_string(w) + "x" + std::to_string(std::lround(exact)) +
                        " pixels; at most " + std::to_string(platform::kMaxBitmapSide) + " a side (cut it into sheets)");
        newH = int(std::lround(exact));
    } else {
        // Here longitude pixels are as long as or longer than latitude pixels on the ground. The
        // new width is the chart's ground width divided by the latitude arc; when the two are
        // equal, exact equals w and nothing changes.
        const double exact = lonExtent * c / o.latSecPerPixel;
        if (std::fabs(exact - w) < 1) return true;
        if (exact > platform::kMaxBitmapSide)
            return fail("square pixels would make it " + std::to_string(std::lround(exact)) + "x" + std::to_string(h) +
                        " pixels; at most " + std::to_string(platform::kMaxBitmapSide) + " a side (cut it into sheets)");
        newW = int(std::lround(exact));
    }
    TileImage stretched = Stretch(image, newW, newH);
    if (stretched.IsEmpty()) return fail("out of memory for the stretched image");
    image = std::move(stretched);
    // The arcs come from the original extents, so the covered area is kept exactly even though the
    // new pixel count was rounded.
    o.longSecPerPixel = lonExtent / newW;
    o.latSecPerPixel = latExtent / newH;
    return true;
}

// Width and height are clipped to the image first. A negative origin or nothing left inside gives
// an empty image. Edge tiles in BuildQmp come out smaller than the tile size this way.
TileImage Crop(const TileImage& image, int x, int y, int w, int h) {
    w = std::min(w, image.Width() - x);
    h = std::min(h, image.Height() - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return TileImage();
    TileImage out(w, h, platform::colours::kBlack);
    for (int row = 0; row < h; ++row) std::copy_n(image.Row(y + row) + x, w, out.Row(row));
    return out;
}

std::optional<std::string> BuildQmp(const TileImage& image, const QmpImportOptions& o) {
    if (image.IsEmpty() || o.tileSize < 16 || o.tileSize > 4096) return std::nullopt;
    // The geometry is passed to PlausibleGeometry with every arc value multiplied by 1000.
    if (!PlausibleGeometry(o.topLatitudeSec * 1000.0, o.leftLongitudeSec * 1000.0, image.Width(), image.Height(),
                           o.longSecPerPixel * 1000.0, o.latSecPerPixel * 1000.0))
        return std::nullopt;
    int layerCount = o.layers;
    // With no layer count given, layers are added until the longest side fits in tileSize <<
    // (layerCount - 1). For a 1000 px side and 256 px tiles, 256 and 512 are too small and 1024
    // fits, so there are 3 layers. The last layer (factor 4) is 250 px, one tile.
    if (layerCount <= 0) {
        layerCount = 1;
        while (layerCount < kQmpMaxLastLayer + 1 &&
               std::max(image.Width(), image.Height()) > o.tileSize << (layerCount - 1))
            ++layerCount;
    }
    // An explicit count from the options is clamped to the same range.
    layerCount = std::clamp(layerCount, 1, kQmpMaxLastLayer + 1);

    QmpHeader h;
    h.format = o.jpeg ? kQmpFormatJpeg : kQmpFormatBmp;
    h.mapName = o.mapName;
    h.mapSet = o.mapSet;
    h.date = o.date;
    h.sourceNotice = o.sourceNotice;
    h.topLatitudeSec = o.topLatitudeSec;
    h.leftLongitudeSec = o.leftLongitudeSec;
    h.width = image.Width();
    h.height = image.Height();
    h.longSecPerPixel = o.longSecPerPixel;
    h.latSecPerPixel = o.latSecPerPixel;
    h.scaleInfo = o.scaleInfo ? 1 : 0;
    h.zOrder = o.zOrder;
    h.minScale = o.minScale;
    h.maxScale = o.maxScale;

    std::vector<QmpWriterLayer> layers;
    for (int l = 0; l < layerCount; ++l) {
        // Layer 0 is full resolution; each later layer halves both sides.
        const int factor = 1 << l;
        const TileImage layerImage = Downsample(image, factor);
        QmpWriterLayer layer;
        layer.factor = factor;
        layer.tileWidth = o.tileSize;
        layer.tileHeight = o.tileSize;
        const int rows = (layerImage.Height() + o.tileSize - 1) / o.tileSize;
        const int columns = (layerImage.Width() + o.tileSize - 1) / o.tileSize;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const TileImage tile = Crop(layerImage, c * o.tileSize, r * o.tileSize, o.tileSize, o.tileSize);
                auto bytes = o.jpeg ? EncodeJpeg(tile, o.quality) : EncodeBmp(tile);
                // One tile that fails to encode aborts the whole file.
                if (!bytes) return std::nullopt;
                // Tile row and column numbers are 1-based.
                layer.tiles.push_back(QmpWriterTile{r + 1, c + 1, std::move(*bytes)});
            }
        }
        layers.push_back(std::move(layer));
    }
    std::string file = WriteQmp(h, layers);
    if (file.empty()) return std::nullopt;  // beyond what the format can address
    return file;
}

}  // namespace trelvo
