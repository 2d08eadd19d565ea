/*
 * Reads and writes the fixed-layout header and per-layer tile tables of a QMP chart, decoding and
 * encoding each field at a fixed byte offset. A reader calls ReadQmpHeader first, because
 * ReadQmpLayers takes its layer count from header.lastLayer and walks the tables sequentially from
 * kQmpLayersStart. WriteQmp lays down the header and every table, then appends each non-empty
 * image and fills in its 1-based position. WriteQmpTables emits only the header and tables, for
 * callers that place images themselves; QmpTablesSize tells them where the images begin. Both
 * writers overwrite lastLayer with the layer count minus one.
 */
#include "charts/QmpFormat.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

namespace trelvo {

namespace {
// Only the five letters are compared and written; the terminating NUL is not part of the file.
constexpr char kMagic[] = "QTMAP";

bool FiniteAll(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

// Fields are decoded before any check, so h is partly filled when kQmpBadHeader2 or kQmpBadValues
// is returned.
int ReadQmpHeader(ByteSource& source, QmpHeader& h) {
    std::vector<uint8_t> b(kQmpHeader1Size);
    // A short read and a wrong magic both give kQmpBadHeader1.
    if (!source.ReadAt(0, b.data(), b.size()) || std::memcmp(b.data(), kMagic, 5) != 0) return kQmpBadHeader1;
    const uint8_t* p = b.data();
    h.format = GetI32(p + 5);
    h.mapName = GetFixedText(p + 13, 100);
    h.mapSet = GetFixedText(p + 113, 100);
    h.date = GetFixedText(p + 213, 20);
    h.topLatitudeSec = GetF64(p + 253);
    h.leftLongitudeSec = GetF64(p + 261);
    h.width = GetI32(p + 269);
    h.height = GetI32(p + 273);
    h.longSecPerPixel = GetF64(p + 277);
    h.latSecPerPixel = GetF64(p + 285);
    h.sourceNotice = GetFixedText(p + 343, 100);
    h.scaleInfo = GetI16(p + 453);
    h.zOrder = GetI32(p + 455);
    h.minScale = GetF64(p + 459);
    h.maxScale = GetF64(p + 467);

    uint8_t part2[kQmpHeader2Size];
    if (!source.ReadAt(kQmpHeader1Size, part2, sizeof part2)) return kQmpBadHeader2;
    // Only lastLayer is taken from the second part, at its offset 12.
    h.lastLayer = GetI32(part2 + 12);

    if (h.format != kQmpFormatBmp && h.format != kQmpFormatJpeg) return kQmpBadValues;
    // At most 16 layers, matching the largest allowed factor of 2^15.
    if (h.lastLayer < 0 || h.lastLayer > kQmpMaxLastLayer) return kQmpBadValues;
    // The scale limits are checked only when scaleInfo says they are in use.
    if (h.scaleInfo != 0 && !FiniteAll({h.minScale, h.maxScale})) return kQmpBadValues;
    return kQmpOk;
}

// On an error, layers keeps the layers already read. Each layer is a 140-byte header followed by
// count entries of 36 bytes, read back to back.
int ReadQmpLayers(ByteSource& source, const QmpHeader& header, std::vector<QmpLayer>& layers) {
    layers.clear();
    const uint64_t fileSize = source.Size();
    uint64_t offset = kQmpLayersStart;
    for (int32_t l = 0; l <= header.lastLayer; ++l) {
        uint8_t lh[kQmpLayerHeaderSize];
        // A failure on the first layer gets its own code.
        if (!source.ReadAt(offset, lh, sizeof lh)) return l == 0 ? kQmpBadFirstLayer : kQmpBadLayer;
        offset += sizeof lh;
        QmpLayer layer;
        layer.factor = GetI32(lh + 16);
        const int32_t count = GetI32(lh + 20);
        layer.tileWidth = GetI32(lh + 32);
        layer.tileHeight = GetI32(lh + 36);
        // A factor is a power of two; a count must fit in what is left of the file.
        if (layer.factor < 1 || layer.factor > (1 << kQmpMaxLastLayer) || (layer.factor & (layer.factor - 1)) != 0)
            return kQmpBadLayer;
        // fileSize - min(fileSize, offset) is the number of bytes left, or 0 past the end, so the
        // subtraction cannot wrap. Example: fileSize 4000 and offset 3717 leave 283 bytes, so a
        // count of 7 (252 bytes) passes and 8 (288 bytes) fails.
        if (count < 0 || uint64_t(count) * kQmpTileEntrySize > fileSize - std::min(fileSize, offset))
            return kQmpBadLayer;
        // Tile sizes matter only for a layer that has tiles.
        if (count > 0 && (layer.tileWidth < 1 || layer.tileHeight < 1)) return kQmpBadLayer;
        std::vector<uint8_t> table(size_t(count) * kQmpTileEntrySize);
        if (!table.empty() && !source.ReadAt(offset, table.data(), table.size())) return kQmpBadLayer;
        offset += table.size();
        layer.tiles.reserve(size_t(count));
        for (int32_t t = 0; t < count; ++t) {
            const uint8_t* e = table.data() + size_t(t) * kQmpTileEntrySize;
            QmpTileEntry entry{GetI32(e + 4), GetI32(e + 8), GetI32(e + 12), GetI32(e + 16)};
            // Position 0 marks an absent tile and is kept without checking its other fields.
            if (entry.position != 0) {
                // Positions are 1-based, so the image occupies bytes position-1 up to
                // position-1+size. Example: with fileSize 5000, position 4901 and size 100 end
                // exactly at 5000 and pass, while size 101 fails.
                if (entry.row < 1 || entry.column < 1 || entry.position < 1 || entry.size < 0 ||
                    uint64_t(entry.position) - 1 + uint64_t(entry.size) > fileSize)
                    return kQmpBadLayer;
            }
            layer.tiles.push_back(entry);
        }
        layers.push_back(std::move(layer));
    }
    return kQmpOk;
}

namespace {
// The two header parts; lastLayer must be set.
void PutQmpHeader(uint8_t* p, const QmpHeader& h) {
    // p must cover kQmpLayersStart bytes. Both callers zero-fill their buffers, so every byte not
    // written here stays zero.
    std::memcpy(p, kMagic, 5);
    PutI32(p + 5, h.format);
    PutFixedText(p + 13, 100, h.mapName);
    PutFixedText(p + 113, 100, h.mapSet);
    PutFixedText(p + 213, 20, h.date);
    PutF64(p + 253, h.topLatitudeSec);
    PutF64(p + 261, h.leftLongitudeSec);
    PutI32(p + 269, h.width);
    PutI32(p + 273, h.height);
    PutF64(p + 277, h.longSecPerPixel);
    PutF64(p + 285, h.latSecPerPixel);
    PutFixedText(p + 343, 100, h.sourceNotice);
    PutU16(p + 453, uint16_t(h.scaleInfo));
    PutI32(p + 455, h.zOrder);
    PutF64(p + 459, h.minScale);
    PutF64(p + 467, h.maxScale);
    // Mirrors the read in ReadQmpHeader: offset 12 of the second part.
    PutI32(p + kQmpHeader1Size + 12, h.lastLayer);
}

// Only these four fields are written; the rest of the 140 bytes stays zero.
void PutLayerHeader(uint8_t* lh, int32_t factor, int32_t count, int32_t tileWidth, int32_t tileHeight) {
    PutI32(lh + 16, factor);
    PutI32(lh + 20, count);
    PutI32(lh + 32, tileWidth);
    PutI32(lh + 36, tileHeight);
}

// The remaining bytes of the 36-byte entry stay zero.
void PutTileEntry(uint8_t* e, int32_t row, int32_t column, int32_t position, int32_t size) {
    PutI32(e + 4, row);
    PutI32(e + 8, column);
    PutI32(e + 12, position);
    PutI32(e + 16, size);
}
}  // namespace

// Example: one layer of 4 tiles gives 3577 + 140 + 4 * 36 = 3861, the 0-based offset where images
// can start.
uint64_t QmpTablesSize(const std::vector<QmpLayer>& layers) {
    uint64_t size = kQmpLayersStart;
    for (const auto& layer : layers) size += kQmpLayerHeaderSize + layer.tiles.size() * kQmpTileEntrySize;
    return size;
}

std::string WriteQmpTables(QmpHeader h, const std::vector<QmpLayer>& layers) {
    // An empty layer list also yields 0.
    h.lastLayer = layers.empty() ? 0 : int32_t(layers.size() - 1);
    std::string out(QmpTablesSize(layers), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    PutQmpHeader(p, h);
    size_t table = kQmpLayersStart;
    for (const auto& layer : layers) {
        // The count written is the vector's size, so it always matches the entries that follow.
        PutLayerHeader(p + table, layer.factor, int32_t(layer.tiles.size()), layer.tileWidth, layer.tileHeight);
        table += kQmpLayerHeaderSize;
        for (const auto& tile : layer.tiles) {
            PutTileEntry(p + table, tile.row, tile.column, tile.position, tile.size);
            table += kQmpTileEntrySize;
        }
    }
    return out;
}

std::string WriteQmp(QmpHeader h, const std::vector<QmpWriterLayer>& layers) {
    h.lastLayer = layers.empty() ? 0 : int32_t(layers.size() - 1);
    size_t tablesSize = 0;
    for (const auto& layer : layers) tablesSize += kQmpLayerHeaderSize + layer.tiles.size() * kQmpTileEntrySize;
    // Table space is reserved up front so that images can be appended after all the tables.
    std::string out(kQmpLayersStart + tablesSize, '\0');
    PutQmpHeader(reinterpret_cast<uint8_t*>(out.data()), h);

    size_t table = kQmpLayersStart;
    for (const auto& layer : layers) {
        // out.data() is fetched again each time because appending images can reallocate the
        // string.
        PutLayerHeader(reinterpret_cast<uint8_t*>(out.data()) + table, layer.factor, int32_t(layer.tiles.size()),
                       layer.tileWidth, layer.tileHeight);
        table += kQmpLayerHeaderSize;
        for (const auto& tile : layer.tiles) {
            int32_t position = 0;
            if (!tile.image.empty()) {
                // Returns an empty string once the file would reach INT32_MAX bytes, since
                // positions are 32-bit.
                if (out.size() + tile.image.size() >= size_t(INT32_MAX)) return {};
                // The image starts at 0-based offset out.size(); adding 1 makes the position
                // 1-based. Example: tables ending at 3861 give the first image position 3862.
                position = int32_t(out.size() + 1);
                out += tile.image;
            }
            PutTileEntry(reinterpret_cast<uint8_t*>(out.data()) + table, tile.row, tile.column, position,
                         int32_t(tile.image.size()));
            table += kQmpTileEntrySize;
        }
    }
    return out;
}

}  // namespace trelvo
