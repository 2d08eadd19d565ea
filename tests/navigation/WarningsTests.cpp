// The warnings over several ticks: one sound per warning, acknowledgement, WarnFlags, the
// minimum altitude, the "IN" and FIS texts, and the fuel and descent reminders at their
// thresholds.
#include "navigation/Warnings.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// Builds a rectangular airspace from two corners, with x as longitude and y as latitude, and
// returns its index in db.airspaces. Every airspace gets the same limits: 0 GND up to 6500 with
// unit FL, which the texts test expects as "FL 65".
int Add(AirspaceDatabase& db, int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::string typ, std::string name,
        double frequency = 0, std::string callsign = "") {
    Airspace a;
    a.typ = std::move(typ);
    a.name = std::move(name);
    a.lowerLimit = 0;
    a.lowerLimitUnit = "GND";
    a.upperLimit = 6500;
    a.upperLimitUnit = "FL";
    a.frequency = frequency;
    a.callsign = std::move(callsign);
    // firstPoint is taken before the corners are appended, so it indexes this airspace's first
    // corner in the point list that all airspaces share.
    a.firstPoint = static_cast<int32_t>(db.points.size());
    // The corners go round the rectangle in order (x0,y0), (x1,y0), (x1,y1), (x0,y1). Extend grows
    // the airspace's bounds to cover each corner.
    for (const AirspacePoint& p : {AirspacePoint{x0, y0}, AirspacePoint{x1, y0}, AirspacePoint{x1, y1}, AirspacePoint{x0, y1}}) {
        db.points.push_back(p);
        a.Extend(p.longitude, p.latitude);
    }
    a.pointCount = 4;
    db.airspaces.push_back(a);
    return static_cast<int>(db.airspaces.size()) - 1;
}

// Reduces the taken sounds to their file names, so a whole tick's sounds compare in one EXPECT.
std::vector<std::string> Sounds(WarningMonitor& m) {
    std::vector<std::string> out;
    for (const WarningSound& s : m.TakeSounds()) out.push_back(s.file);
    return out;
}

std::vector<std::string> Events(WarningMonitor& m) {
    std::vector<std::string> out;
    // Each event becomes its kind name, plus a space and the airspace name when it has one.
    // Examples are "warning NUERNBERG CTR" and "minimum-altitude".
    for (const WarningEvent& e : m.TakeEvents()) out.push_back(std::string(WarningEventName(e.kind)) + (e.hasAirspace ? " " + e.name : ""));
    return out;
}

// The arguments come longitude first, but GeoPos is filled latitude first. The heading line runs
// from the aircraft to the end point. By default the aircraft flies at 900 m over ground at 0, at
// speed 80.
WarningInput At(int32_t lon, int32_t lat, int32_t endLon, int32_t endLat, double altitudeMetres = 900) {
    WarningInput in;
    in.aircraft = {lat, lon};
    in.headingLineEnd = {endLat, endLon};
    in.altitudeMetres = altitudeMetres;
    in.groundMetres = 0;
    in.groundSpeed = 80;
    return in;
}

class WarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The CTR spans 1000..2000 on both axes, and ED-R 1 lies east of it at longitude
        // 3000..4000. The FIS sector spans ±100000, so every test position except the far one at
        // 5000000 is inside it.
        ctr = Add(db, 1000, 1000, 2000, 2000, "CTR", "NUERNBERG CTR", 118.305, "NUERNBERG TOWER");
        r = Add(db, 3000, 1000, 4000, 2000, "R/x", "ED-R 1");
        fis = Add(db, -100000, -100000, 100000, 100000, "FIS", "LANGEN", 120.650, "LANGEN INFORMATION");
        // The monitor gets the address of the fixture's db, so db must stay alive while the
        // monitor uses it.
        monitor.SetDatabase(&db);
    }
    AirspaceDatabase db;
    WarningMonitor monitor;
    WarningSettings settings;
    int ctr = -1, r = -1, fis = -1;
};

