#pragma once
// The traffic work of every view tick, whatever screen is shown: ages the target list once per
// second of ticks, evaluates the alarm, keeps the radar inset's hold time, starts the spoken
// alert and reports the unit's fault. Pure apart from the speech it is handed.
#include "sensors/Traffic.hpp"
#include "sensors/TrafficAlert.hpp"
#include "sensors/TrafficSpeech.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace trelvo {

// The unit's fault banner text ("TCAS Error " and the code), shown while the severity is above 1.
inline constexpr const char* kTrafficFaultPrefix = "TCAS Error ";
inline constexpr int kTrafficFaultSeverity = 2;

// What the frame shows of the traffic besides the targets, as of the last tick.
struct TrafficPicture {
    std::optional<TrafficAlarm> alarm;  // active alarms only (level 1 and above)
    std::string alertText;              // the alert banner's text; empty without an alarm
    bool insetVisible = false;
    TrafficAlarm insetAlarm;            // what the inset shows (the last alarm while it is held)
    std::string faultText;              // the fault banner's text; empty without a fault
};

struct TrafficTickInputs {
    int tickMs = 1000;            // the view timer's period
    bool attitudeShown = false;   // the inset is held longer with the attitude display
    bool acousticWarnings = true; // WarnFlags bit 1
};

class TrafficMonitor {
public:
    // Finds the file of a clip ("traffic.wav"); asked on the caller's thread.
    using ClipResolver = std::function<std::filesystem::path(const std::string& clip)>;

    // speech may be null (no spoken alerts).
    explicit TrafficMonitor(TrafficSpeech* speech = nullptr, ClipResolver resolve = {})
        : speech_(speech), resolve_(std::move(resolve)) {}

    // One view tick over the store of the unit.
    const TrafficPicture& Tick(TrafficStore& store, const TrafficTickInputs& in);
    const TrafficPicture& Picture() const { return picture_; }

    // The fault of the unit is shown (severity above 1).
    static bool FaultShown(const TrafficStore& store) { return store.ErrorSeverity() >= kTrafficFaultSeverity; }
    // The pilot acknowledged: the fault banner goes until the unit reports the next fault.
    void AcknowledgeFault(TrafficStore& store);

private:
    TrafficSpeech* speech_;
    ClipResolver resolve_;
    TrafficInsetTimer inset_;
    int ageingMs_ = 0;
    TrafficPicture picture_;
};

}  // namespace trelvo
