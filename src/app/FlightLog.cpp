/*
 * Stores the in-flight state as a fixed-size binary record and builds and parses the plain-text
 * logbook. EncodeFlightState writes one flag byte, the start place as little-endian UTF-16 padded
 * with zeros, and eight 16-bit time fields. DecodeFlightState accepts only records of exactly that
 * size with a terminated place and a plausible time. FormatLogbookEntry writes three-line blocks
 * ending in a blank line; ParseLogbook reads back blocks separated by blank lines.
 * LogbookSeparator picks what to write before appending, so entries stay one blank line apart.
 */
#include "app/FlightLog.hpp"

#include "platform/Text.hpp"

#include <cstdio>
#include <cstring>

namespace trelvo {

namespace {

void Put16(std::string& out, int value) {
    // The value is truncated to 16 bits and written low byte first. For example, 2024 (0x07E8)
    // becomes 0xE8, 0x07.
    const auto v = static_cast<uint16_t>(value);
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

int Get16(std::string_view bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

bool PlausibleTime(const platform::CivilTime& t) {
    if (t.year < 1980 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1) return false;
    // The month table allows 29 days in February for every year.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.day > kDays[t.month - 1]) return false;
    return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 &&
           t.millisecond >= 0 && t.millisecond < 1000;
}

std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // A trailing newline yields no final empty line, because the loop stops when start reaches the
    // end. For example, "a\n\nb" gives "a", "", "b".
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Exactly `digits` decimal digits at text[at].
bool Number(std::string_view text, size_t at, size_t digits, int& value) {
    // Checks the bounds first, so a short text fails instead of reading past its end.
    if (at + digits > text.size()) return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "hh:mm:ss" making up the whole text.
bool ClockTime(std::string_view text, int& h, int& m, int& s) {
    return text.size() == 8 && Number(text, 0, 2, h) && text[2] == ':' && Number(text, 3, 2, m) && text[5] == ':' &&
           Number(text, 6, 2, s);
}

// "Label: place, hh:mm:ss".
bool PlaceLine(std::string_view line, std::string& place, int& h, int& m, int& s) {
    // Uses the first ": " and the last ", ", so a place may contain commas. For example, "Start:
    // Field, North, 10:15:30" gives the place "Field, North".
    const size_t colon = line.find(": ");
    const size_t comma = line.rfind(", ");
    if (colon == std::string_view::npos || comma == std::string_view::npos || comma < colon + 2) return false;
    if (!ClockTime(line.substr(comma + 2), h, m, s)) return false;
    place = std::string(line.substr(colon + 2, comma - colon - 2));
    return true;
}

// "Label: dd.mm.yyyy   Label: hh:mm".
bool DateLine(std::string_view line, LogbookEntry& e) {
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return false;
    const size_t at = colon + 2;
    // The fixed layout is two-digit day, dot, two-digit month, dot, four-digit year, then exactly
    // three spaces.
    if (!Number(line, at, 2, e.day) || line.substr(at + 2, 1) != "." || !Number(line, at + 3, 2, e.month) ||
        line.substr(at + 5, 1) != "." || !Number(line, at + 6, 4, e.year) || line.substr(at + 10, 3) != "   ")
        return false;
    const std::string_view rest = line.substr(at + 13);
    const size_t colon2 = rest.find(": ");
    if (colon2 == std::string_view::npos) return false;
    const std::string_view hm = rest.substr(colon2 + 2);
    return hm.size() == 5 && Number(hm, 0, 2, e.flightHours) && hm[2] == ':' && Number(hm, 3, 2, e.flightMinutes);
}

}  // namespace

int DayOfWeek(const platform::CivilTime& t) {
    // 1970-01-01 was a Thursday.
    const int64_t days = platform::DaysFromCivil(t.year, t.month, t.day);
    // Day 0 gives 4, so Sunday is 0. For example, 1970-01-04 gives (3 + 4) % 7 = 0. The extra +7
    // keeps dates before 1970 from going negative.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::string EncodeFlightState(const FlightState& state) {
    std::string out;
    out.reserve(kFlightStateBytes);
    out.push_back(state.flying ? 1 : 0);
    // The place is cut to kPlaceNameChars and then padded to kPlaceFieldChars, so the decoder
    // finds a zero terminator when the field is longer than the name.
    std::u16string place = platform::Utf8ToUtf16(platform::CutToUtf16Units(state.startPlace, kPlaceNameChars));
    place.resize(kPlaceFieldChars, u'\0');
    for (char16_t c : place) Put16(out, c);
    const platform::CivilTime& t = state.startTime;
    // The day of the week is derived from the date, not taken from the state; decoding skips it.
    for (int v : {t.year, t.month, DayOfWeek(t), t.day, t.hour, t.minute, t.second, t.millisecond}) Put16(out, v);
    return out;
}

std::optional<FlightState> DecodeFlightState(std::string_view bytes) {
    if (bytes.size() != kFlightStateBytes) return std::nullopt;
    const auto flag = static_cast<uint8_t>(bytes[0]);
    // Any flag byte other than 0 or 1 rejects the record.
    if (flag > 1) return std::nullopt;
    std::u16string place;
    bool terminated = false;
    for (size_t i = 0; i < kPlaceFieldChars; ++i) {
        const auto c = static_cast<char16_t>(Get16(bytes, 1 + 2 * i));
        if (c == 0) {
            terminated = true;
            break;
        }
        place.push_back(c);
    }
    // A place field with no zero terminator rejects the record.
    if (!terminated) return std::nullopt;
    const size_t t0 = 1 + 2 * kPlaceFieldChars;
    FlightState state;
    state.flying = flag == 1;
    state.startPlace = platform::Utf16ToUtf8(place);
    platform::CivilTime& t = state.startTime;
    t.year = Get16(bytes, t0);
    t.month = Get16(bytes, t0 + 2);
    // Offset t0 + 4 holds the day of the week, which is not read back.
    t.day = Get16(bytes, t0 + 6);
    t.hour = Get16(bytes, t0 + 8);
    t.minute = Get16(bytes, t0 + 10);
    t.second = Get16(bytes, t0 + 12);
    t.millisecond = Get16(bytes, t0 + 14);
    if (!PlausibleTime(t)) return std::nullopt;
    return state;
}

int64_t FlightSeconds(const platform::CivilTime& start, const platform::CivilTime& landing) {
    const int64_t ms = platform::MillisecondsFromCivil(landing) - platform::MillisecondsFromCivil(start);
    // A landing at or before the start counts as zero seconds.
    return ms > 0 ? ms / 1000 : 0;
}

std::string FormatLogbookEntry(const FlightState& f, const LogbookTexts& texts) {
    const int64_t seconds = FlightSeconds(f.startTime, f.landingTime);
    // Hours wrap at 24. For example, 5400 s gives 01:30, but 90060 s gives 01:01.
    const int hours = static_cast<int>(seconds / 3600 % 24);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const platform::CivilTime& s = f.startTime;
    const platform::CivilTime& l = f.landingTime;
    char head[160];
    std::snprintf(head, sizeof head, "%s: %02d.%02d.%4d   %s: %02d:%02d\n", texts.date.c_str(), s.day, s.month,
                  s.year, texts.flightTime.c_str(), hours, minutes);
    char start[32], landing[32];
    std::snprintf(start, sizeof start, ", %02d:%02d:%02d\n", s.hour, s.minute, s.second);
    std::snprintf(landing, sizeof landing, ", %02d:%02d:%02d\n\n", l.hour, l.minute, l.second);
    // Labels and places may be longer than any fixed buffer: joined as strings.
    return std::string(head) + texts.start + ": " + f.startPlace + start + texts.landing + ": " + f.landingPlace +
           landing;
}

LogbookContent ParseLogbook(std::string_view bytes) {
    LogbookContent content;
    std::vector<std::string_view> block;
    auto finish = [&] {
        // Extra blank lines leave an empty block, which is neither counted nor stored.
        if (block.empty()) return;
        LogbookEntry e;
        // A block counts as an entry only with exactly three well-formed lines; anything else is
        // counted as broken.
        if (block.size() == 3 && DateLine(block[0], e) &&
            PlaceLine(block[1], e.startPlace, e.startHour, e.startMinute, e.startSecond) &&
            PlaceLine(block[2], e.landingPlace, e.landingHour, e.landingMinute, e.landingSecond))
            content.entries.push_back(std::move(e));
        else
            ++content.brokenBlocks;
        block.clear();
    };
    for (std::string_view line : Lines(bytes)) {
        if (line.empty()) finish();
        else block.push_back(line);
    }
    finish();
    return content;
}

std::string_view LogbookSeparator(std::string_view fileTail) {
    if (fileTail.empty()) return "";
    // A file already ending in a blank line needs nothing; one newline needs a second; any other
    // text needs two. An empty file needs none.
    if (fileTail.size() >= 2 && fileTail.substr(fileTail.size() - 2) == "\n\n") return "";
    if (fileTail.back() == '\n') return "\n";
    return "\n\n";
}

}  // namespace trelvo
