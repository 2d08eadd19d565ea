// LoadTrackFile over a version-3 track file of N points, as the recorder writes them: 100000
// points are about six days of recording at one point every five seconds, the largest file a
// pilot replays with "Simulate Track ...". Also the recorder's flush of 30 points.
#include "app/FlightRecorder.hpp"
#include "app/TrackFile.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// mkdtemp replaces the XXXXXX in place with a unique name, and any failure aborts, because both
// benchmarks write into this directory.
std::filesystem::path TempDirectory() {
    char pattern[] = "/tmp/bench-track-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return pattern;
}

// The whole file is built in memory, with the version-3 header line first and then one formatted
// line per point, and it is written with one fwrite; a short write aborts.
std::filesystem::path WriteTrack(const std::filesystem::path& dir, int points) {
    std::string bytes = std::string(trelvo::kTrackHeaderV3) + "\n";
    trelvo::TrackPoint p;
    p.pos = trelvo::GeoPos{179946000, 41904000};
    p.altitude = 500;
    p.speed = 62;
    p.course = 45;
    for (int i = 0; i < points; ++i) {
        // Times step by five seconds and wrap at a day, so point 17280 is back at 00:00:00 and
        // 100000 points wrap five times.
        const int seconds = i * 5 % 86400;
        p.hour = static_cast<int16_t>(seconds / 3600);
        p.minute = static_cast<int16_t>(seconds / 60 % 60);
        p.second = static_cast<int16_t>(seconds % 60);
        // The position zigzags: latitude rises 700 for 100 points and then falls 700 for 100, and
        // longitude falls 1100 for 150 and then rises, so the track stays inside a small box
        // however many points are written.
        p.pos.latitude += (i % 200 < 100 ? 700 : -700);
        p.pos.longitude += (i % 300 < 150 ? -1100 : 1100);
        bytes += trelvo::FormatTrackLineV3(30, 5, 18, p);
    }
    const auto file = dir / ("track-" + std::to_string(points) + ".txt");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return file;
}

void BM_LoadTrackFile(benchmark::State& state) {
    const auto dir = TempDirectory();
    const auto file = WriteTrack(dir, static_cast<int>(state.range(0)));
    // The ring is reused across iterations, so each load refills the same storage.
    trelvo::TrackRing ring;
    std::string message;
    for (auto _ : state) {
        if (!trelvo::LoadTrackFile(file, ring, &message)) state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(ring.points.data());
    }
    // Counting every point of each load makes items per second read as points per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["points"] = ring.count;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadTrackFile)->Arg(5760)->Arg(100000)->Unit(benchmark::kMillisecond);

// One flush of the recorder: 30 points appended and synced to the day's file.
void BM_FlushTrackArray(benchmark::State& state) {
    const auto dir = TempDirectory();
    trelvo::FlightRecorder recorder;
    trelvo::RecorderSettings settings;
    settings.trackDirectory = dir;
    settings.dataDirectory = dir;
    recorder.Configure(settings);
    trelvo::GpsFix fix;
    fix.latitude = 179946000;
    fix.longitude = 41904000;
    fix.positionValid = true;
    for (auto _ : state) {
        // Appending the batch is kept out of the timing, so only the flush of the batch to the
        // day's file is measured.
        state.PauseTiming();
        for (int i = 0; i < trelvo::kFlushEveryPoints; ++i) {
            // Moving the latitude each time keeps the points distinct.
            fix.latitude += 1000;
            recorder.Track().Append(trelvo::TrackPoint{trelvo::GeoPos{fix.latitude, fix.longitude}});
        }
        state.ResumeTiming();
        if (!recorder.FlushTrackArray()) state.SkipWithError("flush failed");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlushTrackArray)->Unit(benchmark::kMicrosecond);

}  // namespace
