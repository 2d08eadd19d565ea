#pragma once
// Process-wide state of the running program that several subsystems read: where the position
// comes from and which simulation runs.
//
// The position source has one home, the NMEA context of the document (the reader threads and
// the GPS supervision write it there); these functions reach it from the view and the pages.
// Before a document exists they use a stand-in, so code and tests without one still work.
#include <atomic>

#include "sensors/GpsFix.hpp"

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

int GetPositionSource();
void SetPositionSource(int source);
// The document points this at its NMEA context's word; nullptr returns to the stand-in.
void BindPositionSource(std::atomic<PositionSource>* word);

extern std::atomic<int> SimulationKind;

}  // namespace trelvo
