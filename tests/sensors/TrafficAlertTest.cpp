// The traffic alarm, its clock position, text and spoken clips, the labels, the radar inset's
// range and hold time, the per-tick monitor (ageing, speech, fault) and the generated traffic of
// a flight log.
#include "sensors/NmeaParser.hpp"
#include "sensors/TrafficAlert.hpp"
#include "sensors/TrafficMonitor.hpp"
#include "sensors/TrafficScenario.hpp"
#include "sensors/TrafficSpeech.hpp"
#include "SensorsTestSupport.hpp"

#include "platform/Sound.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace trelvo {
namespace {

using Clips = std::vector<std::string>;

FlarmStatus ReadyStatus(int level, int bearing, int vertical, int distance, int type = kAlarmTypeAircraft) {
    // The first four fields are fixed at values the tests treat as a ready unit. Test 875 shows
    // that zeroing gpsState or powerState suppresses the alarm.
    return FlarmStatus{3, 1, 2, 1, level, bearing, type, vertical, distance};
}

TrafficTarget Target(const char* id, int level, int north, int east, int vertical = 0) {
    TrafficTarget t;
    // snprintf truncates an over-long id to the array and always terminates it.
    std::snprintf(t.id, sizeof t.id, "%s", id);
    t.alarmLevel = level;
    t.relativeNorth = north;
    t.relativeEast = east;
    t.relativeVertical = vertical;
    return t;
}

// ---- Clock position ----

TEST(TrafficClockTest, EveryBearingSectorGivesItsHour) {
    // Each bearing maps to the nearest multiple of 30 degrees, with 0 giving 12. Values out of
    // range wrap first: 375 → 15 → 1 o'clock, and -745 → 335 → 11. The boundaries are 14 → 12 and
    // 15 → 1 on the right, and -15 → 12 and -16 → 11 on the left.
    const std::map<int, int> cases = {
        {0, 12},  {1, 12},  {14, 12}, {15, 1},   {44, 1},   {45, 2},   {90, 3},    {135, 5},  {180, 6},
        {-90, 9}, {-30, 11}, {345, 12}, {359, 12}, {360, 12}, {375, 1},  {-1, 12},   {-15, 12}, {-16, 11},
        {-180, 6}, {720, 12}, {-735, 12}, {-745, 11}};
    for (const auto& [bearing, clock] : cases) EXPECT_EQ(ClockPosition(bearing), clock) << bearing;
    // Each hour covers 30 degrees, centred on it, and nothing falls outside 1 to 12.
    for (int bearing = -1080; bearing <= 1080; ++bearing) {
        const int clock = ClockPosition(bearing);
        ASSERT_GE(clock, 1) << bearing;
        ASSERT_LE(clock, 12) << bearing;
        // Normalises the bearing to 0–359 and takes the hour's centre, where 12 o'clock is 0. The
        // smaller of the two circular distances must be at most 15 degrees.
        const int degrees = ((bearing % 360) + 360) % 360;
        const int centre = clock * 30 % 360;
        const int off = std::min((degrees - centre + 360) % 360, (centre - degrees + 360) % 360);
        ASSERT_LE(off, 15) << bearing;
    }
}

// ---- Alarm, text and clips ----

TEST(TrafficAlarmTest, TextAndClipsFollowKindBearingAndHeight) {
    struct Case {
        FlarmStatus status;
        const char* text;
        Clips clips;
    };
    // Above or below comes from the sign of the vertical offset, and 0 counts as above, as in the
    // third case. The obstacle type changes the first word and the first clip.
    const Case cases[] = {
        {ReadyStatus(2, 90, 120, 400), "Traffic 3 o'clock above", {"traffic.wav", "3.wav", "oclock.wav", "above.wav"}},
        {ReadyStatus(1, -30, -40, 700), "Traffic 11 o'clock below", {"traffic.wav", "11.wav", "oclock.wav", "below.wav"}},
        {ReadyStatus(1, 3, 0, 700), "Traffic 12 o'clock above", {"traffic.wav", "12.wav", "oclock.wav", "above.wav"}},
        {ReadyStatus(3, 15, -5, 100, kAlarmTypeObstacle), "Obstacle 1 o'clock below",
         {"obstacle.wav", "1.wav", "oclock.wav", "below.wav"}},
        // Unknown bearing: no number and no clock.
        {ReadyStatus(1, kUnknownBearing, 50, 300), "Traffic above", {"traffic.wav", "above.wav"}},
    };
    for (const Case& c : cases) {
        const auto alarm = CurrentTrafficAlarm(c.status, {});
        ASSERT_TRUE(AlarmActive(alarm)) << c.text;
        EXPECT_EQ(TrafficAlertText(*alarm), c.text);
        EXPECT_EQ(TrafficAlertClips(*alarm), c.clips) << c.text;
    }
    // Every clip an alert plays is one of the sound data's clips.
    const Clips all = AllTrafficAlertClips();
    const std::set<std::string> known(all.begin(), all.end());
    // A vertical of -1 and a step of 7 degrees reach every hour, so each hour clip, "below" and
    // "oclock" are checked against the known set.
    for (int bearing = -180; bearing < 180; bearing += 7)
        for (const std::string& clip : TrafficAlertClips(*CurrentTrafficAlarm(ReadyStatus(1, bearing, -1, 1), {})))
            EXPECT_TRUE(known.count(clip)) << clip;
}

TEST(TrafficAlarmTest, UnitMustBeReadyAndUndirectedTargetsCanRaiseTheAlarm) {
    FlarmStatus noGps = ReadyStatus(2, 90, 0, 100);
    noGps.gpsState = 0;
    EXPECT_FALSE(CurrentTrafficAlarm(noGps, {}).has_value());
    FlarmStatus noPower = ReadyStatus(2, 90, 0, 100);
    noPower.powerState = 0;
    EXPECT_FALSE(CurrentTrafficAlarm(noPower, {}).has_value());

    // Level 0 is no alarm.
    EXPECT_FALSE(AlarmActive(CurrentTrafficAlarm(ReadyStatus(0, 90, 0, 100), {})));

    // A target without direction above the status' level replaces it; one at the same level
    // or with a direction does not.
    const std::vector<TrafficTarget> targets = {Target("AAAAAA", 2, 300, 200), Target("BBBBBB", 1, 900, kNoDirection, -60),
                                                Target("CCCCCC", 2, 450, kNoDirection, -80)};
    // C has level 2 and no direction, above the status level 1, so it replaces the status: the
    // alarm takes its level, an unknown bearing, its vertical -80 and its relativeNorth 450 as
    // distance. A has a direction and B only level 1, so neither replaces it.
    const auto alarm = CurrentTrafficAlarm(ReadyStatus(1, 45, 10, 800), targets);
    ASSERT_TRUE(alarm.has_value());
    EXPECT_EQ(*alarm, (TrafficAlarm{2, kAlarmTypeAircraft, kUnknownBearing, -80, 450}));
    EXPECT_EQ(TrafficAlertText(*alarm), "Traffic below");
}

// ---- Labels and the inset ----

TEST(TrafficLabelTest, RelativeAltitudeInHundredsOfFeet) {
    // Metres become hundreds of feet, truncated rather than rounded: 30 m is 98.4 ft → +00, 31 m
    // is 101.7 ft → +01, 500 m is 1640 ft → +16. The sign is always shown. The positive side stops
    // at +99, while -4000 m still gives -131.
    const std::map<int, std::string> cases = {{500, "+16"},  {-2500, "-82"}, {4000, "+99"}, {3018, "+99"},
                                              {0, "+00"},    {20, "+00"},    {-20, "+00"},  {-4000, "-131"},
                                              {30, "+00"},   {31, "+01"}};
    for (const auto& [metres, label] : cases) EXPECT_EQ(RelativeAltitudeLabel(metres), label) << metres;
    EXPECT_EQ(InsetHeightLabel(500), "+16");
    EXPECT_EQ(InsetHeightLabel(-4000), "-131");
}

TEST(TrafficInsetTest, RangeInStepsOf500Metres) {
    // 299 m fits the 500 m range, but 300 m already needs 1000. Negative distances behave like 0,
    // and the largest int gives 1000500 without wrapping.
    const std::map<int, int> cases = {{0, 500}, {299, 500}, {300, 1000}, {1301, 2000}, {-50, 500}, {2147483647, 1000500}};
    for (const auto& [distance, range] : cases) EXPECT_EQ(InsetRangeMetres(distance), range) << distance;
}

TEST(TrafficInsetTest, StaysTenTicksAfterTheAlarmFiftyWithTheAttitudeDisplay) {
    // Tick returns whether the inset shows. It stays visible for `hold` ticks after the last alarm
    // tick and hides on the next one.
    for (const bool attitude : {false, true}) {
        const int hold = attitude ? 50 : 10;
        TrafficInsetTimer timer;
        EXPECT_FALSE(timer.Tick(false, attitude));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(timer.Tick(true, attitude));
        for (int i = 0; i < hold; ++i) EXPECT_TRUE(timer.Tick(false, attitude)) << i;
        EXPECT_FALSE(timer.Tick(false, attitude));
        // A new alarm while the inset is held restarts the full hold.
        EXPECT_TRUE(timer.Tick(true, attitude));
        for (int i = 0; i < hold / 2; ++i) timer.Tick(false, attitude);
        EXPECT_TRUE(timer.Tick(true, attitude));
        for (int i = 0; i < hold; ++i) EXPECT_TRUE(timer.Tick(false, attitude)) << i;
        EXPECT_FALSE(timer.Tick(false, attitude));
    }
}

// ---- The monitor: ageing, speech, fault ----

TEST(TrafficMonitorTest, TargetsAgeOncePerSecondOfTicks) {
    struct Case {
        int tickMs;
        int ticksKept;  // ticks after which the target is still listed
    };
    // Targets are dropped after five seconds without a report: the 5th 1000 ms tick, the 25th 200
    // ms tick (25 × 200 = 5000), or the 10th 500 ms tick.
    for (const Case c : {Case{1000, 4}, Case{200, 24}, Case{500, 9}}) {
        TrafficStore store;
        TrafficMonitor monitor;
        store.MergeTrafficTarget(Target("DD8F12", 0, 100, 100));
        for (int i = 0; i < c.ticksKept; ++i) monitor.Tick(store, {c.tickMs, false, false});
        EXPECT_EQ(store.Targets().size(), 1u) << c.tickMs;
        monitor.Tick(store, {c.tickMs, false, false});
        EXPECT_TRUE(store.Targets().empty()) << c.tickMs;  // five seconds without a report
    }
    // An update restores the full time.
    TrafficStore store;
    TrafficMonitor monitor;
    store.MergeTrafficTarget(Target("DD8F12", 0, 100, 100));
    for (int i = 0; i < 4; ++i) monitor.Tick(store, {1000, false, false});
    // Merging the same id replaces the stored position and restarts its age.
    store.MergeTrafficTarget(Target("DD8F12", 0, 120, 100));
    for (int i = 0; i < 4; ++i) monitor.Tick(store, {1000, false, false});
    ASSERT_EQ(store.Targets().size(), 1u);
    EXPECT_EQ(store.Targets()[0].relativeNorth, 120);
}

// The reader thread merges while the view ticks (ages) and copies; neither waits for the other
// longer than a copy, and the list stays capped.
TEST(TrafficMonitorTest, ReaderMergesWhileTheViewAgesAndCopies) {
    // i % 80 gives 80 distinct ids that keep being re-merged while the main thread ages and
    // copies. The list must never exceed kMaxTrafficTargets, and after kTargetTimeToLive
    // one-second ticks with no merges every target is gone.
    TrafficStore store;
    TrafficMonitor monitor;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int i = 0; i < 3000; ++i) {
            char id[8];
            std::snprintf(id, sizeof id, "%06d", i % 80);
            store.MergeTrafficTarget(Target(id, i % 3, i, -i, i % 200));
        }
        done = true;
    });
    size_t largest = 0;
    while (!done) {
        monitor.Tick(store, {1000, false, false});
        largest = std::max(largest, store.Targets().size());
    }
    reader.join();
    EXPECT_LE(largest, kMaxTrafficTargets);
    for (int i = 0; i < kTargetTimeToLive; ++i) monitor.Tick(store, {1000, false, false});
    EXPECT_TRUE(store.Targets().empty());
}

