/*
 * Turns the published route snapshot and the current GPS fix into NMEA navigation sentences and
 * proprietary radio texts. NavOutputStore keeps the snapshot and a pending-radio flag under one
 * mutex. The user-interface side calls Publish. Each call to SendNavigationOutput takes the
 * snapshot with Take and reads one consistent fix. It then derives distance, bearing and
 * cross-track error with ComputeNavOutputValues and writes the sentences to the output sink. Radio
 * texts go out only when Take hands over a pending flag, and Take clears that flag, so each change
 * is sent once.
 */
#include "sensors/NavigationOutput.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"
#include "sensors/GpsFix.hpp"
#include "sensors/NmeaContext.hpp"
#include "sensors/NmeaSentence.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace trelvo {

namespace {
// Limits on the radio texts: the identifier is cut to this many characters, and at most this many
// list entries are sent.
constexpr size_t kMaxRadioIdentifier = 19;
constexpr size_t kMaxRadioListEntries = 9;

// Formats into a fixed 512-byte buffer. vsnprintf returns the untruncated length, so longer output
// is cut to 511 characters, and an encoding error gives an empty string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Magnetic bearings stay within 0 to 360 whatever the variation.
double Magnetic(double trueDegrees, double variation) { return PositiveMod(trueDegrees - variation, 360.0); }

// Maps a frequency type to the one type character of a list entry. Any type not named here, an
// empty one included, becomes '?'.
char RadioTypeCharacter(const std::string& type) {
    if (type == "Volmet") return '6';
    if (type == "Atis") return '2';
    if (type == "Ground" || type == "Ramp") return '1';
    if (type == "Tower" || type == "Info") return '0';
    return '?';
}
}  // namespace

// A false radioChanged never clears a flag that is already pending, so a radio update survives
// later publishes until Take hands it over.
void NavOutputStore::Publish(std::shared_ptr<const NavOutputSnapshot> snapshot, bool radioChanged) {
    std::lock_guard<std::mutex> guard(lock_);
    snapshot_ = std::move(snapshot);
    if (radioChanged) radioUpdatePending_ = true;
}

bool NavOutputSnapshot::HasOutput() const { return routePointCount > 1 && activeIndex >= 0; }

NavOutputStore::Taken NavOutputStore::Take() {
    std::lock_guard<std::mutex> guard(lock_);
    Taken taken{snapshot_, false};
    // Without a leg nothing is sent, and the radio update waits for one.
    if (!snapshot_ || !snapshot_->HasOutput()) return Taken{};
    taken.radioUpdatePending = radioUpdatePending_;
    radioUpdatePending_ = false;
    return taken;
}

std::shared_ptr<const NavOutputSnapshot> NavOutputStore::Current() const {
    std::lock_guard<std::mutex> guard(lock_);
    return snapshot_;
}

bool NavOutputStore::RadioUpdatePending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return radioUpdatePending_;
}

// Distance and bearing run from the current position to the active point. Cross-track error
// measures the position against the leg from its start, so it stays 0 when there is no leg start.
NavOutputValues ComputeNavOutputValues(const NavOutputSnapshot& s, std::int32_t latitude, std::int32_t longitude) {
    NavOutputValues v;
    v.distanceToNext = RhumbDistanceCourse(latitude, longitude, s.latitude, s.longitude, &v.bearingToNext);
    if (s.hasLegStart) {
        double course = 0.0;
        const double d = RhumbDistanceCourse(s.legStartLatitude, s.legStartLongitude, latitude, longitude, &course);
        v.crossTrackError = CrossTrackDistance(d, course, s.legCourse);
    }
    return v;
}

