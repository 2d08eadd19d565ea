/*
 * Reads and writes the text track files and reads a hex receive log, turning them into TrackPoints
 * or SimulationPoints. Both readers split the bytes into lines and comma fields, parse each field
 * with Cursor and skip any line that does not parse. Version 2 lines carry only time, position and
 * altitude, so speed and course are derived from the previous kept point; version 3 lines carry
 * them. LoadTrackFile fills a TrackRing from a parsed file, Append and Ordered keep the newest
 * points in its fixed buffer, and the two Format functions write lines that ParseTrackCoordinate
 * reads back.
 */
#include "app/TrackFile.hpp"

#include "foundation/DebugLog.hpp"
#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"
#include "foundation/Units.hpp"
#include "platform/Files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace trelvo {

namespace {

constexpr unsigned char kDegreeByte = 0xB0;

// A small cursor over one line: every read stays inside the line.
struct Cursor {
    std::string_view s;
    size_t i = 0;

    bool AtEnd() const { return i >= s.size(); }
    void SkipSpaces() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    bool Char(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // An unsigned decimal of 1..9 digits.
    bool Digits(int64_t& v) {
        // Reads at most nine digits, so the value fits in int64_t with room to spare. It fails
        // when no digit is there or a tenth digit follows, so "1234567890" is rejected rather than
        // read as 123456789.
        size_t start = i;
        v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 9) v = v * 10 + (s[i++] - '0');
        return i > start && (i >= s.size() || s[i] < '0' || s[i] > '9');
    }
    // An optionally signed decimal, as %d reads it.
    bool Int(int64_t& v) {
        // Spaces may come before the sign but not between the sign and the digits.
        SkipSpaces();
        bool negative = false;
        if (Char('-')) negative = true;
        else Char('+');
        if (!Digits(v)) return false;
        if (negative) v = -v;
        return true;
    }
    // The degree sign: the 8-bit byte, or its UTF-8 form from an edited file.
    bool Degree() {
        if (i < s.size() && static_cast<unsigned char>(s[i]) == kDegreeByte) {
            ++i;
            return true;
        }
        if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
            static_cast<unsigned char>(s[i + 1]) == kDegreeByte) {
            i += 2;
            return true;
        }
        return false;
    }
};

// Splits on '\n' and drops one '\r' before it. Inner empty lines stay as empty views, and a final
// newline adds no empty line. The views point into bytes, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Always gives at least one field: "a,,b" gives three fields with an empty middle one, and a
// trailing comma gives an empty last field.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// "d.m.y h:m:s": the time of day in seconds; the date is read and not used.
std::optional<int32_t> ParseDateTime(std::string_view text) {
    Cursor c{text};
    int64_t d, mo, y, h, mi, s;
    if (!c.Int(d) || !c.Char('.') || !c.Int(mo) || !c.Char('.') || !c.Int(y)) return std::nullopt;
    if (!c.Int(h) || !c.Char(':') || !c.Int(mi) || !c.Char(':') || !c.Int(s)) return std::nullopt;
    // Hours, minutes and seconds are range-checked, with a second of 60 allowed; day, month and
    // year are not. "5.3.24 14:07:30" gives 14 x 3600 + 7 x 60 + 30 = 50850.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return std::nullopt;
    return static_cast<int32_t>(h * 3600 + mi * 60 + s);
}

std::optional<int32_t> ParseIntField(std::string_view text) {
    Cursor c{text};
    int64_t v;
    if (!c.Int(v)) return std::nullopt;
    c.SkipSpaces();
    // Only spaces may follow the number, so "12ft" is rejected.
    if (!c.AtEnd()) return std::nullopt;
    return static_cast<int32_t>(v);
}

int32_t FeetToMetres(int32_t feet) { return TruncateToInt32(feet * kFeetToMetres); }

TrackPoint TimeFields(TrackPoint p, int32_t seconds) {
    p.hour = static_cast<int16_t>(seconds / 3600);
    p.minute = static_cast<int16_t>(seconds / 60 % 60);
    p.second = static_cast<int16_t>(seconds % 60);
    return p;
}

