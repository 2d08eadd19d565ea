#pragma once
// Sound playback of wave files: key clicks, reminders, airspace and traffic announcements.
// A new sound replaces the one playing. A file that is missing or cannot be played plays
// nothing and is logged once per file name, so a missing click sound does not flood the log.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace trelvo::platform {

enum class PlayMode {
    Async,   // start and return at once
    ToEnd,   // return when the sound has finished
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // True when the sound was started (ToEnd: played). Safe from any thread.
    virtual bool Play(const std::filesystem::path& wavFile, PlayMode mode = PlayMode::Async) = 0;
    virtual void Stop() = 0;
};

// Plays nothing.
class NullSoundPlayer final : public SoundPlayer {
public:
    bool Play(const std::filesystem::path&, PlayMode) override { return true; }
    void Stop() override {}
};

// Remembers the requests and when they came, for tests.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    struct Request {
        std::filesystem::path file;
        PlayMode mode;
        int64_t utcMs = 0;  // when it was asked for, by the current clock (settable in tests)
    };
    bool Play(const std::filesystem::path& wavFile, PlayMode mode) override;
    void Stop() override;
    std::vector<Request> Requests() const;
    int StopCount() const;
    void Clear();
    // What Play answers (true unless set).
    void SetResult(bool result);

private:
    mutable std::mutex lock_;
    std::vector<Request> requests_;
    int stops_ = 0;
    bool result_ = true;
};

// SDL2 audio. The audio device is opened on first use; without one (no sound card) every
// Play answers false and the failure is logged once.
class SdlSoundPlayer final : public SoundPlayer {
public:
    SdlSoundPlayer();
    ~SdlSoundPlayer() override;
    bool Play(const std::filesystem::path& wavFile, PlayMode mode) override;
    void Stop() override;

private:
    bool OpenDeviceLocked();
    void LogOnceLocked(const std::string& key, const std::string& message);

    std::mutex lock_;
    uint32_t device_ = 0;
    bool deviceFailed_ = false;
    bool audioInitialised_ = false;
    int deviceFrequency_ = 0;
    uint16_t deviceFormat_ = 0;
    uint8_t deviceChannels_ = 0;
    std::set<std::string> logged_;
};

// Process-wide player: a NullSoundPlayer until the program or a test sets another.
SoundPlayer& CurrentSoundPlayer();
// nullptr restores the null player. Returns the previous one.
SoundPlayer* SetSoundPlayer(SoundPlayer* player);

}  // namespace trelvo::platform
