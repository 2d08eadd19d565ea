/*
 * Moves a replay cursor over the simulation track, one step per call, and returns the point under
 * the cursor before the move. It also returns flags that tell the caller to clear the recorded
 * track or that a lap has ended. An index outside the track restarts at the first point, and jumps
 * forward or back wrap around the ends.
 */
#include "app/TrackReplay.hpp"

#include "app/AppState.hpp"

namespace trelvo {

ReplayResult ReplayStep(ReplayState& state, int simulationKind) {
    ReplayResult result;
    const int n = static_cast<int>(state.track.size());
    if (n == 0 || state.speed == kReplayPaused) return result;
    const bool keepTrack = simulationKind == kSimulateTrack;
    // An index at or past the end counts as a finished lap; a negative one only restarts.
    if (state.index < 0 || state.index >= n) {
        result.lapCompleted = state.index >= n;
        state.index = 0;
        result.clearRecordedTrack = !keepTrack;
    }
    result.fix = state.track[static_cast<size_t>(state.index)];
    switch (state.speed) {
        case kReplayNormal:
            ++state.index;
            break;
        case kReplayForward:
            state.index += kReplayJump;
            if (state.index >= n) {
                state.index -= n;
                // For example, with n 3 and index 2 the jump gives 7, then 4, which is still past
                // the end, so the cursor goes to 0.
                if (state.index >= n) state.index = 0;  // shorter than one jump
                result.lapCompleted = true;
                result.clearRecordedTrack = result.clearRecordedTrack || !keepTrack;
            }
            break;
        case kReplayRewind:
            state.index -= kReplayJump;
            if (state.index < 0) {
                state.index += n;
                // For example, with n 3 and index 1 the jump gives -4, then -1, so the cursor goes
                // to the last point, 2.
                if (state.index < 0) state.index = n - 1;
                result.clearRecordedTrack = result.clearRecordedTrack || !keepTrack;
            }
            break;
        default:
            break;
    }
    return result;
}

}  // namespace trelvo
