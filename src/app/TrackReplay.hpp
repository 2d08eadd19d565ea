#pragma once
// Replay of the simulation track: one step per view tick at the chosen replay speed.
#include "app/TrackFile.hpp"

#include <optional>
#include <vector>

namespace trelvo {

enum ReplaySpeedValue : int {
    kReplayPaused = 0,
    kReplayNormal = 1,   // one point per step
    kReplayForward = 2,  // five points forward per step
    kReplayRewind = 3,   // five points back per step
};
inline constexpr int kReplayJump = 5;

// Commands of the replay.
namespace command {
constexpr int kSimulateTrackCommand = 2802;
constexpr int kMoveManualCommand = 2806;
constexpr int kSimulateRouteCommand = 2827;
constexpr int kReplayPause = 2831;
constexpr int kReplayPlay = 2832;
constexpr int kReplayFastForward = 2833;
constexpr int kReplayRewindCommand = 2834;
constexpr int kDemoModeCommand = 2836;
constexpr int kStartSimulation = 159;
}  // namespace command

struct ReplayState {
    std::vector<SimulationPoint> track;
    int index = 0;
    int speed = kReplayNormal;
};

struct ReplayResult {
    std::optional<SimulationPoint> fix;  // the new current position
    bool clearRecordedTrack = false;     // the replay started over
    bool lapCompleted = false;           // the last point was passed going forward
};

// One step. simulationKind: the running simulation (a recorded-track replay never clears the
// recorded track).
ReplayResult ReplayStep(ReplayState& state, int simulationKind);

}  // namespace trelvo
