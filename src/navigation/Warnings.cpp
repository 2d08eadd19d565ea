/*
 * Turns each tick's aircraft state into the warning state, a queue of events and a queue of
 * sounds. Evaluate handles the minimum-altitude and airspace warnings, FuelTick and DescentUpdate
 * handle the two reminders, and Acknowledge hides whatever is shown. All of them share state_ and
 * append to events_ and sounds_, which TakeEvents and TakeSounds hand over and empty. SetDatabase
 * has to come before Evaluate can find any airspace, and Start sets the time the fuel reminder
 * counts from.
 */
#include "navigation/Warnings.hpp"

#include "foundation/Rounding.hpp"

#include <cstdio>

namespace trelvo {

namespace {

// Limits of the default "IN" airspaces: class G up to kDefaultGUpperFeet above ground, class E
// from there up to kDefaultEUpperFeet.
constexpr int kDefaultGUpperFeet = 2500;
constexpr int kDefaultEUpperFeet = 10000;
constexpr int64_t kMsPerMinute = 60000;
// Point types for which DescentUpdate computes a reminder; every other type is ignored.
constexpr int32_t kDescentTypeAirport = 3;
constexpr int32_t kDescentTypeAirfield = 9;

bool Acoustic(const WarningSettings& s) { return (s.warnFlags & kWarnAcoustic) != 0; }

}  // namespace

const char* WarningEventName(WarningEventKind kind) {
    switch (kind) {
        case WarningEventKind::Warning: return "warning";
        case WarningEventKind::Inside: return "inside";
        case WarningEventKind::MinimumAltitude: return "minimum-altitude";
        case WarningEventKind::Clear: return "clear";
        case WarningEventKind::Acknowledged: return "acknowledged";
        case WarningEventKind::FuelReminder: return "fuel-reminder";
        case WarningEventKind::DescentReminder: return "descent-reminder";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string FrequencyText(double mhz) {
    // Zero stands for "no frequency". Any other value prints to at least seven characters with
    // three decimals, e.g. 123.5 gives "123.500".
    if (mhz == 0) return "---.---";
    char text[32];
    std::snprintf(text, sizeof text, "%7.3f", mhz);
    return text;
}

std::string LimitsText(const Airspace& a) {
    return LimitText(a.upperLimit, a.upperLimitUnit) + "\n" + LimitText(a.lowerLimit, a.lowerLimitUnit);
}

// Class E is chosen only when the height above ground is known, is above 2500 feet, and MSL is
// below 10000. For example, agl 3000 and msl 4000 give E with lower 2500 "GND" and upper 10000
// "FL". Everything else gives G from 0 to 2500 "GND".
Airspace DefaultCurrentAirspace(const AircraftHeights& h) {
    // Each text is set once (GCC 12 warns falsely about overlapping copies on reassignment).
    const bool classE = h.AglKnown() && h.agl > kDefaultGUpperFeet && h.msl < kDefaultEUpperFeet;
    Airspace a;
    a.typ = std::string(1, classE ? 'E' : 'G');
    a.lowerLimit = classE ? kDefaultGUpperFeet : 0;
    a.lowerLimitUnit = std::string("GND");
    a.upperLimit = classE ? kDefaultEUpperFeet : kDefaultGUpperFeet;
    a.upperLimitUnit = std::string(classE ? "FL" : "GND");
    return a;
}

// All indices are reset because they point into the previous data set. As a side effect, the next
// Evaluate raises a fresh Warning or Inside event without first reporting Clear for the old
// airspace.
void WarningMonitor::SetDatabase(const AirspaceDatabase* db) {
    db_ = db;
    if (db_ != nullptr) index_.Build(*db_);
    state_.warnedAirspaceIndex = -1;
    state_.currentAirspaceIndex = -1;
    state_.fisAirspaceIndex = -1;
}

// FuelTick measures whole minutes from this time, and again from each reminder onward.
void WarningMonitor::Start(int64_t nowMs) { state_.lastFuelReminderMs = nowMs; }

// Only name and typ are copied, and only when an airspace is given.
void WarningMonitor::Event(WarningEventKind kind, const Airspace* a) {
    WarningEvent e;
    e.kind = kind;
    if (a != nullptr) {
        e.hasAirspace = true;
        e.name = a->name;
        e.typ = a->typ;
    }
    events_.push_back(std::move(e));
}

void WarningMonitor::Evaluate(const WarningInput& in, const WarningSettings& settings) {
    WarningState& s = state_;
    const AircraftHeights h = HeightsFor(in.altitudeMetres, in.groundMetres);
    s.heights = h;

    // Minimum altitude: one warning (and one sound) per approach to the ground.
    const bool low = h.AglKnown() && h.agl < settings.minAltitude && in.groundSpeed > settings.minSpeed;
    // The warning needs a known height above ground, below minAltitude, while faster than
    // minSpeed. Because the event fires only when neither the flag nor the ack is set, an approach
    // raises a single event and sound however many ticks it lasts.
    if (low) {
        if (!s.minAltWarning && !s.minAltAck) {
            s.minAltWarning = true;
            minAltRaised_ = true;
            Event(WarningEventKind::MinimumAltitude, nullptr);
            if (Acoustic(settings)) sounds_.push_back({WarningSound::AirspaceFolder, "MinAlt.wav"});
        }
        // After an acknowledgement the warning stays hidden for as long as the aircraft remains
        // low.
        if (s.minAltAck) s.minAltWarning = false;
    } else {
        // Leaving the low state re-arms the warning for the next approach. minAltRaised_ is kept
        // apart from minAltWarning so that Clear is still reported after Acknowledge has hidden
        // the warning.
        s.minAltWarning = false;
        s.minAltAck = false;
        if (minAltRaised_) {
            minAltRaised_ = false;
            Event(WarningEventKind::Clear, nullptr);
        }
    }

    // Airspaces.
    const int previousCurrent = s.currentAirspaceIndex;
    // Copied before being overwritten, because the Clear event at the end of this method needs the
    // previous record's name.
    const Airspace previousCurrentRecord = s.currentAirspace;
    // The "IN" and FIS results are rebuilt every tick. fisFrequency is not reset, so a change is
    // detected against the last sector seen, even across ticks without one.
    s.currentAirspace = DefaultCurrentAirspace(h);
    s.currentAirspaceIndex = -1;
    s.fisAirspace = Airspace{};
    s.fisAirspaceIndex = -1;
    s.airspaceWarning = false;

    AirspaceCheckResult r;
    if (db_ != nullptr) {
        AirspaceCheckInput ci;
        ci.aircraft = {in.aircraft.longitude, in.aircraft.latitude};
        ci.headingLineEnd = {in.headingLineEnd.longitude, in.headingLineEnd.latitude};
        ci.heights = h;
        AirspaceCheckSettings cs;
        cs.safetyMarginFeet = settings.safetyMargin;
        // The indexed check reuses scratch_ as its work buffer between ticks. The other overload
        // scans the whole data set.
        r = useIndex_ ? CheckAirspaces(*db_, index_, ci, cs, scratch_) : CheckAirspaces(*db_, ci, cs);
    }
    lastCheck_ = r;

    if (r.currentIndex >= 0) {
        s.currentAirspace = db_->airspaces[static_cast<size_t>(r.currentIndex)];
        s.currentAirspaceIndex = r.currentIndex;
    }
    if (r.fisIndex >= 0) {
        s.fisAirspace = db_->airspaces[static_cast<size_t>(r.fisIndex)];
        s.fisAirspaceIndex = r.fisIndex;
        // The change flag stays set until TakeFisFrequencyChange reads it.
        if (s.fisAirspace.frequency != s.fisFrequency) {
            s.fisFrequency = s.fisAirspace.frequency;
            s.fisFrequencyChanged = true;
        }
    }

    if (r.warnedIndex >= 0) {
        const Airspace& a = db_->airspaces[static_cast<size_t>(r.warnedIndex)];
        s.airspaceWarning = true;
        // When a different airspace is warned of, the old one gets Clear and the ack is dropped.
        // Then Warning is raised, and the class sound is queued only if acoustic warnings are on
        // and the class has a sound name.
        if (r.warnedIndex != s.warnedAirspaceIndex) {
            if (s.warnedAirspaceIndex >= 0) Event(WarningEventKind::Clear, &s.warnedAirspace);
            s.warnedAirspaceIndex = r.warnedIndex;
            // An acknowledgement belongs to the airspace it was given for.
            s.airspaceWarningAck = false;
            Event(WarningEventKind::Warning, &a);
            if (Acoustic(settings)) {
                const std::string sound = AirspaceSoundName(a.typ);
                if (!sound.empty()) sounds_.push_back({WarningSound::AirspaceFolder, sound});
            }
        } else if (s.airspaceWarningAck) {
            // The same airspace as before, already acknowledged: it stays hidden but keeps being
            // tracked below.
            s.airspaceWarning = false;
        }
        s.warnedAirspace = a;
        // Coordinates are truncated, not rounded, to int32.
        s.warningPoint = GeoPos{TruncateToInt32(r.entry.y), TruncateToInt32(r.entry.x)};
    } else {
        // No warned airspace this tick: report the end of the previous one and forget its
        // acknowledgement.
        if (s.warnedAirspaceIndex >= 0) Event(WarningEventKind::Clear, &s.warnedAirspace);
        s.warnedAirspaceIndex = -1;
        s.airspaceWarningAck = false;
    }
    // After the warnings, so that entering the warned airspace reads "clear", then "inside".
    if (previousCurrent != s.currentAirspaceIndex) {
        // Only a change of index counts, so staying in the same airspace raises no repeated
        // events.
        if (previousCurrent >= 0) Event(WarningEventKind::Clear, &previousCurrentRecord);
        if (s.currentAirspaceIndex >= 0) Event(WarningEventKind::Inside, &s.currentAirspace);
    }
}

void WarningMonitor::FuelTick(int64_t nowMs, const WarningSettings& settings) {
    // A zero or negative interval (the default -30) turns the reminder off.
    if (settings.fuelRemindTime <= 0) return;
    // Integer division rounds elapsed time down. With an interval of 30, 29.9 minutes gives 29 and
    // no reminder yet.
    const int64_t minutes = (nowMs - state_.lastFuelReminderMs) / kMsPerMinute;
    if (minutes < settings.fuelRemindTime) return;
    // This sound is queued whatever the kWarnAcoustic bit says.
    sounds_.push_back({WarningSound::DataFolder, "SwitchFuel.wav"});
    state_.fuelReminder = true;
    state_.lastFuelReminderMs = nowMs;
    Event(WarningEventKind::FuelReminder, nullptr);
}

DescentInput DescentInputFrom(const NavState& nav, double groundSpeedKnots, double altitudeMetres) {
    DescentInput in;
    // Without an active leg, type and elevation keep their defaults (-1 and -9999), so
    // DescentUpdate returns at once.
    in.routeActive = nav.HasActiveLeg();
    if (in.routeActive) {
        in.waypointType = nav.activePoint.pointType;
        in.waypointElevationFeet = nav.activePoint.elevation;
        in.distanceKm = nav.distanceToNext;
    }
    in.groundSpeed = groundSpeedKnots;
    in.altitudeMetres = altitudeMetres;
    return in;
}

void WarningMonitor::DescentUpdate(const DescentInput& in, const WarningSettings& settings) {
    WarningState& s = state_;
    // These early returns leave descentReminder and descentAck exactly as they were.
    if (!in.routeActive || settings.descentValue <= 0 ||
        (in.waypointType != kDescentTypeAirport && in.waypointType != kDescentTypeAirfield))
        return;
    // Without the point's elevation or a speed there is no time to the descent: no reminder.
    if (in.waypointElevationFeet == -9999 || in.groundSpeed <= 0) {
        s.descentReminder = false;
        return;
    }
    // Height in feet above the point's elevation.
    const int h = static_cast<int>(in.altitudeMetres * kFeetPerMetreCheck) - in.waypointElevationFeet;
    // Knots times 1.852 is km/h. For example, 20 km at 100 knots is 388.8 s, or 6.48 min.
    const double seconds = in.distanceKm / (in.groundSpeed * 1.852) * 3600.0;
    // No reminder while the minutes needed to descend h at descentValue feet per minute are fewer
    // than the minutes to the point, or while h is not above one minute's descent. With h 3000 and
    // descentValue 500, 6 min < 6.48 min, so no reminder yet. Resetting the ack here re-arms the
    // reminder.
    if (double(h) / settings.descentValue < seconds / 60.0 || settings.descentValue >= h) {
        s.descentReminder = false;
        s.descentAck = false;
        return;
    }
    // Raised once; an acknowledgement keeps it off until the condition above clears it.
    if (!s.descentAck && !s.descentReminder) {
        s.descentReminder = true;
        Event(WarningEventKind::DescentReminder, nullptr);
    }
}

void WarningMonitor::Acknowledge() {
    WarningState& s = state_;
    if (!AnyShown()) return;
    // A single Acknowledged event is raised, naming the warned airspace when that warning is among
    // what is shown.
    if (s.airspaceWarning) Event(WarningEventKind::Acknowledged, &s.warnedAirspace);
    else if (s.minAltWarning || s.fuelReminder || s.descentReminder) Event(WarningEventKind::Acknowledged, nullptr);
    // The ack flags let Evaluate keep the same warnings hidden. The fuel reminder has no ack flag,
    // so the next interval in FuelTick raises it again.
    s.airspaceWarningAck = s.airspaceWarning;
    s.minAltAck = s.minAltWarning;
    // What was acknowledged goes at once, not with the next tick.
    s.airspaceWarning = false;
    s.minAltWarning = false;
    s.fuelReminder = false;
    if (s.descentReminder) {
        s.descentAck = true;
        s.descentReminder = false;
    }
}

bool WarningMonitor::AnyShown() const {
    const WarningState& s = state_;
    return s.airspaceWarning || s.minAltWarning || s.fuelReminder || s.descentReminder;
}

AirspaceTexts WarningMonitor::Texts() const {
    const WarningState& s = state_;
    AirspaceTexts t;
    const Airspace& c = s.currentAirspace;
    t.name = c.name;
    // The first character of typ, or a space when typ is empty: "C" gives "IN: C".
    t.inClass = "IN: " + (c.typ.empty() ? std::string(" ") : c.typ.substr(0, 1));
    t.limits = LimitsText(c);
    t.frequency = FrequencyText(c.frequency);
    // The sector's callsign and frequency are shown only when this tick's check found a FIS
    // airspace.
    if (s.fisAirspaceIndex >= 0) {
        t.fisLabel = s.fisAirspace.callsign;
        t.fisFrequency = FrequencyText(s.fisAirspace.frequency);
    } else {
        t.fisLabel = "FIS:";
        t.fisFrequency = "---.---";
    }
    return t;
}

bool WarningMonitor::TakeFisFrequencyChange() {
    // Reading clears the flag, so each change is reported only once.
    const bool changed = state_.fisFrequencyChanged;
    state_.fisFrequencyChanged = false;
    return changed;
}

std::vector<WarningEvent> WarningMonitor::TakeEvents() {
    std::vector<WarningEvent> out;
    // Swapping hands over the queued events and leaves the queue empty for the next tick.
    out.swap(events_);
    return out;
}

std::vector<WarningSound> WarningMonitor::TakeSounds() {
    std::vector<WarningSound> out;
    out.swap(sounds_);
    return out;
}

}  // namespace trelvo
