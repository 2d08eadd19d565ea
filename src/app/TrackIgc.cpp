/*
 * Reads IGC text line by line into fixes that carry an absolute UTC time in milliseconds, then
 * turns those fixes into track points and writes them as a version 2 or 3 track file or as NMEA
 * RMC and GGA sentences. ParseIgc keeps a running day offset, taken from the HFDTE header and
 * advanced when the log crosses midnight. Resample thins the fixes by time, and ToTrackPoints
 * derives speed and course from each pair of neighbouring fixes. Both writers call ToTrackPoints,
 * which yields one point per fix, and then read fixes[i] and points[i] side by side for the date
 * and time of each line.
 */
#include "app/TrackIgc.hpp"

#include <algorithm>
#include <climits>

#include "foundation/CoordinateFormat.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"
#include "platform/Clock.hpp"

#include <cstdio>

namespace trelvo {

namespace {

// Milliseconds in one day: the header date becomes a day offset in these units, and the midnight
// crossing steps by one of them.
constexpr int64_t kDayMs = 86400000;

// XOR of the characters after the leading '$'.
unsigned Checksum(const std::string& sentence) {
    unsigned sum = 0;
    // Starts at index 1 so the '$' is left out; it is called before the "*HH" tail is added, so
    // the XOR covers exactly the characters between '$' and '*'.
    for (size_t i = 1; i < sentence.size(); ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    return sum;
}

// Reads n decimal digits from position at into v, for example "B1234" at 1 with n 2 gives 12;
// false when the span runs past the end or holds a non-digit.
bool Digits(std::string_view s, size_t at, size_t n, int64_t& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

// "HFDTE300518" or "HFDTEDATE:300518,01".
bool HeaderDate(std::string_view line, int64_t& dayMs) {
    if (line.substr(0, 5) != "HFDTE") return false;
    size_t at = 5;
    const size_t colon = line.find(':');
    // In the "DATE:" form the digits follow the first colon of the line, otherwise they follow
    // "HFDTE" directly.
    if (colon != std::string_view::npos) at = colon + 1;
    int64_t d, m, y;
    if (!Digits(line, at, 2, d) || !Digits(line, at + 2, 2, m) || !Digits(line, at + 4, 2, y)) return false;
    // Only the ranges of day and month are checked, and the two-digit year is always read as 2000
    // plus yy.
    if (d < 1 || d > 31 || m < 1 || m > 12) return false;
    // dayMs is assigned only on success, so a header that cannot be read keeps the previous
    // offset.
    dayMs = platform::DaysFromCivil(int(2000 + y), int(m), int(d)) * kDayMs;
    return true;
}

}  // namespace

std::vector<IgcFix> ParseIgc(std::string_view bytes) {
    std::vector<IgcFix> fixes;
    // Until a date header is read, times count from day offset 0; lastTimeMs -1 means no fix has
    // been kept yet.
    int64_t dayMs = 0;
    int64_t lastTimeMs = -1;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // Without a final newline, end is bytes.size() and start goes past it, which ends the
        // loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A date header later in the file replaces the offset, including any midnight steps made
        // so far.
        if (HeaderDate(line, dayMs)) continue;
        // B HHMMSS DDMMmmmN DDDMMmmmE V PPPPP GGGGG
        if (line.size() < 35 || line[0] != 'B') continue;
        int64_t h, mi, s, latD, latM, lonD, lonM, press, gnss;
        if (!Digits(line, 1, 2, h) || !Digits(line, 3, 2, mi) || !Digits(line, 5, 2, s)) continue;
        if (!Digits(line, 7, 2, latD) || !Digits(line, 9, 5, latM) || !Digits(line, 15, 3, lonD) ||
            !Digits(line, 18, 5, lonM))
            continue;
        const char ns = line[14], ew = line[23];
        if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || h > 23 || mi > 59 || s > 59 || latD > 90 ||
            lonD > 180 || latM >= 60000 || lonM >= 60000)
            continue;
        // A leading '-' means four digits follow, so "-0012" gives -12. Otherwise five digits are
        // read, so "00345" gives 345. The comma expression negates only after a successful read.
        const bool altOk = line[25] == '-' ? Digits(line, 26, 4, press) && (press = -press, true) : Digits(line, 25, 5, press);
        const bool gnssOk = line[30] == '-' ? Digits(line, 31, 4, gnss) && (gnss = -gnss, true) : Digits(line, 30, 5, gnss);
        // Thousandths of a minute are 60 ms of arc; 90°30'N is no place on the globe.
        const int64_t lat = latD * kMasPerDegree + latM * 60;
        // For example, a minutes field of 30500 (30.5') adds 30500 * 60 = 1,830,000 ms of arc.
        const int64_t lon = lonD * kMasPerDegree + lonM * 60;
        // The digit checks still let through 90° or 180° with non-zero minutes; this line drops
        // those records.
        if (lat > 90 * kMasPerDegree || lon > 180 * kMasPerDegree) continue;
        int64_t timeMs = (h * 3600 + mi * 60 + s) * 1000;
        // Last kept 23:59:50 (86,390,000 ms), next 00:00:05 gives 5,000. The gap of 86,385,000 is
        // at least half a day, so dayMs advances and the fix gets 86,405,000. A record at 23:59:40
        // differs by only 10,000 and is skipped.
        if (lastTimeMs >= 0 && timeMs + dayMs < lastTimeMs) {
            // A log that runs past midnight continues on the next day; a record a little older
            // than the one before is a logger's repeat, left out.
            if (lastTimeMs - (timeMs + dayMs) < kDayMs / 2) continue;
            dayMs += kDayMs;
        }
        IgcFix fix;
        fix.utcMs = dayMs + timeMs;
        // lastTimeMs includes the day offset, which is why the comparison above adds dayMs to the
        // new time.
        lastTimeMs = fix.utcMs;
        fix.pos = GeoPos{int32_t(ns == 'S' ? -lat : lat), int32_t(ew == 'W' ? -lon : lon)};
        // GNSS altitude is used unless it failed to read or is zero. Then the pressure altitude is
        // used, and 0 when neither can be read.
        fix.altitude = static_cast<int32_t>(gnssOk && gnss != 0 ? gnss : (altOk ? press : 0));
        fixes.push_back(fix);
    }
    return fixes;
}

std::vector<IgcFix> Resample(const std::vector<IgcFix>& fixes, double seconds) {
    std::vector<IgcFix> out;
    // Longer than any log (or not a number): the first fix only.
    const double ms = seconds * 1000 + 0.5;
    // A negative step becomes 0, which keeps every fix. The cap keeps the cast from overflowing.
    const int64_t step = ms < 9.0e18 ? static_cast<int64_t>(std::max(0.0, ms)) : INT64_MAX;
    for (const IgcFix& f : fixes) {
        // The gap is measured from the last kept fix, not the previous input fix. With fixes every
        // 4 s and seconds 10, the fixes at 0, 12 and 24 s are kept.
        if (out.empty() || f.utcMs - out.back().utcMs >= step) out.push_back(f);
    }
    return out;
}

std::vector<TrackPoint> ToTrackPoints(const std::vector<IgcFix>& fixes) {
    std::vector<TrackPoint> out;
    for (size_t i = 0; i < fixes.size(); ++i) {
        const IgcFix& f = fixes[i];
        TrackPoint p;
        p.pos = f.pos;
        p.altitude = f.altitude;
        const platform::CivilTime t = platform::CivilFromMilliseconds(f.utcMs);
        p.hour = int16_t(t.hour);
        p.minute = int16_t(t.minute);
        p.second = int16_t(t.second);
        // The first point keeps speed and course 0, because it has no previous fix.
        if (i > 0) {
            double course = 0;
            const double km = RhumbDistanceCourse(fixes[i - 1].pos, f.pos, &course);
            const double hours = double(f.utcMs - fixes[i - 1].utcMs) / 3600000.0;
            // Kilometres per hour are converted by kKmToNm and rounded. A zero or negative time
            // difference repeats the previous point's speed.
            p.speed = hours > 0 ? RoundHalfUpTruncate(km / hours * kKmToNm) : (out.empty() ? 0 : out.back().speed);
            // With no distance the course is undefined, so the previous point's course is
            // repeated.
            p.course = km > 0 ? TruncateToInt32(course) : (out.empty() ? 0 : out.back().course);
        }
        out.push_back(p);
    }
    return out;
}

std::string WriteTrackFile(const std::vector<IgcFix>& fixes, int version) {
    // Any version other than 2 writes the version 3 header and lines.
    std::string out = std::string(version == 2 ? kTrackHeaderV2 : kTrackHeaderV3) + "\n";
    const auto points = ToTrackPoints(fixes);
    for (size_t i = 0; i < points.size(); ++i) {
        const platform::CivilTime t = platform::CivilFromMilliseconds(fixes[i].utcMs);
        out += version == 2 ? FormatTrackLineV2(t.day, t.month, t.year % 100, points[i])
                            : FormatTrackLineV3(t.day, t.month, t.year % 100, points[i]);
    }
    return out;
}

std::string WriteNmeaLog(const std::vector<IgcFix>& fixes) {
    std::string out;
    const auto points = ToTrackPoints(fixes);
    auto sentence = [&](const std::string& body) {
        char tail[8];
        const std::string text = "$" + body;
        // The tail "*HH\r\n" takes six characters plus the terminator, so it fits the 8-byte
        // buffer.
        std::snprintf(tail, sizeof tail, "*%02X\r\n", Checksum(text));
        out += text + tail;
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const platform::CivilTime t = platform::CivilFromMilliseconds(fixes[i].utcMs);
        const std::string lat = FormatNmeaCoordinate(points[i].pos.latitude, true);
        const std::string lon = FormatNmeaCoordinate(points[i].pos.longitude, false);
        char body[160];
        // Speed (knots) and course come from the track point as whole numbers printed with one
        // decimal, and the date is written as ddmmyy.
        std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,%s,%s,%.1f,%.1f,%02d%02d%02d,,", t.hour, t.minute,
                      t.second, lat.c_str(), lon.c_str(), double(points[i].speed), double(points[i].course), t.day,
                      t.month, t.year % 100);
        sentence(body);
        // Fix quality 1, 08 satellites, HDOP 1.0 and geoid separation 0.0 are fixed values; only
        // time, position and altitude vary.
        std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.00,%s,%s,1,08,1.0,%d.0,M,0.0,M,,", t.hour, t.minute,
                      t.second, lat.c_str(), lon.c_str(), points[i].altitude);
        sentence(body);
    }
    return out;
}

}  // namespace trelvo
