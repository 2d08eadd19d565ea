#pragma once
// What the traffic display and the spoken alert make of the unit's status and the target list:
// the alarm, its clock position, the banner text, the words to speak, the relative-altitude
// labels and the radar inset's range and visibility. Pure code: no drawing, no sound, no clock.
#include "sensors/Traffic.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

inline constexpr std::int32_t kAlarmTypeAircraft = 2;
inline constexpr std::int32_t kAlarmTypeObstacle = 3;
// The clock value of an alert whose bearing is unknown.
inline constexpr int kNoClock = -1;
// Metres to hundreds of feet, as the unit's labels count.
inline constexpr double kMetresToHundredsOfFeet = 0.032808334367;

// The alarm after folding the targets without direction into the unit's status.
struct TrafficAlarm {
    std::int32_t alarmLevel = 0;
    std::int32_t alarmType = kAlarmTypeAircraft;
    std::int32_t relativeBearing = kUnknownBearing;
    std::int32_t relativeVertical = 0;
    std::int32_t relativeDistance = 0;

    bool BearingKnown() const { return relativeBearing != kUnknownBearing; }
    bool Obstacle() const { return alarmType == kAlarmTypeObstacle; }
    friend bool operator==(const TrafficAlarm&, const TrafficAlarm&) = default;
};

// The unit reports a GPS fix and power: only then are its alarms shown.
bool TrafficUnitReady(const FlarmStatus& status);

// The alarm of this tick: the unit's, replaced by any target without direction whose level is
// higher. nullopt while the unit is not ready.
std::optional<TrafficAlarm> CurrentTrafficAlarm(const FlarmStatus& status, const std::vector<TrafficTarget>& targets);

// An alarm worth announcing: level 1 or more.
bool AlarmActive(const std::optional<TrafficAlarm>& alarm);

// The clock position of a bearing relative to the own track, 1 to 12 (12 straight ahead, 3 to
// the right); any bearing, negative or beyond a turn, is taken modulo 360.
int ClockPosition(std::int32_t relativeBearing);
// The clock of an alarm, or kNoClock when its bearing is unknown.
int AlarmClock(const TrafficAlarm& alarm);

// "Traffic 3 o'clock above", "Obstacle 11 o'clock below", "Traffic above" (unknown bearing).
std::string TrafficAlertText(const TrafficAlarm& alarm);

// The sound clips of the spoken alert, in order: "traffic.wav" or "obstacle.wav"; with a known
// bearing the clock ("1.wav" ... "12.wav") and "oclock.wav"; then "above.wav" or "below.wav".
std::vector<std::string> TrafficAlertClips(const TrafficAlarm& alarm);
// Every clip the spoken alert may play (for the sound data).
std::vector<std::string> AllTrafficAlertClips();

// The label of a target's relative altitude in hundreds of feet: "+16", "-82", "+00"; "+99" at
// 9900 ft above and more.
std::string RelativeAltitudeLabel(std::int32_t relativeVerticalMetres);
// The radar inset's label of the alarm's relative height in hundreds of feet, without the cap of
// the map labels: "+16", "-131".
std::string InsetHeightLabel(std::int32_t relativeVerticalMetres);

// The radar inset's range in metres: the distance in whole steps of 500 m, plus 500.
int InsetRangeMetres(std::int32_t relativeDistance);

// How long the radar inset stays after an alarm ends, counted in view ticks (ten seconds
// either way).
inline constexpr int kInsetHoldTicks = 10;
inline constexpr int kInsetHoldTicksAttitude = 50;

// The radar inset's visibility: shown while an alarm is active and for a while after it ends.
class TrafficInsetTimer {
public:
    // One view tick. Returns whether the inset is shown.
    bool Tick(bool alarmActive, bool attitudeShown);
    bool Visible() const { return visible_; }
    int alarmDisplayFrames() const { return alarmDisplayFrames_; }

private:
    int alarmDisplayFrames_ = 0;
    bool visible_ = false;
};

}  // namespace trelvo
