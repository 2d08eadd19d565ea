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
                QmpTileEntry& e = layer.tiles[size_t(firstRow + r) * size_t(columns) + size_t(firstColumn + c)];
                e.position = int32_t(std::min<uint64_t>(size_ + 1, INT32_MAX));  // relative; fixed at the end
                e.size = int32_t(bytes->size());
                size_ += bytes->size();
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
    const double maxSide = std::sqrt(double(memoryBytes) / 2.0 / double(kBytesPerChunkPixel));
    plan.chunkLayers = 0;
    while (plan.chunkLayers + 1 < plan.layerCount && double(o.tileSize) * double(2 << plan.chunkLayers) <= maxSide &&
           (o.tileSize << (plan.chunkLayers + 1)) <= platform::kMaxBitmapSide)
        ++plan.chunkLayers;
    plan.chunkSide = o.tileSize << plan.chunkLayers;
    return plan;
}

QmpStreamResult WriteQmpStreaming(const std::filesystem::path& target, int width, int height,
                                  const QmpImportOptions& o, size_t memoryBytes, const QmpChunkSource& source,
                                  const QmpProgress& progress) {
    QmpStreamResult result;
    if (width < 1 || height < 1 || o.tileSize < 16 || o.tileSize > 4096) {
        result.error = "the chart has no pixels";
        return result;
    }
    if (!PlausibleGeometry(o.topLatitudeSec * 1000.0, o.leftLongitudeSec * 1000.0, width, height,
                           o.longSecPerPixel * 1000.0, o.latSecPerPixel * 1000.0)) {
        result.error = "the chart's position or pixel size is off the globe";
        return result;
    }
    const QmpStreamPlan plan = PlanQmpStream(width, height, o, memoryBytes);
    const int t = o.tileSize, side = plan.chunkSide, m = plan.chunkLayers;

    std::vector<QmpLayer> layers(size_t(plan.layerCount));
    std::vector<int> columnsOf(layers.size());
    for (int l = 0; l < plan.layerCount; ++l) {
        const int64_t lw = (int64_t(width) + (int64_t(1) << l) - 1) >> l;
        const int64_t lh = (int64_t(height) + (int64_t(1) << l) - 1) >> l;
        const int columns = int((lw + t - 1) / t), rows = int((lh + t - 1) / t);
        layers[size_t(l)].factor = 1 << l;
        layers[size_t(l)].tileWidth = t;
        layers[size_t(l)].tileHeight = t;
        layers[size_t(l)].tiles.resize(size_t(rows) * size_t(columns));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                layers[size_t(l)].tiles[size_t(r) * size_t(columns) + size_t(c)] = QmpTileEntry{r + 1, c + 1, 0, 0};
        columnsOf[size_t(l)] = columns;
    }

    TileSink sink(o);
    if (!sink.Open(result.error)) return result;

    // The reduced image that the layers coarser than a chunk are made from.
    const bool needCoarse = plan.layerCount - 1 > m;
    TileImage coarse;
    if (needCoarse &&
        !coarse.Create(int((int64_t(width) + (1 << m) - 1) >> m), int((int64_t(height) + (1 << m) - 1) >> m))) {
        result.error = "the chart is too large for this memory (raise --max-memory)";
        return result;
    }

    const int chunkColumns = (width + side - 1) / side, chunkRows = (height + side - 1) / side;
    const double totalChunks = double(chunkColumns) * chunkRows;
    int done = 0;
    for (int cy = 0; cy < chunkRows; ++cy) {
        for (int cx = 0; cx < chunkColumns; ++cx) {
            const int x = cx * side, y = cy * side;
            TileImage chunk(std::min(side, width - x), std::min(side, height - y), platform::colours::kWhite);
            if (chunk.IsEmpty()) {
                result.error = "out of memory for a chunk";
                return result;
            }
            if (!source(x, y, chunk, result.error)) return result;
            for (int l = 0; l <= std::min(m, plan.layerCount - 1); ++l) {
                if (l > 0) chunk = Downsample(chunk, 2);
                const int firstRow = (y >> l) / t, firstColumn = (x >> l) / t;
                if (!sink.AddTiles(layers[size_t(l)], columnsOf[size_t(l)], chunk, firstRow, firstColumn, result.error))
                    return result;
            }
            if (needCoarse)
                for (int row = 0; row < chunk.Height(); ++row)
                    std::copy_n(chunk.Row(row), chunk.Width(), coarse.Row((y >> m) + row) + (x >> m));
            ++done;
            if (progress) progress(0.95 * done / totalChunks);
        }
    }
    for (int l = m + 1; l < plan.layerCount; ++l) {
        coarse = Downsample(coarse, 2);
        if (!sink.AddTiles(layers[size_t(l)], columnsOf[size_t(l)], coarse, 0, 0, result.error)) return result;
    }
    coarse = TileImage();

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
    const uint64_t tablesSize = QmpTablesSize(layers);
    if (tablesSize + sink.Size() >= uint64_t(INT32_MAX)) {
        result.error = "the chart would pass the 2 GB a chart file can address";
        return result;
    }
    for (auto& layer : layers)
        for (auto& e : layer.tiles)
            if (e.position != 0) e.position += int32_t(tablesSize);

    platform::AtomicFile out;
    if (!out.Open(target) || !out.Write(WriteQmpTables(h, layers))) {
        result.error = "cannot write " + target.string() + ": " + out.Error();
        return result;
    }
    std::FILE* scratch = sink.Scratch();
    std::rewind(scratch);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), scratch);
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
    result.bytes = tablesSize + sink.Size();
    return result;
}

}  // namespace trelvo
