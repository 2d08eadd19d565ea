#include "sensors/TrafficScenario.hpp"

#include "foundation/NumberText.hpp"
#include "sensors/NmeaLogPort.hpp"
#include "sensors/NmeaSentence.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace trelvo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKnotsToMetresPerSecond = 0.514444;
constexpr int64_t kDayMs = 86400000;
// Moving faster than this is flying (a glider's tow starts near it).
constexpr double kAirborneKnots = 30.0;
// The close target: nearest 290 m to the north-east of the own aircraft at the alarm time,
// drifting past at about 6 m/s; heard within 3.6 km of it.
constexpr double kCloseNorth = 150.0, kCloseEast = 250.0, kCloseVertical = 80.0;
constexpr double kCloseDriftNorth = -5.0, kCloseDriftEast = 3.0;
constexpr double kCloseHeardSeconds = 600.0;
// Alarm levels by horizontal distance.
constexpr double kUrgentMetres = 400.0, kAlarmMetres = 800.0;

struct Fix {
    int64_t timeMs = 0;  // since the log's first day began, counting on past midnight
    double speedKnots = 0;
    double trackDegrees = 0;
};

struct Relative {
    double north = 0, east = 0, vertical = 0;
    double driftNorth = 0, driftEast = 0;  // m/s relative to the own aircraft
};

std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    const size_t star = line.find('*');
    if (star != std::string_view::npos) line = line.substr(0, star);
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

std::string Sentence(const std::string& body, std::string_view ending) {
    const std::string text = "$" + body;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", NmeaChecksum(text));
    return text + tail + std::string(ending);
}

// The target's place relative to the own aircraft `seconds` after the alarm time, or false
// while it is out of reach.
bool TargetAt(int index, double seconds, Relative& r) {
    if (index == 0) {
        if (std::fabs(seconds) > kCloseHeardSeconds) return false;
        r.north = kCloseNorth + kCloseDriftNorth * seconds;
        r.east = kCloseEast + kCloseDriftEast * seconds;
        r.vertical = kCloseVertical;
        r.driftNorth = kCloseDriftNorth;
        r.driftEast = kCloseDriftEast;
        return true;
    }
    // The others circle the own aircraft, each at its own radius, pace, sense and height.
    const double radius = 1200.0 + 700.0 * index;
    const double degreesPerSecond = (index % 2 == 0 ? -1.0 : 1.0) * (0.25 + 0.05 * index);
    const double angle = (index * 75.0 + degreesPerSecond * seconds) * kPi / 180.0;
    const double omega = degreesPerSecond * kPi / 180.0;
    r.north = radius * std::cos(angle);
    r.east = radius * std::sin(angle);
    r.vertical = (index % 2 == 0 ? -1.0 : 1.0) * (150.0 + 120.0 * index);
    r.driftNorth = -radius * omega * std::sin(angle);
    r.driftEast = radius * omega * std::cos(angle);
    return true;
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

std::string TargetId(int index) {
    char id[8];
    std::snprintf(id, sizeof id, "%06X", 0xDD4F10 + 0x111 * index);
    return id;
}

}  // namespace