// A sound player whose sounds last until the test lets them end.
class GatedSoundPlayer final : public platform::SoundPlayer {
public:
    // Records the clip and how many plays run at once, then blocks until the test releases one
    // play or opens the gate. This lets the test see whether speech ever overlaps.
    bool Play(const std::filesystem::path& file, platform::PlayMode) override {
        std::unique_lock<std::mutex> lock(lock_);
        played_.push_back(file.filename().string());
        ++playing_;
        maxPlaying_ = std::max(maxPlaying_, playing_);
        changed_.notify_all();
        // A release is consumed by exactly one waiting play; after Open, every play returns at
        // once.
        changed_.wait(lock, [this] { return open_ || released_ > 0; });
        if (released_ > 0) --released_;
        --playing_;
        return true;
    }
    void Stop() override {}
    void Release(int sounds) {
        std::lock_guard<std::mutex> lock(lock_);
        released_ += sounds;
        changed_.notify_all();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // Gives up after 10 s and returns false, so a stuck speech thread fails the test instead of
    // hanging it.
    bool WaitForPlays(size_t count) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return played_.size() >= count; });
    }
    Clips Played() {
        std::lock_guard<std::mutex> lock(lock_);
        return played_;
    }
    int MaxPlaying() {
        std::lock_guard<std::mutex> lock(lock_);
        return maxPlaying_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Clips played_;
    int playing_ = 0, maxPlaying_ = 0, released_ = 0;
    bool open_ = false;
};

