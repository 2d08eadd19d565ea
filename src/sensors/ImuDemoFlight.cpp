/*
 * Turns replayed positions into simulated IMU readings. Observe, under lock_, keeps the latest
 * track, speed and altitude and derives turn and climb rates from them. TargetBank and
 * TargetNoseUp turn those rates into clamped attitude angles. Drive slews bank_ and noseUp_
 * towards the targets and writes gyro, accelerometer, temperature and converter counts into a
 * SimulatedImuBox. The converter counts invert the given calibration factors, so the box reads
 * back the replayed speed and altitude.
 */
#include "sensors/ImuDemoFlight.hpp"

#include "sensors/AttitudeFilter.hpp"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kKnotsToMetresPerSecond = 1.852 * 0.2777777777777778;

// Rounds value/scale and clamps it to -8192..8191. For example, 3.0 at a scale of 0.02 gives 150.
int SensorCount(double value, double scale) {
    const double count = std::round(value / scale);
    return static_cast<int>(std::clamp(count, -8192.0, 8191.0));
}

std::uint32_t ConverterCount(double pressure, double scale, double offset) {
    // Zero or non-finite factors give count 0 instead of a division by zero or a NaN cast.
    if (scale == 0.0 || !std::isfinite(scale) || !std::isfinite(offset)) return 0;
    // Inverts pressure = count * scale + offset. The test !(count > 0) sends both negative counts
    // and NaN to 0, and the cap keeps counts within 24 bits.
    const double count = std::round((pressure - offset) / scale);
    if (!(count > 0.0)) return 0;
    return static_cast<std::uint32_t>(std::min(count, 16777215.0));
}

// Moves `value` towards `target` by at most `step`; returns the change.
double Slew(double& value, double target, double step) {
    // For example, value 10, target 25 and step 6 give a change of 6 and a new value of 16.
    const double change = std::clamp(target - value, -step, step);
    value += change;
    return change;
}
}  // namespace

double ImuDemoFlight::StaticPressure(double metres, double qnh) { return StandardStaticPressure(metres, qnh); }

double ImuDemoFlight::DynamicPressure(double knots) { return DynamicPressureOf(knots * kKnotsToMetresPerSecond); }

void ImuDemoFlight::Observe(std::int32_t track, double groundSpeedKnots, double altitudeMetres, double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    speed_ = groundSpeedKnots;
    // A time earlier than the last one restarts the tracking, so no negative interval ever reaches
    // a rate.
    if (!seen_ || seconds < lastSeconds_) {
        // The first position, or the clock went back: nothing to compare with.
        seen_ = true;
        track_ = track;
        altitude_ = altitudeMetres;
        trackSeconds_ = altitudeSeconds_ = lastSeconds_ = seconds;
        turnRate_ = climbRate_ = 0.0;
        return;
    }
    lastSeconds_ = seconds;
    // Rates over the time since the value last changed: a replay gives one point a second, a
    // slow turn changes the whole-degree track less often. A long still stretch counts as at
    // most a few seconds, so the first change after it is not lost in it.
    if (track != track_) {
        std::int32_t change = track - track_;
        // Takes the short way round: a track going from 350 to 10 gives -340, corrected to +20.
        if (change > 180) change -= 360;
        if (change < -180) change += 360;
        const double interval = std::min(seconds - trackSeconds_, kStaleSeconds);
        // Two changes at the same second keep the previous rate rather than dividing by zero.
        if (interval > 0.0) turnRate_ = change / interval;
        track_ = track;
        trackSeconds_ = seconds;
    } else if (seconds - trackSeconds_ > kStaleSeconds) {
        turnRate_ = 0.0;
    }
    if (altitudeMetres != altitude_) {
        const double interval = std::min(seconds - altitudeSeconds_, kStaleSeconds);
        if (interval > 0.0) climbRate_ = (altitudeMetres - altitude_) / interval;
        altitude_ = altitudeMetres;
        altitudeSeconds_ = seconds;
    } else if (seconds - altitudeSeconds_ > kStaleSeconds) {
        climbRate_ = 0.0;
    }
}

