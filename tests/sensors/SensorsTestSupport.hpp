#pragma once
// Helpers shared by the sensor tests.
#include "platform/Clock.hpp"
#include "sensors/NmeaSentence.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace trelvo::test {

// Records what is written to a port.
class RecordingSink final : public SentenceSink {
public:
    bool WriteSentence(std::string_view bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        writes_.emplace_back(bytes);
        return true;
    }
    std::vector<std::string> Writes() const {
        std::lock_guard<std::mutex> guard(lock_);
        return writes_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> writes_;
};

// Installs a manual clock for the life of the object.
class ScopedManualClock {
public:
    explicit ScopedManualClock(int year = 2026, int month = 6, int day = 1)
        : clock_(platform::MillisecondsFromCivil(platform::CivilTime{year, month, day, 12, 0, 0, 0})) {
        previous_ = platform::SetClock(&clock_);
    }
    ~ScopedManualClock() { platform::SetClock(previous_); }
    platform::ManualClock& clock() { return clock_; }

private:
    platform::ManualClock clock_;
    platform::Clock* previous_;
};

// "$BODY*CS" with the right checksum.
inline std::string WithChecksum(const std::string& body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", NmeaChecksum(body));
    return body + tail;
}

}  // namespace trelvo::test
