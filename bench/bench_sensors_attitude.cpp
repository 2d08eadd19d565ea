// One cycle of the attitude filter on varying burst samples (a gentle wobble around level with
// noise), the GPS turn running, publishing into the record; the air-data step every 17th cycle
// as in the acquisition loop.
#include "sensors/AttitudeFilter.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Builds 1024 sample sets so the loop below can pick one with i & 1023, a cheap wrap that only
// works while the count is a power of two.
std::vector<trelvo::ImuSampleSet> Samples() {
    std::vector<trelvo::ImuSampleSet> samples(1024);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto& v = samples[i].values;
        // A linear congruential step, wrapping modulo 2^32; the top byte taken modulo 21, minus
        // 10, gives noise from -10 to 10.
        auto next = [&noise] {
            noise = noise * 1664525u + 1013904223u;
            return static_cast<int>((noise >> 24) % 21) - 10;
        };
        // Phase runs from -100 to 99 and repeats every 200 samples, e.g. i = 250 gives 50 - 100 =
        // -50.
        const int phase = static_cast<int>(i % 200) - 100;
        v[trelvo::kImuGyroX] = static_cast<std::int16_t>(phase + next());
        v[trelvo::kImuGyroY] = static_cast<std::int16_t>(next());
        v[trelvo::kImuGyroZ] = static_cast<std::int16_t>(phase / 4 + next());
        v[trelvo::kImuAccelX] = static_cast<std::int16_t>(next());
        v[trelvo::kImuAccelY] = static_cast<std::int16_t>(phase / 2 + next());
        v[trelvo::kImuAccelZ] = static_cast<std::int16_t>(-397 + next());
        v[trelvo::kImuTemperature] = static_cast<std::int16_t>(20 + next());
    }
    return samples;
}

void BM_AttitudeFilterStep(benchmark::State& state) {
    const auto samples = Samples();
    const trelvo::AttitudeFilterSettings settings;
    const trelvo::AirDataFactors factors{6.983e-06, -6.113, 6.498e-05, 123.40};
    trelvo::AttitudeFilter filter;
    trelvo::AttitudeState record;
    std::size_t i = 0;
    double now = 0.0;
    for (auto _ : state) {
        // The GPS value advances one step every 100 cycles and wraps at 360: cycle 36050 gives 360
        // % 360 = 0.
        const trelvo::AttitudeGpsInput gps{true, false, 95.0, static_cast<std::int32_t>((i / 100) % 360)};
        // AirData runs only on the cycles where Step returns true.
        if (filter.Step(samples[i & 1023], 0.01, settings, gps)) {
            filter.AirData(2000000, 13000000, factors, 1013.25, now);
        }
        // Publish runs every cycle, whether or not air data ran.
        filter.Publish(record);
        benchmark::DoNotOptimize(record);
        ++i;
        // The clock advances by the same 0.01 passed to Step, so AirData sees time in step with
        // the filter.
        now += 0.01;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AttitudeFilterStep);

}  // namespace
