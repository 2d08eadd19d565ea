/*
 * Turns the attitude record, the optional sensor temperatures and a freshness flag into the IMU
 * page's label-and-value lines, putting dashes in place of any value that is stale or unknown.
 */
#include "sensors/ImuMonitor.hpp"

#include <cstdio>

namespace trelvo {

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[128];
    // snprintf stops at 127 characters and always ends the buffer with a terminator, so a long
    // value is cut short instead of overrunning. The arguments go through varargs, so their types
    // must match the format's conversions.
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

constexpr const char* kDashes = " ---";

}  // namespace

std::vector<std::string> ImuMonitorLines(const AttitudeState& s, const std::optional<ImuTemperatures>& temperatures,
                                         bool fresh) {
    struct Line {
        const char* label;
        std::string value;
        bool known;
    };
    const bool altitude = IsKnownAirData(s.baroAltitude);
    const bool speed = IsKnownAirData(s.airspeed);
    // With no temperatures, zeros stand in so the Temp. line can still be formatted. Its known
    // flag then hides them.
    const ImuTemperatures t = temperatures.value_or(ImuTemperatures{});
    const Line lines[] = {
        {"Roll:\t\t", Format("%4.1f\xC2\xB0", s.roll), true},
        {"Barom.:\t\t", Format("%5.1f mbar", s.staticPressure), true},
        {"Pitch:\t\t", Format("%4.1f\xC2\xB0", s.pitch), true},
        {"Altitude:\t", Format("%d ft", s.baroAltitude), altitude},
        {"Yaw:\t\t", Format("%4.1f\xC2\xB0", s.yaw), true},
        {"Pitot:\t\t", Format("%4.2f mbar", s.dynamicPressure), true},
        {"Gtotal:\t\t", Format("%3.1f g", s.gLoad), true},
        {"Speed:\t\t", Format("%d kts", s.airspeed), speed},
        {"Temp.:\t\t", Format("%4.1f\xC2\xB0" "C (%4.1f - %4.1f)", t.current, t.minimum, t.maximum),
         temperatures.has_value()},
    };
    std::vector<std::string> out;
    out.reserve(std::size(lines));
    // A value shows only when the record is fresh and the value is known. For example, a fresh
    // record with an unknown airspeed gives "Speed:\t\t ---".
    for (const Line& line : lines) out.push_back(std::string(line.label) + (fresh && line.known ? line.value : kDashes));
    return out;
}

}  // namespace trelvo
