#pragma once
// The live lines of the IMU page: attitude, air data and the sensor temperature, as text.
#include "sensors/AttitudeState.hpp"
#include "sensors/ImuServiceLink.hpp"

#include <optional>
#include <string>
#include <vector>

namespace trelvo {

// The page shows the values while the record was refreshed within the last ticks, else dashes.
inline constexpr int kImuStaleTicks = 4;
inline bool ImuDataFresh(int ticksSinceAttitude) { return ticksSinceAttitude < kImuStaleTicks; }

// Nine lines in reading order of the page's two columns: Roll, Barom., Pitch, Altitude, Yaw,
// Pitot, Gtotal, Speed, Temp. (left, right, left, ...). Each is "label\tvalue" with one or two
// tabs between; a stale record gives every value as " ---", and so does a missing air-data
// value (-999) or a missing temperature.
std::vector<std::string> ImuMonitorLines(const AttitudeState& state, const std::optional<ImuTemperatures>& temperatures,
                                         bool fresh);

}  // namespace trelvo