int32_t SecondsOf(const TrackPoint& p) { return p.hour * 3600 + p.minute * 60 + p.second; }

uint32_t LittleEndian32(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Keeps at least one slot even for a capacity of 0 or below; every slot is zeroed and all
// positions restart at 0.
void TrackRing::Clear(int capacity) {
    points.assign(static_cast<size_t>(std::max(1, capacity)), TrackPoint{});
    writePos = count = flushPos = wrapCount = 0;
}

void TrackRing::Append(const TrackPoint& p) {
    if (points.empty()) Clear();
    points[static_cast<size_t>(writePos)] = p;
    // Once the ring is full, each new point overwrites the oldest one at writePos; count stays at
    // capacity and wrapCount counts the turns.
    if (++writePos >= Capacity()) {
        writePos = 0;
        ++wrapCount;
    }
    if (count < Capacity()) ++count;
}

std::vector<TrackPoint> TrackRing::Ordered() const {
    std::vector<TrackPoint> out;
    if (points.empty()) return out;
    const int cap = Capacity();
    const int n = std::min(count, cap);
    out.reserve(static_cast<size_t>(n));
    // Before the ring is full the oldest point is in slot 0; after that it is at writePos.
    // Capacity 4 with six points appended leaves writePos 2, so the order is slots 2, 3, 0, 1.
    const int first = n < cap ? 0 : writePos;
    for (int k = 0; k < n; ++k) out.push_back(points[static_cast<size_t>((first + k) % cap)]);
    return out;
}

std::optional<int32_t> SpeedFromTimes(double distanceKm, int32_t secondsFrom, int32_t secondsTo) {
    int32_t dt = secondsTo - secondsFrom;
    // A later time smaller than the earlier one, as from 23:59:30 to 00:00:30, counts as the next
    // day. Equal times give no speed, and callers then keep their last one.
    if (dt < 0) dt += kSecondsPerDay;  // across midnight
    if (dt <= 0) return std::nullopt;
    // 1.852 km in 60 s is 1.852 / (60 / 3600) = 111.12 km/h before the kKmToNm factor.
    return RoundHalfUpTruncate(distanceKm / (dt / 3600.0) * kKmToNm);
}

std::optional<int32_t> ParseTrackCoordinate(std::string_view text, int fractionDivisor) {
    Cursor c{text};
    c.SkipSpaces();
    bool negative = false;
    if (c.Char('-')) negative = true;
    else c.Char('+');
    c.SkipSpaces();
    int64_t degrees, minutes, fraction;
    if (!c.Digits(degrees) || !c.Degree()) return std::nullopt;
    c.SkipSpaces();
    if (!c.Digits(minutes) || !c.Char('.') || !c.Digits(fraction)) return std::nullopt;
    c.SkipSpaces();
    // Degrees up to 180, minutes up to 59 and a fraction below the divisor; only spaces may
    // follow. The leading space that FormatTrackLineV3 writes for positive values is skipped
    // above.
    if (!c.AtEnd() || degrees > 180 || minutes > 59 || fraction >= fractionDivisor) return std::nullopt;
    // Integer arithmetic in this order: the fraction becomes whole seconds of arc.
    const int64_t v = degrees * kMasPerDegree + minutes * kMasPerMinute + fraction * 60 / fractionDivisor * 1000;
    // The fraction became whole seconds first: divisor 10000 and fraction 1234 give 1234 x 60 /
    // 10000 = 7, so 7000 is added and the rest of the second is lost. Both coordinates are held to
    // the longitude limit here; ParseTrackFile checks latitude against its own limit.
    if (v > kMaxLongitudeMas) return std::nullopt;
    return static_cast<int32_t>(negative ? -v : v);
}

TrackFileResult ParseTrackFile(std::string_view bytes, int maxPoints) {
    TrackFileResult result;
    const auto lines = SplitLines(bytes);
    if (lines.empty()) return result;
    // The first line must equal one of the two headers exactly, after a trailing '\r' is dropped.
    // Anything else, empty bytes included, leaves version 0 and no points.
    if (lines[0] == kTrackHeaderV2) result.version = 2;
    else if (lines[0] == kTrackHeaderV3) result.version = 3;
    else return result;
    const int divisor = result.version == 2 ? 100 : 10000;
    int read = 0;
    int32_t lastSpeed = 0;
    for (size_t li = 1; li < lines.size(); ++li) {
        // maxPoints counts lines read, skipped ones included; 0 or less reads every line.
        if (maxPoints > 0 && read >= maxPoints) break;
        ++read;
        const auto f = SplitFields(lines[li]);
        if (f.size() < 4) continue;
        const auto seconds = ParseDateTime(f[0]);
        const auto lat = ParseTrackCoordinate(f[1], divisor);
        const auto lon = ParseTrackCoordinate(f[2], divisor);
        const auto altFeet = ParseIntField(f[3]);
        // A line with any bad field is skipped silently rather than ending the read.
        if (!seconds || !lat || !lon || !altFeet || std::abs(*lat) > kMaxLatitudeMas) continue;
        TrackPoint p = TimeFields(TrackPoint{}, *seconds);
        p.pos = GeoPos{*lat, *lon};
        p.altitude = FeetToMetres(*altFeet);
        if (result.version == 3) {
            // Version 3 lines also need speed and course in their fifth and sixth fields.
            if (f.size() < 6) continue;
            const auto speed = ParseIntField(f[4]);
            const auto course = ParseIntField(f[5]);
            if (!speed || !course) continue;
            p.speed = *speed;
            p.course = *course;
        } else {
            if (!result.points.empty()) {
                const TrackPoint& prev = result.points.back();
                // A point at the same position as the last kept one is dropped, so no zero
                // distance reaches the speed.
                if (prev.pos == p.pos) continue;
                double course = 0;
                const double km = RhumbDistanceCourse(prev.pos, p.pos, &course);
                // Equal times give no speed, so the previous point's speed is kept.
                p.speed = SpeedFromTimes(km, SecondsOf(prev), SecondsOf(p)).value_or(lastSpeed);
                p.course = TruncateToInt32(course);
            }
            lastSpeed = p.speed;
        }
        result.points.push_back(p);
    }
    return result;
}

bool LoadTrackFile(const std::filesystem::path& file, TrackRing& ring, std::string* message) {
    const auto bytes = platform::ReadFile(file);
    if (!bytes) {
        if (message) *message = "Cannot Open\n" + file.string();
        return false;
    }
    // Short lines make more points than size / 41: the ring grows to hold every one of them
    // (with the same reserve) instead of losing the end of the flight.
    TrackFileResult r = ParseTrackFile(*bytes);
    if (r.version == 0) {
        if (message) *message = "Wrong File Format!";
        return false;
    }
    // The capacity is the larger of the size estimate and the number of points read, each capped
    // at 50000000, plus kTrackCapacityReserve, so every parsed point fits.
    const size_t bySize = std::min<size_t>(bytes->size() / kTrackBytesPerPoint, 50000000);
    const int n = static_cast<int>(std::min<size_t>(r.points.size(), 50000000));
    const int capacity = static_cast<int>(std::max<size_t>(bySize, static_cast<size_t>(n))) + kTrackCapacityReserve;
    ring.Clear(capacity);
    // Points go in from slot 0 in file order, the layout Ordered reads while the ring is not full.
    std::copy_n(r.points.begin(), n, ring.points.begin());
    ring.count = n;
    // The write position is always inside the ring (count modulo capacity).
    ring.writePos = n % capacity;
    ring.flushPos = ring.writePos;
    ring.wrapCount = 0;
    return true;
}

std::vector<SimulationPoint> ToSimulationTrack(const std::vector<TrackPoint>& points) {
    std::vector<SimulationPoint> out;
    // Takes every fourth point from the first: ten points give those at 0, 4 and 8.
    for (size_t i = 0; i < points.size(); i += 4) {
        const TrackPoint& p = points[i];
        out.push_back({p.pos.latitude, p.pos.longitude, p.altitude, p.speed, p.course});
    }
    return out;
}

std::vector<SimulationPoint> ParseReceiveLog(std::string_view bytes) {
    std::vector<SimulationPoint> out;
    bool haveReference = false;
    GeoPos prevPos;
    uint32_t prevTime = 0;
    int32_t lastSpeed = 0;
    // The two hex digits of byte i sit at kReceiveLogFirstColumn + 3 x i and the column after it.
    // kNeeded is one past the last byte's second digit, so shorter lines are skipped.
    constexpr size_t kNeeded = kReceiveLogFirstColumn + 3 * (kReceiveLogBytes - 1) + 2;
    for (std::string_view line : SplitLines(bytes)) {
        if (line.substr(0, std::strlen(kReceiveLogPrefix)) != kReceiveLogPrefix) continue;
        if (line.size() < kNeeded) continue;  // a cut line: never read past its end
        uint8_t b[kReceiveLogBytes];
        bool ok = true;
        for (int i = 0; i < kReceiveLogBytes && ok; ++i) {
            const int hi = HexDigit(line[kReceiveLogFirstColumn + 3 * i]);
            const int lo = HexDigit(line[kReceiveLogFirstColumn + 3 * i + 1]);
            ok = hi >= 0 && lo >= 0;
            b[i] = static_cast<uint8_t>(hi * 16 + lo);
        }
        if (!ok) continue;
        // The fields are little-endian: latitude and longitude as signed semicircle counts at
        // bytes 0 and 4, a time at 8, and at 12 the bits of a float altitude, which are copied
        // with memcpy rather than cast.
        const int32_t latSemi = static_cast<int32_t>(LittleEndian32(b));
        const int32_t lonSemi = static_cast<int32_t>(LittleEndian32(b + 4));
        const uint32_t time = LittleEndian32(b + 8);
        const uint32_t altBits = LittleEndian32(b + 12);
        float altitude;
        std::memcpy(&altitude, &altBits, sizeof altitude);
        const GeoPos pos{RoundHalfUpTruncate(latSemi * kSemicircleToMas), RoundHalfUpTruncate(lonSemi * kSemicircleToMas)};
        // The first good line only sets the reference point. Each later line yields one point,
        // with speed and course from the line before it, so n good lines give n - 1 points.
        if (!haveReference) {
            haveReference = true;
        } else {
            double course = 0;
            const double km = RhumbDistanceCourse(prevPos, pos, &course);
            // Times of day: a smaller time than the last one is the next day.
            const uint32_t dt = time >= prevTime ? time - prevTime : time + uint32_t(kSecondsPerDay) - prevTime;
            int32_t speed = lastSpeed;
            // A span of zero, or of a whole day or more, keeps the last speed.
            if (dt != 0 && dt < uint32_t(kSecondsPerDay)) speed = RoundHalfUpTruncate(km / (dt / 3600.0) * kKmToNm);
            lastSpeed = speed;
            // A NaN or infinite altitude becomes 0.
            out.push_back({pos.latitude, pos.longitude,
                           std::isfinite(altitude) ? RoundHalfUpTruncate(altitude) : 0, speed, TruncateToInt32(course)});
        }
        prevPos = pos;
        prevTime = time;
    }
    return out;
}

std::optional<DemoTrack> LoadDemoTrack(const std::filesystem::path& trackDirectory) {
    // A receive log in the track directory is used first, with its own route file; the demo track
    // file is tried only when the log cannot be read.
    const auto receiveLog = platform::ResolvePath(trackDirectory, std::string("\\") + kReceiveLogFile);
    if (const auto bytes = platform::ReadFile(receiveLog)) {
        return DemoTrack{ParseReceiveLog(*bytes), kReceiveLogRouteFile, {}};
    }
    const auto demo = platform::ResolvePath(trackDirectory, std::string("\\") + kDemoTrackFile);
    const auto bytes = platform::ReadFile(demo);
    if (!bytes) {
        DebugLog::Log().Format("CMovingMapDoc::LoadDemoTrack: Cannot Open %s", demo.string().c_str());
        return std::nullopt;
    }
    // Every point of the file, however short its lines.
    TrackFileResult r = ParseTrackFile(*bytes);
    // Only a version 2 file is taken as the demo track.
    if (r.version != 2) {
        DebugLog::Log().Format("CMovingMapDoc::LoadDemoTrack: Wrong File Format!");
        return std::nullopt;
    }
    DemoTrack demoTrack;
    demoTrack.routeFile = kDemoRouteFile;
    demoTrack.points.reserve(r.points.size());
    demoTrack.secondsOfDay.reserve(r.points.size());
    for (const TrackPoint& p : r.points) {
        demoTrack.points.push_back({p.pos.latitude, p.pos.longitude, p.altitude, p.speed, p.course});
        demoTrack.secondsOfDay.push_back(p.hour * 3600 + p.minute * 60 + p.second);
    }
    return demoTrack;
}

namespace {
struct Dms100 {
    char sign;
    int degrees, minutes, fraction;
};
// Works on the absolute value in 64 bits, so even the most negative int32 splits without overflow;
// sign is '-' or a space.
Dms100 Split(int32_t v, int divisor) {
    const int64_t a = std::llabs(int64_t(v));
    Dms100 d{v < 0 ? '-' : ' ', int(a / kMasPerDegree), int(a % kMasPerDegree / kMasPerMinute), 0};
    if (divisor == 100) {
        // Hundredths are read back as whole seconds (h x 60 / 100): the smallest h that gives
        // the second back, so a written whole-second position reads as itself.
        const int64_t seconds = a % kMasPerMinute / kMasPerSecond;
        // 30 s gives (3000 + 59) / 60 = 50, and 50 x 60 / 100 reads back as 30; 59 s gives 99,
        // which reads back as 59. The part below a second was dropped before.
        d.fraction = int((seconds * 100 + 59) / 60);
    } else {
        // Truncated ten-thousandths of the minute, which ParseTrackCoordinate reads back as whole
        // seconds.
        d.fraction = int(a % kMasPerMinute * divisor / kMasPerMinute);
    }
    return d;
}
}  // namespace

// Version 2 lines: no padding, the \260 byte as degree sign, the altitude in feet, and no speed or
// course; the reader derives those again.
std::string FormatTrackLineV2(int day, int month, int year2, const TrackPoint& p) {
    const Dms100 la = Split(p.pos.latitude, 100), lo = Split(p.pos.longitude, 100);
    char line[160];
    // The sign goes in front of the degrees; a positive value has none in version 2.
    std::snprintf(line, sizeof line, "%d.%d.%d %d:%d:%d,%s%d\260%d.%02d,%s%d\260%d.%02d,%d\n", day, month, year2,
                  p.hour, p.minute, p.second, la.sign == '-' ? "-" : "", la.degrees, la.minutes, la.fraction,
                  lo.sign == '-' ? "-" : "", lo.degrees, lo.minutes, lo.fraction,
                  TruncateToInt32(p.altitude * kMetresToFeet));
    return line;
}

// Version 3 lines: fixed widths and a sign character that is a space for positive values and is
// skipped on reading, then altitude in feet, speed and course.
std::string FormatTrackLineV3(int day, int month, int year2, const TrackPoint& p) {
    const Dms100 la = Split(p.pos.latitude, 10000), lo = Split(p.pos.longitude, 10000);
    char line[160];
    std::snprintf(line, sizeof line, "%02d.%02d.%02d %02d:%02d:%02d,%c%02d\260%02d.%04d,%c%02d\260%02d.%04d,%d,%d,%d\n",
                  day, month, year2, p.hour, p.minute, p.second, la.sign, la.degrees, la.minutes, la.fraction, lo.sign,
                  lo.degrees, lo.minutes, lo.fraction, TruncateToInt32(p.altitude * kMetresToFeet), p.speed, p.course);
    return line;
}

}  // namespace trelvo
