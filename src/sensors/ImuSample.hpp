#pragma once
// One burst reading of the IMU box's inertial sensor, as the transport delivers it and the
// attitude filter consumes it.
#include <array>
#include <cstdint>

namespace trelvo {

// Index k holds the sensor register at address 2 + 2k, already decoded from its 14-bit
// two's-complement form (the two status bits dropped).
enum ImuValueIndex : int {
    kImuGyroX = 1, kImuGyroY = 2, kImuGyroZ = 3,
    kImuAccelX = 4, kImuAccelY = 5, kImuAccelZ = 6,
    kImuTemperature = 7,
};

struct ImuSampleSet {
    std::array<std::int16_t, 11> values{};
    std::int64_t counter = 0;          // performance counter at this burst
    std::int64_t previousCounter = 0;  // ... and at the one before
};

}  // namespace trelvo
