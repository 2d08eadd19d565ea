#include "sensors/ImuCommands.hpp"

#include "foundation/DebugLog.hpp"
#include "sensors/ImuBox.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace trelvo {

namespace {

constexpr double kFeetToMetres = 0.3048005999981035;
constexpr double kKnotsToKmh = 1.852;
constexpr double kKmhToMetresPerSecond = 0.2777777777777778;
constexpr double kGroundPressureLimit = 950.0;
constexpr double kRestPressureLimit = 3.0;

// The whole text as one decimal number. A stray letter ("1O00") makes it no number rather than
// a different one, so a typing slip cannot become a wrong calibration.
std::optional<double> ParseNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string t(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    if (t.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> CalibrationPressure(std::string_view answer, PressureSensor sensor,
                                          const CalibrationUnits& units) {
    if (!answer.empty() && answer.front() == 'M') return ParseNumber(answer.substr(1));
    const std::optional<double> number = ParseNumber(answer);
    if (!number) return std::nullopt;
    double pressure = 0.0;
    if (sensor == PressureSensor::Static) {
        const double metres = units.altitudeUnit == 1 ? *number : *number * kFeetToMetres;
        pressure = StandardStaticPressure(metres, units.qnh);
    } else {
        const double kmh = units.speedUnit == 1 ? *number : *number * kKnotsToKmh;
        pressure = DynamicPressureOf(kmh * kKmhToMetresPerSecond);
    }
    // Above the top of the formula's atmosphere the power has no real value.
    if (!std::isfinite(pressure)) return std::nullopt;
    return pressure;
}

int CalibrationPointIndex(PressureSensor sensor, double pressure) {
    if (sensor == PressureSensor::Static) return pressure >= kGroundPressureLimit ? 0 : 1;
    return pressure <= kRestPressureLimit ? 0 : 1;
}

std::array<std::int32_t, 3> AccelerometerOffsets(double meanX, double meanY, double meanZ, double scale) {
    // Kept in the form the box's offsets were always computed in (through g and back), so the
    // same readings give the same registers.
    const double inverse = 1.0 / scale;
    return {static_cast<std::int32_t>(std::trunc(-(scale * meanX) * inverse)),
            static_cast<std::int32_t>(std::trunc(-(scale * meanY) * inverse)),
            static_cast<std::int32_t>(std::trunc((-1.0 - scale * meanZ) * inverse))};
}

namespace {

const char* CommandName(PressureSensor sensor) {
    return sensor == PressureSensor::Static ? "CSKImuPage::OnCalBaro" : "CSKImuPage::OnCalSpeed";
}

}  // namespace

bool ResetGyroOnBox(ImuBox& box, double accelScale, const std::function<void(int)>& sleep) {
    const auto wait = [&](int ms) {
        if (sleep) sleep(ms);
    };
    for (int reg : {kAccelOffsetX, kAccelOffsetY, kAccelOffsetZ})
        if (!box.IMUWriteRegister(reg, 0)) return false;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int burst = 0; burst < kGyroResetBursts; ++burst) {
        if (burst > 0) wait(kGyroResetIntervalMs);
        ImuSampleSet sample;
        // A mean over fewer readings than asked would level the box on whatever the failed
        // transfer left behind; the pilot tries again instead.
        if (!box.IMUReadValues(sample)) return false;
        sum[0] += sample.values[kImuAccelX];
        sum[1] += sample.values[kImuAccelY];
        sum[2] += sample.values[kImuAccelZ];
    }
    const std::array<std::int32_t, 3> offsets =
        AccelerometerOffsets(sum[0] * 0.04, sum[1] * 0.04, sum[2] * 0.04, accelScale);
    const int registers[3] = {kAccelOffsetX, kAccelOffsetY, kAccelOffsetZ};
    for (int axis = 0; axis < 3; ++axis) {
        if (!box.IMUWriteRegister(registers[axis], offsets[static_cast<size_t>(axis)])) return false;
        wait(kGyroResetIntervalMs);
    }
    if (!box.IMUWriteRegister(kAccelOffsetCommit, 1)) return false;
    wait(kGyroResetIntervalMs);
    box.RestartSampleInterval();
    return true;
}

CalibrationOutcome CalibratePressureOnBox(ImuBox& box, PressureSensor sensor, double pressure) {
    const char* name = CommandName(sensor);
    const int channel = sensor == PressureSensor::Static ? 1 : 0;
    // The first conversion after the pause may be an old one: read and thrown away.
    box.IMUReadADC(channel);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        const int count = box.IMUReadADC(channel);
        if (count < 0) {
            // A failed read (-1) in the mean would store a point far off the sensor's counts.
            DebugLog::Log().Format("%s: Error reading the converter; nothing stored", name);
            return CalibrationOutcome::ReadFailed;
        }
        sum += count;
    }
    const double digits = sum * 0.2;

    ImuCalibrationBlock& block = box.Calibration();
    const int point = CalibrationPointIndex(sensor, pressure);
    if (sensor == PressureSensor::Static) {
        (point == 0 ? block.AltValue0 : block.AltValue1) = pressure;
        (point == 0 ? block.AltDigits0 : block.AltDigits1) = digits;
    } else {
        (point == 0 ? block.SpeedValue0 : block.SpeedValue1) = pressure;
        (point == 0 ? block.SpeedDigits0 : block.SpeedDigits1) = digits;
    }

    const ImuStatus status = box.WriteCalibration();
    const CalibrationOutcome outcome = status == kImuOk ? CalibrationOutcome::Stored : CalibrationOutcome::WriteFailed;
    if (status != kImuOk) DebugLog::Log().Format("%s: Error writing EEProm, ftStatus=%d", name, static_cast<int>(status));

    ImuAirDataFactors factors = box.Factors();
    if (sensor == PressureSensor::Static) {
        factors.SetAltFrom(block);
        DebugLog::Log().Format("%s: AltDigits0=%f, AltDigits1=%f", name, block.AltDigits0, block.AltDigits1);
        DebugLog::Log().Format("%s: AltScale=%f, AltOffset=%f", name, factors.AltScale, factors.AltOffset);
    } else {
        factors.SetSpeedFrom(block);
        DebugLog::Log().Format("%s: SpeedDigits0=%f, SpeedDigits1=%f", name, block.SpeedDigits0, block.SpeedDigits1);
        DebugLog::Log().Format("%s: SpeedScale=%f, SpeedOffset=%f", name, factors.SpeedScale, factors.SpeedOffset);
    }
    // Both points at the same count give no line through them: the air data keeps converting
    // with the factors it had rather than with infinities.
    if (std::isfinite(factors.SpeedScale) && std::isfinite(factors.SpeedOffset) && std::isfinite(factors.AltScale) &&
        std::isfinite(factors.AltOffset))
        box.Factors() = factors;
    else
        DebugLog::Log().Format("%s: both points at the same count; the previous factors stay in use", name);
    return outcome;
}

}  // namespace trelvo
