#pragma once
// An NMEA log replayed as the GPS port: its lines go through the real parser, paced by the
// log's own times (RMC/GGA time fields) in the program's clock.
#include "sensors/GpsFix.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace trelvo {

class NmeaReplay {
public:
    NmeaReplay();
    ~NmeaReplay();
    // The whole log; false when it holds no line.
    bool Load(std::string_view bytes);
    // Parses every line due `elapsedMs` after the start; returns the milliseconds until the
    // next line is due, or -1 when the log has ended.
    int64_t FeedUntil(int64_t elapsedMs);
    GpsFix Snapshot() const;
    // One supervision tick without data (ticks since the last GPS sentence).
    void CountTick();
    size_t LinesFed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Milliseconds since midnight of an RMC or GGA sentence's time field, or -1.
int64_t NmeaSentenceTimeMs(std::string_view line);

}  // namespace trelvo