TEST_F(WarningsTest, SameAirspaceWarnsOnceAndAcknowledgementHoldsUntilThePathIsClear) {
    // The aircraft is at latitude 500, south of the CTR, with its heading line reaching north to
    // 1500. The line crosses the CTR's southern edge at latitude 1000, longitude 1500, which gives
    // the expected warning point {1000, 1500}.
    monitor.Evaluate(At(1500, 500, 1500, 1500), settings);
    EXPECT_TRUE(monitor.State().airspaceWarning);
    EXPECT_EQ(monitor.State().warnedAirspaceIndex, ctr);
    EXPECT_EQ(monitor.State().warningPoint, (GeoPos{1000, 1500}));
    EXPECT_EQ(Sounds(monitor), std::vector<std::string>{"CTR.wav"});
    EXPECT_EQ(Events(monitor), std::vector<std::string>{"warning NUERNBERG CTR"});

    // The aircraft is 100 further north with the same CTR still ahead. The warning stays, but no
    // second sound or event is produced.
    monitor.Evaluate(At(1500, 600, 1500, 1600), settings);
    EXPECT_TRUE(monitor.State().airspaceWarning);
    EXPECT_TRUE(Sounds(monitor).empty());
    EXPECT_TRUE(Events(monitor).empty());

    EXPECT_TRUE(monitor.AnyShown());
    // Acknowledging hides the shown warning and reports an acknowledged event for that airspace.
    monitor.Acknowledge();
    EXPECT_FALSE(monitor.State().airspaceWarning);
    EXPECT_EQ(Events(monitor), std::vector<std::string>{"acknowledged NUERNBERG CTR"});
    // For three more ticks the CTR stays ahead, and the acknowledgement keeps the warning hidden
    // and silent.
    for (int i = 0; i < 3; ++i) {
        monitor.Evaluate(At(1500, 700 + i, 1500, 1700), settings);
        EXPECT_FALSE(monitor.State().airspaceWarning);
    }
    EXPECT_TRUE(Sounds(monitor).empty());

    // Another airspace ahead: a new warning, the old acknowledgement does not hide it.
    monitor.Evaluate(At(2500, 1500, 3500, 1500), settings);
    // The heading line runs east from longitude 2500 to 3500 and enters ED-R 1 at 3000.
    EXPECT_TRUE(monitor.State().airspaceWarning);
    EXPECT_EQ(Sounds(monitor), std::vector<std::string>{"Rx.wav"});
    // The CTR's clear comes before the new warning in the same tick.
    EXPECT_EQ(Events(monitor), (std::vector<std::string>{"clear NUERNBERG CTR", "warning ED-R 1"}));
    // A line ending at 2600 stops short of ED-R 1 at 3000, so nothing lies ahead.
    monitor.Evaluate(At(2500, 1500, 2600, 1500), settings);
    EXPECT_FALSE(monitor.State().airspaceWarning);
    EXPECT_EQ(Events(monitor), std::vector<std::string>{"clear ED-R 1"});

    // Once clear, the first airspace warns (and sounds) again.
    monitor.Evaluate(At(1500, 500, 1500, 1500), settings);
    // The CTR was acknowledged earlier, but after clearing it is warned as new and sounds again.
    EXPECT_EQ(Sounds(monitor), std::vector<std::string>{"CTR.wav"});
}

TEST_F(WarningsTest, OpticalOnlyHasNoSounds) {
    // warnFlags selects how a warning is given. Optical alone still sets the warning state but
    // queues no sound.
    settings.warnFlags = kWarnOptical;
    monitor.Evaluate(At(1500, 500, 1500, 1500), settings);
    EXPECT_TRUE(monitor.State().airspaceWarning);
    EXPECT_TRUE(Sounds(monitor).empty());
    settings.warnFlags = kWarnAcoustic;
    // This heads north into ED-R 1, not the CTR just warned about, so it is a new warning. With
    // acoustic set, its sound is queued.
    monitor.Evaluate(At(3500, 500, 3500, 1500), settings);
    EXPECT_EQ(Sounds(monitor), std::vector<std::string>{"Rx.wav"});
}

