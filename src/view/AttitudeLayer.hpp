#pragma once
// The attitude display: horizon and pitch ladder, bank scale, the fixed aircraft, speed and
// altitude tapes with the QNH and vertical speed boxes, load factor, slip ball, the HSI below
// when there is room, and the "?GYRO?", calibration and "SIMULATED" texts.
#include "platform/Canvas.hpp"
#include "sensors/AttitudeFilter.hpp"
#include "sensors/AttitudeState.hpp"
#include "view/AttitudeGeometry.hpp"

#include <array>
#include <optional>

namespace trelvo {

inline constexpr platform::Colour kSkyColour = platform::Rgb(0, 0, 255);
inline constexpr platform::Colour kGroundColour = platform::Rgb(200, 68, 0);

struct AttitudeInput {
    platform::Rect rect;
    int dpi = 96;
    AttitudeState attitude;
    // The GPS values used when the air data are missing.
    double groundSpeedKnots = 0.0;
    double gpsAltitudeMetres = 0.0;
    double gpsTrack = 0.0;
    bool kmh = false;          // SpeedUnit 1
    SpeedMarks marks;          // knots
    double qnh = 1013.25;
    bool showAhrsParams = false;
    // The attitude filter's diagnostics, shown with ShowAHRSParams; none while no filter runs.
    std::optional<AttitudeDiagnostics> filter;
    // The position source is the simulation ("?GYRO?" is not shown then).
    bool positionSimulated = false;
    // The attitude comes from the simulated IMU box: "SIMULATED" is shown.
    bool simulated = false;
    // For the HSI below: the active leg's bearing and course.
    std::optional<double> bearing;
    double legCourse = 0.0;
};

struct AttitudeResult {
    platform::Rect horizonArea;
    // The altitude tape with its boxes: taps above its middle raise QNH, below lower it.
    platform::Rect altimeterRect;
    platform::Rect speedTape;
    platform::Rect altitudeTape;
    bool hsiDrawn = false;
};

// The displayed speed (airspeed when known, else ground speed; km/h when asked) and altitude
// (pressure altitude when known, else the GPS altitude in feet).
double DisplayedSpeed(const AttitudeInput& in);
double DisplayedAltitudeFeet(const AttitudeInput& in);

AttitudeResult DrawAttitude(platform::Canvas& c, const AttitudeInput& in);

}  // namespace trelvo
