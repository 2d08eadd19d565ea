#pragma once
// What the IMU page needs from the IMU box and the attitude thread that owns it: whether a box
// is there, its temperatures, a pause of the thread while the page uses the box, and the two
// service operations done inside that pause. The program implements it over the real box and
// thread; tests give a fake.
#include "sensors/ImuCommands.hpp"

#include <memory>
#include <optional>

namespace trelvo {

struct ImuTemperatures {
    double current = 0.0;  // degrees Celsius
    double minimum = 0.0;  // lowest and highest seen (kept in the box's calibration block)
    double maximum = 0.0;
};

// Held while the attitude thread is paused; the thread resumes when it is destroyed.
class ImuPauseLease {
public:
    virtual ~ImuPauseLease() = default;
};

class ImuServiceLink {
public:
    virtual ~ImuServiceLink() = default;

    // The box failed to initialise (none attached): the commands refuse.
    virtual bool Absent() const = 0;
    // The sensor's temperatures, when the box delivers them.
    virtual std::optional<ImuTemperatures> Temperatures() const = 0;
    // Pauses the attitude thread; nullptr when it did not stop in time (the box is busy), and
    // then nothing may use the box.
    virtual std::unique_ptr<ImuPauseLease> Pause() = 0;

    // Inside a pause. Levels the accelerometers (the box must be level and at rest) and resets
    // the attitude filter; false when the box could not be read or written.
    virtual bool ResetGyro() = 0;
    // Inside a pause. Measures the converter of `sensor` and stores it with `pressure` (hPa) as
    // the calibration point the pressure belongs to.
    virtual CalibrationOutcome CalibratePressure(PressureSensor sensor, double pressure) = 0;
};

}  // namespace trelvo
