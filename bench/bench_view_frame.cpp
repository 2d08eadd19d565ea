// Frame costs of the moving map at 800 x 480: a north-up frame with 6 chart tiles against one
// full-frame blit, a heading-up frame (the larger square drawn and rotated) against north-up,
// and one timer tick of the running view with a replayed fix (without painting).
#include <benchmark/benchmark.h>

#include "app/AppState.hpp"
#include "app/Application.hpp"
#include "app/TrackReplay.hpp"
#include "platform/Bitmap.hpp"
#include "platform/Window.hpp"
#include "view/FrameGeometry.hpp"
#include "view/FrameRenderer.hpp"
#include "view/MapView.hpp"
#include "view/ViewState.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace trelvo;

struct Scene {
    ViewState state;
    std::vector<std::unique_ptr<platform::Bitmap>> tiles;
    FrameInputs in;
    platform::Bitmap frame{800, 480};
    platform::Bitmap square;
    platform::Bitmap window{800, 480};
    FrameRenderer renderer;
    RotationReadRows readRows;

    explicit Scene(bool headingUp) {
        state.Reset(GeoPos{180000000, 41900000});
        state.headingUp = headingUp;
        state.aircraftTrack = 35;
        state.groundSpeed = 80;
        state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
        in.state = &state;
        in.client = {0, 0, 800, 480};
        in.fixValid = in.gpsArriving = in.positionReceived = true;
        // 6 tiles of 256 x 256 pixels, stretched by 1.25 over the covered area (3 x 2).
        const int cover = state.CoverWidth();
        const int side = cover / 3 + 1;
        for (int i = 0; i < 6; ++i) {
            tiles.push_back(std::make_unique<platform::Bitmap>(256, 256, platform::Rgb(uint8_t(40 * i), 180, 90)));
            const int x = (i % 3) * side, y = (i / 3) * side;
            in.tiles.push_back(TileBlit{tiles.back().get(), {0, 0, 256, 256}, {x, y, x + side, y + side}});
        }
        for (int i = 0; i < 200; ++i) in.track.push_back(GeoPos{180000000 - i * 300, 41900000 - i * 200});
        if (headingUp) square.Create(state.rotationSize, state.rotationSize);
    }

    void Draw() {
        frame.Fill(platform::colours::kWhite);
        platform::Canvas& fc = frame.GetCanvas();
        platform::Canvas* sc = nullptr;
        if (state.headingUp) {
            // As the view does: only the part of the square that the rotation reads.
            readRows = RotationReadSpans(state.rotationSize, state.mapRect, state.RotationAngle());
            in.rotationRead = &readRows;
            ClearRotationReadArea(square, readRows, platform::colours::kWhite, OpaqueTileAreas(in.tiles));
            sc = &square.GetCanvas();
        }
        renderer.Render(in, fc, sc, [&] {
            (void)fc.GetPixel({0, 0});
            (void)sc->GetPixel({0, 0});
            RotateIntoFrame(square, frame, state.mapRect, state.RotationAngle());
            fc.SetPixel({0, 0}, fc.GetPixel({0, 0}));
        });
        window.GetCanvas().Blit({0, 0, 800, 480}, frame, {0, 0});
        benchmark::DoNotOptimize(window.GetCanvas().GetPixel({400, 240}));
    }
};

// The yardstick of the frame costs: a memcpy of the frame's bytes.
void BM_FrameMemcpy(benchmark::State& st) {
    std::vector<uint32_t> from(800 * 480, 0x00123456), to(800 * 480);
    for (auto _ : st) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy);

void BM_FullFrameBlit(benchmark::State& st) {
    platform::Bitmap frame(800, 480, platform::colours::kGreen);
    platform::Bitmap window(800, 480);
    platform::Canvas& c = window.GetCanvas();
    for (auto _ : st) {
        c.Blit({0, 0, 800, 480}, frame, {0, 0});
        benchmark::DoNotOptimize(c.GetPixel({400, 240}));
    }
}
BENCHMARK(BM_FullFrameBlit);

