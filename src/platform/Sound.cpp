/*
 * Chooses the process-wide sound player and implements two players: one that records requests for
 * tests and one that plays through SDL audio. SdlSoundPlayer::Play runs under lock_ in this order:
 * check the file, open the device on first use, load the WAV, convert it to the device's format,
 * replace whatever is queued, and unpause. A ToEnd request then releases the lock and polls until
 * the queue drains or a time limit passes. Stop clears the queue. Every failure goes through
 * LogOnceLocked, which logs each key only once.
 */
#include "platform/Sound.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <system_error>

namespace trelvo::platform {

// ---------------------------------------------------------------------------------------------
// Process-wide player

namespace {
// Allocated with new and never deleted, so the reference stays valid for any caller, even during
// static destruction at exit.
NullSoundPlayer& DefaultPlayer() {
    static auto* player = new NullSoundPlayer();
    return *player;
}
// nullptr here means "use DefaultPlayer()"; the atomic lets any thread read or swap the player
// without a lock.
std::atomic<SoundPlayer*> currentPlayer{nullptr};

// Upper bound on waiting for a sound to end, beyond its own length (a stuck audio device must
// not hang the caller).
constexpr uint32_t kDrainSlackMs = 2000;
}  // namespace

SoundPlayer& CurrentSoundPlayer() {
    SoundPlayer* p = currentPlayer.load();
    return p ? *p : DefaultPlayer();
}

// A null previous value is reported as the default player's address, so passing the result back to
// SetSoundPlayer restores the same behaviour.
SoundPlayer* SetSoundPlayer(SoundPlayer* player) {
    SoundPlayer* previous = currentPlayer.exchange(player);
    return previous ? previous : &DefaultPlayer();
}

// ---------------------------------------------------------------------------------------------
// RecordingSoundPlayer

bool RecordingSoundPlayer::Play(const std::filesystem::path& wavFile, PlayMode mode) {
    std::lock_guard<std::mutex> guard(lock_);
    // The time comes from CurrentClock(), so a test that sets its own clock sees predictable
    // timestamps.
    requests_.push_back({wavFile, mode, CurrentClock().UtcMilliseconds()});
    return result_;
}

void RecordingSoundPlayer::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    ++stops_;
}

std::vector<RecordingSoundPlayer::Request> RecordingSoundPlayer::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

int RecordingSoundPlayer::StopCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stops_;
}

void RecordingSoundPlayer::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
    stops_ = 0;
}

void RecordingSoundPlayer::SetResult(bool result) {
    std::lock_guard<std::mutex> guard(lock_);
    result_ = result;
}

// ---------------------------------------------------------------------------------------------
// SdlSoundPlayer

SdlSoundPlayer::SdlSoundPlayer() = default;

