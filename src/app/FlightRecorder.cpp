/*
 * Records the flight: each tick may add a point to the track ring, which is appended in batches to
 * the track file named by the date, and ground speed toggles the recorder between landed and
 * flying. A take-off writes the flight state file so a restart can continue the flight; a landing
 * formats a logbook entry, appends it to the flight log and removes the state file. A failed write
 * keeps its data, the ring's points from flushPos on or the text in pendingLogbookEntry_, for
 * later ticks, flushes and exit, and each failure run is logged once.
 */
#include "app/FlightRecorder.hpp"

#include "app/AppState.hpp"
#include "database/WaypointNear.hpp"
#include "foundation/CoordinateFormat.hpp"
#include "foundation/DebugLog.hpp"
#include "foundation/Rounding.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

#include <cstdio>
#include <cstdlib>

namespace trelvo {

namespace {

// Smallest angle between two courses in degrees, 0 to 180: a = 350 and b = 10 give |340| % 360 =
// 340, which is over 180, so the result is 360 - 340 = 20.
int CourseDifference(int a, int b) {
    const int d = std::abs(a - b) % 360;
    return d > 180 ? 360 - d : d;
}

}  // namespace

// The name comes from the date at flush time, so a flight across midnight writes into two files.
std::string TrackFileName(const platform::CivilTime& date) {
    char name[48];
    std::snprintf(name, sizeof name, "TRK%02d%02d%04d.txt", date.day, date.month, date.year);
    return name;
}

// startTime gets a value even before any take-off has been detected.
FlightRecorder::FlightRecorder() : now_([] { return platform::CurrentClock().UtcNow(); }) {
    track_.Clear();
    flight_.startTime = now_();
}

// An empty function would leave now_ with nothing to call, so it falls back to the UTC clock.
void FlightRecorder::SetTimeSource(TimeSource source) {
    now_ = source ? std::move(source) : TimeSource([] { return platform::CurrentClock().UtcNow(); });
}

// Points recorded in any other mode stay only in the ring and are never marked for a file.
bool FlightRecorder::FlushingRecords() {
    return GetPositionSource() == kGpsReceiving || SimulationKind == kSimulateRoute;
}

std::filesystem::path FlightRecorder::DataFile(const char* name) const {
    return platform::ResolvePath(settings_.dataDirectory, std::string("\\") + name);
}

// Without the attitude display a point is due every 5 ticks, and with it every 25. A course change
// of more than 2 degrees records at once: from 358 to 2 is 4 degrees.
void FlightRecorder::Tick(const GpsFix& fix, bool attitudeDisplay, bool busy) {
    ++recordTicks_;
    if (recordTicks_ >= (attitudeDisplay ? kRecordEveryTicksAttitude : kRecordEveryTicks) ||
        CourseDifference(fix.track, lastRecordedCourse_) > kRecordCourseChange) {
        recordTicks_ = 0;
        lastRecordedCourse_ = fix.track;
        // A replayed track file is shown as it is; nothing is recorded over it.
        if (SimulationKind != kSimulateTrack) RecordTrackPoint(fix);
    }
    // An entry that could not be written at a landing is tried again on each tick until the append
    // succeeds.
    if (!pendingLogbookEntry_.empty()) AppendLogbookEntry();
    // Without a valid position detection is not called at all, so detectTicks_ neither grows nor
    // resets for that tick.
    if (!busy && fix.positionValid) DetectTakeoffOrLanding(fix);
}

// Adding cap keeps the difference from going negative: cap 5760, writePos 3 and flushPos 5750 give
// (3 - 5750 + 5760) % 5760 = 13.
int FlightRecorder::PendingPoints() const {
    const int cap = track_.Capacity();
    if (cap == 0) return 0;
    return (track_.writePos - track_.flushPos + cap) % cap;
}

void FlightRecorder::RecordTrackPoint(const GpsFix& fix) {
    const GeoPos pos{fix.latitude, fix.longitude};
    if (track_.count > 0 && track_.Capacity() > 0) {
        // The last stored slot is the one before writePos, wrapping round: writePos 0 gives cap -
        // 1.
        const int last = (track_.writePos + track_.Capacity() - 1) % track_.Capacity();
        if (track_.points[static_cast<size_t>(last)].pos == pos) return;
    }
    // A simulated route is recorded even when its fix is not flagged valid.
    if (!fix.positionValid && SimulationKind != kSimulateRoute) return;
    const platform::CivilTime t = now_();
    TrackPoint p;
    p.pos = pos;
    p.altitude = fix.altitude;
    p.hour = static_cast<int16_t>(t.hour);
    p.minute = static_cast<int16_t>(t.minute);
    p.second = static_cast<int16_t>(t.second);
    p.speed = RoundHalfUpTruncate(fix.groundSpeed);
    p.course = fix.track;
    // PendingPoints tops out at cap - 1, because equal positions read as zero: with 5759 pending,
    // the append moves writePos onto flushPos.
    const bool wasFull = PendingPoints() == track_.Capacity() - 1;
    track_.Append(p);
    // Unwritten points filling the whole ring: the oldest gives way, so the count of unwritten
    // points never reads as zero.
    if (wasFull && track_.writePos == track_.flushPos) track_.flushPos = (track_.flushPos + 1) % track_.Capacity();
    // A flush is due at 30 pending points. After a failed flush the count stays at 30 or more, so
    // each further point tries the write again.
    if (FlushingRecords()) {
        pendingForFile_ = true;
        if (PendingPoints() >= kFlushEveryPoints) FlushTrackArray();
    }
}

// Writes the slots from flushPos up to writePos as version-3 lines. flushPos moves only after a
// successful write, so on failure the points stay in the ring.
bool FlightRecorder::FlushTrackArray() {
    const int pending = PendingPoints();
    if (pending == 0) return true;
    const platform::CivilTime now = now_();
    const std::string name = TrackFileName(now);
    std::error_code ec;
    // Errors from creating the directory land in ec and are dropped here; the write below fails
    // and reports them instead.
    if (!settings_.trackDirectory.empty() && !std::filesystem::is_directory(settings_.trackDirectory, ec))
        std::filesystem::create_directories(settings_.trackDirectory, ec);
    const std::filesystem::path file = platform::ResolvePath(settings_.trackDirectory, "\\" + name);

    std::string lines;
    const int cap = track_.Capacity();
    for (int k = 0, i = track_.flushPos; k < pending; ++k, i = (i + 1) % cap)
        lines += FormatTrackLineV3(now.day, now.month, now.year - 2000, track_.points[static_cast<size_t>(i)]);

    const std::string header = std::string(kTrackHeaderV3) + "\n";
    bool ok = false;
    std::string error;
    // Three cases: a missing or empty file gets header plus lines; a file holding only the start
    // of the header is rewritten; anything else is appended to.
    const auto size = platform::FileSize(file);
    const auto head = size && *size > 0 ? platform::ReadFileRange(file, 0, header.size()) : std::optional<std::string>();
    if (!size || *size == 0) {
        ok = platform::AppendToFile(file, header + lines, &error);
    } else if (head && head->size() < header.size() && header.compare(0, head->size(), *head) == 0) {
        // A file cut off inside its header (switched off as it was created) holds no point:
        // it is made again, whole.
        ok = platform::WriteFileAtomically(file, header + lines, &error);
    } else {
        // A line cut off at the end stays a line of its own, which readers skip.
        const auto last = platform::ReadFileRange(file, *size - 1, 1);
        // A failed read of the last byte also counts as unterminated, so a newline goes first.
        const bool terminated = last && *last == "\n";
        ok = platform::AppendToFile(file, (terminated ? "" : "\n") + lines, &error);
    }
    if (!ok) {
        // Only the first failure of a run is logged; the next success clears the flag and logs the
        // recovery.
        if (!flushFailureLogged_) {
            flushFailureLogged_ = true;
            DebugLog::Log().Format("CMovingMapDoc::FlushTrackArray: Cannot create %s (%s); %d points kept",
                                   file.c_str(), error.c_str(), pending);
        }
        return false;
    }
    if (flushFailureLogged_) {
        flushFailureLogged_ = false;
        DebugLog::Log().Format("CMovingMapDoc::FlushTrackArray: %s written again", file.c_str());
    }
    track_.flushPos = track_.writePos;
    pendingForFile_ = false;
    return true;
}

// The ring is emptied whatever the flush returns.
void FlightRecorder::ClearTrack() {
    if (pendingForFile_) FlushTrackArray();
    track_.Clear();
    pendingForFile_ = false;
}

void FlightRecorder::FlushAtExit() {
    // While receiving, a flush is tried even if nothing is marked; it returns at once when no
    // points are pending.
    if (pendingForFile_ || GetPositionSource() == kGpsReceiving) FlushTrackArray();
    if (!pendingLogbookEntry_.empty()) AppendLogbookEntry();
}

std::string FlightRecorder::PlaceName(GeoPos pos) const {
    // The default name is the position in degrees and minutes. A waypoint within wpThreshold
    // replaces it with its name, plus the locator in parentheses. The result is cut to 39 UTF-16
    // units so it fits the state file's 40-character field with its terminating zero.
    std::string name = FormatDegMin(pos.latitude, true, true) + FormatDegMin(pos.longitude, false, true);
    if (waypoints_ != nullptr) {
        const int i = FindWaypointNear(*waypoints_, pos.latitude, pos.longitude, settings_.wpThreshold);
        if (i >= 0) {
            const Waypoint& w = (*waypoints_)[static_cast<size_t>(i)];
            name = w.name;
            if (!w.locator.empty()) name += " (" + w.locator + ")";
        }
    }
    return platform::CutToUtf16Units(name, kPlaceNameChars);
}

void FlightRecorder::DetectTakeoffOrLanding(const GpsFix& fix) {
    const double stall = settings_.stallSpeed;
    // The thresholds differ by direction. With stall speed 36, take-off counts above 39.6 and
    // landing below 32.4, so speeds in between never toggle the state.
    const bool candidate =
        flight_.flying ? fix.groundSpeed < kLandingFactor * stall : fix.groundSpeed > kTakeoffFactor * stall;
    if (!candidate) {
        detectTicks_ = 0;
        return;
    }
    // Any tick that is not a candidate resets the count, so the 5 ticks must come in a row.
    if (++detectTicks_ < kTakeoffLandingTicks) return;
    detectTicks_ = 0;
    // The flag flips before logging, because LogTakeoffOrLanding reads it to tell a take-off from
    // a landing.
    flight_.flying = !flight_.flying;
    LogTakeoffOrLanding(fix);
}

void FlightRecorder::LogTakeoffOrLanding(const GpsFix& fix) {
    const std::string place = PlaceName(GeoPos{fix.latitude, fix.longitude});
    const platform::CivilTime now = now_();
    if (flight_.flying) {
        flight_.startPlace = place;
        flight_.startTime = now;
        DebugLog::Log().Format("CMovingMapDoc::LogTakeoffOrLanding: take-off at %s, %02d:%02d:%02d", place.c_str(),
                               now.hour, now.minute, now.second);
        WriteFlightState();
        return;
    }
    flight_.landingTime = now;
    flight_.landingPlace = place;
    DebugLog::Log().Format("CMovingMapDoc::LogTakeoffOrLanding: landing at %s, %02d:%02d:%02d", place.c_str(), now.hour,
                           now.minute, now.second);
    // Simulated flights go into no flight log.
    if (GetPositionSource() == kGpsReceiving) {
        // The text is appended rather than assigned, so an entry still waiting from an earlier
        // landing keeps its place ahead of this one.
        pendingLogbookEntry_ += FormatLogbookEntry(flight_, settings_.texts);
        AppendLogbookEntry();
    }
    std::error_code ec;
    // The state is removed even when the logbook append failed; the entry then lives only in
    // memory until it is written.
    std::filesystem::remove(DataFile(kFlightStateFile), ec);
    flightLogShown = true;
}

bool FlightRecorder::AppendLogbookEntry() {
    const std::filesystem::path file = DataFile(kLogbookFile);
    std::string tail;
    // A one-byte file is read from offset 0. A failed read counts as ending in an empty line, so
    // no separator is added.
    if (const auto size = platform::FileSize(file); size && *size > 0)
        tail = platform::ReadFileRange(file, *size >= 2 ? *size - 2 : 0, 2).value_or("\n\n");
    // An entry cut off by a power loss stays a block of its own; the earlier ones are never
    // rewritten.
    const std::string bytes = std::string(LogbookSeparator(tail)) + platform::Utf8ToLatin1(pendingLogbookEntry_);
    std::string error;
    // On failure pendingLogbookEntry_ is kept whole, and the next call writes the same text.
    if (!platform::AppendToFile(file, bytes, &error)) {
        if (!logbookFailureLogged_) {
            logbookFailureLogged_ = true;
            DebugLog::Log().Format("CMovingMapDoc::LogTakeoffOrLanding: Cannot write %s (%s); the entry is kept",
                                   file.c_str(), error.c_str());
        }
        return false;
    }
    logbookFailureLogged_ = false;
    pendingLogbookEntry_.clear();
    return true;
}

void FlightRecorder::ReadFlightState() {
    // The recorder starts out landed; only a stored state that decodes cleanly can change that.
    flight_.flying = false;
    detectTicks_ = 0;
    const std::filesystem::path file = DataFile(kFlightStateFile);
    const auto bytes = platform::ReadFile(file);
    if (!bytes) return;
    const auto stored = DecodeFlightState(*bytes);
    if (!stored) {
        DebugLog::Log().Format("CMovingMapDoc::ReadFlightState: %s is damaged (%zu bytes); no flight is continued",
                               file.c_str(), bytes->size());
        return;
    }
    // Only the last logbook entry is compared, by date, start time to the second, and start place
    // in its 8-bit form as the file holds it.
    if (stored->flying) {
        // Switched off between writing the flight log and removing the flight state: the flight
        // is in the log already and is not continued (it would be logged twice).
        const auto log = platform::ReadFile(DataFile(kLogbookFile));
        // A missing log parses as empty, so with no entries the flight is continued.
        const LogbookContent content = ParseLogbook(log.value_or(""));
        if (!content.entries.empty()) {
            const LogbookEntry& e = content.entries.back();
            const platform::CivilTime& s = stored->startTime;
            if (e.day == s.day && e.month == s.month && e.year == s.year && e.startHour == s.hour &&
                e.startMinute == s.minute && e.startSecond == s.second &&
                e.startPlace == platform::Utf8ToLatin1(stored->startPlace)) {
                DebugLog::Log().Format("CMovingMapDoc::ReadFlightState: the flight of %s is logged already", file.c_str());
                std::error_code ec;
                std::filesystem::remove(file, ec);
                return;
            }
        }
    }
    // Landing time and place are not restored; a stored landed state leaves flying false.
    flight_.flying = stored->flying;
    flight_.startPlace = stored->startPlace;
    flight_.startTime = stored->startTime;
    if (flight_.flying)
        DebugLog::Log().Format("CMovingMapDoc::ReadFlightState: flight from %s at %02d:%02d:%02d continues",
                               flight_.startPlace.c_str(), flight_.startTime.hour, flight_.startTime.minute,
                               flight_.startTime.second);
}

bool FlightRecorder::WriteFlightState() {
    const std::filesystem::path file = DataFile(kFlightStateFile);
    std::string error;
    // Each failure is logged; there is no once-only flag here, and the flight goes on either way.
    if (!platform::WriteFileAtomically(file, EncodeFlightState(flight_), &error)) {
        DebugLog::Log().Format("CMovingMapDoc::WriteFlightState: Cannot write %s (%s)", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace trelvo
