#pragma once
// Drives a simulated IMU box from a replayed flight (demonstration and track replay only), so
// the whole chain runs: the box's bytes, the filter, the attitude record. The flight's track,
// speed and altitude give a coordinated-turn bank, a pitch along the climb, the static pressure
// of the altitude (standard atmosphere over the QNH) and the pitot pressure of the speed. The
// box reads its attitude from gravity (a turn's centripetal acceleration is left out, which
// keeps the accelerometer bank equal to the turn's).
//
// Observe runs on the user-interface thread, Drive on the attitude thread.
#include "sensors/ImuCalibration.hpp"
#include "sensors/SimulatedImuBox.hpp"

#include <cstdint>
#include <mutex>

namespace trelvo {

class ImuDemoFlight {
public:
    static constexpr double kMaxBank = 60.0;       // degrees
    static constexpr double kMaxPitch = 25.0;      // degrees
    static constexpr double kRollRate = 20.0;      // degrees per second the model rolls at most
    static constexpr double kPitchRate = 8.0;
    static constexpr double kStaleSeconds = 3.0;   // no change for this long: straight and level
    static constexpr double kTemperature = 20.0;   // degrees Celsius

    // One position of the flight at `seconds` of the program's clock (called every tick; a
    // value that did not change is no news).
    void Observe(std::int32_t track, double groundSpeedKnots, double altitudeMetres, double seconds);

    // Moves the modelled attitude towards the flight's over `dt` seconds and sets the box's
    // sensor values and converter counts (counts through the box's calibration factors).
    void Drive(SimulatedImuBox& box, double dt, const ImuAirDataFactors& factors, std::int32_t imuBaud, double qnh);

    // The flight's attitude in the filter's terms (radians): bank positive in a right turn;
    // the pitch angle of the filter's axis 1 is the negative of the nose-up angle.
    double TargetBank() const;
    double TargetNoseUp() const;
    double TurnRate() const;  // degrees per second

    // Standard atmosphere: the static pressure (hPa) at `metres` above the QNH level, and the
    // dynamic pressure (hPa) of `knots`.
    static double StaticPressure(double metres, double qnh);
    static double DynamicPressure(double knots);

private:
    mutable std::mutex lock_;
    bool seen_ = false;
    std::int32_t track_ = 0;
    double trackSeconds_ = 0.0;
    double altitude_ = 0.0;
    double altitudeSeconds_ = 0.0;
    double speed_ = 0.0;
    double turnRate_ = 0.0;   // degrees per second
    double climbRate_ = 0.0;  // metres per second
    double lastSeconds_ = 0.0;

    // The model's attitude (degrees), only on the attitude thread.
    double bank_ = 0.0;
    double noseUp_ = 0.0;
};

}  // namespace trelvo
