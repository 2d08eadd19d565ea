// The document's IMU box: a replayed flight (and nothing else) drives the simulated box, whose
// attitude reaches the document's record; the display can tell it is simulated.
#include "app/AppState.hpp"
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace trelvo {
namespace {

using namespace std::chrono_literals;

class DocumentImu : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = trelvo::Setup();
        trelvo::Setup().trackDirectory = (dir_.path() / "Tracks").string();
        trelvo::Setup().dataDirectory = dir_.path().string();
        previousClock_ = platform::SetClock(&clock_);
    }
    void TearDown() override {
        SetPositionSource(kWaitingForGps);
        SimulationKind = kSimulationNone;
        platform::SetClock(previousClock_);
        trelvo::Setup() = saved_;
    }
    // One view tick `milliseconds` of simulated time later, with the flight at `track`.
    void Tick(CMovingMapDoc& doc, int track, int milliseconds = 1000) {
        doc.nmea.fix.Update([track](LiveFix& live) {
            live.fix.track = track;
            live.fix.groundSpeed = 100.0;
            live.fix.altitude = 1000;
            live.fix.positionValid = true;
            live.fix.statusValid = true;
        });
        clock_.Advance(milliseconds);
        doc.RecordingTick(true);
    }

    test::TempDir dir_;
    platform::ManualClock clock_{platform::MillisecondsFromCivil(platform::CivilTime{2026, 12, 13, 12, 0, 0, 0})};
    platform::Clock* previousClock_ = nullptr;
    SetupStore saved_;
};

TEST_F(DocumentImu, OnlyAReplayedFlightDrivesTheSimulatedBox) {
    CMovingMapDoc doc;
    struct Case {
        int source;
        int kind;
        bool simulated;
    };
    const Case cases[] = {
        {kGpsReceiving, kSimulationNone, false},
        {kWaitingForGps, kSimulationNone, false},
        {kSimulation, kMoveManual, false},
        {kSimulation, kDemoTrack, true},
        {kSimulation, kSimulateTrack, true},
        {kSimulation, kSimulateRoute, true},
        {kGpsReceiving, kSimulationNone, false},  // the replay ended
    };
    for (const Case& c : cases) {
        SetPositionSource(c.source);
        SimulationKind = c.kind;
        Tick(doc, 90);
        EXPECT_EQ(doc.ImuSimulated(), c.simulated) << c.source << " " << c.kind;
        EXPECT_EQ(doc.ImuThread() != nullptr, c.simulated);
    }
    doc.Shutdown();
}

TEST_F(DocumentImu, DemonstrationTurnShowsItsBankInTheRecord) {
    CMovingMapDoc doc;
    SetPositionSource(kSimulation);
    SimulationKind = kDemoTrack;
    // The view's 200 ms ticks in simulated time, the replay a point a second: a right turn of
    // 3 degrees a second at 100 kt. The simulated box lives in the same time.
    const double bank = std::atan(300.0 / 1091.0) * 57.29577951308;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int tick = 0; std::chrono::steady_clock::now() < deadline; ++tick) {
        Tick(doc, (350 + 3 * (tick / 5)) % 360, 200);
        ASSERT_TRUE(doc.ImuSimulated());
        if (tick > 25 && std::fabs(doc.nmea.attitude.Snapshot().roll - bank) < 1.0) break;
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_NE(doc.ImuThread(), nullptr);
    EXPECT_NEAR(doc.nmea.attitude.Snapshot().roll, bank, 1.0);
    EXPECT_EQ(doc.nmea.attitude.Snapshot().ticksSinceAttitude, 0);
    // Shutdown joins the thread; nothing writes the record afterwards.
    doc.Shutdown();
    EXPECT_FALSE(doc.ImuSimulated());
    const double after = doc.nmea.attitude.Snapshot().roll;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(doc.nmea.attitude.Snapshot().roll, after);
}

}  // namespace
}  // namespace trelvo
