#pragma once
// The flight's own records: the state of a flight in progress ("LogState.dat", 97 bytes, so a
// flight survives switching the device off in the air) and the pilot's flight log
// ("Logbook.txt", one text entry per flight, 8-bit). Pure conversions; the recorder does the
// file work.
#include "platform/Clock.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

inline constexpr const char* kLogbookFile = "Logbook.txt";
inline constexpr const char* kFlightStateFile = "LogState.dat";
// Flag byte, 40 UTF-16 place characters, eight 16-bit time fields.
inline constexpr size_t kFlightStateBytes = 97;
inline constexpr size_t kPlaceFieldChars = 40;
// A place name keeps one character of its field for the terminating zero.
inline constexpr size_t kPlaceNameChars = kPlaceFieldChars - 1;

struct FlightState {
    bool flying = false;
    std::string startPlace;  // UTF-8, at most kPlaceNameChars UTF-16 units
    platform::CivilTime startTime;
    platform::CivilTime landingTime;
    std::string landingPlace;
};

// The 97 bytes of "LogState.dat": flying flag, start place, start time as a system-time record
// (year, month, day of week, day, hour, minute, second, milliseconds), little-endian.
std::string EncodeFlightState(const FlightState& state);
// Only a record of exactly 97 bytes with a flag of 0 or 1, a terminated place text and a
// plausible start time is taken; anything else is nullopt (a damaged file starts no flight).
std::optional<FlightState> DecodeFlightState(std::string_view bytes);

// Sunday 0 .. Saturday 6.
int DayOfWeek(const platform::CivilTime& t);

// Seconds from take-off to landing; a landing before the take-off (a clock set back, a
// restored flight state of another day) counts 0.
int64_t FlightSeconds(const platform::CivilTime& start, const platform::CivilTime& landing);

// The labels of an entry (texts 347 to 350 of the current language).
struct LogbookTexts {
    std::string date = "Date";
    std::string flightTime = "Flighttime";
    std::string start = "Start";
    std::string landing = "Landing";
};

// One entry, UTF-8 (written in the 8-bit code page): "Date: 30.05.2018   Flighttime: 04:53",
// "Start: place, 11:12:38", "Landing: place, 16:06:06", then an empty line.
std::string FormatLogbookEntry(const FlightState& flight, const LogbookTexts& texts);

struct LogbookEntry {
    int day = 0, month = 0, year = 0;
    int flightHours = 0, flightMinutes = 0;
    std::string startPlace;  // as in the file (8-bit)
    int startHour = 0, startMinute = 0, startSecond = 0;
    std::string landingPlace;
    int landingHour = 0, landingMinute = 0, landingSecond = 0;
};

struct LogbookContent {
    std::vector<LogbookEntry> entries;
    int brokenBlocks = 0;  // blocks between empty lines that are no complete entry
};

// Reads a flight log in any language: the labels are whatever stands before ": ".
LogbookContent ParseLogbook(std::string_view bytes);

// What must precede a new entry so that it starts its own block whatever the file's end looks
// like: "" after an empty line, "\n" after a complete line, "\n\n" after a cut one.
std::string_view LogbookSeparator(std::string_view fileTail);

}  // namespace trelvo
