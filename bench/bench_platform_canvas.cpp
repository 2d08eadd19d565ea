// Frame composition costs: the blits of chart tiles, masked fills, text and the BMP decoder.
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"

#include <benchmark/benchmark.h>

#include <array>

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
