#pragma once
// The demonstration's traffic: the FLARM sentences of the demo flight's NMEA log, written through
// a pseudo-terminal into the traffic port as the demonstration reaches their time of the flight,
// so the traffic of the flown moment arrives through the real port, reader and parser.
#include "sensors/NmeaLogPort.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvo {

class DemoTrafficFeed {
public:
    // log: the flight's NMEA log. False when it holds no FLARM sentence after a timed one, or no
    // pseudo-terminal can be had.
    bool Start(std::string_view log);
    const std::string& DevicePath() const { return terminal_.DevicePath(); }
    // Writes the sentences of the flight up to `secondsOfDay` (UTC). Only the last few seconds
    // are sent after a jump; a time before the last one (the demonstration started over or went
    // back) continues from there.
    void FeedUntil(int secondsOfDay, int waitMs);
    uint64_t BytesWritten() const { return bytesWritten_; }
    size_t SentencesWritten() const { return sentencesWritten_; }

private:
    std::vector<std::pair<int64_t, std::string>> lines_;  // ms of the day (may pass 24 h), line
    size_t next_ = 0;
    int64_t lastMs_ = -1;
    PseudoTerminal terminal_;
    uint64_t bytesWritten_ = 0;
    size_t sentencesWritten_ = 0;
};

}  // namespace trelvo