void BM_NorthUpFrame6Tiles(benchmark::State& st) {
    Scene scene(false);
    for (auto _ : st) scene.Draw();
}
BENCHMARK(BM_NorthUpFrame6Tiles);

void BM_HeadingUpFrame6Tiles(benchmark::State& st) {
    Scene scene(true);
    for (auto _ : st) scene.Draw();
}
BENCHMARK(BM_HeadingUpFrame6Tiles);

// A frame of the demonstration on the bundled data (charts, track, aircraft, soft keys), made
// once by the real program without a window.
const platform::Bitmap& DemoFrame() {
    static const platform::Bitmap frame = [] {
        std::error_code ec;
        const std::filesystem::path data =
            std::filesystem::temp_directory_path() / ("trelvo-bench-png-" + std::to_string(::getpid()));
        std::filesystem::remove_all(data, ec);
        std::filesystem::copy(std::filesystem::path(TRELVO_SOURCE_DIR) / "data/demo", data,
                              std::filesystem::copy_options::recursive, ec);
        ProgramOptions options;
        options.dataDirectory = data;
        options.headless = true;
        options.demo = true;
        options.durationSeconds = 3600;
        CMovingMapApp app(options);
        platform::Bitmap copy;
        app.Run([&](CMovingMapApp& a) {
            auto view = std::make_unique<CMapView>(a);
            CMapView* v = view.get();
            auto& backend = dynamic_cast<platform::HeadlessBackend&>(a.Loop()->Backend());
            backend.SetIdleHook([&, v] {
                if (!copy.IsEmpty() || SimulationKind != kDemoTrack) return;
                for (int i = 0; i < 30; ++i) v->ViewTick();
                a.Loop()->Paint();
                copy = a.Loop()->Frame().Clone();
                a.Loop()->Quit(0);
            });
            return view;
        });
        std::filesystem::remove_all(data, ec);
        return copy;
    }();
    return frame;
}

