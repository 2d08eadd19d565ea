#pragma once
// The pressure calibration kept in the IMU box's EEPROM user area: eleven doubles,
// little-endian, 88 bytes, and the conversions derived from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace trelvo {

struct ImuCalibrationBlock {
    static constexpr std::size_t kBytes = 88;

    double SpeedDigits0 = 0.0;   // pitot converter count at point 0
    double SpeedDigits1 = 0.0;   // ... at point 1
    double SpeedValue0 = 0.0;    // dynamic pressure at point 0, hPa
    double SpeedValue1 = 0.0;
    double AltDigits0 = 0.0;     // static converter count at point 0
    double AltDigits1 = 0.0;
    double AltValue0 = 0.0;      // static pressure at point 0, hPa
    double AltValue1 = 0.0;
    double CalibrationSum = 0.0; // ImuCalibrationSum() of the eight values above
    double TemperatureMin = 0.0; // lowest sensor temperature seen, deg C
    double TemperatureMax = 0.0; // highest

    // The factory block; its CalibrationSum is ImuCalibrationSum() of its values.
    static ImuCalibrationBlock Defaults();

    std::array<std::uint8_t, kBytes> ToBytes() const;
    // Exactly kBytes bytes (others give the defaults: no partial block is ever taken).
    static ImuCalibrationBlock FromBytes(std::span<const std::uint8_t> bytes);

    // Usable for conversions: the eight values finite and the two points of each sensor at
    // different counts (equal counts would divide by zero).
    bool IsUsable() const;

    bool operator==(const ImuCalibrationBlock&) const = default;
};

// The block's check value. The one place that adds the eight values, in the order the stored
// blocks were summed (AltValue1, AltValue0, SpeedValue1, SpeedValue0, AltDigits1, AltDigits0,
// SpeedDigits1, SpeedDigits0): floating-point addition depends on the order, and another order
// gives a different last bit for the defaults.
double ImuCalibrationSum(const ImuCalibrationBlock& block);

// The air the calibration points are given in (and the simulated box flies in): the static
// pressure in hPa `metres` above the QNH level of the standard atmosphere, and the dynamic
// pressure in hPa of an airspeed in metres per second in sea-level air.
double StandardStaticPressure(double metres, double qnh);
double DynamicPressureOf(double metresPerSecond);

// Converter counts to hPa: pressure = count * scale + offset.
struct ImuAirDataFactors {
    double SpeedScale = 1.0;
    double SpeedOffset = 0.0;
    double AltScale = 1.0;
    double AltOffset = 0.0;

    static ImuAirDataFactors From(const ImuCalibrationBlock& block);
    // Only one side, for a calibration that changed that side alone.
    void SetSpeedFrom(const ImuCalibrationBlock& block);
    void SetAltFrom(const ImuCalibrationBlock& block);
};

}  // namespace trelvo
