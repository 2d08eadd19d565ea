#include "sensors/TrafficSpeech.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Sound.hpp"

namespace trelvo {

TrafficSpeech::~TrafficSpeech() {
    stopping_.store(true);
    if (busy_.load()) platform::CurrentSoundPlayer().Stop();
    WaitIdle();
}

bool TrafficSpeech::Speak(std::vector<std::filesystem::path> files, int clock) {
    bool expected = false;
    if (stopping_.load() || !busy_.compare_exchange_strong(expected, true)) return false;
    // The previous worker has finished its sequence (the flag was free): only its end remains.
    if (alertSoundThread_.joinable()) alertSoundThread_.join();
    alertSoundBusy_.store(clock == 0 ? -1 : clock);
    try {
        alertSoundThread_ = std::thread(&TrafficSpeech::Play, this, std::move(files));
    } catch (const std::system_error& e) {
        DebugLog::Log().Format("TrafficSpeech: cannot start the sound thread: %s", e.what());
        alertSoundBusy_.store(0);
        busy_.store(false);
        return false;
    }
    return true;
}

void TrafficSpeech::Play(std::vector<std::filesystem::path> files) {
    for (const std::filesystem::path& file : files) {
        if (stopping_.load()) break;
        // A missing clip is logged once by the sound layer; the rest of the alert still speaks.
        if (!file.empty()) platform::CurrentSoundPlayer().Play(file, platform::PlayMode::ToEnd);
    }
    alertSoundBusy_.store(0);
    busy_.store(false);
}

void TrafficSpeech::WaitIdle() {
    if (alertSoundThread_.joinable()) alertSoundThread_.join();
}

}  // namespace trelvo
