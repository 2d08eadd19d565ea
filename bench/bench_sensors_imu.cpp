// One sensor sample of the IMU box: the 72-byte burst write, the polls and the 24-byte answer,
// decoded, on the simulated box with instant waits (the cost of the program's side of a cycle).
#include "sensors/ImuBox.hpp"
#include "sensors/SimulatedImuBox.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_ImuSampleBurst(benchmark::State& state) {
    trelvo::SimulatedImuBox sim;
    trelvo::ImuBox box(sim);
    box.SetSleep([](int) {});
    std::int64_t counter = 0;
    box.SetCounter([&counter] { return ++counter; });
    if (!box.IMUInit()) {
        state.SkipWithError("IMUInit failed on the simulated box");
        return;
    }
    sim.SetRecording(false);
    for (int k = 0; k < 11; ++k) sim.SetSample(k, 100 * k - 500, k & 3);
    trelvo::ImuSampleSet sample;
    for (auto _ : state) {
        if (!box.IMUReadValues(sample)) state.SkipWithError("IMUReadValues failed");
        benchmark::DoNotOptimize(sample);
    }
}
BENCHMARK(BM_ImuSampleBurst);

}  // namespace
