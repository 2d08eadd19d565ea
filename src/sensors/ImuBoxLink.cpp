/*
 * Connects the IMU page's commands to the attitude thread of ImuService. Pause takes the thread's
 * pause and wraps it in a Lease that records it in current_. ResetGyro and CalibratePressure act
 * on the paused box only while that lease lives. Destroying the lease clears current_ and resumes
 * the thread, so commands made outside a lease return failure.
 */
#include "sensors/ImuBoxLink.hpp"

#include "sensors/AttitudeFilter.hpp"
#include "sensors/AttitudeThread.hpp"
#include "sensors/ImuService.hpp"

#include <chrono>
#include <thread>

namespace trelvo {

struct ImuBoxLink::Lease final : ImuPauseLease {
    Lease(ImuBoxLink& l, ImuPause p) : link(l), pause(std::move(p)) { link.current_ = &pause; }
    // current_ is cleared before Resume, so once the thread runs again no command finds the pause
    // still recorded.
    ~Lease() override {
        link.current_ = nullptr;
        pause.Resume();
    }
    ImuBoxLink& link;
    ImuPause pause;
};

ImuBoxLink::ImuBoxLink(ImuService& service, std::function<std::int32_t()> imuBaud, Sleep sleep)
    : service_(service), imuBaud_(std::move(imuBaud)), sleep_(std::move(sleep)) {
    if (!sleep_) sleep_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

bool ImuBoxLink::Absent() const {
    AttitudeThread* thread = service_.Thread();
    return thread == nullptr || thread->RunState() == kImuAbsent;
}

std::optional<ImuTemperatures> ImuBoxLink::Temperatures() const {
    if (Absent()) return std::nullopt;
    const AttitudeDiagnostics d = service_.Thread()->Diagnostics();
    return ImuTemperatures{d.temperature, d.temperatureMin, d.temperatureMax};
}

std::unique_ptr<ImuPauseLease> ImuBoxLink::Pause() {
    AttitudeThread* thread = service_.Thread();
    // A second Pause while a lease is alive returns nullptr, so only one pause is in force at a
    // time.
    if (thread == nullptr || current_ != nullptr) return nullptr;
    ImuPause pause = thread->Pause();
    // A pause without a box gives no lease, so the commands never see a pause whose Box() is null.
    if (!pause || pause.Box() == nullptr) return nullptr;
    return std::make_unique<Lease>(*this, std::move(pause));
}

bool ImuBoxLink::ResetGyro() {
    if (current_ == nullptr || current_->Box() == nullptr) return false;
    // Without a baud callback the scale is taken for 115200.
    const bool ok = ResetGyroOnBox(*current_->Box(), ImuAccelerometerScale(imuBaud_ ? imuBaud_() : 115200), sleep_);
    // The estimate starts over from the levelled box, also when the reset stopped half-way.
    current_->ResetFilter();
    return ok;
}

CalibrationOutcome ImuBoxLink::CalibratePressure(PressureSensor sensor, double pressure) {
    if (current_ == nullptr || current_->Box() == nullptr) return CalibrationOutcome::ReadFailed;
    return CalibratePressureOnBox(*current_->Box(), sensor, pressure);
}

}  // namespace trelvo
