#pragma once
// A recorded NMEA log played back as a GPS receiver: the log's lines are written, paced by the
// log's own times (RMC/GGA time fields), into the master side of a pseudo-terminal whose device
// is then opened like any serial GPS. Everything downstream - the port, its reader thread, the
// framing and the parser - is the real path a receiver takes.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvo {

// Milliseconds since midnight of an RMC or GGA sentence's time field, or -1.
int64_t NmeaSentenceTimeMs(std::string_view line);

// The lines of a log with the time each is due after the log's first timed line. Lines before
// the first time are due at once; a log that runs past midnight keeps counting up.
class NmeaLog {
public:
    // False when the log holds no line.
    bool Load(std::string_view bytes);
    // Every line due by `elapsedMs` and not taken yet, each ended with CR LF.
    std::string TakeDue(int64_t elapsedMs);
    // Milliseconds from `elapsedMs` until the next line is due (at least 1), or -1 at the end.
    int64_t UntilNext(int64_t elapsedMs) const;
    bool Finished() const { return next_ >= lines_.size(); }
    size_t LinesTaken() const { return next_; }

private:
    std::vector<std::pair<int64_t, std::string>> lines_;
    size_t next_ = 0;
};

// The master side of a pseudo-terminal in raw mode. The device path names the side a port
// opens; data written here arrives there as if from a serial line.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // False (and a log line) when the system has no pseudo-terminal to give.
    bool Open();
    const std::string& DevicePath() const { return devicePath_; }
    // Writes `bytes`, waiting up to `timeoutMs` while the terminal's buffer is full (the reader
    // on the other side drains it); returns how many went out. What the other side sent is
    // discarded first, so a program that writes to its GPS cannot fill the buffer in the other
    // direction.
    size_t Write(std::string_view bytes, int timeoutMs);

private:
    void DiscardInput();
    int master_ = -1;
    std::string devicePath_;
};

class NmeaLogPort {
public:
    // Opens the pseudo-terminal and loads the log; false when either fails.
    bool Start(std::string_view logBytes);
    const std::string& DevicePath() const { return terminal_.DevicePath(); }
    // Writes every line due by `elapsedMs`, waiting up to `waitMs` for room in the terminal
    // (0 on a user-interface thread that must not stall); returns the milliseconds until the
    // next line is due, or -1 when the log has ended.
    int64_t Feed(int64_t elapsedMs, int waitMs = 0);
    // Bytes the terminal has taken so far.
    uint64_t BytesWritten() const { return bytesWritten_; }
    bool Finished() const { return log_.Finished(); }

private:
    NmeaLog log_;
    PseudoTerminal terminal_;
    uint64_t bytesWritten_ = 0;
};

}  // namespace trelvo
