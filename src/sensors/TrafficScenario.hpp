#pragma once
// Traffic for a recorded flight: FLARM sentences ($PFLAA for each target, then $PFLAU) added to
// an NMEA log after every fix, for targets on paths relative to the flight. One target passes
// close enough for an alarm in the middle of the airborne part; the others circle at a distance,
// one of them heard without direction (a transponder without position). Used to make logs for
// the demonstration and for tests of the traffic display.
#include <string>
#include <string_view>

namespace trelvo {

struct TrafficScenarioResult {
    std::string log;       // the input with the FLARM sentences added
    int fixes = 0;         // RMC sentences that got traffic
    int alarmFixes = 0;    // fixes with an alarm in their $PFLAU
    std::string error;     // why nothing was made (empty on success)
};

inline constexpr int kMaxScenarioTargets = 20;

// targets: 1 to kMaxScenarioTargets. The log's own lines are kept as they are; the added lines
// use its line ending and carry valid checksums.
TrafficScenarioResult AddTrafficToNmeaLog(std::string_view log, int targets);

}  // namespace trelvo
