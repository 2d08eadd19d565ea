#pragma once
// The IMU page's link to the box the program runs: the attitude thread of ImuService (the real
// box, or the simulated one of a replayed flight), paused with its handshake while a command
// uses the box.
#include "sensors/ImuServiceLink.hpp"

#include <cstdint>
#include <functional>

namespace trelvo {

class ImuService;
class ImuPause;

class ImuBoxLink final : public ImuServiceLink {
public:
    using Sleep = std::function<void(int milliseconds)>;
    // `imuBaud` gives the "ImuBaud" setting (it chooses the accelerometer scaling) at the time
    // of the command; `sleep` waits between the steps of a gyro reset (real time by default).
    ImuBoxLink(ImuService& service, std::function<std::int32_t()> imuBaud, Sleep sleep = {});

    bool Absent() const override;
    std::optional<ImuTemperatures> Temperatures() const override;
    std::unique_ptr<ImuPauseLease> Pause() override;
    bool ResetGyro() override;
    CalibrationOutcome CalibratePressure(PressureSensor sensor, double pressure) override;

private:
    struct Lease;
    ImuService& service_;
    std::function<std::int32_t()> imuBaud_;
    Sleep sleep_;
    ImuPause* current_ = nullptr;  // the pause in force, if any
};

}  // namespace trelvo