// The device is closed before the audio subsystem is shut down, because it belongs to that
// subsystem. audioInitialised_ can be true while device_ is 0, for example when
// SDL_OpenAudioDevice failed.
SdlSoundPlayer::~SdlSoundPlayer() {
    std::lock_guard<std::mutex> guard(lock_);
    if (device_) SDL_CloseAudioDevice(device_);
    if (audioInitialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// set::insert reports false for a key already present, so each file path ("#init", "#open") is
// logged at most once for the life of the player.
void SdlSoundPlayer::LogOnceLocked(const std::string& key, const std::string& message) {
    if (!logged_.insert(key).second) return;
    DebugLog::Log().Format("PlaySound: %s", message.c_str());
}

// Must be called with lock_ held. A device that opened is reused, and deviceFailed_ is never
// cleared, so after a failed init or open every later Play returns false without trying again.
bool SdlSoundPlayer::OpenDeviceLocked() {
    if (device_) return true;
    if (deviceFailed_) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        deviceFailed_ = true;
        LogOnceLocked("#init", std::string("no audio: ") + SDL_GetError());
        return false;
    }
    audioInitialised_ = true;
    SDL_AudioSpec want{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // With SDL_AUDIO_ALLOW_ANY_CHANGE, SDL may open a device whose rate, format or channel count
    // differ from `want`. For that reason the values actually granted in `have` are stored and
    // used for every conversion.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (!device_) {
        deviceFailed_ = true;
        LogOnceLocked("#open", std::string("no audio device: ") + SDL_GetError());
        return false;
    }
    deviceFrequency_ = have.freq;
    deviceFormat_ = have.format;
    deviceChannels_ = have.channels;
    return true;
}

bool SdlSoundPlayer::Play(const std::filesystem::path& wavFile, PlayMode mode) {
    std::unique_lock<std::mutex> lock(lock_);
    std::error_code ec;
    // The error_code overload does not throw, so a missing or unreadable path becomes a single log
    // line and a false result.
    if (!std::filesystem::is_regular_file(wavFile, ec)) {
        LogOnceLocked(wavFile.string(), wavFile.string() + " not found");
        return false;
    }
    if (!OpenDeviceLocked()) return false;

    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(wavFile.c_str(), &spec, &buffer, &length)) {
        LogOnceLocked(wavFile.string(), wavFile.string() + ": " + SDL_GetError());
        return false;
    }
    SDL_AudioCVT cvt;
    // Builds a converter from the file's own format to the device's. cvt.needed is false when both
    // formats already match, and in that case the loaded buffer is queued as is.
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, deviceFormat_, deviceChannels_,
                          deviceFrequency_) < 0) {
        SDL_FreeWAV(buffer);
        LogOnceLocked(wavFile.string(), wavFile.string() + ": " + SDL_GetError());
        return false;
    }
    std::vector<Uint8> converted;
    const Uint8* data = buffer;
    Uint32 size = length;
    if (cvt.needed) {
        // SDL_ConvertAudio works in place and can grow the data. The copy therefore gets length *
        // len_mult bytes, and len_cvt gives the converted size.
        converted.resize(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
        std::memcpy(converted.data(), buffer, length);
        cvt.buf = converted.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) != 0) {
            SDL_FreeWAV(buffer);
            LogOnceLocked(wavFile.string(), wavFile.string() + ": " + SDL_GetError());
            return false;
        }
        data = converted.data();
        size = static_cast<Uint32>(cvt.len_cvt);
    }
    // Dropping whatever is still queued makes a new sound replace the one playing instead of
    // following it.
    SDL_ClearQueuedAudio(device_);
    const int queued = SDL_QueueAudio(device_, data, size);
    // SDL_QueueAudio has already copied the data, so the WAV buffer can be freed whether or not
    // queueing succeeded.
    SDL_FreeWAV(buffer);
    if (queued != 0) {
        LogOnceLocked(wavFile.string(), wavFile.string() + ": " + SDL_GetError());
        return false;
    }
    // Unpausing here is needed because SDL opens devices paused; otherwise nothing would sound.
    SDL_PauseAudioDevice(device_, 0);
    if (mode == PlayMode::Async) return true;

    const SDL_AudioDeviceID device = device_;
    // The play time is derived from the device format. At 22050 Hz, 2 channels and 16-bit samples,
    // bytesPerSecond = 88200, so a 44100-byte sound lasts 500 ms and the wait below gives up after
    // 2500 ms.
    const int bytesPerSecond = deviceFrequency_ * deviceChannels_ * (SDL_AUDIO_BITSIZE(deviceFormat_) / 8);
    const uint32_t lengthMs = bytesPerSecond > 0 ? static_cast<uint32_t>(uint64_t{size} * 1000 / bytesPerSecond) : 0;
    // The lock is released before waiting, so other threads can Play or Stop during the wait. A
    // Stop empties the queue and ends this wait early.
    lock.unlock();
    const Uint64 start = SDL_GetTicks64();
    // The queue is polled every 5 ms. The timeout break still returns true, so a ToEnd result does
    // not tell whether the sound actually finished.
    while (SDL_GetQueuedAudioSize(device) > 0) {
        if (SDL_GetTicks64() - start > lengthMs + kDrainSlackMs) break;
        SDL_Delay(5);
    }
    return true;
}

// Only clears the queue; the device stays open and unpaused, ready for the next Play.
void SdlSoundPlayer::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (device_) SDL_ClearQueuedAudio(device_);
}

}  // namespace trelvo::platform
