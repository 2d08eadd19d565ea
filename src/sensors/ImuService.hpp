#pragma once
// The IMU box as the program runs it: the real box's attitude thread from start-up, and during
// a demonstration or replay (and only then) a simulated box driven by the replayed flight.
// The simulated box is never a stand-in for a missing real one: a real run without a box has
// no attitude, only the one log line of the failed initialisation.
//
// Everything here runs on the user-interface thread; the attitude thread writes the record of
// the NMEA context it is given.
#include "sensors/AttitudeThread.hpp"
#include "sensors/GpsFix.hpp"
#include "sensors/ImuBox.hpp"
#include "sensors/ImuDemoFlight.hpp"
#include "sensors/ImuTransport.hpp"
#include "sensors/NmeaContext.hpp"
#include "sensors/SimulatedImuBox.hpp"

#include <chrono>
#include <memory>

namespace trelvo {

// The attitude inputs of the current fix.
AttitudeGpsInput AttitudeGpsFrom(const GpsFix& fix, PositionSource source);

class ImuService {
public:
    explicit ImuService(NmeaContext& nmea) : nmea_(nmea) {}
    ~ImuService() { Stop(); }
    ImuService(const ImuService&) = delete;
    ImuService& operator=(const ImuService&) = delete;

    // Starts the attitude thread on the real box (the transport that finds it). When no box
    // answers, the thread logs it once and ends; the program runs on.
    bool StartReal(std::unique_ptr<ImuTransport> transport);

    // One tick of the user interface: while a replayed flight runs (`replayedFlight`) and no
    // real box is running, the simulated box runs and follows `fix`; when the replay ends it
    // stops. `seconds` is the program's clock (simulated in headless runs).
    void Tick(bool replayedFlight, const GpsFix& fix, double seconds);

    void SetSettings(const AttitudeFilterSettings& settings);

    // The thread whose box the IMU page pauses: the simulated one while it runs, else the real
    // one; null when neither was started.
    AttitudeThread* Thread();
    const AttitudeThread* Thread() const;
    // The attitude comes from the simulated box.
    bool Simulated() const { return simulated_ != nullptr; }
    // The real box's thread state (kImuAbsent when no box was found or none was started).
    int RealRunState() const;

    // Stops and joins both threads (document shutdown). Safe to call twice.
    void Stop();

    // Tests: the demo's cycle interval (default 10 ms).
    void SetSimulatedCycleInterval(std::chrono::microseconds interval) { simulatedInterval_ = interval; }
    ImuDemoFlight* DemoFlight() { return simulated_ ? &simulated_->flight : nullptr; }

private:
    struct Unit {
        std::unique_ptr<ImuTransport> transport;
        std::unique_ptr<ImuBox> box;
        std::unique_ptr<AttitudeThread> thread;
    };
    struct SimulatedUnit {
        SimulatedImuBox* device = nullptr;  // owned by unit.transport
        ImuDemoFlight flight;
        Unit unit;
        double lastDrive = 0.0;  // seconds on the thread's clock
        bool driven = false;
    };
    std::unique_ptr<AttitudeThread> MakeThread(ImuBox& box);
    void StartSimulated();
    bool RealRunning() const;

    NmeaContext& nmea_;
    AttitudeFilterSettings settings_;
    Unit real_;
    std::unique_ptr<SimulatedUnit> simulated_;
    std::chrono::microseconds simulatedInterval_{std::chrono::milliseconds(10)};
};

}  // namespace trelvo
