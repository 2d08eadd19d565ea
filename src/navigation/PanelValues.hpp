#pragma once
// The texts the instrument panels show: one value per panel item, formatted from the fix, the
// navigation state of the active leg and the pilot's units, plus the three captions that change
// with what they name (position report, FIS sector, frequency of the next point). Pure code: the
// view fills the inputs each tick and draws the result.
#include "navigation/NavState.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace trelvo {

// Item numbers of the 21 panels; they number the "Panel" settings entries too.
enum PanelItem : int {
    kPanelTrack = 0,
    kPanelBearing = 1,
    kPanelMagHeading = 2,
    kPanelGroundSpeed = 3,
    kPanelNextWaypoint = 4,
    kPanelEteDestination = 5,
    kPanelEteNext = 6,
    kPanelVerticalSpeedNext = 7,
    kPanelDistanceDestination = 8,
    kPanelDistanceNext = 9,
    kPanelEta = 10,
    kPanelFrequencyNext = 11,
    kPanelAltitudeMsl = 12,
    kPanelAltitudeGround = 13,
    kPanelSatellites = 14,
    kPanelBattery = 15,
    kPanelUtc = 16,
    kPanelPosition = 17,
    kPanelLatitude = 18,
    kPanelLongitude = 19,
    kPanelFis = 20,
};
inline constexpr int kPanelItems = 21;

struct PanelUnits {
    int speedUnit = 0;     // 1 km/h, else knots
    int distanceUnit = 1;  // 1 km, else nm
    int altitudeUnit = 0;  // 1 m, else ft
    int positionUnit = 0;  // 1 Swiss grid, else degrees
};

struct PanelValueInputs {
    // The fix group is refreshed only in the moving map; the rest always.
    bool movingMap = true;
    std::int32_t track = 0;          // whole degrees
    double groundSpeed = 0.0;        // knots
    std::int32_t altitudeMetres = 0;
    std::optional<std::int32_t> groundMetres;  // terrain under the aircraft, when known
    std::int32_t satellites = 0;
    std::string utcTimeDate;  // hhmmss[ddmmyy]
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::optional<std::int32_t> magneticHeading;
    std::optional<std::int32_t> requiredVerticalSpeed;  // feet per minute
    // Navigation of the active leg (no active leg: the route values show their placeholders).
    const NavState* nav = nullptr;
    // Seconds of the UTC day now, for the arrival time.
    std::int64_t utcSecondsOfDay = 0;
    PanelUnits units;
    // Captions and values of other subsystems.
    std::string frequencyLabel = "FREQ:";
    std::string frequencyText = "---.---";
    std::string fisLabel = "FIS:";
    std::string fisFrequency = "---.---";
};

struct PanelTexts {
    std::array<std::string, kPanelItems> values;
    // The position report (written by the waypoint overlay), the FIS sector and the next point's
    // frequency label replace the captions of their panels.
    std::string positionCaption = "POS:";
    std::string fisCaption = "FIS:";
    std::string frequencyCaption = "FREQ:";

    PanelTexts();
};

// Fills `texts` from the inputs; the position report texts are left as they are.
void FormatPanelValues(const PanelValueInputs& in, PanelTexts& texts);

// "%02d:%02d" of the hours and minutes of a span of seconds; "--:--" for 0 or less.
std::string FormatTimeSpan(std::int32_t seconds);
// The distance text of DTN: "%3.1f" below 10, else "%3.0f", in km or nm.
std::string FormatNextDistance(double km, int distanceUnit);

}  // namespace trelvo
