#pragma once
// Process-wide state of the running program that several subsystems read: where the position
// comes from and which simulation runs. Reader threads write PositionSource, so it is atomic.
#include <atomic>

namespace trelvo {

enum PositionSourceValue : int {
    kWaitingForGps = 0,  // a GPS port was (re)opened, no data yet
    kGpsReceiving = 1,
    kSimulation = 2,     // the position comes from a simulation
};

enum SimulationKindValue : int {
    kSimulationNone = 0,
    kDemoTrack = 1,
    kSimulateRoute = 2,
    kSimulateTrack = 3,
    kMoveManual = 4,
};

extern std::atomic<int> PositionSource;
extern std::atomic<int> SimulationKind;

}  // namespace trelvo
