#pragma once
// The spoken traffic alert: a short-lived worker plays the clips of one alert one after another,
// each to its end, through the sound layer, while the view goes on. While a sequence plays no
// other starts, so alerts never talk over each other.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace trelvo {

class TrafficSpeech {
public:
    TrafficSpeech() = default;
    // Stops the sound and waits for the worker.
    ~TrafficSpeech();
    TrafficSpeech(const TrafficSpeech&) = delete;
    TrafficSpeech& operator=(const TrafficSpeech&) = delete;

    // Starts playing `files` unless a sequence is playing (then false and nothing happens). An
    // empty path or a missing file plays nothing and the sequence goes on with the next one.
    // clock: the alert's clock position (1 to 12, -1 unknown), kept while it plays.
    bool Speak(std::vector<std::filesystem::path> files, int clock);
    // A sequence is playing.
    bool Busy() const { return busy_.load(); }
    // 0 when silent, otherwise the clock value of the alert being spoken.
    int alertSoundBusy() const { return alertSoundBusy_.load(); }
    // Waits until the sequence playing has ended (tests, shutdown).
    void WaitIdle();

private:
    void Play(std::vector<std::filesystem::path> files);

    // Its own flag: the clock value cannot tell "free" from "speaking", since a clock is any
    // number the unit's bearing gives.
    std::atomic<bool> busy_{false};
    std::atomic<int> alertSoundBusy_{0};
    std::atomic<bool> stopping_{false};
    std::thread alertSoundThread_;
};

}  // namespace trelvo
