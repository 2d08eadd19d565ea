// Heading-up drawing rotates every symbol and line point each frame: one RotatePoints call over
// an array against one RotatePoint call per point (sine and cosine computed each time).
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/Geometry.hpp"

namespace {

constexpr int kPointCount = 1000;

std::vector<trelvo::Point> MakePoints() {
    std::vector<trelvo::Point> points;
    points.reserve(kPointCount);
    for (int i = 0; i < kPointCount; ++i) {
        points.push_back({(i * 37) % 800, (i * 91) % 480});
    }
    return points;
}

void BM_RotatePoints1000(benchmark::State& state) {
    const std::vector<trelvo::Point> source = MakePoints();
    std::vector<trelvo::Point> points = source;
    double angle = 17.0;
    for (auto _ : state) {
        trelvo::RotatePoints(points.data(), points.size(), {400, 240}, angle);
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
        angle += 0.1;
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_RotatePoints1000);

void BM_RotatePoint1000Calls(benchmark::State& state) {
    const std::vector<trelvo::Point> source = MakePoints();
    std::vector<trelvo::Point> points = source;
    double angle = 17.0;
    for (auto _ : state) {
        for (trelvo::Point& point : points) {
            point = trelvo::RotatePoint(point, {400, 240}, angle);
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
        angle += 0.1;
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_RotatePoint1000Calls);

}  // namespace