TEST_F(WarningsTest, InsideTextsAndFis) {
    // The aircraft is inside the CTR and its short heading line stays inside. Being inside gives
    // no approach warning, but it sets the current airspace.
    monitor.Evaluate(At(1500, 1500, 1500, 1600), settings);
    EXPECT_FALSE(monitor.State().airspaceWarning);
    EXPECT_EQ(monitor.State().currentAirspaceIndex, ctr);
    AirspaceTexts t = monitor.Texts();
    EXPECT_EQ(t.name, "NUERNBERG CTR");
    EXPECT_EQ(t.inClass, "IN: C");
    // The upper limit comes first, then the lower limit, separated by a newline.
    EXPECT_EQ(t.limits, "FL 65\n0 GND");
    EXPECT_EQ(t.frequency, "118.305");
    EXPECT_EQ(t.fisLabel, "LANGEN INFORMATION");
    EXPECT_EQ(t.fisFrequency, "120.650");
    // The change to the LANGEN FIS frequency is reported once. The second call finds it already
    // taken.
    EXPECT_TRUE(monitor.TakeFisFrequencyChange());
    EXPECT_FALSE(monitor.TakeFisFrequencyChange());
    EXPECT_EQ(Events(monitor), std::vector<std::string>{"inside NUERNBERG CTR"});

    // Outside every sector: the default "IN" airspace, G below 2500 ft above ground, else E.
    monitor.SetDatabase(nullptr);
    // Without a database, at 300 m over ground at 0 (about 984 ft), the aircraft is below 2500 ft,
    // so the default class is G.
    monitor.Evaluate(At(5000000, 5000000, 5000000, 5000100, 300), settings);
    t = monitor.Texts();
    EXPECT_EQ(t.inClass, "IN: G");
    EXPECT_EQ(t.limits, "2500 GND\n0 GND");
    EXPECT_EQ(t.frequency, "---.---");
    EXPECT_EQ(t.fisLabel, "FIS:");
    EXPECT_EQ(t.fisFrequency, "---.---");
    // At 1000 m (about 3281 ft) the aircraft is above 2500 ft, so the default becomes E, from 2500
    // GND to FL 100.
    monitor.Evaluate(At(5000000, 5000000, 5000000, 5000100, 1000), settings);
    EXPECT_EQ(monitor.Texts().inClass, "IN: E");
    EXPECT_EQ(monitor.Texts().limits, "FL 100\n2500 GND");
}

TEST(Warnings, MinimumAltitudeWarnsOnceOverSeveralTicks) {
    WarningMonitor m;
    WarningSettings s;
    WarningInput in;
    in.groundMetres = 400;
    in.groundSpeed = 100;
    // The aircraft is 100 m above the ground at a speed above MinSpeed.
    in.altitudeMetres = 400 + 100;  // 328 ft above ground
    // Four ticks close to the ground still give exactly one sound and one event.
    for (int i = 0; i < 4; ++i) m.Evaluate(in, s);
    EXPECT_TRUE(m.State().minAltWarning);
    EXPECT_EQ(Sounds(m), std::vector<std::string>{"MinAlt.wav"});
    EXPECT_EQ(Events(m), std::vector<std::string>{"minimum-altitude"});
    // After the acknowledgement, the next low tick shows nothing and stays silent.
    m.Acknowledge();
    m.Evaluate(in, s);
    EXPECT_FALSE(m.State().minAltWarning);
    EXPECT_TRUE(Sounds(m).empty());

    // Climbing away ends it; the next approach to the ground warns again.
    in.altitudeMetres = 400 + 200;
    // At 200 m (656 ft) above the ground the acknowledgement ends, so a later approach counts as
    // new.
    m.Evaluate(in, s);
    EXPECT_FALSE(m.State().minAltAck);
    in.altitudeMetres = 400 + 100;
    m.Evaluate(in, s);
    EXPECT_TRUE(m.State().minAltWarning);
    EXPECT_EQ(Sounds(m), std::vector<std::string>{"MinAlt.wav"});

    // No warning at or below MinSpeed, nor without a ground elevation.
    WarningMonitor slow;
    // Fresh monitors are used, so no warning or acknowledgement carries over from above. A speed
    // of 90 is at or below MinSpeed.
    in.groundSpeed = 90;
    slow.Evaluate(in, s);
    EXPECT_FALSE(slow.State().minAltWarning);
    WarningMonitor unknown;
    in.groundSpeed = 100;
    // -9999 marks the ground elevation as unknown.
    in.groundMetres = -9999;
    unknown.Evaluate(in, s);
    EXPECT_FALSE(unknown.State().minAltWarning);
}

