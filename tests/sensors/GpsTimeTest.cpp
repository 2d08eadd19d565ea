/*
 * Checks how GPS time is read and used. ReadGpsTimeText parses hhmmss and ddmmyy text and
 * range-checks it, and CurrentTime chooses between the GPS fix and the system clock. The
 * CurrentTimeTest fixture parses $GPRMC sentences into one NmeaContext under a manual clock, then
 * calls CurrentTime, which may ask the context's systemTime to set the clock. The clock is set
 * only when SystemTimeFromGPS is on, the fix is not before earliestValidUtcMs, and no earlier
 * setting happened, and clockRefusalLogged records a refusal.
 */
#include "sensors/GpsTime.hpp"
#include "foundation/DebugLog.hpp"
#include "support/TestSupport.hpp"
#include "sensors/NmeaParser.hpp"
#include "SensorsTestSupport.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// count is 6 for time and date, 3 for time only, and 0 for neither. A bad time rejects everything,
// but a bad date keeps the time, as with 31 April or 29 February 2025, while 29 February 2024
// passes. Second 60 is accepted, a fraction after the seconds is ignored, and two-digit years land
// in the 2000s: "94" reads as 2094.
TEST(GpsTimeTextTest, ReadsAndRangeChecks) {
    struct Case {
        const char* text;
        int count, hour, minute, second, day, month, year;
    };
    const Case cases[] = {
        {"123519230394", 6, 12, 35, 19, 23, 3, 2094},
        {"123519", 3, 12, 35, 19, 0, 0, 0},
        {"1235", 0, 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0},
        {"123519.00", 3, 12, 35, 19, 0, 0, 0},
        {"243519230394", 0, 0, 0, 0, 0, 0, 0},  // hour 24
        {"126019230394", 0, 0, 0, 0, 0, 0, 0},  // minute 60
        {"235960311226", 6, 23, 59, 59, 31, 12, 2026},  // leap second
        {"123519310426", 3, 12, 35, 19, 0, 0, 0},  // 31 April: time only
        {"123519290225", 3, 12, 35, 19, 0, 0, 0},  // 29 Feb 2025
        {"123519290224", 6, 12, 35, 19, 29, 2, 2024},
        {"123519001326", 3, 12, 35, 19, 0, 0, 0},
        {"12a519230394", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const GpsTimeText t = ReadGpsTimeText(c.text);
        EXPECT_EQ(t.count, c.count) << c.text;
        // Fields are compared only when count says they were read, so the zeros in rejected cases
        // are never checked.
        if (t.count >= 3) {
            EXPECT_EQ(t.hour, c.hour) << c.text;
            EXPECT_EQ(t.minute, c.minute) << c.text;
            EXPECT_EQ(t.second, c.second) << c.text;
        }
        if (t.count == 6) {
            EXPECT_EQ(t.day, c.day) << c.text;
            EXPECT_EQ(t.month, c.month) << c.text;
            EXPECT_EQ(t.year, c.year) << c.text;
        }
    }
}

class CurrentTimeTest : public ::testing::Test {
protected:
    // Only the time and date fields vary, and the Gps port role makes the sentence count as a GPS
    // fix.
    void Rmc(const std::string& time, const std::string& date) {
        ParseNMEA(context, "$GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4," + date + ",,",
                  NmeaSource{PortRole::Gps, nullptr});
    }
    void EnableClockSetting(bool on) {
        SensorSettings s;
        s.SystemTimeFromGPS = on;
        context.SetSettings(s);
    }

    test::ScopedManualClock clock{2026, 12, 13};  // system says 2026-12-13 12:00:00
    NmeaContext context;
    FakeSystemTime systemTime;
};

// With nothing parsed, CurrentTime falls back to the manual clock's 2026-12-13 12:00.
TEST_F(CurrentTimeTest, SystemTimeWithoutGps) {
    const platform::CivilTime t = CurrentTime(context);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.hour, 12);
}

TEST_F(CurrentTimeTest, GpsTimeAndDateReplaceTheSystemTime) {
    Rmc("081411.000", "141226");
    const platform::CivilTime t = CurrentTime(context);
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.minute, 14);
    EXPECT_EQ(t.second, 11);
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.year, 2026);
}

TEST_F(CurrentTimeTest, NonsenseGpsTimeIsIgnored) {
    // Hour 99 fails the range check, so nothing from the sentence replaces the system time.
    Rmc("996161", "451399");
    const platform::CivilTime t = CurrentTime(context);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.day, 13);
}