// Writing that frame as PNG: cairo's writer (the earlier one, the reference) and the fast one.
void PngFrame(benchmark::State& st, bool cairo) {
    const platform::Bitmap& frame = DemoFrame();
    if (frame.IsEmpty()) {
        st.SkipWithError("no demonstration frame");
        return;
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("trelvo-bench-frame-" + std::to_string(::getpid()) + ".png");
    for (auto _ : st) {
        if (!(cairo ? frame.SavePngCairo(file) : frame.SavePng(file))) st.SkipWithError("cannot write");
    }
    std::error_code ec;
    st.counters["bytes"] = double(std::filesystem::file_size(file, ec));
    std::filesystem::remove(file, ec);
}
void BM_PngFrameCairo(benchmark::State& st) { PngFrame(st, true); }
BENCHMARK(BM_PngFrameCairo)->Unit(benchmark::kMillisecond);
void BM_PngFrame(benchmark::State& st) { PngFrame(st, false); }
BENCHMARK(BM_PngFrame)->Unit(benchmark::kMillisecond);

// A point file of n points (a fifth of them aerodromes with frequencies), names longer than a
// short string so that the decode of the cache cannot hide per-record allocations.
std::string GeneratedPointFile(int n) {
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Points>\n";
    char line[512];
    for (int i = 0; i < n; ++i) {
        const bool aerodrome = i % 5 == 0;
        std::snprintf(line, sizeof line,
                      "<%s locator=\"X%05d\" subtype=\"%s\" country=\"%s\">\n<name>Generated point %06d</name>\n"
                      "<Coord alt=\"%d\"> %03d.%02d.%02d.000, %03d.%02d.%02d.000</Coord>\n",
                      aerodrome ? "AFL" : "WP", i, aerodrome ? "Public Airfield" : "Reporting",
                      i % 3 == 0 ? "ED" : i % 3 == 1 ? "LO" : "LS", i, i % 3000, 45 + i % 10, i % 60, (i / 60) % 60,
                      5 + i % 12, (i / 7) % 60, (i / 11) % 60);
        out += line;
        if (aerodrome) out += "<frequency type=\"Tower\" callsign=\"TWR\">118.300</frequency>\n";
        out += aerodrome ? "</AFL>\n" : "</WP>\n";
    }
    return out + "</Points>\n";
}

// From the program's start to its first map frame on the screen, with the caches current (the
// waypoint cache holding the argument's number of points, read and checked) and a PNG frame
// writer as in a headless run. The time runs to the first moment the loop waits, after the
// first frame; the program then ends (its exit is timed too).
void BM_StartToFirstFrame(benchmark::State& st) {
    std::error_code ec;
    const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                       ("trelvo-bench-start-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(st.range(0)));
    std::filesystem::remove_all(data, ec);
    std::filesystem::copy(std::filesystem::path(TRELVO_SOURCE_DIR) / "data/demo", data,
                          std::filesystem::copy_options::recursive, ec);
    for (const auto& entry : std::filesystem::directory_iterator(data / "Waypoints", ec))
        if (entry.path().extension() == ".pts") std::filesystem::remove(entry.path(), ec);
    if (st.range(0) > 0) {
        std::ofstream(data / "Waypoints" / "Generated.pts", std::ios::binary)
            << GeneratedPointFile(int(st.range(0)));
        std::filesystem::last_write_time(data / "Waypoints" / "Generated.pts",
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1), ec);
    }
    size_t points = 0;
    auto start = [&]() {
        ProgramOptions options;
        options.dataDirectory = data;
        options.headless = true;
        options.framesDirectory = data / "frames";
        options.everySeconds = 1;
        CMovingMapApp app(options);
        bool painted = false;
        app.Run([&](CMovingMapApp& a) {
            auto view = std::make_unique<CMapView>(a);
            auto& backend = dynamic_cast<platform::HeadlessBackend&>(a.Loop()->Backend());
            backend.SetIdleHook([&] {
                if (painted) return;
                painted = true;
                points = a.Document()->waypoints->Waypoints().size();
                a.Loop()->Quit(0);
            });
            return view;
        });
        return painted;
    };
    if (!start() || !start()) {  // the first start builds the caches
        st.SkipWithError("no first frame");
        return;
    }
    for (auto _ : st) {
        if (!start()) st.SkipWithError("no first frame");
    }
    st.counters["waypoints"] = double(points);
    std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

// The view's timer tick in demonstration mode on the bundled demo data: the replay step, the
// track recording, the supervision and the update step with its draw list over the demo
// charts (tiles decoded before timing starts). Painting is the loop's, not the tick's.
void BM_TimerTickReplayedFix(benchmark::State& st) {
    std::error_code ec;
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("trelvo-bench-demo-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data, ec);
    std::filesystem::copy(std::filesystem::path(TRELVO_SOURCE_DIR) / "data/demo", data,
                          std::filesystem::copy_options::recursive, ec);
    if (ec) {
        st.SkipWithError("cannot copy the demo data");
        return;
    }
    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.demo = true;
    options.durationSeconds = 3600;
    CMovingMapApp app(options);
    bool measured = false;
    app.Run([&](CMovingMapApp& a) {
        auto view = std::make_unique<CMapView>(a);
        CMapView* v = view.get();
        auto& backend = dynamic_cast<platform::HeadlessBackend&>(a.Loop()->Backend());
        backend.SetIdleHook([&, v] {
            if (measured || SimulationKind != kDemoTrack) return;  // until the demonstration runs
            for (int i = 0; i < 5; ++i) v->ViewTick();            // the first tiles decoded
            for (auto _ : st) v->ViewTick();
            measured = true;
            a.Loop()->Quit(0);
        });
        return view;
    });
    std::filesystem::remove_all(data, ec);
    if (!measured) st.SkipWithError("the demonstration did not start");
}
// Fewer ticks than the demonstration has points: a run without a window ends with its lap.
BENCHMARK(BM_TimerTickReplayedFix)->Iterations(3000);

}  // namespace
