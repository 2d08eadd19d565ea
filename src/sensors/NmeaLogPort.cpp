/*
 * Replays a recorded NMEA log through a pseudo-terminal. NmeaLog::Load gives each line a due time
 * relative to the first timed line, and TakeDue and UntilNext walk those lines in order.
 * PseudoTerminal writes them into a raw, non-blocking master side. NmeaLogPort::Start loads the
 * log, then opens the terminal. Each Feed call writes what is due and returns how long to wait.
 */
#include "sensors/NmeaLogPort.hpp"

#include "foundation/DebugLog.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace trelvo {

namespace {
constexpr int64_t kDayMs = 86400000;
}

int64_t NmeaSentenceTimeMs(std::string_view line) {
    // The type is read at positions 3 to 5, after "$" and a two-letter talker. So
    // "$GPRMC,123519,..." gives (12*3600 + 35*60 + 19) * 1000 = 45319000, and any digits after
    // hhmmss are ignored.
    if (line.size() < 14 || line[0] != '$') return -1;
    const std::string_view type = line.substr(3, 3);
    if (type != "RMC" && type != "GGA") return -1;
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos || comma + 7 > line.size()) return -1;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const char a = line[comma + 1 + 2 * i], b = line[comma + 2 + 2 * i];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        v[i] = (a - '0') * 10 + (b - '0');
    }
    // A second of 60 is accepted, for a leap second.
    if (v[0] > 23 || v[1] > 59 || v[2] > 60) return -1;
    return (v[0] * 3600 + v[1] * 60 + v[2]) * 1000LL;
}

bool NmeaLog::Load(std::string_view bytes) {
    lines_.clear();
    next_ = 0;
    // first is the first timed line's time, last the latest time so far, and dayOffset the days
    // added after midnight crossings.
    int64_t first = -1, last = 0, dayOffset = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;  // comments of collected logs
        int64_t t = NmeaSentenceTimeMs(line);
        if (t >= 0) {
            t += dayOffset;
            // For example, last 86399000 (23:59:59) and t 1000 (00:00:01) differ by more than half
            // a day, so a day is added and t becomes 86401000. Small steps back are clamped, so
            // due times never decrease, which TakeDue relies on.
            if (first >= 0 && t < last) {
                if (last - t > kDayMs / 2) {  // the log ran past midnight
                    dayOffset += kDayMs;
                    t += kDayMs;
                } else {
                    t = last;  // a sentence a little older than the one before: due with it
                }
            }
            if (first < 0) first = t;
            last = t;
        }
        // Every line is kept, timed or not. Lines before the first time are due at 0, and every
        // other line shares the due time of the latest timed line before it.
        lines_.emplace_back(first < 0 ? 0 : last - first, std::string(line));
    }
    return !lines_.empty();
}

std::string NmeaLog::TakeDue(int64_t elapsedMs) {
    std::string out;
    // Stops at the first line not yet due. Due times never decrease, so no later line can be due
    // either.
    while (next_ < lines_.size() && lines_[next_].first <= elapsedMs) {
        out += lines_[next_].second;
        out += "\r\n";
        ++next_;
    }
    return out;
}

int64_t NmeaLog::UntilNext(int64_t elapsedMs) const {
    if (next_ >= lines_.size()) return -1;
    // A line that is already due gives 1, so a caller waiting the returned time never gets 0. The
    // result is -1 only after the last line is taken.
    return std::max<int64_t>(1, lines_[next_].first - elapsedMs);
}

PseudoTerminal::~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
}

bool PseudoTerminal::Open() {
    // grantpt and unlockpt must both succeed before the other side's device can be opened.
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        DebugLog::Log().Format("PseudoTerminal: cannot open (%s)", std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(fd, name, sizeof name) != 0) {
        DebugLog::Log().Format("PseudoTerminal: no device name (%s)", std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Raw from the start: no echo back to this side and no line editing, before the port on
    // the other side has set its own modes.
    termios tio {};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    master_ = fd;
    devicePath_ = name;
    return true;
}

void PseudoTerminal::DiscardInput() {
    char buffer[512];
    // Open set the master non-blocking, so read fails with EAGAIN once nothing is left, and the
    // loop ends instead of waiting.
    while (::read(master_, buffer, sizeof buffer) > 0) {
    }
}

size_t PseudoTerminal::Write(std::string_view bytes, int timeoutMs) {
    if (master_ < 0) return 0;
    DiscardInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        // Any error other than a full buffer or an interrupt ends the write, and the count so far
        // is returned.
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Each wait lasts at most 100 ms, so input is discarded between waits. With a timeout of
        // 0, the first full buffer ends the call.
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
        DiscardInput();
    }
    return written;
}

bool NmeaLogPort::Start(std::string_view logBytes) {
    // The log is loaded before the terminal opens, so a log with no line never creates a terminal.
    if (!log_.Load(logBytes)) {
        DebugLog::Log().Format("NmeaLogPort: the log holds no line");
        return false;
    }
    return terminal_.Open();
}

int64_t NmeaLogPort::Feed(int64_t elapsedMs, int waitMs) {
    const std::string due = log_.TakeDue(elapsedMs);
    // What a full terminal does not take is lost, as a receiver's sentences would be.
    if (!due.empty()) bytesWritten_ += terminal_.Write(due, waitMs);
    return log_.UntilNext(elapsedMs);
}

}  // namespace trelvo
