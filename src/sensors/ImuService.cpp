#include "sensors/ImuService.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"

#include <atomic>
#include <memory>

#include <algorithm>

namespace trelvo {

AttitudeGpsInput AttitudeGpsFrom(const GpsFix& fix, PositionSource source) {
    AttitudeGpsInput in;
    in.fixValid = fix.statusValid;
    in.simulation = source == PositionSource::Simulation;
    in.groundSpeed = fix.groundSpeed;
    in.track = fix.track;
    return in;
}

std::unique_ptr<AttitudeThread> ImuService::MakeThread(ImuBox& box) {
    NmeaContext& nmea = nmea_;
    auto thread = std::make_unique<AttitudeThread>(box, nmea.attitude, [&nmea] {
        return AttitudeGpsFrom(nmea.fix.Snapshot(), nmea.Source());
    });
    thread->SetSettings(settings_);
    return thread;
}

bool ImuService::StartReal(std::unique_ptr<ImuTransport> transport) {
    if (real_.thread || !transport) return false;
    real_.transport = std::move(transport);
    real_.box = std::make_unique<ImuBox>(*real_.transport);
    real_.thread = MakeThread(*real_.box);
    return real_.thread->Start();
}

int ImuService::RealRunState() const {
    return real_.thread ? real_.thread->RunState() : static_cast<int>(kImuAbsent);
}

bool ImuService::RealRunning() const {
    return real_.thread && real_.thread->RunState() != kImuAbsent && real_.thread->Running();
}

void ImuService::StartSimulated() {
    auto sim = std::make_unique<SimulatedUnit>();
    auto device = std::make_unique<SimulatedImuBox>();
    device->SetRecording(false);  // runs for hours
    // A box that was calibrated at the factory: no default block to write first.
    const auto block = ImuCalibrationBlock::Defaults().ToBytes();
    device->SetUserArea(block);
    sim->device = device.get();
    sim->unit.transport = std::move(device);
    sim->unit.box = std::make_unique<ImuBox>(*sim->unit.transport);
    sim->unit.thread = MakeThread(*sim->unit.box);
    sim->unit.thread->SetCycleInterval(simulatedInterval_);
    SimulatedUnit* s = sim.get();
    AttitudeThread* thread = sim->unit.thread.get();
    ImuBox* box = sim->unit.box.get();
    // Before each burst the model moves on by the time since the last one.
    // The box lives in the replay's time: real time in a window, simulated time headless.
    sim->unit.thread->UseProgramClock();
    // The sample is stamped with the time the model moved to, so the filter integrates the
    // model's rates over exactly the model's interval (the program's clock may move between).
    auto stamp = std::make_shared<std::atomic<std::int64_t>>(platform::CurrentClock().PerformanceCounter());
    box->SetCounter([stamp] { return stamp->load(); });
    sim->unit.thread->SetCycleHook([s, thread, box, stamp] {
        const platform::Clock& clock = platform::CurrentClock();
        const std::int64_t counter = clock.PerformanceCounter();
        stamp->store(counter);
        const double frequency = static_cast<double>(clock.PerformanceFrequency());
        const double now = frequency > 0.0 ? static_cast<double>(counter) / frequency : thread->Now();
        const double dt = s->driven ? std::max(now - s->lastDrive, 0.0) : 0.0;
        s->lastDrive = now;
        s->driven = true;
        const AttitudeFilterSettings settings = thread->Settings();
        s->flight.Drive(*s->device, dt, box->Factors(), settings.imuBaud, settings.qnh);
    });
    if (!sim->unit.thread->Start()) return;
    DebugLog::Log().Format("ImuService: the attitude follows the replayed flight (simulated IMU box)");
    simulated_ = std::move(sim);
}

void ImuService::Tick(bool replayedFlight, const GpsFix& fix, double seconds) {
    if (!replayedFlight) {
        // A command of the IMU page may hold the simulated box (its pause points into the
        // thread): the box stops at the first tick after the command.
        if (simulated_ && !simulated_->unit.thread->PauseHeld()) {
            simulated_->unit.thread->Stop();
            simulated_.reset();
            DebugLog::Log().Format("ImuService: simulated IMU box stopped");
        }
        return;
    }
    if (!simulated_ && !RealRunning()) StartSimulated();
    if (simulated_) simulated_->flight.Observe(fix.track, fix.groundSpeed, fix.altitude, seconds);
}

void ImuService::SetSettings(const AttitudeFilterSettings& settings) {
    settings_ = settings;
    if (real_.thread) real_.thread->SetSettings(settings);
    if (simulated_) simulated_->unit.thread->SetSettings(settings);
}

AttitudeThread* ImuService::Thread() {
    if (simulated_) return simulated_->unit.thread.get();
    return real_.thread.get();
}

const AttitudeThread* ImuService::Thread() const {
    if (simulated_) return simulated_->unit.thread.get();
    return real_.thread.get();
}

void ImuService::Stop() {
    if (simulated_) {
        simulated_->unit.thread->Stop();
        simulated_.reset();
    }
    if (real_.thread) real_.thread->Stop();
}

}  // namespace trelvo