// Installs the player for the scope and then resets it to null, not to any earlier player.
struct ScopedPlayer {
    explicit ScopedPlayer(platform::SoundPlayer* p) { platform::SetSoundPlayer(p); }
    ~ScopedPlayer() { platform::SetSoundPlayer(nullptr); }
};

TEST(TrafficMonitorTest, OneSpokenAlertAtATimeEachClipToItsEnd) {
    GatedSoundPlayer player;
    ScopedPlayer scoped(&player);
    {
        // Created inside the block, so the speech object is destroyed before the player it plays
        // through.
        TrafficSpeech speech;
        TrafficMonitor monitor(&speech, [](const std::string& clip) { return std::filesystem::path("/sounds") / clip; });
        TrafficStore store;
        // Just right of the nose: the bearing that once gave "0 o'clock" and a clock value of 0.
        store.SetStatus(ReadyStatus(2, 5, 60, 300));
        monitor.Tick(store, {});
        ASSERT_TRUE(player.WaitForPlays(1));
        EXPECT_TRUE(speech.Busy());
        // While busy, alertSoundBusy reports the hour being spoken: 12 for a bearing of 5. It
        // returns to 0 once idle.
        EXPECT_EQ(speech.alertSoundBusy(), 12);
        // While the first clip plays, ticks (and frames) start nothing new.
        for (int i = 0; i < 20; ++i) monitor.Tick(store, {200, false, true});
        EXPECT_EQ(player.Played(), (Clips{"traffic.wav"}));
        // Three releases let "traffic", "12" and "oclock" finish; the fourth clip starts and
        // blocks until the next release.
        player.Release(3);
        ASSERT_TRUE(player.WaitForPlays(4));
        EXPECT_EQ(player.Played(), (Clips{"traffic.wav", "12.wav", "oclock.wav", "above.wav"}));
        player.Release(1);
        speech.WaitIdle();
        EXPECT_FALSE(speech.Busy());
        EXPECT_EQ(speech.alertSoundBusy(), 0);
        EXPECT_EQ(player.MaxPlaying(), 1);

        // The alarm goes on: the next tick speaks again, now below and from the left.
        store.SetStatus(ReadyStatus(1, -95, -30, 600));
        // From here on every Play returns at once, so WaitIdle can finish a whole sequence.
        player.Open();
        monitor.Tick(store, {});
        speech.WaitIdle();
        EXPECT_EQ(player.Played(), (Clips{"traffic.wav", "12.wav", "oclock.wav", "above.wav", "traffic.wav", "9.wav",
                                          "oclock.wav", "below.wav"}));

        // Without acoustic warnings the banner stays and nothing is spoken.
        const size_t before = player.Played().size();
        EXPECT_EQ(monitor.Tick(store, {1000, false, false}).alertText, "Traffic 9 o'clock below");
        speech.WaitIdle();
        EXPECT_EQ(player.Played().size(), before);
    }
    EXPECT_EQ(player.MaxPlaying(), 1);
}

