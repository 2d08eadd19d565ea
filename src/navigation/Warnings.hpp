#pragma once
// The pilot's warnings and reminders as one state: the airspace warning (the projected path
// enters an airspace), the "IN" airspace and the FIS sector, the minimum-altitude warning, the
// fuel and descent reminders, and their one acknowledgement. Pure code: it is fed the aircraft
// state each tick and says which sounds to play and which events to record; the view draws it,
// the panels read its texts, the warnings tool runs it along a log.
#include "database/AirspaceCheck.hpp"
#include "database/AirspaceDatabase.hpp"
#include "foundation/GeoPos.hpp"
#include "navigation/NavState.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

// "WarnFlags" bits.
inline constexpr int kWarnOptical = 1;
inline constexpr int kWarnAcoustic = 2;

struct WarningSettings {
    int safetyMargin = 150;     // "SafetyMargin", feet
    int minAltitude = 500;      // "MinAltitude", feet above ground
    int minSpeed = 90;          // "MinSpeed", knots
    int warnFlags = 255;        // "WarnFlags"
    int fuelRemindTime = -30;   // "FuelRemindTime", minutes; 0 or less: off
    int descentValue = -300;    // "DescentValue", feet per minute; 0 or less: off
};

// The aircraft at one tick.
struct WarningInput {
    GeoPos aircraft;
    GeoPos headingLineEnd;
    double altitudeMetres = 0;
    int32_t groundMetres = -9999;  // terrain elevation, -9999 unknown
    double groundSpeed = 0;        // knots
};

// What the descent reminder needs of the route: the next point and the way to it.
struct DescentInput {
    bool routeActive = false;
    int32_t waypointType = -1;          // 3 and 9 (aerodromes) ask for a descent
    int32_t waypointElevationFeet = -9999;
    double distanceKm = 0;
    double groundSpeed = 0;             // knots
    double altitudeMetres = 0;
};

// The descent reminder's view of the active leg: its point and the distance to it.
DescentInput DescentInputFrom(const NavState& nav, double groundSpeedKnots, double altitudeMetres);

enum class WarningEventKind {
    Warning,          // the path enters the named airspace
    Inside,           // the aircraft is in the named airspace
    MinimumAltitude,  // too low over the ground
    Clear,            // the named warning or inside state (or the minimum altitude) ended
    Acknowledged,     // the pilot acknowledged what was shown
    FuelReminder,
    DescentReminder,
};
const char* WarningEventName(WarningEventKind kind);

struct WarningEvent {
    WarningEventKind kind = WarningEventKind::Warning;
    bool hasAirspace = false;  // name and typ belong to an airspace
    std::string name;
    std::string typ;
};

// A sound to play: a file of the airspace folder ("MinAlt.wav", the class files) or of the
// data directory ("SwitchFuel.wav").
struct WarningSound {
    enum Folder { AirspaceFolder, DataFolder };
    Folder folder = AirspaceFolder;
    std::string file;
};

// The texts of the panels and banners.
struct AirspaceTexts {
    std::string name;          // of the "IN" airspace
    std::string inClass;       // "IN: C"
    std::string limits;        // "FL 65\n1500 AGL": upper over lower
    std::string frequency;     // "%7.3f" or "---.---"
    std::string fisLabel;      // the FIS sector's label, or "FIS:"
    std::string fisFrequency;  // "%7.3f" or "---.---"
};
std::string FrequencyText(double mhz);
std::string LimitsText(const Airspace& a);

// Default "IN" airspaces when no database airspace holds the aircraft.
Airspace DefaultCurrentAirspace(const AircraftHeights& h);

struct WarningState {
    bool airspaceWarning = false;
    bool airspaceWarningAck = false;
    int warnedAirspaceIndex = -1;
    Airspace warnedAirspace;
    GeoPos warningPoint;  // where the heading line enters it
    Airspace currentAirspace;
    int currentAirspaceIndex = -1;  // -1: the default record
    Airspace fisAirspace;
    int fisAirspaceIndex = -1;
    double fisFrequency = 0;          // the last FIS frequency, kept for comparison
    bool fisFrequencyChanged = false;  // consumed by the radio output
    bool minAltWarning = false;
    bool minAltAck = false;
    bool fuelReminder = false;
    int64_t lastFuelReminderMs = 0;
    bool descentReminder = false;
    bool descentAck = false;
    AircraftHeights heights;
};

class WarningMonitor {
public:
    // The data set to check (kept by pointer; rebuild after it changes). nullptr: none.
    void SetDatabase(const AirspaceDatabase* db);
    // The time the fuel reminder counts from (view creation).
    void Start(int64_t nowMs);

    // The airspace and minimum-altitude warnings of one tick, over the whole data set.
    void Evaluate(const WarningInput& in, const WarningSettings& settings);
    // The fuel reminder of one view timer tick.
    void FuelTick(int64_t nowMs, const WarningSettings& settings);
    // The descent reminder of one update.
    void DescentUpdate(const DescentInput& in, const WarningSettings& settings);
    // `AcknowledgeWarnings`: hides what is shown until it ends and comes again.
    void Acknowledge();
    // A warning or reminder is shown (the tap on the strip and SK_V7 acknowledge then).
    bool AnyShown() const;

    const WarningState& State() const { return state_; }
    AirspaceTexts Texts() const;
    // The radio output takes the changed FIS frequency.
    bool TakeFisFrequencyChange();

    std::vector<WarningEvent> TakeEvents();
    std::vector<WarningSound> TakeSounds();
    const AirspaceCheckResult& LastCheck() const { return lastCheck_; }
    bool UsesIndex() const { return useIndex_; }
    void SetUseIndex(bool on) { useIndex_ = on; }

private:
    void Event(WarningEventKind kind, const Airspace* a);

    const AirspaceDatabase* db_ = nullptr;
    AirspaceIndex index_;
    bool useIndex_ = true;
    std::vector<int> scratch_;
    WarningState state_;
    AirspaceCheckResult lastCheck_;
    bool minAltRaised_ = false;
    std::vector<WarningEvent> events_;
    std::vector<WarningSound> sounds_;
};

}  // namespace trelvo
