#pragma once
// The IMU box's service commands: reading the pilot's answer to a calibration prompt as a
// pressure, choosing which of the two calibration points it belongs to, the accelerometer
// offsets of a gyro reset (pure arithmetic), and the two commands on the box itself, run while
// the attitude thread is paused.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace trelvo {

// The two pressure sensors of the box: the static one gives the altitude, the pitot one the
// airspeed.
enum class PressureSensor { Static, Pitot };

// What turns a typed altitude or speed into a pressure.
struct CalibrationUnits {
    int altitudeUnit = 0;  // "AltitudeUnit": 1 metres, else feet
    int speedUnit = 0;     // "SpeedUnit": 1 km/h, else knots
    double qnh = 1013.25;  // "QNH", hPa
};

// The prompt of the keyboard for each sensor.
inline constexpr const char* kAltitudePrompt = "Alt. Value?";
inline constexpr const char* kSpeedPrompt = "Speed Value ?";
inline constexpr const char* CalibrationPrompt(PressureSensor sensor) {
    return sensor == PressureSensor::Static ? kAltitudePrompt : kSpeedPrompt;
}

// The pressure (hPa) an answer stands for. "M" followed by a number is the pressure itself;
// otherwise the number is an altitude (static sensor) or a speed (pitot sensor) in the units of
// the settings, turned into the standard-atmosphere static pressure below `qnh` or the dynamic
// pressure of that speed at sea-level density. nullopt when the answer is not one number
// (blanks around it allowed, a comma taken as the decimal point) or the result is not finite:
// such an answer must store no calibration point.
std::optional<double> CalibrationPressure(std::string_view answer, PressureSensor sensor,
                                          const CalibrationUnits& units);

// Which point a measured pressure calibrates: 0 for the ground point (static at least 950 hPa,
// pitot at most 3 hPa, i.e. at rest), 1 for the other.
int CalibrationPointIndex(PressureSensor sensor, double pressure);

// The accelerometer offset registers of the sensor, written by a gyro reset.
inline constexpr int kAccelOffsetX = 0x20;
inline constexpr int kAccelOffsetY = 0x22;
inline constexpr int kAccelOffsetZ = 0x24;
// Writing 1 here makes the sensor take the new offsets.
inline constexpr int kAccelOffsetCommit = 0x3E;
inline constexpr int kGyroResetBursts = 25;
inline constexpr int kGyroResetIntervalMs = 100;

// The offsets that make a level box at rest read 0 g on x and y and -1 g on z, from the mean
// accelerometer counts read with the offsets at 0 and the accelerometer scale (g per count).
std::array<std::int32_t, 3> AccelerometerOffsets(double meanX, double meanY, double meanZ, double scale);

class ImuBox;

enum class CalibrationOutcome {
    Stored,       // the point is stored and the block written to the EEPROM
    WriteFailed,  // the point is in use but the EEPROM write failed
    ReadFailed,   // the converter could not be read: nothing stored
};

// Reset Gyro on the box, with the attitude thread paused: the offsets set to 0, 25 bursts
// 100 ms apart averaged, the offsets that level the box written (100 ms after each), the
// sensor told to take them (register 0x3E = 1) and a new sample interval started. The box must
// be level and at rest. False at the first transfer that fails (the pilot tries again); the
// filter reset is the caller's. `sleep` waits (tests: instantly).
bool ResetGyroOnBox(ImuBox& box, double accelScale, const std::function<void(int milliseconds)>& sleep);

// One calibration point on the box, with the attitude thread paused: the converter of `sensor`
// read once and thrown away, then five times and averaged; the point the pressure belongs to
// takes pressure and mean count; the block is written with its check value and that sensor's
// factors follow. Logs the lines of "CSKImuPage::OnCalBaro" / "CSKImuPage::OnCalSpeed".
CalibrationOutcome CalibratePressureOnBox(ImuBox& box, PressureSensor sensor, double pressure);

}  // namespace trelvo
