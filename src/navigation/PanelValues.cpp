/*
 * Turns one tick's fix, the active leg's navigation state and the unit settings into the display
 * strings of the panel items and the captions of the frequency and FIS panels. FormatPanelValues
 * writes into a PanelTexts that the caller keeps between calls. The fix group is rewritten only
 * when movingMap is set; otherwise it keeps the last texts written. The route, heading, ETA and
 * frequency values are rewritten on every call. The helpers in the unnamed namespace convert
 * units, wrap clock times and cut waypoint names; FormatTimeSpan and FormatNextDistance are also
 * callable on their own.
 */
#include "navigation/PanelValues.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/SwissGrid.hpp"
#include "foundation/Units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trelvo {

namespace {

// Converts kilometres to nautical miles of 1.852 km each, so 100 km gives about 54.0 nm.
constexpr double kKmToNm = 0.5399568035;
constexpr std::int64_t kSecondsPerDay = 86400;

template <class... Args>
std::string Format(const char* format, Args... args) {
    // snprintf cuts any longer result to 63 characters and always terminates the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Metres or feet (truncated) by AltitudeUnit.
int AltitudeInUnit(double metres, int altitudeUnit) {
    // altitudeUnit 1 keeps metres. Any other value converts to feet, cut toward zero by the cast,
    // so 1000 m becomes 3280 ft.
    if (altitudeUnit == 1) return static_cast<int>(metres);
    const double feet = metres * kMetresToFeet;
    // Far outside any flight: keeps the conversion defined.
    return static_cast<int>(std::clamp(feet, -2.0e9, 2.0e9));
}

double DistanceInUnit(double km, int distanceUnit) { return distanceUnit == 1 ? km : km * kKmToNm; }

// Hours and minutes of a time of day, whatever day it falls into.
std::string ClockText(std::int64_t secondsOfDay) {
    // In C++, % keeps the sign of the dividend, so a negative time needs the added day. For
    // example, -600 stays -600, becomes 85800 and shows as 23:50; 90000 shows as 01:00.
    std::int64_t s = secondsOfDay % kSecondsPerDay;
    if (s < 0) s += kSecondsPerDay;
    return Format("%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60));
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// "%-8.8s" counted in characters, so a cut never splits a UTF-8 sequence.
std::string ShortName(const std::string& name) {
    std::string out;
    int chars = 0;
    for (size_t i = 0; i < name.size() && chars < 8;) {
        size_t len = 1;
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The lead byte gives the sequence length. A stray continuation byte counts as one
        // character of one byte.
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        // min keeps the append inside the string when the last sequence is cut short.
        out.append(name, i, std::min(len, name.size() - i));
        i += len;
        ++chars;
    }
    // Pads to eight characters. "Zürich-Kloten" keeps "Zürich-K", which is eight characters in
    // nine bytes, and "EDDM" gains four spaces.
    out.append(static_cast<size_t>(8 - chars), ' ');
    return out;
}

}  // namespace

PanelTexts::PanelTexts() {
    // FormatPanelValues never writes kPanelPosition, so its placeholder stays until another writer
    // replaces it.
    values.fill("");
    values[kPanelBattery] = "---";
    values[kPanelPosition] = "---";
    values[kPanelNextWaypoint] = "----";
}

std::string FormatTimeSpan(std::int32_t seconds) {
    if (seconds <= 0) return "--:--";
    // As a time span's "%H:%M": the hours of the day part.
    return Format("%02d:%02d", seconds / 3600 % 24, seconds % 3600 / 60);
}

std::string FormatNextDistance(double km, int distanceUnit) {
    const double d = DistanceInUnit(km, distanceUnit);
    // Width 3 pads the whole-number form: 9.5 gives "9.5" and 12.4 gives " 12". In nm, the
    // threshold applies to the converted value.
    return Format(d < 10.0 ? "%3.1f" : "%3.0f", d);
}

void FormatPanelValues(const PanelValueInputs& in, PanelTexts& t) {
    auto& v = t.values;
    // Without the moving map, the fix items keep whatever the last moving-map call wrote.
    if (in.movingMap) {
        v[kPanelTrack] = Format("%d", in.track);
        v[kPanelGroundSpeed] =
            Format("%3.0f", in.units.speedUnit == 1 ? in.groundSpeed * kKnotsToKmh : in.groundSpeed);
        if (in.groundMetres) {
            // Height above terrain never goes below 0, so 300 m over ground at 450 m shows 0.
            const double above = std::max(0.0, static_cast<double>(in.altitudeMetres) - *in.groundMetres);
            v[kPanelAltitudeGround] = Format("%d", AltitudeInUnit(above, in.units.altitudeUnit));
        } else {
            v[kPanelAltitudeGround] = "----";
        }
        v[kPanelAltitudeMsl] = Format("%d", AltitudeInUnit(in.altitudeMetres, in.units.altitudeUnit));
        // positionUnit 1 fills the two items with Swiss grid north and east texts; any other value
        // uses degree texts.
        if (in.units.positionUnit == 1) {
            const SwissGridText grid = GeoToSwissGrid(in.latitude, in.longitude);
            v[kPanelLatitude] = grid.north;
            v[kPanelLongitude] = grid.east;
        } else {
            v[kPanelLatitude] = FormatDms(in.latitude, true, false);
            v[kPanelLongitude] = FormatDms(in.longitude, false, false);
        }
        v[kPanelVerticalSpeedNext] =
            in.requiredVerticalSpeed ? Format("%d", *in.requiredVerticalSpeed) : std::string("----");
        const std::string& utc = in.utcTimeDate;
        // Only the first four characters, hhmm of hhmmss, are checked and shown, so "143005" gives
        // "14:30".
        if (utc.size() >= 4 && Digit(utc[0]) && Digit(utc[1]) && Digit(utc[2]) && Digit(utc[3]))
            v[kPanelUtc] = utc.substr(0, 2) + ":" + utc.substr(2, 2);
        else
            v[kPanelUtc] = "--:--";
        v[kPanelSatellites] = Format("%d", in.satellites);
        v[kPanelBattery] = "---";
    }

    // A state with no active leg counts as no state, so every route item shows its placeholder.
    const NavState* nav = in.nav != nullptr && in.nav->HasActiveLeg() ? in.nav : nullptr;
    // ClockText wraps the ETA into the day: 23:00 (82800 s) plus an ETE of 7200 s shows "01:00".
    // An ETE of 0 shows the placeholder.
    v[kPanelEta] = nav != nullptr && nav->eteDestination != 0 ? ClockText(in.utcSecondsOfDay + nav->eteDestination)
                                                               : std::string("--:--");
    v[kPanelMagHeading] = in.magneticHeading ? Format("%d", *in.magneticHeading) : std::string("---");
    if (nav == nullptr) {
        v[kPanelNextWaypoint] = "----";
        v[kPanelDistanceNext] = "-.-";
        v[kPanelDistanceDestination] = "-.-";
        v[kPanelEteNext] = "--:--";
        v[kPanelEteDestination] = "--:--";
        v[kPanelBearing] = "---";
    } else {
        const RoutePoint& p = nav->activePoint;
        // A key is shown in full; without one, the name is cut and padded to eight characters.
        v[kPanelNextWaypoint] = !p.key.empty() ? p.key : ShortName(p.name);
        v[kPanelDistanceNext] = FormatNextDistance(nav->distanceToNext, in.units.distanceUnit);
        v[kPanelDistanceDestination] = Format("%3.0f", DistanceInUnit(nav->distanceToDestination, in.units.distanceUnit));
        v[kPanelEteNext] = FormatTimeSpan(nav->eteNext);
        v[kPanelEteDestination] = FormatTimeSpan(nav->eteDestination);
        // The bearing is truncated toward zero, not rounded.
        v[kPanelBearing] = Format("%d", static_cast<int>(nav->bearingToNext));
    }
    v[kPanelFrequencyNext] = in.frequencyText;
    // Empty labels fall back to the default captions. The position caption is not touched here.
    t.frequencyCaption = in.frequencyLabel.empty() ? std::string("FREQ:") : in.frequencyLabel;
    v[kPanelFis] = in.fisFrequency;
    t.fisCaption = in.fisLabel.empty() ? std::string("FIS:") : in.fisLabel;
}

}  // namespace trelvo
