/*
 * Estimates roll, pitch and yaw from IMU samples with a two-state Kalman filter per axis (angle
 * and gyro bias) and turns pressure-converter counts into airspeed, barometric altitude and
 * vertical speed. Step converts one sample, averages each acceleration over 20 samples, predicts
 * from the gyro, measures pitch and roll from the gravity direction, corrects, and then derives a
 * coordinated-turn bank from the GPS track. Step returns true on every kAirDataInterval-th call;
 * AirData sets its fresh flags only after the Step of the same cycle has cleared them. Publish
 * copies the results into AttitudeState, the air-data values only when they were computed in this
 * cycle.
 */
#include "sensors/AttitudeFilter.hpp"

#include "foundation/Rounding.hpp"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {
constexpr double kAccelInitial[3] = {0.0, 0.0, -1.0};  // a level box at rest reads -1 g on z
constexpr std::int32_t kSteadyCount = 20;  // the flag needs this many qualifying cycles + 2
constexpr double kTurnInterval = 1.0;     // seconds between two GPS track samples
constexpr double kPressureToSpeedSquared = 163.26530612244895;  // 200 / 1.225
constexpr std::int32_t kMinimumAirspeed = 12;  // knots
constexpr double kAltitudeExponent = 0.1913876;
constexpr double kAltitudeFeet = 145441.8699669392;

// |trunc(x)| as an int, never overflowing for huge or negative values.
std::int32_t TruncatedMagnitude(double x) {
    const std::int64_t t = TruncateToInt32(x);
    return static_cast<std::int32_t>(std::min<std::int64_t>(t < 0 ? -t : t, 2147483647));
}

// The steadiness counters: set after more than 20 consecutive qualifying cycles.
void CountSteady(bool qualifies, std::int32_t& counter, bool& flag) {
    // Any cycle that does not qualify clears flag and counter at once, so steadiness must be
    // rebuilt from zero.
    if (qualifies) {
        if (counter <= kSteadyCount) {
            ++counter;
        } else {
            flag = true;
        }
    } else {
        flag = false;
        counter = 0;
    }
}
}  // namespace

// Any baud other than the fine-scaling one gets the coarse scales.
double ImuGyroScale(std::int32_t imuBaud) { return imuBaud == kImuFineScalingBaud ? 0.05 : 0.07326; }
double ImuAccelerometerScale(std::int32_t imuBaud) {
    return imuBaud == kImuFineScalingBaud ? 0.001 : 0.002522;
}
double ImuTemperature(std::int32_t count) { return count * 0.14 + 25.0; }

void MovingAverage20::Reset(double initial) {
    // The whole window is seeded, so the average equals `initial` at once instead of ramping up
    // from zero.
    window_.fill(initial);
    sum_ = initial * kSize;
    next_ = 0;
}

double MovingAverage20::Add(double value) {
    // Running sum: the oldest value leaves and the new one enters. Example: after Reset(-1.0),
    // Add(0.0) gives a sum of -19 and an average of -0.95.
    sum_ += value - window_[static_cast<std::size_t>(next_)];
    window_[static_cast<std::size_t>(next_)] = value;
    if (++next_ == kSize) {
        next_ = 0;
        // Once per full round of 20 additions the sum is recomputed from the window, so rounding
        // error in the running sum cannot build up.
        double exact = 0.0;
        for (double v : window_) exact += v;
        sum_ = exact;
    }
    return sum_ / kSize;
}

AttitudeFilter::AttitudeFilter() { Start(0.0); }

// Only the acceleration averages and the vertical-speed time restart; the axis estimates and
// counters are kept.
void AttitudeFilter::Start(double nowSeconds) {
    for (int k = 0; k < 3; ++k) averages_[static_cast<std::size_t>(k)].Reset(kAccelInitial[k]);
    verticalSpeedTime_ = nowSeconds;
}

void AttitudeFilter::ResetAxes() {
    for (AttitudeAxis& axis : axes_) {
        axis.angle = 0.0;
        axis.bias = 0.0;
        axis.measured = 0.0;
        // The covariance restarts as the identity matrix, so the next corrections pull strongly
        // towards the measurement.
        axis.p00 = 1.0;
        axis.p01 = 0.0;
        axis.p10 = 0.0;
        axis.p11 = 1.0;
    }
    // The yaw-change history belongs to the old estimate (and is no number after a divergence).
    previousYaw_ = 0.0;
    yawSmoothing_ = 0.0;
}