double ImuDemoFlight::TurnRate() const {
    std::lock_guard<std::mutex> guard(lock_);
    return turnRate_;
}

double ImuDemoFlight::TargetBank() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The bank is clamped in degrees against kMaxBank and returned in radians.
    const double bank = CoordinatedTurnBank(speed_, turnRate_) * kRadToDeg;
    return std::clamp(bank, -kMaxBank, kMaxBank) * kDegToRad;
}

double ImuDemoFlight::TargetNoseUp() const {
    std::lock_guard<std::mutex> guard(lock_);
    const double v = speed_ * kKnotsToMetresPerSecond;
    // Below 1 m/s the nose stays level, so a climb at near-zero speed cannot give a near-vertical
    // pitch.
    if (v < 1.0) return 0.0;
    const double pitch = std::atan(climbRate_ / v) * kRadToDeg;
    return std::clamp(pitch, -kMaxPitch, kMaxPitch) * kDegToRad;
}

void ImuDemoFlight::Drive(SimulatedImuBox& box, double dt, const ImuAirDataFactors& factors, std::int32_t imuBaud,
                          double qnh) {
    // These take lock_ themselves, so they are called before the guard below. Taking the
    // non-recursive mutex twice on one thread would be undefined.
    const double targetBank = TargetBank() * kRadToDeg;
    const double targetNoseUp = TargetNoseUp() * kRadToDeg;
    double turnRate, speed, altitude;
    {
        std::lock_guard<std::mutex> guard(lock_);
        turnRate = turnRate_;
        speed = speed_;
        altitude = altitude_;
    }
    double rollRate = 0.0, pitchRate = 0.0;
    // With dt at zero or below, the angles stay put and the gyro rates read zero.
    if (dt > 0.0) {
        // The rate is the change actually flown this step, so it never exceeds kRollRate even
        // while the target jumps.
        rollRate = Slew(bank_, targetBank, kRollRate * dt) / dt;
        pitchRate = Slew(noseUp_, targetNoseUp, kPitchRate * dt) / dt;
    }

    // In the filter's axes: roll angle = bank, pitch angle = -nose up, and the yaw estimate
    // runs against the heading.
    const double gyroScale = ImuGyroScale(imuBaud);
    const double accelScale = ImuAccelerometerScale(imuBaud);
    const double roll = bank_ * kDegToRad;
    const double pitch = -noseUp_ * kDegToRad;
    box.SetSample(kImuGyroX, SensorCount(rollRate, gyroScale));
    box.SetSample(kImuGyroY, SensorCount(-pitchRate, gyroScale));
    box.SetSample(kImuGyroZ, SensorCount(-turnRate, gyroScale));
    // Level and still, this gives 0, 0 and -1 g on x, y and z, the reading that
    // AccelerometerOffsets levels the box to.
    box.SetSample(kImuAccelX, SensorCount(std::sin(pitch), accelScale));
    box.SetSample(kImuAccelY, SensorCount(-std::sin(roll) * std::cos(pitch), accelScale));
    box.SetSample(kImuAccelZ, SensorCount(-std::cos(roll) * std::cos(pitch), accelScale));
    box.SetSample(kImuTemperature, static_cast<int>(std::round((kTemperature - 25.0) / 0.14)));

    // Uses the factors passed in, so a fresh calibration changes the counts while the simulated
    // pressure stays the same.
    box.SetConverter(SimulatedImuBox::kPitot,
                     ConverterCount(DynamicPressure(speed), factors.SpeedScale, factors.SpeedOffset));
    box.SetConverter(SimulatedImuBox::kStatic,
                     ConverterCount(StaticPressure(altitude, qnh), factors.AltScale, factors.AltOffset));
}

}  // namespace trelvo
