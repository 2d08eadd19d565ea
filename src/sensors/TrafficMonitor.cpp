#include "sensors/TrafficMonitor.hpp"

#include <algorithm>

namespace trelvo {

namespace {
// A target counts down one of its five cycles per second of ticks, so an unreported one goes
// after five seconds, whether frames come every 200 ms, on every tap or not at all.
constexpr int kAgeingPeriodMs = 1000;
// Ticks longer than this (a stalled loop) age the list at most this often at once.
constexpr int kMaxAgeingsPerTick = 5;
}  // namespace

const TrafficPicture& TrafficMonitor::Tick(TrafficStore& store, const TrafficTickInputs& in) {
    ageingMs_ += std::max(0, in.tickMs);
    for (int i = 0; ageingMs_ >= kAgeingPeriodMs; ++i) {
        ageingMs_ -= kAgeingPeriodMs;
        if (i < kMaxAgeingsPerTick) store.AgeOnce();
    }

    const std::optional<TrafficAlarm> current = CurrentTrafficAlarm(store.Status(), store.Targets());
    const bool active = AlarmActive(current);
    picture_.alarm = active ? current : std::nullopt;
    picture_.alertText = active ? TrafficAlertText(*current) : std::string();
    if (active) picture_.insetAlarm = *current;
    // The inset is drawn only while the unit is ready; its hold time runs on regardless.
    const bool held = inset_.Tick(active, in.attitudeShown);
    picture_.insetVisible = held && current.has_value();
    if (active && in.acousticWarnings && speech_ != nullptr && !speech_->Busy()) {
        std::vector<std::filesystem::path> files;
        for (const std::string& clip : TrafficAlertClips(*current)) files.push_back(resolve_ ? resolve_(clip) : std::filesystem::path(clip));
        speech_->Speak(std::move(files), AlarmClock(*current));
    }

    picture_.faultText = FaultShown(store) ? kTrafficFaultPrefix + store.ErrorCode() : std::string();
    return picture_;
}

void TrafficMonitor::AcknowledgeFault(TrafficStore& store) {
    store.AcknowledgeError();
    picture_.faultText.clear();
}

}  // namespace trelvo
