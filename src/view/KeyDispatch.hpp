#pragma once
// The hardware-key map: which command a key press or release gives in each mode. Pure, so the
// rules where several settings share one key code (the arrows) are testable.
#include "app/SetupStore.hpp"

namespace trelvo {

// Actions that are not plain command numbers.
enum KeyAction : int {
    kKeyUnhandled = 0,
    kKeyApproachChartReset = -1,  // static map: back to automatic chart selection
    kKeyDisplayCycle = -2,        // moving map: map -> attitude -> both -> map
    kKeyPdaMenu = -3,             // the "PDATapNHold" menu
    kKeyAcknowledge = -4,         // acknowledge the warnings and reminders shown
};

// horizon: the attitude display is shown. warningsShown: a warning, reminder or traffic fault is
// shown, so SK_V7 acknowledges it.
int KeyDownAction(const SetupStore& keys, int mapMode, bool horizon, int virtualKey, bool warningsShown = false);
int KeyUpAction(const SetupStore& keys, int mapMode, bool horizon, int virtualKey);

}  // namespace trelvo