TEST_F(CurrentTimeTest, SimulationUsesTheSystemTime) {
    Rmc("081411", "141226");
    context.SetSource(PositionSource::Simulation);
    EXPECT_EQ(CurrentTime(context).hour, 12);
}

TEST_F(CurrentTimeTest, ClockIsSetOnceAndOnlyWhenAsked) {
    context.systemTime = &systemTime;
    context.earliestValidUtcMs = platform::MillisecondsFromCivil(platform::CivilTime{2026, 1, 1});
    Rmc("081411", "141226");
    CurrentTime(context);
    EXPECT_TRUE(systemTime.Requests().empty());  // setting off

    EnableClockSetting(true);
    Rmc("081412", "141226");
    CurrentTime(context);
    Rmc("081413", "141226");
    CurrentTime(context);
    const auto requests = systemTime.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The single request carries the first fix after enabling (second 12), and the fix at second
    // 13 makes no second request.
    EXPECT_EQ(requests[0].second, 12);
    EXPECT_EQ(requests[0].day, 14);
}

TEST_F(CurrentTimeTest, OldDatesNeverSetTheClock) {
    context.systemTime = &systemTime;
    context.earliestValidUtcMs = platform::MillisecondsFromCivil(platform::CivilTime{2026, 1, 1});
    EnableClockSetting(true);
    Rmc("123519", "230325");  // a replayed 2025 log: before the floor
    EXPECT_EQ(CurrentTime(context).year, 2025);  // still reported as GPS time
    EXPECT_TRUE(systemTime.Requests().empty());
    // The rejected time did not use up the one setting of the run.
    Rmc("081411", "141226");
    CurrentTime(context);
    EXPECT_EQ(systemTime.Requests().size(), 1u);
}

TEST_F(CurrentTimeTest, RefusedPermissionIsLoggedOnceAndNotRetried) {
    FakeSystemTime refusing(false);
    context.systemTime = &refusing;
    context.earliestValidUtcMs = 0;
    EnableClockSetting(true);
    Rmc("081411", "141226");
    CurrentTime(context);
    CurrentTime(context);
    EXPECT_EQ(refusing.Requests().size(), 1u);
    EXPECT_TRUE(context.clockRefusalLogged.load());
}

TEST_F(CurrentTimeTest, OneLogLineSaysWhyTheClockIsKept) {
    context.systemTime = &systemTime;
    context.earliestValidUtcMs = platform::MillisecondsFromCivil(platform::CivilTime{2026, 1, 1});
    EnableClockSetting(true);
    Rmc("111238", "300518");  // a replayed 2018 flight
    for (int i = 0; i < 3; ++i) CurrentTime(context);
    EXPECT_TRUE(context.clockRefusalLogged.load());
    // A fix below the floor leaves clockSetFromGpsDone false, so a later fix can still set the
    // clock.
    EXPECT_FALSE(context.clockSetFromGpsDone.load());
    const std::string log = test::ReadFileBytes(DebugLog::Log().FileName());
    const std::string line = "GPS time 2018-05-30 11:12:38 is older than this program";
    ASSERT_NE(log.find(line), std::string::npos);
    // A second search from just past the first match finds nothing, so three calls wrote the line
    // exactly once.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

// Headless runs keep simulated time: the machine's clock is never set from it.
TEST(LinuxSystemTimeTest, RefusesWhileTheProgramClockIsSimulated) {
    test::ScopedManualClock clock;
    LinuxSystemTime device;
    // While a ScopedManualClock is active, LinuxSystemTime refuses SetUtc and RefusalReason gives
    // that cause.
    EXPECT_FALSE(device.SetUtc(platform::CivilTime{2026, 12, 14, 8, 0, 0, 0}));
    EXPECT_EQ(device.RefusalReason(), "the program runs on a simulated clock");
    EXPECT_EQ(FakeSystemTime(false).RefusalReason(), "no permission");
}

TEST(BuildDateTest, IsAPlausibleDay) {
    const std::int64_t build = BuildDateUtcMilliseconds();
    EXPECT_GT(build, platform::MillisecondsFromCivil(platform::CivilTime{2024, 1, 1}));
    // 86400000 ms is one day, so the build date falls exactly on a UTC midnight.
    EXPECT_EQ(build % 86400000, 0);
}

}  // namespace
}  // namespace trelvo