void AttitudeFilter::SetTemperatureExtremes(double minimum, double maximum) {
    diagnostics_.temperatureMin = minimum;
    diagnostics_.temperatureMax = maximum;
}

bool AttitudeFilter::Step(const ImuSampleSet& sample, double dt, const AttitudeFilterSettings& settings,
                          const AttitudeGpsInput& gps) {
    // Cleared at the start of every cycle; only an AirData call after this Step can set them
    // before Publish.
    pitotFresh_ = staticFresh_ = verticalSpeedFresh_ = false;
    Convert(sample, settings);
    for (int k = 0; k < 3; ++k) {
        AttitudeAxis& axis = axes_[static_cast<std::size_t>(k)];
        // The raw acceleration is replaced by its moving average, so Measure and the lateral G see
        // the smoothed value.
        axis.acceleration = averages_[static_cast<std::size_t>(k)].Add(axis.acceleration);
    }
    Predict(dt, settings);
    Measure(settings);
    Correct(settings, gps);

    roll_ = axes_[0].angle * kRadToDeg;
    // Pitch and yaw are the axis angles with the sign turned; roll keeps the sign of axis 0.
    pitch_ = -(axes_[1].angle * kRadToDeg);
    yaw_ = axes_[2].angle * -kRadToDeg;
    lateralG_ = -axes_[1].acceleration;

    GpsTurn(dt, gps);

    // Example: with an interval of 5, calls with counts 0 to 3 increment and return false; the
    // call at count 4 resets and returns true, once in every five calls.
    if (airDataCount_ == kAirDataInterval - 1) {
        airDataCount_ = 0;
        return true;
    }
    ++airDataCount_;
    return false;
}

void AttitudeFilter::Convert(const ImuSampleSet& sample, const AttitudeFilterSettings& settings) {
    const double gyroScale = ImuGyroScale(settings.imuBaud);
    const double accelScale = ImuAccelerometerScale(settings.imuBaud);
    for (int k = 0; k < 3; ++k) {
        AttitudeAxis& axis = axes_[static_cast<std::size_t>(k)];
        // Gyro and accelerometer values are read as three consecutive x, y, z entries from their
        // first index.
        axis.rate = sample.values[static_cast<std::size_t>(kImuGyroX + k)] * gyroScale * kDegToRad;
        axis.acceleration = sample.values[static_cast<std::size_t>(kImuAccelX + k)] * accelScale;
        // A diverged estimate starts over; no message.
        if (!(axis.angle >= -kDivergenceLimit && axis.angle <= kDivergenceLimit)) ResetAxes();
    }
    const double temperature = ImuTemperature(sample.values[kImuTemperature]);
    diagnostics_.temperature = temperature;
    // The extremes grow from whatever SetTemperatureExtremes last stored.
    if (temperature < diagnostics_.temperatureMin) diagnostics_.temperatureMin = temperature;
    if (temperature > diagnostics_.temperatureMax) diagnostics_.temperatureMax = temperature;
}

void AttitudeFilter::Predict(double dt, const AttitudeFilterSettings& settings) {
    for (AttitudeAxis& axis : axes_) {
        // The angle integrates the bias-corrected rate; the covariance grows by qAngle and qGyro
        // per second, computed from the values before this step, hence the copies.
        axis.angle += (axis.rate - axis.bias) * dt;
        const double p01 = axis.p01, p10 = axis.p10, p11 = axis.p11;
        axis.p00 += dt * (settings.qAngle - p01 - p10);
        axis.p01 -= dt * p11;
        axis.p10 -= dt * p11;
        axis.p11 += dt * settings.qGyro;
    }
}

