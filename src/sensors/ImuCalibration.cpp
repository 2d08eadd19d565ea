/*
 * Keeps the pressure calibration as eleven doubles, serialized little-endian in the order of
 * kFields, and derives linear count-to-hPa factors from it. Defaults gives the factory points with
 * a matching check sum. FromBytes falls back to those defaults on a wrong size. IsUsable rejects
 * blocks whose factors would not be finite. It also holds the atmosphere formulas that turn
 * altitudes and speeds into pressures.
 */
#include "sensors/ImuCalibration.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace trelvo {
namespace {

// Field order of the stored block.
constexpr double ImuCalibrationBlock::*kFields[] = {
    &ImuCalibrationBlock::SpeedDigits0, &ImuCalibrationBlock::SpeedDigits1,
    &ImuCalibrationBlock::SpeedValue0,  &ImuCalibrationBlock::SpeedValue1,
    &ImuCalibrationBlock::AltDigits0,   &ImuCalibrationBlock::AltDigits1,
    &ImuCalibrationBlock::AltValue0,    &ImuCalibrationBlock::AltValue1,
    &ImuCalibrationBlock::CalibrationSum, &ImuCalibrationBlock::TemperatureMin,
    &ImuCalibrationBlock::TemperatureMax,
};
// Ties the field table to the 88-byte block, so a field added without changing kBytes fails to
// compile.
static_assert(sizeof kFields / sizeof kFields[0] * 8 == ImuCalibrationBlock::kBytes);

}  // namespace

ImuCalibrationBlock ImuCalibrationBlock::Defaults() {
    ImuCalibrationBlock b;
    b.SpeedDigits0 = 875413.2;
    b.SpeedDigits1 = 2607906.2;
    b.SpeedValue0 = 0.0;
    b.SpeedValue1 = 12.098;
    b.AltDigits0 = 13292247.4;
    b.AltDigits1 = 12076069.6;
    b.AltValue0 = 987.16;
    b.AltValue1 = 908.13;
    // The sum covers only the eight point values, so setting the temperatures afterwards does not
    // change it.
    b.CalibrationSum = ImuCalibrationSum(b);
    // Inverted so that the first temperature reading replaces both.
    b.TemperatureMin = 99.0;
    b.TemperatureMax = -99.0;
    return b;
}

std::array<std::uint8_t, ImuCalibrationBlock::kBytes> ImuCalibrationBlock::ToBytes() const {
    std::array<std::uint8_t, kBytes> out{};
    std::size_t at = 0;
    for (auto field : kFields) {
        // Shifting the 64-bit pattern writes the low byte first on any host, so the stored layout
        // does not depend on the machine's byte order.
        std::uint64_t bits = std::bit_cast<std::uint64_t>(this->*field);
        for (int i = 0; i < 8; ++i) out[at++] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return out;
}

ImuCalibrationBlock ImuCalibrationBlock::FromBytes(std::span<const std::uint8_t> bytes) {
    // Any other length, including empty, yields the factory block rather than a partly read one.
    if (bytes.size() != kBytes) return Defaults();
    ImuCalibrationBlock b;
    std::size_t at = 0;
    for (auto field : kFields) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t{bytes[at++]} << (8 * i);
        b.*field = std::bit_cast<double>(bits);
    }
    return b;
}

bool ImuCalibrationBlock::IsUsable() const {
    // Only the first eight entries of kFields, the calibration points, are checked; the sum and
    // temperatures may be anything.
    for (int i = 0; i < 8; ++i) {
        if (!std::isfinite(this->*kFields[i])) return false;
    }
    if (SpeedDigits0 == SpeedDigits1 || AltDigits0 == AltDigits1) return false;
    // A finite but absurd pair could still overflow the scale; the factors must be finite.
    const ImuAirDataFactors f = ImuAirDataFactors::From(*this);
    return std::isfinite(f.SpeedScale) && std::isfinite(f.SpeedOffset) && std::isfinite(f.AltScale) &&
           std::isfinite(f.AltOffset);
}

double ImuCalibrationSum(const ImuCalibrationBlock& b) {
    double sum = b.AltValue1;
    sum += b.AltValue0;
    sum += b.SpeedValue1;
    sum += b.SpeedValue0;
    sum += b.AltDigits1;
    sum += b.AltDigits0;
    sum += b.SpeedDigits1;
    sum += b.SpeedDigits0;
    return sum;
}

ImuAirDataFactors ImuAirDataFactors::From(const ImuCalibrationBlock& block) {
    ImuAirDataFactors f;
    f.SetSpeedFrom(block);
    f.SetAltFrom(block);
    return f;
}

void ImuAirDataFactors::SetSpeedFrom(const ImuCalibrationBlock& b) {
    // With the defaults, the speed scale is 12.098 / 1732493, about 6.98e-6 hPa per count. The
    // offset is 0 - 6.98e-6 * 875413.2, about -6.11.
    SpeedScale = (b.SpeedValue1 - b.SpeedValue0) / (b.SpeedDigits1 - b.SpeedDigits0);
    SpeedOffset = b.SpeedValue0 - SpeedScale * b.SpeedDigits0;
}

void ImuAirDataFactors::SetAltFrom(const ImuCalibrationBlock& b) {
    // With the defaults, the altitude scale is -79.03 / -1216177.8, about 6.50e-5 hPa per count.
    // The offset is 987.16 - 863.75, about 123.4.
    AltScale = (b.AltValue1 - b.AltValue0) / (b.AltDigits1 - b.AltDigits0);
    AltOffset = b.AltValue0 - AltScale * b.AltDigits0;
}

double StandardStaticPressure(double metres, double qnh) {
    // At 0 m this returns qnh itself. Once the height makes the base negative, pow yields NaN,
    // which CalibrationPressure rejects as not finite.
    return qnh * std::pow(1.0 - 2.2557695644629534e-05 * metres, 5.255);
}

double DynamicPressureOf(double metresPerSecond) {
    // For example, 10 m/s gives 100 * 0.006125 = 0.6125 hPa.
    return metresPerSecond * metresPerSecond * 0.006125;  // 1.225 kg/m3 / 2, in hPa
}

}  // namespace trelvo