TEST(TrafficMonitorTest, MissingClipsAreSkippedAndTheSequenceGoesOn) {
    platform::RecordingSoundPlayer player;
    // Every play reports failure, and the resolver returns an empty path for "3.wav". That clip is
    // never requested, the remaining clips are still requested in ToEnd mode, and the speech ends
    // idle.
    player.SetResult(false);  // nothing found
    ScopedPlayer scoped(&player);
    TrafficSpeech speech;
    TrafficMonitor monitor(&speech, [](const std::string& clip) {
        return clip == "3.wav" ? std::filesystem::path() : std::filesystem::path("/missing") / clip;
    });
    TrafficStore store;
    store.SetStatus(ReadyStatus(1, 90, 10, 500));
    monitor.Tick(store, {});
    speech.WaitIdle();
    Clips played;
    for (const auto& r : player.Requests()) {
        played.push_back(r.file.filename().string());
        EXPECT_EQ(r.mode, platform::PlayMode::ToEnd);
    }
    EXPECT_EQ(played, (Clips{"traffic.wav", "oclock.wav", "above.wav"}));
    EXPECT_FALSE(speech.Busy());
}

TEST(TrafficMonitorTest, PictureInsetAndFault) {
    TrafficStore store;
    TrafficMonitor monitor;
    store.SetStatus(ReadyStatus(2, 60, 100, 1301));
    TrafficPicture p = monitor.Tick(store, {});
    ASSERT_TRUE(p.alarm.has_value());
    EXPECT_EQ(p.alertText, "Traffic 2 o'clock above");
    EXPECT_TRUE(p.insetVisible);
    EXPECT_EQ(p.insetAlarm.relativeDistance, 1301);
    // The alarm ends: the banner goes at once, the inset is held with the last alarm.
    store.SetStatus(ReadyStatus(0, 0, 0, 0));
    // For kInsetHoldTicks ticks the banner is empty, while the inset keeps the last alarm's
    // distance of 1301.
    for (int i = 0; i < kInsetHoldTicks; ++i) {
        p = monitor.Tick(store, {});
        EXPECT_TRUE(p.alertText.empty());
        EXPECT_TRUE(p.insetVisible) << i;
        EXPECT_EQ(p.insetAlarm.relativeDistance, 1301);
    }
    EXPECT_FALSE(monitor.Tick(store, {}).insetVisible);

    // The unit's fault: shown above severity 1, until acknowledged.
    store.SetErrorCode("81");
    // Severity 1 is not shown; from 2 the fault text appears, and acknowledging hides it both in
    // the current picture and on later ticks.
    store.SetErrorSeverity(1);
    EXPECT_TRUE(monitor.Tick(store, {}).faultText.empty());
    EXPECT_FALSE(TrafficMonitor::FaultShown(store));
    store.SetErrorSeverity(2);
    EXPECT_EQ(monitor.Tick(store, {}).faultText, "TCAS Error 81");
    EXPECT_TRUE(TrafficMonitor::FaultShown(store));
    monitor.AcknowledgeFault(store);
    EXPECT_FALSE(TrafficMonitor::FaultShown(store));
    EXPECT_TRUE(monitor.Picture().faultText.empty());
    EXPECT_TRUE(monitor.Tick(store, {}).faultText.empty());
}

