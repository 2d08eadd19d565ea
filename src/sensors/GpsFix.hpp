#pragma once
// The current fix as the GPS sentences leave it, and the mode word that says where positions
// come from. GpsFix is a plain value: the live one sits in FixStore (NmeaContext.hpp) and
// readers work on snapshots.
#include <array>
#include <cstdint>
#include <string_view>

namespace trelvo {

enum class PositionSource : std::int32_t { WaitingForGps = 0, GpsReceiving = 1, Simulation = 2 };

// In-band markers of the fix.
inline constexpr double kUnknownVariation = -999.0;
inline constexpr double kNoTrack = 1000.0;      // RMC without a track field
inline constexpr double kNoAltitude = -1000.0;  // GGA without an altitude field
inline constexpr int kSatelliteSlots = 12;

// ticksSinceGps at start. Anything below 3 counts as "data arriving" (the supervision then
// leaves WaitingForGps at once and would never offer the demonstration), so the count starts
// at 3: with no receiver answering, the question comes when the count reaches 7.
inline constexpr std::int32_t kInitialTicksSinceGps = 3;

struct SatelliteInfo {
    std::int32_t prn = 0;
    std::int32_t elevation = 0;
    std::int32_t azimuth = 0;
    std::int32_t snr = 0;

    friend bool operator==(const SatelliteInfo&, const SatelliteInfo&) = default;
};

struct GpsFix {
    std::int32_t latitude = 0;   // milliseconds of arc, north positive
    std::int32_t longitude = 0;  // milliseconds of arc, east positive
    std::int32_t altitude = 0;   // metres MSL, AltitudeOffset included
    double groundSpeed = 0.0;    // knots
    std::int32_t track = 0;      // whole degrees true
    bool statusValid = false;
    bool receiving = false;
    bool positionValid = false;
    // True at start so that a receiver missing at start-up is looked for again on time-out.
    bool reinitAllowed = true;
    std::int32_t satellitesInUse = 0;
    double hdop = 0.0;
    double magneticVariation = kUnknownVariation;
    std::array<SatelliteInfo, kSatelliteSlots> satellites{};
    std::int32_t ticksSinceGps = kInitialTicksSinceGps;
    // hhmmss[ddmmyy], NUL-terminated.
    std::array<char, 28> utcTimeDate{};

    // Not in the device record: whether a GGA or RMZ altitude has been stored since start.
    bool altitudeReceived = false;

    std::string_view UtcTimeDate() const { return std::string_view(utcTimeDate.data()); }
};

}  // namespace trelvo
