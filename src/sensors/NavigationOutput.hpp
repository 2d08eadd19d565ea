#pragma once
// The autopilot and radio sentences sent to the NMEA output port after each forwarded RMC.
// They are sent by the GPS reader thread while the pilot edits the route on the user-interface
// thread, so they are built from an immutable snapshot of the route's active leg and the radio
// frequencies that the user-interface thread publishes under a lock. Distances, bearing and
// cross-track error are computed from each fix, so the output stays current while a page or a
// dialog holds the user interface.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo {

class SentenceSink;
class NmeaContext;

struct RadioFrequency {
    std::string type;  // "Tower", "Info", "Ground", "Ramp", "Atis", "Volmet" or other
    double mhz = 0.0;
};

struct NavOutputSnapshot {
    int routePointCount = 0;
    int activeIndex = -1;
    std::string identifier;  // the active point's key
    std::int32_t latitude = 0;  // the active point
    std::int32_t longitude = 0;
    double frequency = 0.0;  // the active point's, MHz; 0 = none
    // The previous route point (start of the active leg) when activeIndex >= 1.
    bool hasLegStart = false;
    std::int32_t legStartLatitude = 0;
    std::int32_t legStartLongitude = 0;
    double legCourse = 0.0;
    // The active aerodrome's frequency list and the FIS frequency the view shows (0: none).
    std::vector<RadioFrequency> frequencies;
    double fisFrequency = 0.0;

    // A route of more than one point with an active leg: the only case with output.
    bool HasOutput() const;
};

// The values of the active leg at one position.
struct NavOutputValues {
    double bearingToNext = 0.0;
    double distanceToNext = 0.0;  // km
    double crossTrackError = 0.0;  // nm, right of the leg positive
};

// The published snapshot and radioUpdatePending, changed together under one lock.
class NavOutputStore {
public:
    // radioChanged: the active point or a frequency changed, so the radio sentences are due.
    void Publish(std::shared_ptr<const NavOutputSnapshot> snapshot, bool radioChanged);
    struct Taken {
        std::shared_ptr<const NavOutputSnapshot> snapshot;
        bool radioUpdatePending = false;
    };
    // The current snapshot when it has output (else empty); clears radioUpdatePending then (the
    // caller sends the radio sentences).
    Taken Take();
    std::shared_ptr<const NavOutputSnapshot> Current() const;
    bool RadioUpdatePending() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const NavOutputSnapshot> snapshot_;
    bool radioUpdatePending_ = false;
};

NavOutputValues ComputeNavOutputValues(const NavOutputSnapshot& s, std::int32_t latitude, std::int32_t longitude);

// The navigation sentences BOD, RTE, WPL, RMB, APB without checksums, in sending order.
// variation: degrees east positive, kUnknownVariation (-999) when unknown.
std::vector<std::string> NavigationSentences(const NavOutputSnapshot& s, const NavOutputValues& v, bool statusValid,
                                             double variation);
// The "$PMRRC" texts with their check characters (no line end); empty when the active point
// has no frequency.
std::vector<std::string> RadioSentences(const NavOutputSnapshot& s);
// Two characters for a frequency: whole MHz - 48 and kHz / 25 + 48.
std::string EncodeRadioFrequency(double mhz);
// Appends the two check characters to a "$PMRRC" text.
std::string WithRadioCheck(std::string text);

// Sends the sentences for the current fix to the output port when the route has more than one
// point (and the radio sentences while an update is pending).
void SendNavigationOutput(NmeaContext& context);

}  // namespace trelvo
