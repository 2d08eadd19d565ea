#pragma once
// The attitude and heading reference of the USB IMU box as pure code: a per-axis Kalman filter
// (angle and gyro bias) corrected by the accelerometers or, in steady flight, by the bank of the
// GPS turn; and the air data (airspeed, baro altitude, vertical speed) from the two pressure
// converters. Fed by burst samples and their interval; no thread, no device, no clock.
#include "sensors/AttitudeState.hpp"
#include "sensors/ImuSample.hpp"

#include <array>
#include <cstdint>

namespace trelvo {

// "ImuBaud" holding this value selects the box's second sensor scaling.
inline constexpr std::int32_t kImuFineScalingBaud = 16364;

// Degrees per second per gyro count and g per accelerometer count of the box.
double ImuGyroScale(std::int32_t imuBaud);
double ImuAccelerometerScale(std::int32_t imuBaud);
// Sensor temperature in degrees Celsius of a temperature count.
double ImuTemperature(std::int32_t count);
// The bank in radians of a coordinated turn at this speed (knots) and turn rate (degrees per
// second): the filter's GPS turn and the simulated box's model use the same one.
double CoordinatedTurnBank(double knots, double degreesPerSecond);

struct AttitudeFilterSettings {
    double qAngle = 0.09;    // "QANGLE"
    double qGyro = 0.0001;   // "QGYRO"
    double rAngle = 0.5;     // "RANGLE"
    std::int32_t steadyLimY = 10;  // "SteadyLimY"
    std::int32_t steadyLimG = 15;  // "SteadyLimG"
    std::int32_t steadyLimP = 20;  // "SteadyLimP"
    std::int32_t imuBaud = 115200;  // "ImuBaud"
    double qnh = 1013.25;    // "QNH", hPa
};

// Converter count to pressure in hPa: count * scale + offset (from the calibration block).
struct AirDataFactors {
    double speedScale = 1.0;
    double speedOffset = 0.0;
    double altScale = 1.0;
    double altOffset = 0.0;
};

// What the filter takes from the current fix.
struct AttitudeGpsInput {
    bool fixValid = false;     // the fix's status is valid
    bool simulation = false;   // the position source is the simulation
    double groundSpeed = 0.0;  // knots
    std::int32_t track = 0;    // whole degrees true
};

// The values shown when "ShowAHRSParams" is on, and the sensor temperature of the IMU page.
struct AttitudeDiagnostics {
    bool steadyFlight = false;
    std::int32_t accelerationDeviation = 0;  // trunc(|gLoad| * 100)
    std::int32_t yawChangeIndex = 0;
    std::int32_t pitchDiagnostic = 0;        // accelerometer pitch, whole degrees, no sign
    double temperature = 0.0;                // degrees Celsius
    double temperatureMin = 99.0;
    double temperatureMax = -99.0;
};

// One axis of the filter: angle (rad), gyro bias (rad/s), covariance, measured angle, gyro rate
// (rad/s) and acceleration (g).
struct AttitudeAxis {
    double angle = 0.0;
    double bias = 0.0;
    double p00 = 1.0, p01 = 0.0, p10 = 0.0, p11 = 1.0;
    double measured = 0.0;
    double rate = 0.0;
    double acceleration = 0.0;
};

// A moving average over the last 20 values, O(1) per value. The running sum is recomputed
// from the window each time it wraps so rounding never accumulates over a long flight.
class MovingAverage20 {
public:
    static constexpr int kSize = 20;
    explicit MovingAverage20(double initial = 0.0) { Reset(initial); }
    void Reset(double initial);
    // Adds a value and returns the mean of the last 20.
    double Add(double value);

private:
    std::array<double, kSize> window_{};
    double sum_ = 0.0;
    int next_ = 0;
};

class AttitudeFilter {
public:
    static constexpr double kRadToDeg = 57.29577951308;
    static constexpr double kDegToRad = 0.01745329252;
    static constexpr double kPi = 3.1415926536;
    static constexpr double kDivergenceLimit = 6.5;   // rad
    static constexpr std::int32_t kAirDataInterval = 17;  // cycles
    static constexpr std::int32_t kVerticalSpeedWindow = 6;  // air-data steps
    static constexpr std::int32_t kNoTrack = 999;

