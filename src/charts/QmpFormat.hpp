#pragma once
// The QMP chart file: one binary file with a header, a pyramid of resolution layers and the
// tile images (BMP or JPEG) inside.
#include <cstdint>
#include <string>
#include <vector>

#include "charts/ByteIo.hpp"

namespace trelvo {

constexpr uint64_t kQmpHeader1Size = 2501;
constexpr uint64_t kQmpHeader2Size = 1076;
constexpr uint64_t kQmpLayersStart = kQmpHeader1Size + kQmpHeader2Size;  // 3577
constexpr uint64_t kQmpLayerHeaderSize = 140;
constexpr uint64_t kQmpTileEntrySize = 36;
// Layer factors are powers of two up to 2^15; more layers than that cannot be meant.
constexpr int32_t kQmpMaxLastLayer = 15;
constexpr int32_t kQmpFormatBmp = 1;
constexpr int32_t kQmpFormatJpeg = 2;

// Reader error codes, as logged in "Bad Mapfile (%s) Error = %d".
enum QmpError : int {
    kQmpOk = 0,
    kQmpBadHeader1 = 2,    // first header part unreadable or wrong magic
    kQmpBadHeader2 = 3,    // second header part unreadable
    kQmpBadFirstLayer = 4, // first layer header unreadable
    kQmpBadLayer = 5,      // later layer header or a tile entry unreadable or impossible
    kQmpBadValues = 6,     // header values that cannot describe a chart
};

struct QmpHeader {
    int32_t format = kQmpFormatJpeg;
    std::string mapName;
    std::string mapSet;
    std::string date;
    double topLatitudeSec = 0;
    double leftLongitudeSec = 0;
    int32_t width = 0;
    int32_t height = 0;
    double longSecPerPixel = 0;
    double latSecPerPixel = 0;
    std::string sourceNotice;
    int16_t scaleInfo = 0;
    int32_t zOrder = 0;
    double minScale = 0;  // arc seconds per screen pixel
    double maxScale = 0;
    int32_t lastLayer = 0;
};

struct QmpTileEntry {
    int32_t row = 0;       // 1-based
    int32_t column = 0;    // 1-based
    int32_t position = 0;  // 1-based file position; 0 = no tile
    int32_t size = 0;
};

struct QmpLayer {
    int32_t factor = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    std::vector<QmpTileEntry> tiles;
};

// Reads and checks the two header parts. Returns kQmpOk or the error code.
int ReadQmpHeader(ByteSource& source, QmpHeader& header);
// Reads the lastLayer + 1 layer tables that follow the header; every count and tile position
// is checked against the file size.
int ReadQmpLayers(ByteSource& source, const QmpHeader& header, std::vector<QmpLayer>& layers);

// Writer: the images of a layer, placed after all tables; positions are filled in.
struct QmpWriterTile {
    int32_t row = 1;
    int32_t column = 1;
    std::string image;  // empty: an entry with position 0 (no tile)
};
struct QmpWriterLayer {
    int32_t factor = 1;
    int32_t tileWidth = 256;
    int32_t tileHeight = 256;
    std::vector<QmpWriterTile> tiles;
};
// header.lastLayer is taken from layers.size() - 1. Empty when the file would pass the 2 GB its
// 32-bit positions can address.
std::string WriteQmp(QmpHeader header, const std::vector<QmpWriterLayer>& layers);

// For writers that place the tile images themselves: the header and the layer tables with the
// positions (1-based, 0 = no tile) and sizes already in the entries.
uint64_t QmpTablesSize(const std::vector<QmpLayer>& layers);
std::string WriteQmpTables(QmpHeader header, const std::vector<QmpLayer>& layers);

}  // namespace trelvo
