/*
 * Replays a recorded flight through the warning monitor without a window. The log is read as a
 * track file when its first 64 bytes parse with a nonzero version, and as NMEA text otherwise.
 * Either way it becomes a list of LogSample whose seconds rise strictly and continue past 86400
 * after midnight. WarningLinesAlongLog then steps through every second from the first sample to
 * the last. At each second it feeds the latest earlier-or-equal sample, the setup's settings and
 * the terrain height to a WarningMonitor, and writes each event as one JSON line stamped with that
 * second's time of day.
 */
#include "app/WarningReplay.hpp"

#include "app/SetupStore.hpp"
#include "app/TrackFile.hpp"
#include "app/WarningOutput.hpp"
#include "charts/TerrainModel.hpp"
#include "database/AirspaceLoader.hpp"
#include "foundation/Geometry.hpp"
#include "navigation/Warnings.hpp"
#include "platform/Files.hpp"
#include "sensors/NmeaContext.hpp"
#include "sensors/NmeaParser.hpp"

namespace trelvo {

namespace {

constexpr double kMinutesToKm = 0.0308667;  // knots x minutes -> km

// One position of the log at a second of the day (a later day continues past 86400).
struct LogSample {
    // Seconds since midnight of the log's first day; AppendSample adds 86400 for each midnight
    // crossed.
    int64_t second = 0;
    int32_t latitude = 0;
    int32_t longitude = 0;
    double altitude = 0;  // metres
    double speed = 0;     // knots
    int32_t track = 0;
};

int64_t SecondsOf(int h, int m, int sec) { return int64_t(h) * 3600 + m * 60 + sec; }

// Keeps the times increasing across midnight: a step back of more than half a day is a new day.
void AppendSample(std::vector<LogSample>& samples, LogSample s, int64_t& dayOffset) {
    // dayOffset carries every earlier midnight crossing. For example, if the last sample is at
    // 86390 (23:59:50) and the new one at 5 (00:00:05), then 5 < 86390 - 43200, so the offset
    // becomes 86400 and the sample is stored as 86405. A smaller step back, such as 20 seconds, is
    // dropped by the checks below, so the list stays strictly increasing.
    s.second += dayOffset;
    if (!samples.empty() && s.second < samples.back().second - 43200) {
        dayOffset += 86400;
        s.second += 86400;
    }
    if (!samples.empty() && samples.back().second == s.second)
        samples.back() = s;  // the later sentence of the same second
    else if (samples.empty() || s.second > samples.back().second)
        samples.push_back(s);
}

// Every line runs through one parser context, so a position from one sentence and a time from
// another combine in the fix. The fix is snapshotted after each line, and AppendSample keeps the
// last snapshot of each second.
std::vector<LogSample> NmeaSamples(const std::string& text) {
    std::vector<LogSample> samples;
    NmeaContext context;
    context.SetSource(PositionSource::GpsReceiving);
    const NmeaSource source{PortRole::Gps, nullptr};
    int64_t dayOffset = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty()) continue;
        ParseNMEA(context, line, source);
        const GpsFix fix = context.fix.Snapshot();
        const std::string_view time = fix.UtcTimeDate();
        // Lines before the first valid position, or without six leading time digits hhmmss, add
        // nothing.
        if (!fix.positionValid || time.size() < 6) continue;
        const auto digit = [&](size_t i) { return time[i] - '0'; };
        bool digits = true;
        for (size_t i = 0; i < 6; ++i) digits = digits && time[i] >= '0' && time[i] <= '9';
        if (!digits) continue;
        LogSample s;
        s.second = SecondsOf(digit(0) * 10 + digit(1), digit(2) * 10 + digit(3), digit(4) * 10 + digit(5));
        s.latitude = fix.latitude;
        s.longitude = fix.longitude;
        s.altitude = fix.altitude;
        s.speed = fix.groundSpeed;
        s.track = fix.track;
        AppendSample(samples, s, dayOffset);
    }
    return samples;
}

