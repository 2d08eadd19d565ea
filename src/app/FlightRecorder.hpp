#pragma once
// The recording of the flight, part of the document: the track ring filled every few seconds,
// appended to the track file of the day, take-off and landing detected from the ground speed
// and written to the flight log. Driven once per tick of the view's timer on the user-interface
// thread; nothing here needs a window, so a dialog in front of the map does not stop it.
#include "app/FlightLog.hpp"
#include "app/TrackFile.hpp"
#include "database/Waypoint.hpp"
#include "platform/Clock.hpp"
#include "sensors/GpsFix.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace trelvo {

// A track file of the day: "TRK%02d%02d%04d.txt" of day, month and year.
std::string TrackFileName(const platform::CivilTime& date);

// Points recorded and not yet in a file that make a flush due.
inline constexpr int kFlushEveryPoints = 30;
// Ticks between two recorded points: 5 at one tick a second, 25 with the attitude display.
inline constexpr int kRecordEveryTicks = 5;
inline constexpr int kRecordEveryTicksAttitude = 25;
// A course change of more than this records a point at once.
inline constexpr int kRecordCourseChange = 2;
// Consecutive ticks above 1.1 x or below 0.9 x "StallSpeed" that make a take-off or landing.
inline constexpr int kTakeoffLandingTicks = 5;
inline constexpr double kTakeoffFactor = 1.1;
inline constexpr double kLandingFactor = 0.9;

struct RecorderSettings {
    std::filesystem::path trackDirectory;  // track files
    std::filesystem::path dataDirectory;   // "Logbook.txt", "LogState.dat"
    int stallSpeed = 36;                   // knots
    int wpThreshold = 60000;               // milliseconds of arc
    LogbookTexts texts;
};

class FlightRecorder {
public:
    using TimeSource = std::function<platform::CivilTime()>;

    FlightRecorder();

    void Configure(const RecorderSettings& settings) { settings_ = settings; }
    const RecorderSettings& Settings() const { return settings_; }
    // The time of the records (the GPS time while a receiver gives positions); the clock by
    // default.
    void SetTimeSource(TimeSource source);
    // The database that names places; null: places are positions.
    void SetWaypoints(const std::vector<Waypoint>* points) { waypoints_ = points; }

    // One tick of the view's timer: the recording step when due, then (unless the document is
    // busy loading) take-off and landing detection on a valid fix.
    void Tick(const GpsFix& fix, bool attitudeDisplay, bool busy);

    void RecordTrackPoint(const GpsFix& fix);
    // Appends the points not yet written to the track file of the day. False (logged once,
    // the points kept for the next try) when the file cannot be written.
    bool FlushTrackArray();
    // Empties the ring (capacity 5760); points recorded from a receiver are written first.
    void ClearTrack();
    // At exit: the points not yet written, when they came from a receiver.
    void FlushAtExit();

    void LogTakeoffOrLanding(const GpsFix& fix);
    // The flying flag is cleared; a stored flight state continues the flight it describes.
    void ReadFlightState();
    bool WriteFlightState();

    // The place name of a position: the database point near it, or the position itself.
    std::string PlaceName(GeoPos pos) const;

    TrackRing& Track() { return track_; }
    const TrackRing& Track() const { return track_; }
    int PendingPoints() const;
    const FlightState& Flight() const { return flight_; }
    // Set at each landing, for the flight log view; the view clears it when shown.
    bool flightLogShown = false;

private:
    void DetectTakeoffOrLanding(const GpsFix& fix);
    bool AppendLogbookEntry();
    std::filesystem::path DataFile(const char* name) const;
    // The points are written to files in this run (receiver or route simulation).
    static bool FlushingRecords();

    RecorderSettings settings_;
    TimeSource now_;
    const std::vector<Waypoint>* waypoints_ = nullptr;
    TrackRing track_;
    FlightState flight_;
    int recordTicks_ = 0;
    int lastRecordedCourse_ = 0;
    int detectTicks_ = 0;
    // Points that belong in a track file are waiting in the ring.
    bool pendingForFile_ = false;
    bool flushFailureLogged_ = false;
    // An entry that could not be written yet; tried again on every tick and at exit.
    std::string pendingLogbookEntry_;
    bool logbookFailureLogged_ = false;
};

}  // namespace trelvo
