/*
 * Replays a recorded NMEA log against elapsed time. Load splits the text into lines and gives each
 * a due time taken from RMC and GGA sentence times. FeedUntil then hands each line that has fallen
 * due to ParseNMEA, in order. The private Impl holds the parse context, the timed lines and the
 * index of the next line; Load clears the lines and sets that index back to the first. Snapshot
 * reads the fix built by parsing, and CountTick ages it between lines.
 */
#include "view/NmeaReplay.hpp"

#include "sensors/NmeaContext.hpp"
#include "sensors/NmeaParser.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace trelvo {

struct NmeaReplay::Impl {
    NmeaContext context;
    std::vector<std::pair<int64_t, std::string>> lines;  // due time after the first timed line
    size_t next = 0;
};

NmeaReplay::NmeaReplay() : impl_(std::make_unique<Impl>()) {}
NmeaReplay::~NmeaReplay() = default;

// Reads hhmmss from the first field of an RMC or GGA sentence and ignores any fraction. For
// $GPRMC,123519,... this gives (12*3600+35*60+19)*1000 = 45319000. Other sentences and non-digits
// give -1.
int64_t NmeaSentenceTimeMs(std::string_view line) {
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
    return (v[0] * 3600 + v[1] * 60 + v[2]) * 1000LL;
}

bool NmeaReplay::Load(std::string_view bytes) {
    impl_->lines.clear();
    impl_->next = 0;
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
            // A timed line earlier than the one before it adds a day. So 23:59:59 (86399000)
            // followed by 00:00:00 gives 86400000, one second later.
            if (first >= 0 && t < last) {  // the log ran past midnight
                dayOffset += 86400000;
                t += 86400000;
            }
            if (first < 0) first = t;
            last = t;
        }
        // Times are relative to the first timed line. An untimed line takes the time of the last
        // timed line, or 0 before any.
        impl_->lines.emplace_back(first < 0 ? 0 : last - first, std::string(line));
    }
    return !impl_->lines.empty();
}

int64_t NmeaReplay::FeedUntil(int64_t elapsedMs) {
    const NmeaSource source{PortRole::Gps, nullptr};
    auto& lines = impl_->lines;
    while (impl_->next < lines.size() && lines[impl_->next].first <= elapsedMs) {
        ParseNMEA(impl_->context, lines[impl_->next].second, source);
        // Each fed line resets the age counter that CountTick raises.
        impl_->context.fix.ticksSinceGps = 0;
        ++impl_->next;
    }
    if (impl_->next >= lines.size()) return -1;
    // Returns the time until the next line is due, at least 1 ms, or -1 once every line has been
    // fed.
    return std::max<int64_t>(1, lines[impl_->next].first - elapsedMs);
}

GpsFix NmeaReplay::Snapshot() const { return impl_->context.fix.Snapshot(); }
void NmeaReplay::CountTick() { ++impl_->context.fix.ticksSinceGps; }
size_t NmeaReplay::LinesFed() const { return impl_->next; }

}  // namespace trelvo