std::vector<std::string> NavigationSentences(const NavOutputSnapshot& s, const NavOutputValues& v, bool statusValid,
                                             double variation) {
    const char status = statusValid ? 'A' : 'V';
    // A positive error means right of the leg, so the steer letter is L, and exactly on the leg
    // also gives L. For example, -0.3 nm gives R with 0.30 printed.
    const char steer = v.crossTrackError >= 0.0 ? 'L' : 'R';
    const double cross = std::fabs(v.crossTrackError);
    const char* id = s.identifier.c_str();
    const std::string lat = FormatNmeaCoordinate(s.latitude, true);
    const std::string lon = FormatNmeaCoordinate(s.longitude, false);
    // This is an exact compare against the sentinel. When the variation is unknown, BOD leaves its
    // magnetic fields empty and APB reports true bearings marked T instead of M.
    const bool known = variation != kUnknownVariation;
    std::vector<std::string> out;
    if (known)
        out.push_back(Printf("$GPBOD,%05.1f,T,%05.1f,M,%s,", v.bearingToNext, Magnetic(v.bearingToNext, variation), id));
    else
        out.push_back(Printf("$GPBOD,%05.1f,T,,,%s,", v.bearingToNext, id));
    out.push_back(Printf("$GPRTE,1,1,c,,%s", id));
    out.push_back(Printf("$GPWPL,%s,%s,%s", lat.c_str(), lon.c_str(), id));
    // RMB carries the distance in nautical miles, converted from the km that RhumbDistanceCourse
    // returns.
    out.push_back(Printf("$GPRMB,%c,%4.2f,%c,,%s,%s,%s,%05.1f,%05.1f,,V", status, cross, steer, id, lat.c_str(),
                         lon.c_str(), v.distanceToNext * kKmToNm, v.bearingToNext));
    if (known) {
        const double bearing = Magnetic(v.bearingToNext, variation);
        out.push_back(Printf("$GPAPB,%c,%c,%4.2f,%c,N,V,V,%03.0f,M,%s,%03.0f,M,%03.0f,M", status, status, cross, steer,
                             Magnetic(s.legCourse, variation), id, bearing, bearing));
    } else {
        out.push_back(Printf("$GPAPB,%c,%c,%4.2f,%c,N,V,V,%03.0f,T,%s,%03.0f,T,%03.0f,T", status, status, cross, steer,
                             s.legCourse, id, v.bearingToNext, v.bearingToNext));
    }
    return out;
}

// For example, 118.725 MHz gives whole 118 and, if the fraction rounds to 725 kHz, the characters
// 118 - 48 = 70 and 725 / 25 + 48 = 77. Only 25 kHz steps survive the division, so 118.730 gives
// the same second character.
std::string EncodeRadioFrequency(double mhz) {
    const int whole = static_cast<int>(mhz);
    const int khz = RoundHalfUpTruncate((mhz - whole) * 1000.0);
    std::string text;
    text += static_cast<char>(static_cast<unsigned char>(whole - 48));
    text += static_cast<char>(static_cast<unsigned char>(khz / 25 + 48));
    return text;
}

// Adds the bytes after the six-character "$PMRRC" prefix modulo 256, then appends the high and the
// low nibble, each offset by 48. A sum of 163 gives ':' then '3'.
std::string WithRadioCheck(std::string text) {
    std::uint8_t sum = 0;
    for (size_t i = 6; i < text.size(); ++i) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(text[i]));
    text += static_cast<char>(sum / 16 + 48);
    text += static_cast<char>(sum % 16 + 48);
    return text;
}

std::vector<std::string> RadioSentences(const NavOutputSnapshot& s) {
    std::vector<std::string> out;
    // Without a frequency on the active point nothing is sent, even when a list or a FIS frequency
    // is set.
    if (s.frequency == 0.0) return out;
    out.push_back(WithRadioCheck("$PMRRC01" + EncodeRadioFrequency(s.frequency) + "0"));
    if (!s.frequencies.empty()) {
        // The aerodrome list is preceded by the identifier. Entries beyond kMaxRadioListEntries
        // are dropped, and the FIS frequency follows as one more entry with type ':'.
        out.push_back(WithRadioCheck("$PMRRC041" + s.identifier.substr(0, kMaxRadioIdentifier)));
        for (size_t i = 0; i < s.frequencies.size() && i < kMaxRadioListEntries; ++i) {
            const RadioFrequency& f = s.frequencies[i];
            out.push_back(WithRadioCheck(std::string("$PMRRC051") + RadioTypeCharacter(f.type) +
                                         EncodeRadioFrequency(f.mhz)));
        }
        if (s.fisFrequency != 0.0) out.push_back(WithRadioCheck("$PMRRC051:" + EncodeRadioFrequency(s.fisFrequency)));
    } else if (s.fisFrequency != 0.0) {
        out.push_back(WithRadioCheck("$PMRRC041FIS "));
        out.push_back(WithRadioCheck("$PMRRC051:" + EncodeRadioFrequency(s.fisFrequency)));
    }
    return out;
}

// Returns without sending when no output sink is set or when Take gives no snapshot.
void SendNavigationOutput(NmeaContext& context) {
    SentenceSink* out = context.nmeaOutput.load(std::memory_order_acquire);
    if (out == nullptr) return;
    NavOutputStore::Taken taken = context.navOutput.Take();
    const std::shared_ptr<const NavOutputSnapshot> s = taken.snapshot;
    if (!s) return;
    const GpsFix fix = context.fix.Snapshot();
    const NavOutputValues v = ComputeNavOutputValues(*s, fix.latitude, fix.longitude);
    for (const std::string& text : NavigationSentences(*s, v, fix.statusValid, fix.magneticVariation))
        SendNmeaSentence(out, text, true);
    // Take has already cleared the flag, so these texts go out once per change, whatever the sends
    // return.
    if (taken.radioUpdatePending)
        for (const std::string& text : RadioSentences(*s)) SendNmeaSentence(out, text, false);
}

}  // namespace trelvo
