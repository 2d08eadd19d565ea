// Frame composition costs: the blits of chart tiles, masked fills, text and the BMP decoder.
// The blits are measured against BM_FrameMemcpy, a memcpy of the 800 x 480 frame's bytes, in one
// run with random interleaving (ratios from separate runs drift on a shared machine):
//   bench_platform_canvas --benchmark_filter='Memcpy|Blit|Stretch' --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

using namespace trelvo::platform;

namespace {

Bitmap Pattern(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Row(y)[x] = static_cast<uint32_t>(x * 2654435761u + y * 40503u) & 0xFFFFFF;
    return b;
}

void BM_BlitFullFrame(benchmark::State& state) {
    Bitmap frame(800, 480);
    const Bitmap source = Pattern(800, 480);
    for (auto _ : state) {
        frame.GetCanvas().Blit(Point{0, 0}, source);
        benchmark::DoNotOptimize(frame.Row(0)[0]);
    }
}
BENCHMARK(BM_BlitFullFrame);

// A 256 x 256 chart tile zoomed to 384 x 384 (the stretching copy of a draw-list entry).
void BM_StretchTile(benchmark::State& state) {
    Bitmap frame(800, 480);
    const Bitmap tile = Pattern(256, 256);
    for (auto _ : state) {
        frame.GetCanvas().StretchBlit({100, 50, 484, 434}, tile, tile.Bounds(), RasterOp::Copy);
        benchmark::DoNotOptimize(frame.Row(100)[200]);
    }
}
BENCHMARK(BM_StretchTile);

constexpr int kFrameW = 800, kFrameH = 480;

// The yardstick: the bytes of one frame copied.
void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kFrameW) * kFrameH, 0x00123456), to(size_t(kFrameW) * kFrameH);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()) * 4);
}
BENCHMARK(BM_FrameMemcpy);

void BlitWith(benchmark::State& state, RasterOp op) {
    Bitmap frame = Pattern(kFrameW, kFrameH);
    const Bitmap source = Pattern(kFrameW, kFrameH);
    Canvas& c = frame.GetCanvas();
    for (auto _ : state) {
        c.Blit({0, 0, kFrameW, kFrameH}, source, {0, 0}, op);
        benchmark::DoNotOptimize(frame.Row(0)[0]);
    }
}
void BM_BlitAnd(benchmark::State& state) { BlitWith(state, RasterOp::And); }
BENCHMARK(BM_BlitAnd);
void BM_BlitXor(benchmark::State& state) { BlitWith(state, RasterOp::Xor); }
BENCHMARK(BM_BlitXor);

// A whole frame of a picture with one colour left out in a third of its pixels.
void BM_BlitTransparent(benchmark::State& state) {
    Bitmap frame = Pattern(kFrameW, kFrameH);
    Bitmap source = Pattern(kFrameW, kFrameH);
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
            if ((x / 7 + y / 5) % 3 == 0) source.Row(y)[x] = 0x00FFFFFF;
    Canvas& c = frame.GetCanvas();
    for (auto _ : state) {
        c.TransparentBlit(frame.Bounds(), source, source.Bounds(), colours::kWhite);
        benchmark::DoNotOptimize(frame.Row(0)[0]);
    }
}
BENCHMARK(BM_BlitTransparent);

// 400 x 240 stretched over the frame.
void BM_StretchUp2(benchmark::State& state) {
    Bitmap frame(kFrameW, kFrameH);
    const Bitmap tile = Pattern(kFrameW / 2, kFrameH / 2);
    Canvas& c = frame.GetCanvas();
    for (auto _ : state) {
        c.StretchBlit(frame.Bounds(), tile, tile.Bounds(), RasterOp::Copy);
        benchmark::DoNotOptimize(frame.Row(0)[0]);
    }
}
BENCHMARK(BM_StretchUp2);

// 1600 x 960 shrunk onto the frame.
void BM_StretchDown2(benchmark::State& state) {
    Bitmap frame(kFrameW, kFrameH);
    const Bitmap big = Pattern(kFrameW * 2, kFrameH * 2);
    Canvas& c = frame.GetCanvas();
    for (auto _ : state) {
        c.StretchBlit(frame.Bounds(), big, big.Bounds(), RasterOp::Copy);
        benchmark::DoNotOptimize(frame.Row(0)[0]);
    }
}
BENCHMARK(BM_StretchDown2);

// The yardstick of BM_StretchDown2: a memcpy of the bytes it reads and writes (every other row
// of the 1600 x 960 picture read whole, as the cache fetches it, and the frame written).
void BM_StretchDown2Memcpy(benchmark::State& state) {
    const size_t bytes = size_t(kFrameW) * 2 * kFrameH * 4 + size_t(kFrameW) * kFrameH * 4;
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StretchDown2Memcpy);

// An airspace-sized polygon filled by masking with the map (And through a cairo mask).
void BM_MaskedPolygon(benchmark::State& state) {
    Bitmap frame = Pattern(800, 480);
    Canvas& c = frame.GetCanvas();
    c.SetDrawMode(RasterOp::And);
    c.SetPen(Pen::Solid(Rgb(255, 0, 0), 2));
    c.SetBrush(Brush::Solid(Rgb(255, 200, 200)));
    const std::array<Point, 8> shape{{{100, 60}, {400, 40}, {650, 150}, {700, 300}, {500, 440}, {250, 420}, {80, 300}, {150, 200}}};
    for (auto _ : state) c.Polygon(shape);
}
BENCHMARK(BM_MaskedPolygon);

void BM_DrawTextCentred(benchmark::State& state) {
    Bitmap frame(800, 480);
    Canvas& c = frame.GetCanvas();
    c.SetFont(Font::Pixels("Tahoma", 24, weights::kBold));
    c.SetBackgroundMode(BackgroundMode::Transparent);
    for (auto _ : state) {
        c.DrawText("Switch Fuel Tank !", {0, 400, 800, 434}, text::kCentre | text::kVCentre | text::kSingleLine);
    }
}
BENCHMARK(BM_DrawTextCentred);

void BM_DecodeBmp24(benchmark::State& state) {
    const std::string bytes = Pattern(256, 256).EncodeBmp24();
    for (auto _ : state) {
        auto b = Bitmap::DecodeBmp(bytes);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_DecodeBmp24);

}  // namespace
