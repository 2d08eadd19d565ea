// The attitude thread on a simulated box: publishing, the pause handshake, a missing box, and
// the demonstration's box driven by a replayed flight.
#include "foundation/DebugLog.hpp"
#include "sensors/AttitudeThread.hpp"
#include "sensors/ImuDemoFlight.hpp"
#include "sensors/ImuService.hpp"
#include "sensors/SimulatedImuBox.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace trelvo {
namespace {

using namespace std::chrono_literals;

// Polls `done` for up to five seconds of real time.
template <class Fn>
bool WaitFor(Fn done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::string LogSince(std::size_t from) {
    const std::string log = test::ReadFileBytes(DebugLog::Log().FileName());
    return from < log.size() ? log.substr(from) : std::string();
}
std::size_t LogSize() {
    DebugLog::Log().Format("--");
    return test::ReadFileBytes(DebugLog::Log().FileName()).size();
}
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A level box at rest over a static pressure of about 900 hPa, calibrated with the defaults.
struct Rig {
    SimulatedImuBox device;
    ImuBox box{device};
    AttitudeStore store;
    std::unique_ptr<AttitudeThread> thread;

    Rig() {
        device.SetUserArea(ImuCalibrationBlock::Defaults().ToBytes());
        device.SetRecording(false);
        device.SetSample(kImuAccelZ, -397);
        device.SetSample(kImuTemperature, 10);
        const ImuAirDataFactors f = ImuAirDataFactors::From(ImuCalibrationBlock::Defaults());
        device.SetConverter(SimulatedImuBox::kStatic, static_cast<std::uint32_t>((900.0 - f.AltOffset) / f.AltScale));
        device.SetConverter(SimulatedImuBox::kPitot, static_cast<std::uint32_t>((12.098 - f.SpeedOffset) / f.SpeedScale));
        box.SetSleep([](int) { std::this_thread::sleep_for(100us); });
        thread = std::make_unique<AttitudeThread>(box, store, [] { return AttitudeGpsInput{}; });
        thread->SetCycleInterval(1ms);
    }
};

TEST(AttitudeThread, PublishesFromTheBox) {
    const std::size_t logStart = LogSize();
    Rig rig;
    EXPECT_TRUE(rig.thread->Simulated());
    ASSERT_TRUE(rig.thread->Start());
    ASSERT_TRUE(WaitFor([&] { return rig.thread->Cycles() > 60; }));
    EXPECT_EQ(rig.thread->RunState(), kImuRunning);
    const AttitudeState s = rig.store.Snapshot();
    EXPECT_EQ(s.ticksSinceAttitude, 0);
    EXPECT_EQ(s.heading, kNoAirData);
    EXPECT_NEAR(s.roll, 0.0, 0.01);
    EXPECT_NEAR(s.pitch, 0.0, 0.01);
    EXPECT_NEAR(s.gLoad, 0.0012, 0.001);
    // Air data every 17th cycle through the default calibration: 900 hPa, 86 kt.
    EXPECT_NEAR(s.staticPressure, 900.0, 0.01);
    EXPECT_NEAR(s.dynamicPressure, 12.098, 0.001);
    EXPECT_EQ(s.airspeed, 86);
    EXPECT_GT(s.baroAltitude, 0);
    const AttitudeDiagnostics d = rig.thread->Diagnostics();
    EXPECT_DOUBLE_EQ(d.temperature, 26.4);
    EXPECT_DOUBLE_EQ(d.temperatureMin, 26.4);  // the fresh block's 99 / -99 replaced at once
    rig.thread->Stop();
    EXPECT_EQ(Count(LogSince(logStart), ": dt "), AttitudeThread::kLoggedIntervals);
}

// A burst stamped at the same moment as the one before (the simulated box while the program's
// clock stands) is no filter cycle: thousands of them shrank the filter's uncertainty until the
// integrated rates drifted unchecked.
TEST(AttitudeThread, BurstsOfAStandingClockAreNoCycles) {
    Rig rig;
    std::atomic<std::int64_t> now{1000};
    rig.box.SetCounter([&] { return now.load(); });
    ASSERT_TRUE(rig.thread->Start());
    ASSERT_TRUE(WaitFor([&] { return rig.device.OpenCount() > 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.thread->Cycles(), 0);
    for (std::int64_t i = 1; i <= 5; ++i) {
        now += 10'000'000;
        ASSERT_TRUE(WaitFor([&] { return rig.thread->Cycles() >= i; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(rig.thread->Cycles(), i);
    }
    rig.thread->Stop();
}

TEST(AttitudeThread, NoBoxEndsTheThreadAndLogsOnce) {
    const std::size_t logStart = LogSize();
    Rig rig;
    rig.device.SetPresent(false);
    ASSERT_TRUE(rig.thread->Start());
    ASSERT_TRUE(WaitFor([&] { return !rig.thread->Running(); }));
    EXPECT_EQ(rig.thread->RunState(), kImuAbsent);
    EXPECT_EQ(rig.thread->Pause().Result(), ImuPauseResult::Absent);
    EXPECT_EQ(rig.store.Snapshot().ticksSinceAttitude, 3);  // nothing published
    rig.thread->Stop();
    EXPECT_EQ(Count(LogSince(logStart), "IMUInit: No IMU !"), 1);
}

TEST(AttitudeThread, PauseHandsTheBoxOverAndResumes) {
    Rig rig;
    ASSERT_TRUE(rig.thread->Start());
    ASSERT_TRUE(WaitFor([&] { return rig.thread->Cycles() > 5; }));
    {
        ImuPause pause = rig.thread->Pause();
        ASSERT_TRUE(pause);
        EXPECT_EQ(pause.Result(), ImuPauseResult::Paused);
        EXPECT_EQ(rig.thread->RunState(), kImuPaused);
        ASSERT_NE(pause.Box(), nullptr);
        // One pause at a time.
        EXPECT_EQ(rig.thread->Pause(50ms).Result(), ImuPauseResult::Busy);
        // The thread keeps off the box.
        const auto cycles = rig.thread->Cycles();
        rig.device.SetRecording(true);
        rig.device.ClearWritten();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(rig.thread->Cycles(), cycles);
        EXPECT_TRUE(rig.device.Writes().empty());
        // ... and the caller has it.
        std::int16_t value = 0;
        EXPECT_TRUE(pause.Box()->IMUReadRegister(0x34, value));
        EXPECT_EQ(value, 0xC0);
        pause.ResetFilter();
    }
    EXPECT_EQ(rig.thread->RunState(), kImuRunning);
    const auto cycles = rig.thread->Cycles();
    EXPECT_TRUE(WaitFor([&] { return rig.thread->Cycles() > cycles + 5; }));
}

TEST(AttitudeThread, PauseNotAcknowledgedIsBusy) {
    Rig rig;
    // A cycle that hangs inside its use of the box (a slow transfer).
    std::mutex m;
    std::condition_variable cv;
    bool hang = false, release = false, hanging = false;
    rig.thread->SetCycleHook([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!hang) return;
        hanging = true;
        cv.notify_all();
        cv.wait_for(lock, 5s, [&] { return release; });
    });
    ASSERT_TRUE(rig.thread->Start());
    {
        std::unique_lock<std::mutex> lock(m);
        hang = true;
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return hanging; }));
    }
    ImuPause pause = rig.thread->Pause(150ms);
    EXPECT_FALSE(pause);
    EXPECT_EQ(pause.Result(), ImuPauseResult::Busy);
    EXPECT_EQ(pause.Box(), nullptr);
    EXPECT_EQ(rig.thread->RunState(), kImuRunning);  // the request was withdrawn
    {
        std::lock_guard<std::mutex> lock(m);
        hang = false;
        release = true;
    }
    cv.notify_all();
    ImuPause later = rig.thread->Pause();
    EXPECT_EQ(later.Result(), ImuPauseResult::Paused);
}

TEST(AttitudeThread, StopJoinsPromptlyRunningOrPaused) {
    for (bool paused : {false, true}) {
        Rig rig;
        ASSERT_TRUE(rig.thread->Start());
        ASSERT_TRUE(WaitFor([&] { return rig.thread->Cycles() > 2; }));
        ImuPause pause;
        if (paused) pause = rig.thread->Pause();
        const auto start = std::chrono::steady_clock::now();
        rig.thread->Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << paused;
        EXPECT_FALSE(rig.thread->Running());
        pause.Resume();
    }
}

TEST(ImuDemoFlight, CoordinatedTurnClimbAndPressures) {
    ImuDemoFlight flight;
    // 100 kt, track +3 degrees a second across north, climbing 2 m/s.
    for (int i = 0; i <= 4; ++i) flight.Observe((355 + 3 * i) % 360, 100.0, 1000.0 + 2.0 * i, i);
    EXPECT_DOUBLE_EQ(flight.TurnRate(), 3.0);
    EXPECT_NEAR(flight.TargetBank(), std::atan(300.0 / 1091.0), 1e-12);
    EXPECT_NEAR(flight.TargetNoseUp(), std::atan(2.0 / (100 * 1.852 / 3.6)), 1e-12);
    // Still for longer than three seconds: straight and level.
    flight.Observe(7, 100.0, 1008.0, 9.0);
    EXPECT_EQ(flight.TurnRate(), 0.0);
    EXPECT_EQ(flight.TargetNoseUp(), 0.0);

    // The pressures are the inverses of the filter's air data.
    AttitudeFilter filter;
    const AirDataFactors unit{0.001, 0.0, 0.001, 0.0};
    filter.AirData(static_cast<std::int32_t>(ImuDemoFlight::DynamicPressure(100.0) * 1000),
                   static_cast<std::int32_t>(ImuDemoFlight::StaticPressure(1000.0, 1013.25) * 1000), unit, 1013.25, 0.0);
    EXPECT_NEAR(filter.Airspeed(), 100, 1);
    EXPECT_NEAR(filter.SmoothedAltitude(), 3281.0, 20.0);
}

TEST(ImuService, RealRunWithoutBoxNeverSimulates) {
    NmeaContext nmea;
    ImuService service(nmea);
    auto device = std::make_unique<SimulatedImuBox>();
    device->SetPresent(false);
    ASSERT_TRUE(service.StartReal(std::move(device)));
    ASSERT_TRUE(WaitFor([&] { return service.RealRunState() == kImuAbsent; }));
    GpsFix fix;
    service.Tick(false, fix, 0.0);
    EXPECT_FALSE(service.Simulated());
    ASSERT_NE(service.Thread(), nullptr);
    EXPECT_EQ(service.Thread()->Pause().Result(), ImuPauseResult::Absent);
}

TEST(ImuService, ReplayedTurnBanksTheSimulatedBox) {
    NmeaContext nmea;
    nmea.SetSource(PositionSource::Simulation);
    ImuService service(nmea);
    service.SetSimulatedCycleInterval(2ms);
    GpsFix fix;
    fix.groundSpeed = 100.0;
    fix.altitude = 1000;
    // The replay's points a second apart: a right turn of 3 degrees a second.
    for (int i = 0; i <= 3; ++i) {
        fix.track = (350 + 3 * i) % 360;
        service.Tick(true, fix, i);
    }
    ASSERT_TRUE(service.Simulated());
    ASSERT_NE(service.Thread(), nullptr);
    EXPECT_TRUE(service.Thread()->Simulated());
    const double bank = std::atan(300.0 / 1091.0) * 57.29577951308;  // 15.4 degrees
    EXPECT_TRUE(WaitFor([&] {
        const AttitudeState s = nmea.attitude.Snapshot();
        return std::fabs(s.roll - bank) < 1.0 && s.airspeed != kNoAirData;
    })) << nmea.attitude.Snapshot().roll;
    const AttitudeState s = nmea.attitude.Snapshot();
    EXPECT_NEAR(s.airspeed, 100, 2);
    EXPECT_NEAR(s.staticPressure, ImuDemoFlight::StaticPressure(1000.0, 1013.25), 0.05);
    EXPECT_NEAR(s.pitch, 0.0, 1.0);

    // The replay ends: the simulated box goes with it.
    service.Tick(false, fix, 4.0);
    EXPECT_FALSE(service.Simulated());
    EXPECT_EQ(service.Thread(), nullptr);
}

}  // namespace
}  // namespace trelvo
