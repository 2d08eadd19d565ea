#pragma once
// Making a QMP chart whose image never exists whole in memory: the image is asked for in square
// chunks, each chunk is cut into the tiles of every pyramid layer it holds whole, and the tiles
// go to a scratch file; the layers coarser than a chunk are made the same way from a reduced
// copy of the image kept in a scratch file. The chart file appears only complete (written
// beside the target, then renamed).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "charts/ChartImport.hpp"
#include "charts/TileImage.hpp"

namespace trelvo {

struct QmpStreamPlan {
    int width = 0;
    int height = 0;
    int layerCount = 0;
    int chunkSide = 0;   // tileSize * 2^chunkLayers
    int chunkLayers = 0; // reductions inside a chunk (at least 1 when there is more than one layer)
};

// The chunk side that keeps a chunk's working set (the chunk, its reduced copies, the source
// window the caller reads and the encoder) within about half of memoryBytes.
QmpStreamPlan PlanQmpStream(int width, int height, const QmpImportOptions& options, size_t memoryBytes);

// Fills `chunk` (already sized and white) with the image's pixels whose top-left is (x, y);
// false and a reason when the source cannot be read.
using QmpChunkSource = std::function<bool(int x, int y, TileImage& chunk, std::string& error)>;
// Fraction of the work done, 0 to 1.
using QmpProgress = std::function<void(double)>;

struct QmpStreamResult {
    bool ok = false;
    std::string error;
    uint64_t bytes = 0;
};

QmpStreamResult WriteQmpStreaming(const std::filesystem::path& target, int width, int height,
                                  const QmpImportOptions& options, size_t memoryBytes, const QmpChunkSource& source,
                                  const QmpProgress& progress = {});

}  // namespace trelvo
