/*
 * Builds a QMP chart from an image supplied chunk by chunk through a callback, so memory stays
 * bounded by a chunk rather than by the whole image. PlanQmpStream sets the layer count and how
 * many halvings fit inside one chunk for a memory budget. WriteQmpStreaming then runs passes: each
 * reads chunks (from the callback at first, later from a raw 32-bit-pixel scratch image), encodes
 * the tiles of several layers into a scratch file via TileSink, and writes the most-reduced chunk
 * into the next pass's scratch image. Tile positions start out relative to the scratch file and
 * are shifted by the table size once it is known. Finally the tables and the copied scratch bytes
 * go to a platform::AtomicFile, which is then committed.
 */
#include "charts/QmpStreamImport.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "charts/ChartTypes.hpp"
#include "charts/QmpFormat.hpp"
#include "charts/TileEncoder.hpp"
#include "platform/Files.hpp"

namespace trelvo {

namespace {

// Bytes a chunk pixel costs while it is worked on: the chunk and its halved copies, the source
// window and per-pixel coordinates of the caller, the encoder's rows.
constexpr size_t kBytesPerChunkPixel = 48;

// A positive o.layers is used as given, clamped to 1..16. Otherwise layers are added until one
// tile of side tileSize<<(count-1) covers the longer side. Example: tileSize 256 and 3000x1000 go
// 256, 512, 1024, 2048 (all below 3000) and stop at 4096, giving 5 layers.
int LayerCountFor(int width, int height, const QmpImportOptions& o) {
    int count = o.layers;
    if (count <= 0) {
        count = 1;
        while (count < kQmpMaxLastLayer + 1 && std::max(width, height) > o.tileSize << (count - 1)) ++count;
    }
    return std::clamp(count, 1, kQmpMaxLastLayer + 1);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Appends encoded tiles to one temporary file and records their positions relative to its start.
// Open must succeed before AddTiles. options_ is a reference, so the options must outlive the
// sink.
class TileSink {
public:
    explicit TileSink(const QmpImportOptions& o) : options_(o) {}
    bool Open(std::string& error) {
        scratch_.reset(std::tmpfile());
        if (!scratch_) error = std::string("cannot create a scratch file: ") + std::strerror(errno);
        return scratch_ != nullptr;
    }
    std::FILE* Scratch() { return scratch_.get(); }
    uint64_t Size() const { return size_; }

    // Encodes the tiles of `image`, whose top-left is tile (firstRow, firstColumn) of `layer`.
    bool AddTiles(QmpLayer& layer, int columns, const TileImage& image, int firstRow, int firstColumn,
                  std::string& error) {
        const int t = options_.tileSize;
        // Tile (r, c) of the image becomes tile (firstRow+r, firstColumn+c) of the layer, which
        // relies on the image's origin lying on the layer's tile grid.
        for (int r = 0; r * t < image.Height(); ++r) {
            for (int c = 0; c * t < image.Width(); ++c) {
                const TileImage tile = Crop(image, c * t, r * t, t, t);
                auto bytes = options_.jpeg ? EncodeJpeg(tile, options_.quality) : EncodeBmp(tile);
                if (!bytes) {
                    error = "a tile could not be encoded";
                    return false;
                }
                if (std::fwrite(bytes->data(), 1, bytes->size(), scratch_.get()) != bytes->size()) {
                    error = std::string("cannot write the scratch file: ") + std::strerror(errno);
                    return false;
                }
                // The layer table is row-major with `columns` entries per row, as laid out by
                // WriteQmpStreaming.
                QmpTileEntry& e = layer.tiles[size_t(firstRow + r) * size_t(columns) + size_t(firstColumn + c)];
                // size_ stays below INT32_MAX between calls (see the check below), so the cap only
                // keeps the conversion defined.
                e.position = int32_t(std::min<uint64_t>(size_ + 1, INT32_MAX));  // relative; fixed at the end
                e.size = int32_t(bytes->size());
                size_ += bytes->size();
                // An early stop; the full file size, including the tables, is checked again before
                // writing.
                if (size_ >= uint64_t(INT32_MAX)) {
                    error = "the chart would pass the 2 GB a chart file can address";
                    return false;
                }
            }
        }
        return true;
    }

private:
    const QmpImportOptions& options_;
    std::unique_ptr<std::FILE, FileCloser> scratch_;
    uint64_t size_ = 0;
};

}  // namespace

QmpStreamPlan PlanQmpStream(int width, int height, const QmpImportOptions& o, size_t memoryBytes) {
    QmpStreamPlan plan;
    plan.width = width;
    plan.height = height;
    plan.layerCount = LayerCountFor(width, height, o);
    // This is the chunk side whose pixels, at 48 bytes each, use half the budget. Example: 1 GiB
    // gives about 3344; with tileSize 256 the loop accepts 512, 1024 and 2048 and rejects 4096, so
    // chunkLayers is 3 and chunkSide is 2048, provided there are more than 4 layers and the
    // platform bitmap limit allows it.
    const double maxSide = std::sqrt(double(memoryBytes) / 2.0 / double(kBytesPerChunkPixel));
    plan.chunkLayers = 0;
    while (plan.chunkLayers + 1 < plan.layerCount && double(o.tileSize) * double(2 << plan.chunkLayers) <= maxSide &&
           (o.tileSize << (plan.chunkLayers + 1)) <= platform::kMaxBitmapSide)
        ++plan.chunkLayers;
    // Each pass must reduce the image at least once, or the passes would not end.
    if (plan.layerCount > 1) plan.chunkLayers = std::max(plan.chunkLayers, 1);
    plan.chunkSide = o.tileSize << plan.chunkLayers;
    return plan;
}

QmpStreamResult WriteQmpStreaming(const std::filesystem::path& target, int width, int height,
                                  const QmpImportOptions& o, size_t memoryBytes, const QmpChunkSource& source,
                                  const QmpProgress& progress) {
    QmpStreamResult result;
    // Empty images and tile sides outside 16..4096 are refused before any file is created.
    if (width < 1 || height < 1 || o.tileSize < 16 || o.tileSize > 4096) {
        result.error = "the chart has no pixels";
        return result;
    }
    // The geometry is passed scaled by 1000 from arc seconds.
    if (!PlausibleGeometry(o.topLatitudeSec * 1000.0, o.leftLongitudeSec * 1000.0, width, height,
                           o.longSecPerPixel * 1000.0, o.latSecPerPixel * 1000.0)) {
        result.error = "the chart's position or pixel size is off the globe";
        return result;
    }
    const QmpStreamPlan plan = PlanQmpStream(width, height, o, memoryBytes);
    const int t = o.tileSize, m = plan.chunkLayers;

    std::vector<QmpLayer> layers(size_t(plan.layerCount));
    std::vector<int> columnsOf(layers.size());
    for (int l = 0; l < plan.layerCount; ++l) {
        // This is ceil(width / 2^l). Example: width 3000 at l = 3 gives 375, so 2 columns of 256.
        const int64_t lw = (int64_t(width) + (int64_t(1) << l) - 1) >> l;
        const int64_t lh = (int64_t(height) + (int64_t(1) << l) - 1) >> l;
        const int columns = int((lw + t - 1) / t), rows = int((lh + t - 1) / t);
        layers[size_t(l)].factor = 1 << l;
        layers[size_t(l)].tileWidth = t;
        layers[size_t(l)].tileHeight = t;
        // Every entry starts with its 1-based row and column and position 0, so a tile that is
        // never produced remains an absent entry.
        layers[size_t(l)].tiles.resize(size_t(rows) * size_t(columns));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                layers[size_t(l)].tiles[size_t(r) * size_t(columns) + size_t(c)] = QmpTileEntry{r + 1, c + 1, 0, 0};
        columnsOf[size_t(l)] = columns;
    }

    TileSink sink(o);
    if (!sink.Open(result.error)) return result;

    // Layers are made in passes: a pass cuts chunks of its source image into the tiles of the
    // layers a chunk holds whole, and writes the chunks reduced by the chunk's factor into a
    // scratch image; the next pass reads that image as its source for the coarser layers. So
    // no pass holds more than a chunk, whatever the chart's size.
    const int passes = plan.layerCount > 1 ? (plan.layerCount - 1 + m - 1) / m : 1;
    // passes only scales the progress figure. Example: 5 layers with m = 3 take 2 passes, one
    // making layers 0-3 and one making layer 4 from the reduced image.
    int pass = 0;
    std::unique_ptr<std::FILE, FileCloser> reduced;  // the previous pass's reduced image
    // These are the size of the current source image: the original at first, then each reduced
    // image.
    int sourceW = width, sourceH = height, baseLayer = 0;
    while (baseLayer < plan.layerCount) {
        // This pass makes layers baseLayer (unless already made) .. baseLayer + levels.
        const bool first = baseLayer == 0;
        // The last pass may need fewer halvings than m.
        const int levels = std::min(m, plan.layerCount - 1 - baseLayer);
        const bool more = baseLayer + levels < plan.layerCount - 1;
        // The width of the reduced image, which is also the row stride of the next scratch file.
        const int reducedW = int((int64_t(sourceW) + (1 << levels) - 1) >> levels);
        std::unique_ptr<std::FILE, FileCloser> next;
        if (more) {
            next.reset(std::tmpfile());
            if (!next) {
                result.error = std::string("cannot create a scratch file: ") + std::strerror(errno);
                return result;
            }
        }
        // This is null on the first pass, where the callback supplies the pixels instead.
        std::FILE* input = reduced.get();
        // Chunk origins are multiples of t<<levels, so after l halvings (x>>l) is still a multiple
        // of t, and each chunk's tiles line up with the layer's tile grid.
        const int passSide = t << levels;
        const int chunkColumns = (sourceW + passSide - 1) / passSide, chunkRows = (sourceH + passSide - 1) / passSide;
        const double totalChunks = double(chunkColumns) * chunkRows;
        int done = 0;
        for (int cy = 0; cy < chunkRows; ++cy) {
            for (int cx = 0; cx < chunkColumns; ++cx) {
                const int x = cx * passSide, y = cy * passSide;
                // Edge chunks are cut to the image; the white fill matches what the callback
                // contract expects.
                TileImage chunk(std::min(passSide, sourceW - x), std::min(passSide, sourceH - y), platform::colours::kWhite);
                if (chunk.IsEmpty()) {
                    result.error = "out of memory for a chunk";
                    return result;
                }
                if (first) {
                    if (!source(x, y, chunk, result.error)) return result;
                } else {
                    for (int row = 0; row < chunk.Height(); ++row) {
                        // The scratch image is row-major, with sourceW pixels of 4 bytes per row.
                        const long offset = long((int64_t(y + row) * sourceW + x) * int64_t(sizeof(uint32_t)));
                        if (std::fseek(input, offset, SEEK_SET) != 0 ||
                            std::fread(chunk.Row(row), sizeof(uint32_t), size_t(chunk.Width()), input) !=
                                size_t(chunk.Width())) {
                            result.error = "cannot read back the scratch image";
                            return result;
                        }
                    }
                }
                for (int l = 0; l <= levels; ++l) {
                    if (l > 0) chunk = Downsample(chunk, 2);
                    // Layer baseLayer was already made as the last level of the previous pass.
                    if (l == 0 && !first) continue;  // made by the pass before
                    const int layer = baseLayer + l;
                    // (y>>l)/t is the chunk's first tile row in layer baseLayer+l. Example: t =
                    // 256, y = 2048 and l = 2 give 512/256 = 2.
                    if (!sink.AddTiles(layers[size_t(layer)], columnsOf[size_t(layer)], chunk, (y >> l) / t, (x >> l) / t,
                                       result.error))
                        return result;
                }
                // After the loop the chunk has been halved `levels` times, which is exactly its
                // area of the next pass's source.
                if (more) {
                    for (int row = 0; row < chunk.Height(); ++row) {
                        const long offset =
                            long((int64_t((y >> levels) + row) * reducedW + (x >> levels)) * int64_t(sizeof(uint32_t)));
                        if (std::fseek(next.get(), offset, SEEK_SET) != 0 ||
                            std::fwrite(chunk.Row(row), sizeof(uint32_t), size_t(chunk.Width()), next.get()) !=
                                size_t(chunk.Width())) {
                            result.error = std::string("cannot write the scratch image: ") + std::strerror(errno);
                            return result;
                        }
                    }
                }
                ++done;
                // Passes share the first 95% equally; the final copy brings it to 1.0.
                if (progress) progress(0.95 * (pass + done / totalChunks) / passes);
            }
        }
        ++pass;
        if (!more) break;
        // The last layer of this pass becomes the next pass's baseLayer, and the reduced image
        // becomes its source.
        reduced = std::move(next);
        sourceW = reducedW;
        sourceH = int((int64_t(sourceH) + (1 << levels) - 1) >> levels);
        baseLayer += levels;
    }

    QmpHeader h;
    h.format = o.jpeg ? kQmpFormatJpeg : kQmpFormatBmp;
    h.mapName = o.mapName;
    h.mapSet = o.mapSet;
    h.date = o.date;
    h.sourceNotice = o.sourceNotice;
    h.topLatitudeSec = o.topLatitudeSec;
    h.leftLongitudeSec = o.leftLongitudeSec;
    h.width = width;
    h.height = height;
    h.longSecPerPixel = o.longSecPerPixel;
    h.latSecPerPixel = o.latSecPerPixel;
    h.scaleInfo = o.scaleInfo ? 1 : 0;
    h.zOrder = o.zOrder;
    h.minScale = o.minScale;
    h.maxScale = o.maxScale;
    // The table size is fixed only now, once every layer's tile count is set.
    const uint64_t tablesSize = QmpTablesSize(layers);
    // The whole file, tables plus images, must stay below INT32_MAX bytes for 32-bit positions.
    if (tablesSize + sink.Size() >= uint64_t(INT32_MAX)) {
        result.error = "the chart would pass the 2 GB a chart file can address";
        return result;
    }
    // A relative position p becomes p + tablesSize. Example: scratch position 1 with tables of
    // 3861 bytes becomes 3862, the same as WriteQmp would give.
    for (auto& layer : layers)
        for (auto& e : layer.tiles)
            if (e.position != 0) e.position += int32_t(tablesSize);

    platform::AtomicFile out;
    // The tables go first and the scratch bytes follow in order, so a scratch offset plus
    // tablesSize is the offset in the file.
    if (!out.Open(target) || !out.Write(WriteQmpTables(h, layers))) {
        result.error = "cannot write " + target.string() + ": " + out.Error();
        return result;
    }
    std::FILE* scratch = sink.Scratch();
    // Writing left the scratch file at its end, so it must be rewound before it is read back.
    std::rewind(scratch);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), scratch);
        // fread returns 0 both at the end of the file and on an error; the ferror check below
        // tells them apart.
        if (n == 0) break;
        if (!out.Write(std::string_view(buffer.data(), n))) {
            result.error = "cannot write " + target.string() + ": " + out.Error();
            return result;
        }
    }
    if (std::ferror(scratch)) {
        result.error = "cannot read back the scratch file";
        return result;
    }
    if (!out.Commit()) {
        result.error = "cannot write " + target.string() + ": " + out.Error();
        return result;
    }
    if (progress) progress(1.0);
    result.ok = true;
    // The size of the finished file.
    result.bytes = tablesSize + sink.Size();
    return result;
}

}  // namespace trelvo
