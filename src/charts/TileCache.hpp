#pragma once
// The tile list: one record per tile of every active sheet, the decoded bitmaps of those tiles,
// and the memory they use against a tile-cache budget.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "charts/ChartTypes.hpp"

namespace trelvo {

// Default budget for decoded tiles, sized for a small device: about 85 tiles of 256 x 256.
constexpr uint64_t kDefaultTileCacheBudget = 16ull * 1024 * 1024;
// Below this much free system memory the cache releases idle tiles.
constexpr uint64_t kLowSystemMemoryBytes = 4000000;
constexpr int kReleaseAboveLoadPercent = 80;
constexpr int kReleaseDownToLoadPercent = 60;

class TileCache {
public:
    explicit TileCache(uint64_t budgetBytes = kDefaultTileCacheBudget);

    // ---- records --------------------------------------------------------------------------
    int Add(TileRecord record);
    size_t Size() const { return records_.size(); }
    bool Empty() const { return records_.empty(); }
    TileRecord& operator[](size_t i) { return records_[i]; }
    const TileRecord& operator[](size_t i) const { return records_[i]; }
    const std::vector<TileRecord>& Records() const { return records_; }
    // Releases every bitmap and empties the list.
    void Clear();
    // Drops the tiles of a removed sheet and renumbers the tiles of the sheets after it.
    void RemoveSheet(int32_t mapIndex);

    // Tiles of one sheet at one layer factor whose bounds may meet `area` (by latitude band),
    // in south-to-north order; the caller still tests each tile. Rebuilt after changes only.
    template <typename Fn>
    void ForEachCandidate(int32_t mapIndex, int32_t factor, const GeoRect& area, Fn&& fn);
    bool HasLayer(int32_t mapIndex, int32_t factor);

    // ---- draw-list generations -------------------------------------------------------------
    // Starts a new draw list: every tile is out of use at once.
    void NewGeneration() { ++generation_; }
    uint32_t Generation() const { return generation_; }
    void MarkInUse(size_t i) { records_[i].inUseGeneration = generation_; }
    bool InUse(size_t i) const { return records_[i].inUseGeneration == generation_ && generation_ != 0; }

    // ---- bitmaps and memory ----------------------------------------------------------------
    void AttachBitmap(size_t i, std::unique_ptr<TileImage> image);
    void ReleaseBitmap(size_t i);
    uint64_t Budget() const { return budget_; }
    void SetBudget(uint64_t bytes) { budget_ = bytes ? bytes : 1; }
    uint64_t UsedBytes() const { return used_; }
    size_t DecodedCount() const { return decoded_.size(); }
    // Memory left in the budget, and the budget's load in percent.
    uint64_t Available() const { return used_ >= budget_ ? 0 : budget_ - used_; }
    int LoadPercent() const { return int(used_ * 100 / budget_); }
    // Free system memory in bytes, from the platform's memory monitor.
    uint64_t SystemAvailable() const;
    // True when idle tiles should be released (low system memory or a high load).
    bool UnderPressure() const;
    // all: release every bitmap. Otherwise release idle tiles, least recently used first,
    // until the load is below 60 %. Returns the memory left in the budget.
    uint64_t FreeMemory(bool all);

private:
    struct Bucket {
        std::vector<int32_t> tiles;  // sorted by southern edge
        int64_t tallest = 0;
    };
    void RebuildIndex();
    Bucket* FindBucket(int32_t mapIndex, int32_t factor);

    std::vector<TileRecord> records_;
    // index_[mapIndex] holds the buckets of that sheet, one per layer factor.
    std::vector<std::vector<std::pair<int32_t, Bucket>>> index_;
    bool indexDirty_ = true;
    std::vector<int32_t> decoded_;
    uint32_t generation_ = 1;
    uint64_t budget_;
    uint64_t used_ = 0;
    static constexpr int64_t kSystemSampleMs = 1000;
    mutable bool systemSampled_ = false;
    mutable int64_t systemSampleTime_ = 0;
    mutable uint64_t systemAvailable_ = 0;
};

template <typename Fn>
void TileCache::ForEachCandidate(int32_t mapIndex, int32_t factor, const GeoRect& area, Fn&& fn) {
    Bucket* bucket = FindBucket(mapIndex, factor);
    if (!bucket) return;
    // A tile meets the band when south < area.north and south + height > area.south.
    const int64_t lowest = int64_t(area.top) - bucket->tallest;
    auto& t = bucket->tiles;
    auto it = std::partition_point(t.begin(), t.end(),
                                   [&](int32_t i) { return int64_t(records_[size_t(i)].bounds.top) <= lowest; });
    for (; it != t.end() && records_[size_t(*it)].bounds.top < area.bottom; ++it) fn(size_t(*it));
}

}  // namespace trelvo
