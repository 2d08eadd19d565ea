#pragma once

// Unit conversion factors and the angle constants of the navigation geometry. The values are
// exactly those the program has always used (some carry a rounded pi); results in files and
// on screen depend on them, so do not "improve" them with more precise values.

namespace trelvo {

// Speed, distance and altitude.
inline constexpr double kKnotsToKmh = 1.852;
inline constexpr double kKmToNm = 0.5399568034557235;  // 1 / 1.852
inline constexpr double kNmToKm = 1.852;
inline constexpr double kMetresToFeet = 3.2808334367;
inline constexpr double kFeetToMetres = 0.3048006;
inline constexpr double kMpsToKmh = 3.6;

// Angles.
inline constexpr double kPi = 3.1415926536;
inline constexpr double kTwoPi = 6.2831853072;
inline constexpr double kQuarterPi = 0.7853981634;
inline constexpr double kMasToRadians = 4.8481368111111114e-9;
inline constexpr double kRadiansToMas = 206264806.24642622;
inline constexpr double kRadiansToDegrees = 57.2957795131;
inline constexpr double kDegreesToRadians = 0.01745329252;
inline constexpr double kMasToDegrees = 2.7777777777777776e-7;

// One radian of arc on the earth (60 nm per degree).
inline constexpr double kEarthRadiusKm = 6366.7070194937;
inline constexpr double kEarthRadiusNm = 3437.7467707849;

// The rhumb-line destination and cross-track formulas carry their own slightly different
// constants; kept apart so both give the results the program always gave.
inline constexpr double kDestinationDegreesToRadians = 0.01745329251993791;
inline constexpr double kDestinationKmToRadians = 0.00015706706731410472;  // 1 / 6366.7070194937
inline constexpr double kCrossTrackEarthRadiusKm = 6366.707;

// Display units, as stored in the settings ("DistanceUnit", "SpeedUnit", ...). They choose only
// how values are shown and entered; internal units never change.
enum class DistanceUnit : int { NauticalMiles = 0, Kilometres = 1 };
enum class SpeedUnit : int { Knots = 0, KilometresPerHour = 1 };
enum class AltitudeUnit : int { Feet = 0, Metres = 1 };
enum class AltitudeBase : int { MeanSeaLevel = 0, Ground = 1 };
enum class PositionUnit : int { Wgs84 = 0, SwissGrid = 1 };

// The choice lists shown to the user, in setting-value order.
inline constexpr const char* kDistanceUnitChoices = "nm|km";
inline constexpr const char* kSpeedUnitChoices = "knots|km/h";
inline constexpr const char* kAltitudeUnitChoices = "ft|m";
inline constexpr const char* kAltitudeBaseChoices = "MSL|GND";
inline constexpr const char* kPositionUnitChoices = "WGS84|CH1903";

}  // namespace trelvo