std::vector<LogSample> TrackSamples(const std::vector<TrackPoint>& points) {
    std::vector<LogSample> samples;
    int64_t dayOffset = 0;
    for (const TrackPoint& p : points) {
        LogSample s;
        s.second = SecondsOf(p.hour, p.minute, p.second);
        s.latitude = p.pos.latitude;
        s.longitude = p.pos.longitude;
        s.altitude = p.altitude;
        s.speed = p.speed;
        s.track = p.course;
        AppendSample(samples, s, dayOffset);
    }
    return samples;
}

}  // namespace

std::optional<std::vector<std::string>> WarningLinesAlongLog(const std::filesystem::path& dir,
                                                             const std::filesystem::path& log,
                                                             std::optional<int> margin, LoadFeedback& feedback,
                                                             std::string* error) {
    SetupStore setup;
    setup.Load(dir / kSetupFileName, dir, 96);
    WarningSettings settings;
    // A margin from the caller wins over the setup's SafetyMargin; the other settings come from
    // the setup only.
    settings.safetyMargin = margin.value_or(setup.safetyMargin);
    settings.minAltitude = setup.minAltitude;
    settings.minSpeed = setup.minSpeed;
    settings.warnFlags = setup.warnFlags;

    AirspaceDatabase db;
    XMLLoadAirspace(db, dir, feedback);
    TerrainModel terrain;
    terrain.LoadTerrain(dir);

    const auto bytes = platform::ReadFile(log);
    if (!bytes) {
        if (error) *error = "cannot read " + log.string();
        return std::nullopt;
    }
    std::vector<LogSample> samples;
    if (ParseTrackFile(bytes->substr(0, 64)).version != 0) {
        const TrackFileResult track = ParseTrackFile(*bytes);
        samples = TrackSamples(track.points);
    } else {
        samples = NmeaSamples(*bytes);
    }
    if (samples.empty()) {
        if (error) *error = "no positions in " + log.string();
        return std::nullopt;
    }

    std::vector<std::string> lines;
    WarningMonitor monitor;
    monitor.SetDatabase(&db);
    size_t at = 0;
    // One evaluation per second of log time, holding the last sample through gaps. For example,
    // samples at 10 and 13 give evaluations at 10, 11 and 12 with the first sample and at 13 with
    // the second.
    for (int64_t second = samples.front().second; second <= samples.back().second; ++second) {
        while (at + 1 < samples.size() && samples[at + 1].second <= second) ++at;
        const LogSample& s = samples[at];
        WarningInput in;
        in.aircraft = GeoPos{s.latitude, s.longitude};
        // With headingLineUnit 1 the length is used as kilometres directly. Otherwise it counts
        // minutes of flight at the sample's speed: 2 minutes at 120 knots gives 2 * 120 *
        // 0.0308667 ≈ 7.41 km.
        const double km = setup.headingLineUnit == 1 ? setup.headingLineLen
                                                     : setup.headingLineLen * s.speed * kMinutesToKm;
        in.headingLineEnd = RhumbDestination(in.aircraft, s.track, km);
        in.altitudeMetres = s.altitude;
        int32_t ground = kUnknownTerrainElevation;
        terrain.TerrainElevation(s.latitude, s.longitude, &ground);
        in.groundMetres = ground;
        in.groundSpeed = s.speed;
        monitor.Evaluate(in, settings);
        // Sounds are taken and dropped each second; only events are reported.
        monitor.TakeSounds();
        platform::CivilTime utc;
        // The day offset is removed for the stamp, so second 86405 prints as 00:00:05.
        const int64_t ofDay = second % 86400;
        utc.hour = static_cast<int>(ofDay / 3600);
        utc.minute = static_cast<int>(ofDay / 60 % 60);
        utc.second = static_cast<int>(ofDay % 60);
        for (const WarningEvent& e : monitor.TakeEvents()) lines.push_back(WarningEventJson(e, utc));
    }
    return lines;
}


}  // namespace trelvo