    AttitudeFilter();

    // Sets up the loop: the moving averages at 0, 0 and -1 g and the vertical-speed interval
    // timer at `nowSeconds`. The filter axes are not touched.
    void Start(double nowSeconds);
    // The reset state of the axes: angles, biases and measurements 0, covariances identity;
    // the yaw-change smoothing starts over with them.
    void ResetAxes();
    // The extremes seen so far (from the box's calibration block).
    void SetTemperatureExtremes(double minimum, double maximum);

    // One cycle of the loop on a burst sample taken `dt` seconds after the previous one:
    // conversion, averaging, prediction, measurement and steadiness, correction, the GPS turn
    // and the load factor. True when this cycle is an air-data cycle (every 17th): then read the
    // converters and call AirData before publishing.
    bool Step(const ImuSampleSet& sample, double dt, const AttitudeFilterSettings& settings,
              const AttitudeGpsInput& gps);

    // The air-data step. A converter count of -1 (a failed read) skips that sensor's part.
    void AirData(std::int32_t pitotCount, std::int32_t staticCount, const AirDataFactors& factors,
                 double qnh, double nowSeconds);

    // Writes this cycle's values into the record: attitude, load factor and extremes, turn, and
    // what the air-data step of this cycle measured; heading -999 and ticksSinceAttitude 0.
    void Publish(AttitudeState& state) const;

    const AttitudeDiagnostics& Diagnostics() const { return diagnostics_; }
    const AttitudeAxis& Axis(int k) const { return axes_[static_cast<std::size_t>(k)]; }
    double Roll() const { return roll_; }
    double Pitch() const { return pitch_; }
    double Yaw() const { return yaw_; }
    double LateralG() const { return lateralG_; }
    double GLoad() const { return gLoad_; }
    double TurnRate() const { return turnRate_; }
    double TurnBank() const { return turnBank_; }
    double SmoothedAltitude() const { return smoothedAltitude_; }
    std::int32_t Airspeed() const { return airspeed_; }
    std::int32_t BaroAltitude() const { return baroAltitude_; }
    std::int32_t VerticalSpeed() const { return verticalSpeed_; }
    double DynamicPressure() const { return dynamicPressure_; }
    double StaticPressure() const { return staticPressure_; }

private:
    void Convert(const ImuSampleSet& sample, const AttitudeFilterSettings& settings);
    void Predict(double dt, const AttitudeFilterSettings& settings);
    void Measure(const AttitudeFilterSettings& settings);
    void Correct(const AttitudeFilterSettings& settings, const AttitudeGpsInput& gps);
    void GpsTurn(double dt, const AttitudeGpsInput& gps);
    void VerticalSpeedStep(double nowSeconds);

    std::array<AttitudeAxis, 3> axes_{};
    std::array<MovingAverage20, 3> averages_;

    double roll_ = 0.0, pitch_ = 0.0, yaw_ = 0.0, lateralG_ = 0.0;
    double gLoad_ = 0.0;

    double previousYaw_ = 0.0;
    double yawSmoothing_ = 0.0;
    std::int32_t steadyCounter_ = 0;
    std::int32_t pitchSteadyCounter_ = 0;
    bool pitchSteady_ = false;
    AttitudeDiagnostics diagnostics_;

    double turnTimer_ = 0.0;
    std::int32_t previousTrack_ = kNoTrack;
    double turnRate_ = 0.0;
    double turnBank_ = 0.0;

    std::int32_t airDataCount_ = 0;
    // What the air-data step of the current cycle delivered.
    bool pitotFresh_ = false, staticFresh_ = false, verticalSpeedFresh_ = false;
    double dynamicPressure_ = 0.0, staticPressure_ = 0.0;
    std::int32_t airspeed_ = kNoAirData, baroAltitude_ = kNoAirData, verticalSpeed_ = kNoAirData;
    double smoothedAltitude_ = 0.0;
    bool altitudeSeeded_ = false;
    std::array<double, 2> altitudeSums_{};
    std::array<bool, 2> windowComplete_{};
    int selector_ = 0;
    std::int32_t windowCount_ = 0;
    double verticalSpeedTime_ = 0.0;
};

}  // namespace trelvo