// ---- Generated traffic of a flight ----

// A straight flight north-east at 80 knots, one fix every 2 seconds for 20 minutes, preceded
// by a minute on the ground.
std::string FlightLog() {
    // 630 fixes, two seconds apart from 11:00:00; the last one, i = 629, is 11:20:58. The first 30
    // report speed 0, which is the minute on the ground, and the rest report 80 at track 45. Each
    // fix writes an RMC then a GGA, both with checksums, for 1260 lines.
    std::string log;
    for (int i = 0; i < 630; ++i) {
        const int seconds = 11 * 3600 + 2 * i;
        char time[40];
        std::snprintf(time, sizeof time, "%02d%02d%02d.00", seconds / 3600, seconds / 60 % 60, seconds % 60);
        const double speed = i < 30 ? 0.0 : 80.0;
        char body[128];
        std::snprintf(body, sizeof body, "GPRMC,%s,A,4959.230,N,01138.790,E,%.1f,45.0,300518,,", time, speed);
        log += test::WithChecksum(std::string("$") + body) + "\r\n";
        std::snprintf(body, sizeof body, "GPGGA,%s,4959.230,N,01138.790,E,1,08,1.0,900.0,M,0.0,M,,", time);
        log += test::WithChecksum(std::string("$") + body) + "\r\n";
    }
    return log;
}

