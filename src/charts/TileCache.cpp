/*
 * Keeps tile records, their decoded bitmaps and the bytes those bitmaps use in step. AttachBitmap
 * and ReleaseBitmap keep used_ equal to the summed bitmap sizes and keep decoded_ listing each
 * record that holds a bitmap once; RemoveSheet recomputes both. Each change to the record list
 * marks the per-sheet, per-factor index dirty, and FindBucket rebuilds it on the next lookup.
 * FreeMemory orders releases by last use and spares tiles marked in the current draw-list
 * generation.
 */
#include "charts/TileCache.hpp"

#include <algorithm>
#include "platform/Clock.hpp"
#include "platform/MemoryStatus.hpp"

#include "foundation/DebugLog.hpp"

namespace trelvo {

// A zero budget becomes 1 byte, so LoadPercent never divides by zero.
TileCache::TileCache(uint64_t budgetBytes) : budget_(budgetBytes ? budgetBytes : 1) {}

int TileCache::Add(TileRecord record) {
    // A new record starts with no bitmap and out of use, so it adds nothing to used_ or decoded_
    // until AttachBitmap.
    record.bitmap.reset();
    record.inUseGeneration = 0;
    records_.push_back(std::move(record));
    indexDirty_ = true;
    return int(records_.size() - 1);
}

void TileCache::Clear() {
    records_.clear();
    decoded_.clear();
    index_.clear();
    used_ = 0;
    indexDirty_ = true;
}

void TileCache::RemoveSheet(int32_t mapIndex) {
    std::vector<TileRecord> kept;
    kept.reserve(records_.size());
    for (auto& r : records_) {
        if (r.mapIndex == mapIndex) continue;
        // Sheets after the removed one move down by one, so index_ stays dense; positions in
        // records_ shift too, which is why decoded_ and used_ are rebuilt below rather than
        // adjusted.
        if (r.mapIndex > mapIndex) --r.mapIndex;
        kept.push_back(std::move(r));
    }
    records_ = std::move(kept);
    decoded_.clear();
    used_ = 0;
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].bitmap) {
            decoded_.push_back(int32_t(i));
            used_ += TileBytes(*records_[i].bitmap);
        }
    indexDirty_ = true;
}

void TileCache::RebuildIndex() {
    index_.clear();
    for (size_t i = 0; i < records_.size(); ++i) {
        const auto& r = records_[i];
        // Records with a negative sheet number stay out of the index and are never offered by
        // ForEachCandidate.
        if (r.mapIndex < 0) continue;
        if (index_.size() <= size_t(r.mapIndex)) index_.resize(size_t(r.mapIndex) + 1);
        auto& layers = index_[size_t(r.mapIndex)];
        auto it = std::find_if(layers.begin(), layers.end(), [&](auto& p) { return p.first == r.factor; });
        if (it == layers.end()) {
            layers.emplace_back(r.factor, Bucket{});
            it = layers.end() - 1;
        }
        it->second.tiles.push_back(int32_t(i));
        // The tallest tile bounds how far south of the area a tile's southern edge can lie and
        // still meet it.
        it->second.tallest = std::max(it->second.tallest, r.bounds.Height());
    }
    for (auto& layers : index_)
        for (auto& [factor, bucket] : layers)
            std::stable_sort(bucket.tiles.begin(), bucket.tiles.end(), [&](int32_t a, int32_t b) {
                return records_[size_t(a)].bounds.top < records_[size_t(b)].bounds.top;
            });
    indexDirty_ = false;
}

TileCache::Bucket* TileCache::FindBucket(int32_t mapIndex, int32_t factor) {
    if (indexDirty_) RebuildIndex();
    if (mapIndex < 0 || size_t(mapIndex) >= index_.size()) return nullptr;
    for (auto& [f, bucket] : index_[size_t(mapIndex)])
        if (f == factor) return &bucket;
    return nullptr;
}

bool TileCache::HasLayer(int32_t mapIndex, int32_t factor) { return FindBucket(mapIndex, factor) != nullptr; }

void TileCache::AttachBitmap(size_t i, std::unique_ptr<TileImage> image) {
    // Releasing first stops a replaced bitmap from being counted twice or listed twice in
    // decoded_; a null image just releases.
    ReleaseBitmap(i);
    if (!image) return;
    used_ += TileBytes(*image);
    records_[i].bitmap = std::move(image);
    decoded_.push_back(int32_t(i));
}

void TileCache::ReleaseBitmap(size_t i) {
    auto& r = records_[i];
    if (!r.bitmap) return;
    // The min keeps used_ from wrapping below zero if it has drifted from the bitmap sizes.
    used_ -= std::min<uint64_t>(used_, TileBytes(*r.bitmap));
    r.bitmap.reset();
    r.lastUsed = 0;
    decoded_.erase(std::remove(decoded_.begin(), decoded_.end(), int32_t(i)), decoded_.end());
}

uint64_t TileCache::SystemAvailable() const {
    // Asking the system costs a read of /proc; the answer is sampled at most once a second,
    // which is how often the view repaints on its own.
    const int64_t now = platform::CurrentClock().SteadyMilliseconds();
    // Also resamples when the steady clock reads earlier than the last sample.
    if (!systemSampled_ || now - systemSampleTime_ >= kSystemSampleMs || now < systemSampleTime_) {
        systemAvailable_ = platform::CurrentMemoryMonitor().Query().availableBytes;
        systemSampleTime_ = now;
        systemSampled_ = true;
    }
    return systemAvailable_;
}

bool TileCache::UnderPressure() const {
    return SystemAvailable() < kLowSystemMemoryBytes || LoadPercent() > kReleaseAboveLoadPercent;
}

uint64_t TileCache::FreeMemory(bool all) {
    // Every bitmap goes, including those of tiles in the current draw list.
    if (all) {
        for (auto& r : records_) {
            r.bitmap.reset();
            r.lastUsed = 0;
        }
        decoded_.clear();
        used_ = 0;
    } else {
        // Least recently used first: the generation of the last draw list a tile was in.
        std::vector<int32_t> order = decoded_;
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            const auto& ra = records_[size_t(a)];
            const auto& rb = records_[size_t(b)];
            if (ra.lastUsed != rb.lastUsed) return ra.lastUsed < rb.lastUsed;
            return ra.inUseGeneration < rb.inUseGeneration;
        });
        for (int32_t i : order) {
            // Integer percent: with a 16 MiB budget, 10 MiB is 62 % and release goes on, while 9.5
            // MiB is 59 % and stops it. Tiles in the current draw list are skipped, so the load
            // can stay above 60.
            if (LoadPercent() < kReleaseDownToLoadPercent) break;
            if (!InUse(size_t(i))) ReleaseBitmap(size_t(i));
        }
    }
    DebugLog::Log().Format("CMapView:FreeMemory(all=%s): %ld (%d%%)", all ? "true" : "false", long(Available()),
                           LoadPercent());
    return Available();
}

}  // namespace trelvo