TEST(Warnings, FuelReminderEveryInterval) {
    WarningMonitor m;
    WarningSettings s;
    // The interval is in minutes. Start(0) sets the reference time, and FuelTick times are in
    // milliseconds.
    s.fuelRemindTime = 30;
    m.Start(0);
    const int64_t minute = 60000;
    // One millisecond short of 30 minutes the reminder is not yet due.
    m.FuelTick(29 * minute + 59999, s);
    EXPECT_FALSE(m.State().fuelReminder);
    m.FuelTick(30 * minute, s);
    EXPECT_TRUE(m.State().fuelReminder);
    // The reminder's sound comes from the data folder.
    EXPECT_EQ(m.TakeSounds().at(0).folder, WarningSound::DataFolder);
    m.Acknowledge();
    EXPECT_FALSE(m.State().fuelReminder);
    // The next reminder is due 30 minutes after the first, so nothing sounds at 59 minutes and one
    // sound comes at 60.
    m.FuelTick(59 * minute, s);
    EXPECT_TRUE(m.TakeSounds().empty());
    m.FuelTick(60 * minute, s);
    EXPECT_EQ(m.TakeSounds().size(), 1u);
    // A negative interval switches the reminder off, even long after it would have been due.
    s.fuelRemindTime = -30;
    m.FuelTick(600 * minute, s);
    EXPECT_TRUE(m.TakeSounds().empty());
}

TEST(Warnings, DescentReminderAtItsThreshold) {
    WarningSettings s;
    s.descentValue = 500;
    DescentInput d;
    d.routeActive = true;
    d.waypointType = 3;
    d.waypointElevationFeet = 1000;
    // There are 5000 ft to lose down to the 1000 ft waypoint. At 500 per minute that takes 10
    // minutes.
    d.altitudeMetres = 6000 / kFeetPerMetreCheck + 0.01;  // 6000 ft: 5000 ft to lose, 10 minutes
    d.groundSpeed = 100;
    // 10 minutes at 100 kt is 16.67 nm: farther away the descent can wait.
    struct Case {
        double distanceNm;
        bool reminder;
    } cases[] = {{20.0, false}, {16.7, false}, {16.6, true}, {5.0, true}};
    for (const Case& c : cases) {
        // Each case uses a new monitor so a reminder from an earlier case cannot carry over.
        WarningMonitor m;
        // Nautical miles are converted at 1.852 km each. The threshold of 16.67 nm lies between
        // 16.7 (no reminder) and 16.6 (reminder).
        d.distanceKm = c.distanceNm * 1.852;
        m.DescentUpdate(d, s);
        EXPECT_EQ(m.State().descentReminder, c.reminder) << c.distanceNm;
    }
    WarningMonitor m;
    d.distanceKm = 5 * 1.852;
    m.DescentUpdate(d, s);
    // The acknowledgement holds while the descent is still due.
    m.Acknowledge();
    m.DescentUpdate(d, s);
    EXPECT_FALSE(m.State().descentReminder);
    EXPECT_TRUE(m.State().descentAck);
    // Unknown elevation or no speed: no reminder, no division by zero.
    for (auto change : {+[](DescentInput& x) { x.waypointElevationFeet = -9999; }, +[](DescentInput& x) { x.groundSpeed = 0; }}) {
        // Each change is applied to a copy, so d stays valid for the point-type check below.
        WarningMonitor fresh;
        DescentInput e = d;
        change(e);
        fresh.DescentUpdate(e, s);
        EXPECT_FALSE(fresh.State().descentReminder);
    }
    // Other point types and a switched-off value do nothing.
    WarningMonitor other;
    // Only point type 3 asks for a descent. Type 1 does nothing.
    d.waypointType = 1;
    other.DescentUpdate(d, s);
    EXPECT_FALSE(other.State().descentReminder);
}

TEST(Warnings, DescentReminderReadsTheActiveLeg) {
    WarningSettings s;
    s.descentValue = 500;
    NavState nav;
    nav.activeIndex = 2;
    nav.activePoint.pointType = 3;
    nav.activePoint.elevation = 1000;
    nav.distanceToNext = 5 * 1.852;
    const double altitude = 6000 / kFeetPerMetreCheck + 0.01;
    WarningMonitor m;
    // DescentInputFrom takes the active point's type and elevation and the distance to the next
    // point from the NavState, and adds the speed and altitude given.
    m.DescentUpdate(DescentInputFrom(nav, 100, altitude), s);
    EXPECT_TRUE(m.State().descentReminder);
    // Without an active leg the stale point of an earlier route asks for nothing.
    nav.activeIndex = kNoActiveLeg;
    WarningMonitor none;
    // The active point still holds type 3 and elevation 1000, but with no active leg it must be
    // ignored.
    none.DescentUpdate(DescentInputFrom(nav, 100, altitude), s);
    EXPECT_FALSE(none.State().descentReminder);
}

}  // namespace
}  // namespace trelvo
