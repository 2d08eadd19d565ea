// Importing a large Lambert GeoTIFF (N x N pixels, made once per size in a scratch directory):
// the time, and the peak resident memory of the import, which must stay the same for a chart
// four times the area. Each import runs in a child process so its peak is its own.
//
//   bench_chartimport_geotiff --benchmark_filter=BM_ImportGeoTiff
#include <benchmark/benchmark.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "chartimport/GeoChartImport.hpp"

namespace fs = std::filesystem;
using namespace trelvo;

namespace {

// Removed with everything in it when the program ends.
struct Scratch {
    fs::path dir;
    Scratch() {
        char pattern[] = "/tmp/trelvo-bench-geotiff-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) dir = made;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

fs::path ScratchDir() {
    static const Scratch scratch;
    return scratch.dir;
}

// A tiled, compressed Lambert GeoTIFF of side x side pixels at 25 m, written in strips by a
// child process, so GDAL's cache of the written blocks never counts in the imports' peaks.
void WriteGeoTiff(const fs::path& path, int side) {
    GDALAllRegister();
    const char* options[] = {"TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=IF_SAFER", nullptr};
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), side, side, 3, GDT_Byte,
                                 const_cast<char**>(options));
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, "+proj=lcc +lat_1=48.67 +lat_2=53.67 +lat_0=51 +lon_0=10.5 +datum=WGS84 +units=m");
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    double gt[6] = {-side * 12.5 + 70000, 25, 0, side * 12.5 - 110000, 0, -25};
    GDALSetGeoTransform(ds, gt);
    constexpr int kStrip = 256;
    std::vector<uint8_t> strip(size_t(side) * kStrip);
    for (int y0 = 0; y0 < side; y0 += kStrip) {
        const int rows = std::min(kStrip, side - y0);
        for (int b = 1; b <= 3; ++b) {
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < side; ++x)
                    strip[size_t(y) * side + x] = uint8_t(((x >> 5) + ((y0 + y) >> 5)) * 37 * b + b * 60);
            if (GDALRasterIO(GDALGetRasterBand(ds, b), GF_Write, 0, y0, side, rows, strip.data(), side, rows, GDT_Byte,
                             0, 0) != CE_None)
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
    }
    GDALClose(ds);
}

fs::path MakeGeoTiff(int side) {
    const fs::path path = ScratchDir() / ("lambert-" + std::to_string(side) + ".tif");
    if (fs::exists(path)) return path;
    const pid_t child = ::fork();
    if (child == 0) {
        WriteGeoTiff(path, side);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

void BM_ImportGeoTiff(benchmark::State& state) {
    const int side = int(state.range(0));
    const fs::path input = MakeGeoTiff(side);
    const fs::path output = ScratchDir() / "out.qmp";
    long peakKb = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            GeoImportRequest request;
            request.input = input;
            request.output = output;
            request.maxMemoryBytes = size_t(256) << 20;
            const GeoImportResult result = ImportGeoChart(request);
            if (!result.ok) std::fprintf(stderr, "import failed: %s\n", result.error.c_str());
            ::_exit(result.ok ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("import failed");
            break;
        }
        state.SetIterationTime(seconds);
        peakKb = std::max(peakKb, long(usage.ru_maxrss));
    }
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    state.counters["source_MPixel"] = double(side) * side / 1e6;
    std::error_code ec;
    state.counters["chart_MB"] = double(fs::file_size(output, ec)) / 1e6;
}
BENCHMARK(BM_ImportGeoTiff)->Arg(5000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
