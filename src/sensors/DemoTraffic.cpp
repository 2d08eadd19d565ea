/*
 * Turns an NMEA log into a timeline of FLARM lines and replays it. Start stamps each $PFLA line
 * with the latest sentence time seen before it, and keeps the vector sorted by that time. It then
 * opens the pseudo-terminal. FeedUntil maps the demo clock onto the timeline, collects every line
 * that has come due since the previous call, and sends them in a single terminal write. Start must
 * succeed before FeedUntil sends anything.
 */
#include "sensors/DemoTraffic.hpp"

#include "foundation/DebugLog.hpp"

#include <algorithm>

namespace trelvo {

namespace {
constexpr int64_t kDayMs = 86400000;
// After a jump only this much of the flight is sent again: targets live five seconds anyway.
constexpr int64_t kCatchUpMs = 5000;
}  // namespace

bool DemoTrafficFeed::Start(std::string_view log) {
    lines_.clear();
    next_ = 0;
    lastMs_ = -1;
    int64_t time = -1, last = -1, dayOffset = 0;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string_view::npos) end = log.size();
        std::string_view line = log.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int64_t t = NmeaSentenceTimeMs(line);
        if (t >= 0) {
            t += dayOffset;
            // A time more than twelve hours below the previous one is taken as midnight passing.
            // Example: last 86,390,000 (23:59:50) and a raw t of 5,000 give a day offset of
            // 86,400,000, so t becomes 86,405,000.
            if (last >= 0 && last - t > kDayMs / 2) {
                dayOffset += kDayMs;
                t += kDayMs;
            }
            last = t;
            // Taking the maximum means a small backward step in the log never lowers the stamp,
            // which keeps lines_ sorted for lower_bound.
            time = std::max(time, t);
            continue;
        }
        // FLARM lines that come before the first timed sentence have no time to attach to and are
        // dropped.
        if (time >= 0 && line.rfind("$PFLA", 0) == 0) lines_.emplace_back(time, std::string(line) + "\r\n");
    }
    if (lines_.empty()) return false;
    return terminal_.Open();
}

void DemoTrafficFeed::FeedUntil(int secondsOfDay, int waitMs) {
    if (lines_.empty()) return;
    int64_t now = static_cast<int64_t>(secondsOfDay) * 1000;
    // The flight may run past midnight: take the day that lies nearest to the log.
    while (now + kDayMs / 2 < lines_.front().first) now += kDayMs;
    const auto dueAfter = [&](int64_t t) {
        return static_cast<size_t>(std::lower_bound(lines_.begin(), lines_.end(), t,
                                                    [](const auto& line, int64_t v) { return line.first < v; }) -
                                   lines_.begin());
    };
    // The clock went back, so the cursor is rewound to the first line within five seconds before
    // now.
    if (now < lastMs_) next_ = dueAfter(now - kCatchUpMs);
    // A forward jump skips lines older than five seconds. Example: with the last call at 10:00:00
    // and now 10:05:00, the cursor moves to the first line stamped at or after 10:04:55.
    next_ = std::max(next_, dueAfter(now - kCatchUpMs));
    lastMs_ = now;
    std::string out;
    size_t count = 0;
    while (next_ < lines_.size() && lines_[next_].first <= now) {
        out += lines_[next_].second;
        ++next_;
        ++count;
    }
    if (out.empty()) return;
    bytesWritten_ += terminal_.Write(out, waitMs);
    // Counts every line handed to Write, whatever byte count Write reports.
    sentencesWritten_ += count;
}

}  // namespace trelvo