TrafficScenarioResult AddTrafficToNmeaLog(std::string_view log, int targets) {
    TrafficScenarioResult result;
    if (targets < 1 || targets > kMaxScenarioTargets) {
        result.error = "the number of targets must be 1 to " + std::to_string(kMaxScenarioTargets);
        return result;
    }
    const std::string_view ending = log.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";

    // The fixes: each RMC with its time, ground speed and track; which line it ends at (its GGA
    // when one follows).
    struct Line {
        std::string_view text;
        int fix = -1;  // the fix whose traffic follows this line
    };
    std::vector<Line> lines;
    std::vector<Fix> fixes;
    int64_t dayOffset = 0, last = -1;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string_view::npos) end = log.size();
        std::string_view text = log.substr(start, end - start);
        start = end + 1;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({text, -1});
        if (text.size() < 7 || text[0] != '$' || text.substr(3, 4) != "RMC,") {
            // The fix's GGA carries the traffic of the fix instead of its RMC.
            if (!fixes.empty() && text.substr(3, 4) == "GGA," && lines.size() >= 2 &&
                lines[lines.size() - 2].fix == static_cast<int>(fixes.size()) - 1) {
                lines.back().fix = lines[lines.size() - 2].fix;
                lines[lines.size() - 2].fix = -1;
            }
            continue;
        }
        const int64_t t = NmeaSentenceTimeMs(text);
        const auto f = Split(text);
        if (t < 0 || f.size() < 9 || f[2] != "A") continue;
        int64_t at = t + dayOffset;
        if (last >= 0 && at < last && last - at > kDayMs / 2) {
            dayOffset += kDayMs;
            at += kDayMs;
        }
        last = at;
        Fix fix;
        fix.timeMs = at;
        fix.speedKnots = LeadingDecimal(f[7]);
        fix.trackDegrees = LeadingDecimal(f[8]);
        fixes.push_back(fix);
        lines.back().fix = static_cast<int>(fixes.size()) - 1;
    }
    if (fixes.empty()) {
        result.error = "the log holds no valid RMC sentence";
        return result;
    }

    // The alarm in the middle of the flying part (of the whole log when it never flies).
    int64_t airborneFirst = -1, airborneLast = -1;
    for (const Fix& f : fixes) {
        if (f.speedKnots < kAirborneKnots) continue;
        if (airborneFirst < 0) airborneFirst = f.timeMs;
        airborneLast = f.timeMs;
    }
    if (airborneFirst < 0) {
        airborneFirst = fixes.front().timeMs;
        airborneLast = fixes.back().timeMs;
    }
    const int64_t alarmTime = airborneFirst + (airborneLast - airborneFirst) / 2;

    for (const Line& line : lines) {
        result.log += std::string(line.text) + std::string(ending);
        if (line.fix < 0) continue;
        const Fix& own = fixes[static_cast<size_t>(line.fix)];
        const bool flying = own.timeMs >= airborneFirst && own.timeMs <= airborneLast;
        const double seconds = static_cast<double>(own.timeMs - alarmTime) / 1000.0;
        const double ownTrack = own.trackDegrees * kPi / 180.0;
        const double ownNorth = own.speedKnots * kKnotsToMetresPerSecond * std::cos(ownTrack);
        const double ownEast = own.speedKnots * kKnotsToMetresPerSecond * std::sin(ownTrack);
        ++result.fixes;

        int heard = 0;
        bool alarm = false;
        int alarmLevel = 0, alarmBearing = 0, alarmVertical = 0, alarmDistance = 0;
        std::string alarmId;
        for (int i = 0; i < targets && flying; ++i) {
            Relative r;
            if (!TargetAt(i, seconds, r)) continue;
            ++heard;
            const double distance = std::hypot(r.north, r.east);
            const int level = i == 0 ? (distance < kUrgentMetres ? 2 : distance < kAlarmMetres ? 1 : 0) : 0;
            // Its own motion over ground: the own aircraft's plus the drift.
            const double vn = ownNorth + r.driftNorth, ve = ownEast + r.driftEast;
            int track = Round(std::atan2(ve, vn) * 180.0 / kPi);
            if (track < 0) track += 360;
            const double speed = std::hypot(vn, ve);
            std::string id = TargetId(i);
            char body[160];
            if (i == 2) {
                // Heard without direction: its distance stands in the north field, no east.
                std::snprintf(body, sizeof body, "PFLAA,%d,%d,,%d,1,%s,,,,,8", level, Round(distance),
                              Round(r.vertical), id.c_str());
            } else {
                // One unit sends its identifier with the pilot's call sign behind it.
                if (i == 1) id += "!D-KTRV";
                std::snprintf(body, sizeof body, "PFLAA,%d,%d,%d,%d,2,%s,%d,,%d,%.1f,%d", level, Round(r.north),
                              Round(r.east), Round(r.vertical), id.c_str(), track, Round(speed), 0.0,
                              i == 0 ? 1 : 8);
            }
            result.log += Sentence(body, ending);
            if (level > 0) {
                alarm = true;
                alarmLevel = level;
                int bearing = Round(std::atan2(r.east, r.north) * 180.0 / kPi - own.trackDegrees);
                while (bearing > 180) bearing -= 360;
                while (bearing <= -180) bearing += 360;
                alarmBearing = bearing;
                alarmVertical = Round(r.vertical);
                alarmDistance = Round(distance);
                alarmId = TargetId(i);
            }
        }
        char status[160];
        if (alarm) {
            ++result.alarmFixes;
            std::snprintf(status, sizeof status, "PFLAU,%d,1,2,1,%d,%d,2,%d,%d,%s", heard, alarmLevel, alarmBearing,
                          alarmVertical, alarmDistance, alarmId.c_str());
        } else {
            std::snprintf(status, sizeof status, "PFLAU,%d,1,2,1,0,,0,,,", heard);
        }
        result.log += Sentence(status, ending);
    }
    return result;
}

}  // namespace trelvo