void AttitudeFilter::Measure(const AttitudeFilterSettings& settings) {
    const double ax = axes_[0].acceleration, ay = axes_[1].acceleration, az = axes_[2].acceleration;
    const double magnitude = std::sqrt(ax * ax + ay * ay + az * az);
    gLoad_ = magnitude - 1.0;
    // Example: a magnitude of 1.05 g gives gLoad 0.05 and a deviation of 5.
    diagnostics_.accelerationDeviation = TruncatedMagnitude(gLoad_ * 100.0);

    const double yawChange = axes_[2].angle - previousYaw_;
    previousYaw_ = axes_[2].angle;
    // An index above 1000 in the previous cycle restarts the smoothing from zero.
    if (diagnostics_.yawChangeIndex < -1000 || diagnostics_.yawChangeIndex > 1000) yawSmoothing_ = 0.0;
    // Exponential smoothing: each cycle's yaw change counts for a tenth.
    yawSmoothing_ = 0.9 * yawSmoothing_ + 0.1 * yawChange;
    diagnostics_.yawChangeIndex = TruncatedMagnitude(yawSmoothing_ * 1000.0);

    // Steady flight needs both a small yaw change and a small acceleration deviation, held for the
    // counted number of cycles.
    CountSteady(diagnostics_.yawChangeIndex < settings.steadyLimY &&
                    diagnostics_.accelerationDeviation < settings.steadyLimG,
                steadyCounter_, diagnostics_.steadyFlight);

    // A zero magnitude makes this NaN; Correct then turns the innovation into 0.
    axes_[1].measured = std::asin(ax / magnitude);
    diagnostics_.pitchDiagnostic = TruncatedMagnitude(axes_[1].measured * kRadToDeg);
    CountSteady(diagnostics_.accelerationDeviation < settings.steadyLimP, pitchSteadyCounter_, pitchSteady_);

    // Example: ay 0.1, az -1 gives about -0.0997 rad; the same ay with az +1 (upside down) gives
    // 0.0997 - pi, about -3.04 rad.
    double roll = std::atan(ay / az);
    if (az >= 0.0) roll += ay < 0.0 ? kPi : -kPi;  // upside down: near +-180 degrees
    axes_[0].measured = roll;
    axes_[2].measured = 0.0;
}

void AttitudeFilter::Correct(const AttitudeFilterSettings& settings, const AttitudeGpsInput& gps) {
    for (int k = 0; k < 3; ++k) {
        AttitudeAxis& axis = axes_[static_cast<std::size_t>(k)];
        double e = axis.measured - axis.angle;
        // An innovation beyond pi (roll crossing +-180 degrees) sets the angle straight to the
        // measurement with no correction this cycle.
        if (std::fabs(e) > kPi) {
            axis.angle = axis.measured;
            e = 0.0;
        }
        if (k == 0) {
            if (!diagnostics_.steadyFlight) {
                e = 0.0;  // turning or accelerating: the gyro alone
            } else if (gps.fixValid && !gps.simulation && gps.groundSpeed > 50.0) {
                e = turnBank_ - axis.angle;
            }
        } else if (k == 2) {
            e = 0.0;  // nothing measures the yaw
        }
        // A degenerate acceleration (zero vector) measures nothing; the estimate stays.
        if (!std::isfinite(e)) e = 0.0;
        // Update with the angle as the only measured state; the covariance shrinks even when the
        // innovation was forced to 0.
        const double innovation = settings.rAngle + axis.p00;
        const double k0 = axis.p00 / innovation;
        const double k1 = axis.p10 / innovation;
        const double p00 = axis.p00, p01 = axis.p01;
        axis.p00 -= k0 * p00;
        axis.p01 -= k0 * p01;
        axis.p10 -= k1 * p00;
        axis.p11 -= k1 * p01;
        axis.angle += k0 * e;
        axis.bias += k1 * e;
    }
}

void AttitudeFilter::GpsTurn(double dt, const AttitudeGpsInput& gps) {
    // Non-finite time steps are ignored, so the timer stays a number.
    if (std::isfinite(dt)) turnTimer_ += dt;
    // Without a valid position the timer keeps growing, so the next turn rate spans the whole gap.
    if (!gps.fixValid || !(turnTimer_ > kTurnInterval)) return;
    // The first track sample is only stored; a rate needs two.
    if (previousTrack_ != kNoTrack) {
        std::int32_t change = gps.track - previousTrack_;
        // Example: from 350 to 10 degrees gives -340, wrapped to +20; over 1.25 s that is 16
        // degrees per second.
        if (change > 180) change -= 360;
        if (change < -180) change += 360;
        turnRate_ = change / turnTimer_;
        turnBank_ = CoordinatedTurnBank(gps.groundSpeed, turnRate_);
    }
    previousTrack_ = gps.track;
    turnTimer_ = 0.0;
}

