#pragma once
// Everything the NMEA parser reads and writes besides the sentence: the live fix, attitude
// record and traffic, the mode word, the error counters and the output port. One context is
// owned by the document; both reader threads parse into it at the same time.
#include "sensors/AttitudeState.hpp"
#include "sensors/GpsFix.hpp"
#include "sensors/NavigationOutput.hpp"
#include "sensors/NmeaSentence.hpp"
#include "sensors/SensorSettings.hpp"
#include "sensors/SystemTime.hpp"
#include "sensors/Traffic.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace trelvo {

// The fix and the parser's memory of the latest RMC, changed together under one lock.
struct LiveFix {
    GpsFix fix;
    bool rmcPositionSeen = false;
};

class FixStore {
public:
    GpsFix Snapshot() const {
        std::lock_guard<std::mutex> guard(lock_);
        GpsFix copy = live_.fix;
        copy.ticksSinceGps = ticksSinceGps.load(std::memory_order_relaxed);
        return copy;
    }
    template <class Fn>
    void Update(Fn&& change) {
        std::lock_guard<std::mutex> guard(lock_);
        change(live_);
    }

    // Reset to 0 by the readers for every character of a "$G..." sentence, counted up by the
    // supervision once per tick.
    std::atomic<std::int32_t> ticksSinceGps{kInitialTicksSinceGps};
    // A copy of LiveFix::rmcPositionSeen readable without the lock (written under it), so the
    // many sentences that only need to know it do not take the lock.
    std::atomic<bool> rmcPositionSeenHint{false};

private:
    mutable std::mutex lock_;
    LiveFix live_;
};

// Which port a sentence came from: the GPS port forwards to the NMEA output, FLARM is
// answered on the port it spoke on.
enum class PortRole { Gps, Traffic, Other };

struct NmeaSource {
    PortRole role = PortRole::Other;
    SentenceSink* port = nullptr;  // where answers go; null: nowhere
};

// Midnight UTC of the day this program was built.
std::int64_t BuildDateUtcMilliseconds();

class NmeaContext {
public:
    NmeaContext() : settings_(std::make_shared<const SensorSettings>()) {}

    // Settings change on the user-interface thread while readers run: each sentence works on
    // one consistent copy.
    void SetSettings(const SensorSettings& settings) {
        auto copy = std::make_shared<const SensorSettings>(settings);
        std::lock_guard<std::mutex> guard(settingsLock_);
        settings_ = std::move(copy);
    }
    std::shared_ptr<const SensorSettings> Settings() const {
        std::lock_guard<std::mutex> guard(settingsLock_);
        return settings_;
    }

    PositionSource Source() const { return positionSource.load(std::memory_order_relaxed); }
    void SetSource(PositionSource source) { positionSource.store(source, std::memory_order_relaxed); }

    std::atomic<PositionSource> positionSource{PositionSource::WaitingForGps};
    FixStore fix;
    AttitudeStore attitude;
    TrafficStore traffic;

    // Reset to 0 by every port open; only reported in the checksum log line.
    std::atomic<std::int32_t> checksumErrorCount{0};
    std::atomic<std::int32_t> commErrorCount{0};
    std::atomic<std::int32_t> flarmConfigAttempts{1};

    // The NMEA output port; null while output is off or the port is not open. The object
    // must outlive the readers (the application owns it).
    std::atomic<SentenceSink*> nmeaOutput{nullptr};
    // The active leg and radio frequencies for that output, published by the user interface.
    NavOutputStore navOutput;

    // Setting the clock from the GPS; null: never set.
    std::atomic<SystemTimeService*> systemTime{nullptr};
    // GPS times before this instant are rejected (a replayed log must not turn the clock
    // back). Defaults to the build date of the program.
    std::atomic<std::int64_t> earliestValidUtcMs{BuildDateUtcMilliseconds()};
    // The one attempt per run to set the clock has been made.
    std::atomic<bool> clockSetFromGpsDone{false};
    std::atomic<bool> clockRefusalLogged{false};

    NmeaContext(const NmeaContext&) = delete;
    NmeaContext& operator=(const NmeaContext&) = delete;

private:
    mutable std::mutex settingsLock_;
    std::shared_ptr<const SensorSettings> settings_;
};

}  // namespace trelvo
