// Tile decoding against the bare library decode of the same bytes, and the draw list over a
// large catalog whose visible tiles are already decoded.
// The two decodes are compared within one run, interleaved, since separate runs on a shared
// machine drift by a third:
//   bench_charts_tiles --benchmark_filter='JPEG|Libjpeg' --benchmark_repetitions=12 \
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "charts/ChartImport.hpp"
#include "charts/DrawList.hpp"
#include "charts/TileDecoder.hpp"
#include "charts/TileEncoder.hpp"

namespace {

using namespace trelvo;

TileImage Texture(int w, int h) {
    TileImage image(w, h, platform::colours::kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Row(y)[x] = PixelWord(uint8_t((x * x + y) >> 3), uint8_t((x ^ y) * 3), uint8_t((x * 5 + y * y) >> 4));
    return image;
}

struct JpegTile {
    std::string bytes;
    std::filesystem::path file;
    TileRecord record;
    JpegTile() {
        bytes = *EncodeJpeg(Texture(256, 256), 80);
        char pattern[] = "/tmp/trelvo-bench-tile-XXXXXX";
        const int fd = mkstemp(pattern);
        file = pattern;
        const std::string prefix(4096, 'p');  // the tile sits inside a bigger chart file
        (void)!write(fd, prefix.data(), prefix.size());
        (void)!write(fd, bytes.data(), bytes.size());
        close(fd);
        record.dataOffset = int32_t(prefix.size() + 1);
        record.dataSize = int32_t(bytes.size());
    }
    ~JpegTile() { std::filesystem::remove(file); }
};

JpegTile& Tile() {
    static JpegTile tile;
    return tile;
}

// The argument moves the buffers by 0 to 63 bytes: the bare decode's output rows directly, the
// tile decode's bitmap through a block of that size taken from the heap before it (the library
// writes rows that lie on 32-byte boundaries past the cache, so the cost must not depend on
// where the heap puts the bitmap).
void BM_ReadQMPJPEG_256(benchmark::State& state) {
    JpegTile& tile = Tile();
    const size_t pad = size_t(state.range(0)) + 1;
    for (auto _ : state) {
        void* before = std::malloc(pad);
        DecodeResult r = ReadQMPJPEG(tile.record, tile.file);
        benchmark::DoNotOptimize(r.image);
        r.image.reset();
        std::free(before);
    }
}
BENCHMARK(BM_ReadQMPJPEG_256)->DenseRange(0, 63);

// The reference: the library alone, from memory, no fancy upsampling, RGB, default DCT.
void BM_BareLibjpeg_256(benchmark::State& state) {
    const std::string& bytes = Tile().bytes;
    std::vector<uint8_t> buffer(256 * 256 * 3 + 128);
    uint8_t* out = buffer.data() + (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64) + state.range(0);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BareLibjpeg_256)->DenseRange(0, 63);

// 40 sheets in an 8 x 5 grid, each 50 x 40 tiles of 256 pixels at 1 arc second per pixel:
// 80 000 tile records. The view (800 x 480 pixels at the sheets' resolution) lies across the
// corner of four sheets; its tiles are decoded before timing starts.
void BM_SetupDrawList_40Sheets_80000Tiles(benchmark::State& state) {
    ChartSettings settings;
    settings.mapDirectory = "/nonexistent";
    ChartCatalog catalog(settings);
    catalog.tiles.SetBudget(uint64_t(1) << 40);
    constexpr int kTile = 256 * 1000;  // ms of arc per tile side
    const int32_t originLat = 50 * 3600000, originLon = 5 * 3600000;
    for (int s = 0; s < 40; ++s) {
        MapSheet sheet;
        sheet.mapName = "sheet " + std::to_string(s);
        sheet.format = kFormatQmpJpeg;
        sheet.layers = 0;
        sheet.active = true;
        sheet.zOrder = 10 + s % 3;
        sheet.longMsPerPixel = sheet.latMsPerPixel = 1000;
        sheet.pixWidth = 50 * 256;
        sheet.pixHeight = 40 * 256;
        sheet.topLongitude = originLon + (s % 8) * 50 * kTile;
        sheet.topLatitude = originLat - (s / 8) * 40 * kTile;
        sheet.maxScale = kQmpOpenMaxScale;
        ComputeSheetBounds(sheet);
        const int index = catalog.AddSheet(sheet);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 50; ++c) {
                TileRecord t;
                t.path = "unused.qmp";
                t.mapIndex = index;
                t.factor = 1;
                t.bounds = Normalised(GeoRect{sheet.topLongitude + c * kTile, sheet.topLatitude - r * kTile,
                                              sheet.topLongitude + (c + 1) * kTile, sheet.topLatitude - (r + 1) * kTile});
                t.dataOffset = 1;
                t.zOrder = sheet.zOrder;
                catalog.tiles.Add(std::move(t));
            }
    }
    const int32_t cornerLon = originLon + 50 * kTile, cornerLat = originLat - 40 * kTile;
    DrawListView view;
    view.visibleArea = GeoRect{cornerLon - 400000, cornerLat - 240000, cornerLon + 400000, cornerLat + 240000};
    view.latScale = view.lonScale = 1000;
    view.overviewLatScale = view.overviewLonScale = 1000;
    view.movingMap = false;
    for (size_t i = 0; i < catalog.tiles.Size(); ++i)
        if (Intersects(catalog.tiles[i].bounds, view.visibleArea))
            catalog.tiles.AttachBitmap(i, std::make_unique<TileImage>(256, 256, platform::colours::kWhite));
    DrawListNavigation nav;
    std::vector<DrawListEntry> list;
    SetupDrawList(catalog, view, nav, list);  // builds the index
    for (auto _ : state) {
        SetupDrawList(catalog, view, nav, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["entries"] = double(list.size());
    state.counters["tiles"] = double(catalog.tiles.Size());
}
BENCHMARK(BM_SetupDrawList_40Sheets_80000Tiles)->Unit(benchmark::kMicrosecond);

}  // namespace