TEST(TrafficScenarioTest, AddsValidFlarmSentencesWithOneAlarm) {
    const std::string input = FlightLog();
    // Three generated targets over the 630 fixes.
    const TrafficScenarioResult r = AddTrafficToNmeaLog(input, 3);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.fixes, 630);
    EXPECT_GT(r.alarmFixes, 60);  // more than two minutes of alarm
    EXPECT_LT(r.alarmFixes, 300);

    // Every input line is kept in order; every line has a valid checksum and is read.
    std::istringstream in(input), out(r.log);
    std::string original, line;
    NmeaContext context;
    int pflaa = 0, pflau = 0, alarms = 0, kept = 0, maxLevel = 0;
    std::set<std::string> ids;
    bool sawUndirected = false, sawAlertAbove = false;
    std::getline(in, original);
    while (std::getline(out, line)) {
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << line;
        line.pop_back();
        // getline keeps the input's "\r" but the output line had its "\r" removed, so it is added
        // back for the comparison. Matches must come in input order.
        if (!original.empty() && line + "\r" == original) {
            ++kept;
            if (!std::getline(in, original)) original.clear();
        }
        const NmeaParseResult parsed = ParseNMEA(context, line, NmeaSource{PortRole::Traffic, nullptr});
        // Every output line, input and generated alike, must parse as handled on the traffic port.
        ASSERT_EQ(parsed.status, NmeaParseStatus::Handled) << line;
        if (line.rfind("$PFLAA,", 0) == 0) {
            ++pflaa;
            for (const TrafficTarget& t : context.traffic.Targets()) {
                ids.insert(t.id);
                if (!t.HasDirection()) sawUndirected = true;
                maxLevel = std::max(maxLevel, t.alarmLevel);
            }
        } else if (line.rfind("$PFLAU,", 0) == 0) {
            ++pflau;
            // A PFLAU sentence must have exactly 10 commas, that is 11 fields.
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 10) << line;
            const auto alarm = CurrentTrafficAlarm(context.traffic.Status(), {});
            if (AlarmActive(alarm)) {
                ++alarms;
                if (TrafficAlertText(*alarm).find("o'clock above") != std::string::npos) sawAlertAbove = true;
            }
            // Ages the targets once per fix, so a target not reported again eventually drops out,
            // as it would under the monitor.
            context.traffic.AgeOnce();
        }
    }
    // All 1260 input lines are kept, and each fix gets exactly one PFLAU.
    EXPECT_EQ(kept, 1260);
    EXPECT_EQ(pflau, 630);
    EXPECT_GT(pflaa, 600);
    EXPECT_EQ(alarms, r.alarmFixes);
    EXPECT_TRUE(sawAlertAbove);
    EXPECT_EQ(maxLevel, 2);
    EXPECT_TRUE(sawUndirected);
    // The call sign behind "!" is not part of the identifier.
    EXPECT_EQ(ids.size(), 3u);
    for (const std::string& id : ids) EXPECT_EQ(id.size(), 6u) << id;
}

TEST(TrafficScenarioTest, RefusesBadInput) {
    // Zero targets, more than kMaxScenarioTargets, a line with a wrong checksum and empty input
    // are each refused with an error.
    EXPECT_FALSE(AddTrafficToNmeaLog(FlightLog(), 0).error.empty());
    EXPECT_FALSE(AddTrafficToNmeaLog(FlightLog(), kMaxScenarioTargets + 1).error.empty());
    EXPECT_FALSE(AddTrafficToNmeaLog("$GPGGA,110000.00,4959.230,N,01138.790,E,1,08,1.0,900.0,M,0.0,M,,*00\n", 2).error.empty());
    EXPECT_FALSE(AddTrafficToNmeaLog("", 2).error.empty());
    // One target: only the close one, still with its alarm; LF endings are kept.
    std::string lf = FlightLog();
    // Removes every "\r" so the log uses LF endings, which the output must keep.
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    const TrafficScenarioResult one = AddTrafficToNmeaLog(lf, 1);
    ASSERT_TRUE(one.error.empty());
    EXPECT_GT(one.alarmFixes, 0);
    EXPECT_EQ(one.log.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace trelvo
