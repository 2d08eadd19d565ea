#include "sensors/TrafficAlert.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace trelvo {

namespace {
constexpr int kLabelCap = 100;
constexpr int kInsetStep = 500;
constexpr int kInsetRounding = 200;
// Far beyond any unit's reach; keeps the range inside an int.
constexpr long long kInsetMaxDistance = 1000000;
}  // namespace

bool TrafficUnitReady(const FlarmStatus& status) { return status.gpsState != 0 && status.powerState != 0; }

std::optional<TrafficAlarm> CurrentTrafficAlarm(const FlarmStatus& status, const std::vector<TrafficTarget>& targets) {
    if (!TrafficUnitReady(status)) return std::nullopt;
    TrafficAlarm alarm;
    alarm.alarmLevel = status.alarmLevel;
    alarm.alarmType = status.alarmType;
    alarm.relativeBearing = status.relativeBearing;
    alarm.relativeVertical = status.relativeVertical;
    alarm.relativeDistance = status.relativeDistance;
    // A target without direction (a transponder heard by its strength only) can be the most
    // urgent threat without being the one the unit's status names.
    for (const TrafficTarget& t : targets) {
        if (t.HasDirection() || t.alarmLevel <= alarm.alarmLevel) continue;
        alarm.alarmLevel = t.alarmLevel;
        alarm.alarmType = kAlarmTypeAircraft;
        alarm.relativeBearing = kUnknownBearing;
        alarm.relativeVertical = t.relativeVertical;
        alarm.relativeDistance = t.relativeNorth;
    }
    return alarm;
}

bool AlarmActive(const std::optional<TrafficAlarm>& alarm) { return alarm && alarm->alarmLevel >= 1; }

int ClockPosition(std::int32_t relativeBearing) {
    // Straight ahead is 12, never 0: bearings from 0 to 14 degrees belong to 12 o'clock as much
    // as 345 to 359 do.
    const int degrees = static_cast<int>(((static_cast<long long>(relativeBearing) % 360) + 360) % 360);
    const int clock = (degrees + 15) / 30;
    return clock == 0 ? 12 : (clock > 12 ? clock - 12 : clock);
}

int AlarmClock(const TrafficAlarm& alarm) {
    return alarm.BearingKnown() ? ClockPosition(alarm.relativeBearing) : kNoClock;
}

std::string TrafficAlertText(const TrafficAlarm& alarm) {
    std::string text = alarm.Obstacle() ? "Obstacle" : "Traffic";
    if (alarm.BearingKnown())
        text += " " + std::to_string(AlarmClock(alarm)) + " o'clock ";
    else
        text += " ";
    text += alarm.relativeVertical < 0 ? "below" : "above";
    return text;
}

std::vector<std::string> TrafficAlertClips(const TrafficAlarm& alarm) {
    std::vector<std::string> clips;
    clips.push_back(alarm.Obstacle() ? "obstacle.wav" : "traffic.wav");
    if (alarm.BearingKnown()) {
        clips.push_back(std::to_string(AlarmClock(alarm)) + ".wav");
        clips.push_back("oclock.wav");
    }
    clips.push_back(alarm.relativeVertical < 0 ? "below.wav" : "above.wav");
    return clips;
}

std::vector<std::string> AllTrafficAlertClips() {
    std::vector<std::string> clips{"traffic.wav", "obstacle.wav"};
    for (int clock = 1; clock <= 12; ++clock) clips.push_back(std::to_string(clock) + ".wav");
    clips.insert(clips.end(), {"oclock.wav", "above.wav", "below.wav"});
    return clips;
}

std::string RelativeAltitudeLabel(std::int32_t relativeVerticalMetres) {
    const int v = static_cast<int>(relativeVerticalMetres * kMetresToHundredsOfFeet);
    if (v >= kLabelCap) return "+99";
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d", v < 0 ? '-' : '+', std::abs(v));
    return text;
}

std::string InsetHeightLabel(std::int32_t relativeVerticalMetres) {
    const int v = static_cast<int>(relativeVerticalMetres * kMetresToHundredsOfFeet);
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", relativeVerticalMetres < 0 ? '-' : '+', std::abs(v));
    return text;
}

int InsetRangeMetres(std::int32_t relativeDistance) {
    // A distance below zero is no distance: the smallest range.
    const long long d = relativeDistance < 0 ? 0 : std::min<long long>(relativeDistance, kInsetMaxDistance);
    return static_cast<int>((d + kInsetRounding) / kInsetStep * kInsetStep + kInsetStep);
}

bool TrafficInsetTimer::Tick(bool alarmActive, bool attitudeShown) {
    if (alarmActive) {
        // Every alarm tick restarts the hold, so the inset stays its full time after the last
        // alarm, also when a new alarm came while the previous one was still held.
        alarmDisplayFrames_ = attitudeShown ? kInsetHoldTicksAttitude : kInsetHoldTicks;
        visible_ = true;
    } else if (alarmDisplayFrames_ > 0) {
        --alarmDisplayFrames_;
        visible_ = true;
    } else {
        visible_ = false;
    }
    return visible_;
}

}  // namespace trelvo