void AttitudeFilter::AirData(std::int32_t pitotCount, std::int32_t staticCount, const AirDataFactors& factors,
                             double qnh, double nowSeconds) {
    // A failed converter read (-1) is no count: that part waits for the next air-data cycle
    // instead of turning -1 into a pressure (about 48 000 ft on the static side).
    if (pitotCount >= 0) {
        dynamicPressure_ = pitotCount * factors.speedScale + factors.speedOffset;
        // A negative dynamic pressure is clamped to 0 and gives no speed.
        const double metresPerSecond = std::sqrt(std::max(dynamicPressure_, 0.0) * kPressureToSpeedSquared);
        std::int32_t knots = TruncateToInt32(metresPerSecond * 3.6 * 0.5399568034557235);
        // Speeds below 12 knots are reported as 0.
        if (knots < kMinimumAirspeed) knots = 0;
        airspeed_ = knots;
        pitotFresh_ = true;
    }
    if (staticCount >= 0) {
        const double pressure = staticCount * factors.altScale + factors.altOffset;
        const double feet = (1.0 - std::pow(pressure / qnh, kAltitudeExponent)) * kAltitudeFeet;
        staticPressure_ = pressure;
        staticFresh_ = true;
        // A calibration giving no positive pressure has no altitude; the smoothing keeps its
        // history instead of turning into NaN for the rest of the run.
        if (std::isfinite(feet)) {
            // The smoothing starts from the first reading, not from 0 ft: a start from 0 would
            // show the altitude climbing for seconds and give the first vertical speed from a
            // climb that never was (tens of thousands of feet per minute).
            smoothedAltitude_ = altitudeSeeded_ ? 0.3 * feet + 0.7 * smoothedAltitude_ : feet;
            altitudeSeeded_ = true;
            baroAltitude_ = RoundHalfUpTruncate(smoothedAltitude_);
            VerticalSpeedStep(nowSeconds);
        }
    }
}

void AttitudeFilter::VerticalSpeedStep(double nowSeconds) {
    // Two alternating sums of smoothed altitude; when the current one holds kVerticalSpeedWindow
    // samples its mean is compared with the other's.
    auto& current = altitudeSums_[static_cast<std::size_t>(selector_)];
    if (windowCount_ < kVerticalSpeedWindow) {
        current += smoothedAltitude_;
        ++windowCount_;
        return;
    }
    // The call that completes a window averages it without adding its own altitude.
    current /= windowCount_;
    windowComplete_[static_cast<std::size_t>(selector_)] = true;
    const int other = 1 - selector_;
    // Seconds since the previous window completed, or since Start for the first one.
    const double interval = nowSeconds - verticalSpeedTime_;
    // The first window has nothing to compare with: no vertical speed until two exist.
    if (windowComplete_[static_cast<std::size_t>(other)] && interval > 0.0) {
        verticalSpeed_ =
            TruncateToInt32((current - altitudeSums_[static_cast<std::size_t>(other)]) / interval * 60.0);
        verticalSpeedFresh_ = true;
    }
    selector_ = other;
    // The other slot, whose mean has now been used, is cleared and collects the next window.
    altitudeSums_[static_cast<std::size_t>(other)] = 0.0;
    windowComplete_[static_cast<std::size_t>(other)] = false;
    windowCount_ = 0;
    verticalSpeedTime_ = nowSeconds;
}

void AttitudeFilter::Publish(AttitudeState& state) const {
    state.roll = roll_;
    state.pitch = pitch_;
    state.yaw = yaw_;
    state.lateralG = lateralG_;
    state.turnRate = turnRate_;
    state.turnBank = turnBank_;
    if (pitotFresh_) {
        state.dynamicPressure = dynamicPressure_;
        state.airspeed = airspeed_;
    }
    if (staticFresh_) {
        state.staticPressure = staticPressure_;
        state.baroAltitude = baroAltitude_;
    }
    if (verticalSpeedFresh_) state.verticalSpeed = verticalSpeed_;
    state.gLoad = gLoad_;
    // The extremes live in the caller's state and persist across Publish calls.
    if (gLoad_ > state.gLoadMax) state.gLoadMax = gLoad_;
    if (gLoad_ < state.gLoadMin) state.gLoadMin = gLoad_;
    // Every publish marks the heading as having no air data and restarts the tick count since the
    // last attitude.
    state.heading = kNoAirData;
    state.ticksSinceAttitude = 0;
}

double CoordinatedTurnBank(double knots, double degreesPerSecond) {
    // The result of atan is in radians.
    return std::atan(knots * degreesPerSecond / 1091.0);
}

}  // namespace trelvo
