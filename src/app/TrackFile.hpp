#pragma once
// Track files (versions 2 and 3), the receive log of the demonstration and the conversions to
// the simulation track. Readers take the file's bytes and never read past a line's end.
#include "foundation/GeoPos.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

inline constexpr const char* kTrackHeaderV2 = "Zozaze Zozezor Track File,Version 2.0";
inline constexpr const char* kTrackHeaderV3 = "Zozaze Zozezor Track File,Version 3.0";
inline constexpr const char* kDemoTrackFile = "Demo.trk";
inline constexpr const char* kReceiveLogFile = "EDGK.trk";
inline constexpr const char* kDemoRouteFile = "Demo.route";
inline constexpr const char* kReceiveLogRouteFile = "Schmallenberg.route";
// Capacity of the recorded track after start-up and "Clear Track".
inline constexpr int kDefaultTrackCapacity = 5760;
// A loaded file sizes the ring to file size / 41 + 10 points.
inline constexpr int kTrackBytesPerPoint = 41;
inline constexpr int kTrackCapacityReserve = 10;
// The receive log: lines starting "recieved:" with 24 bytes as hex pairs from column 19.
inline constexpr const char* kReceiveLogPrefix = "recieved:";
inline constexpr int kReceiveLogFirstColumn = 19;
inline constexpr int kReceiveLogBytes = 24;
inline constexpr double kSemicircleToMas = 0.301748514175;
inline constexpr int kSecondsPerDay = 86400;

struct TrackPoint {
    GeoPos pos;
    int32_t altitude = 0;  // metres
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    int32_t speed = 0;   // knots
    int32_t course = 0;  // degrees
    bool operator==(const TrackPoint&) const = default;
};

struct SimulationPoint {
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t altitude = 0;  // metres
    int32_t speed = 0;     // knots
    int32_t course = 0;
    bool operator==(const SimulationPoint&) const = default;
};

// The recorded track: a ring of points. writePos always lies inside the ring.
struct TrackRing {
    std::vector<TrackPoint> points;  // size = capacity
    int writePos = 0;
    int count = 0;     // points written since the ring was last filled around
    int flushPos = 0;
    int wrapCount = 0;

    int Capacity() const { return static_cast<int>(points.size()); }
    void Clear(int capacity = kDefaultTrackCapacity);
    // Appends one point (the recording step's store and advance).
    void Append(const TrackPoint& p);
    // The points from the oldest to the newest.
    std::vector<TrackPoint> Ordered() const;
};

// Speed in knots (rounded) of distanceKm flown between two times of day (seconds since
// midnight). A later time smaller than the earlier one is a flight across midnight; a zero
// time difference gives nullopt (the caller keeps the previous speed).
std::optional<int32_t> SpeedFromTimes(double distanceKm, int32_t secondsFrom, int32_t secondsTo);

// One track-notation coordinate: [sign]deg 0xB0 min . fraction. fractionDigits 100 (version
// 2, hundredths) or 10000 (version 3). The fraction is taken to whole seconds of arc, as the
// files have always been read.
std::optional<int32_t> ParseTrackCoordinate(std::string_view text, int fractionDivisor);

struct TrackFileResult {
    int version = 0;  // 2 or 3; 0: wrong format
    std::vector<TrackPoint> points;
};

// Parses a whole track file. maxPoints: at most this many lines are read (0: no limit).
TrackFileResult ParseTrackFile(std::string_view bytes, int maxPoints = 0);

// Reads a track file into the ring: capacity file size / 41 + 10, grown to the number of points
// + 10 when the lines are short; write and flush positions after the last point read (always
// inside the ring), so nothing of it is written to a file again. False and a message on failure.
bool LoadTrackFile(const std::filesystem::path& file, TrackRing& ring, std::string* message);

// Every fourth point of the ring (oldest first) as the simulation track.
std::vector<SimulationPoint> ToSimulationTrack(const std::vector<TrackPoint>& points);

// The receive log's points (the first line sets the reference only).
std::vector<SimulationPoint> ParseReceiveLog(std::string_view bytes);

struct DemoTrack {
    std::vector<SimulationPoint> points;
    std::string routeFile;  // the route that goes with it
    // UTC second of the day of each point, when the file records it (empty otherwise).
    std::vector<int32_t> secondsOfDay;
};
// The receive log when present, else "Demo.trk" (version 2). nullopt (and a log line) when
// neither can be read.
std::optional<DemoTrack> LoadDemoTrack(const std::filesystem::path& trackDirectory);

// Formats one version-2 line (the demo track) and one version-3 line (recorded tracks), 8-bit.
std::string FormatTrackLineV2(int day, int month, int year2, const TrackPoint& p);
std::string FormatTrackLineV3(int day, int month, int year2, const TrackPoint& p);

}  // namespace trelvo
