// A recorded log played back as a receiver: pacing by the log's own times, and the bytes
// going through a pseudo-terminal into a real port, its reader and the parser.
#include "sensors/NmeaLogPort.hpp"
#include "sensors/PortLink.hpp"
#include "SensorsTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace trelvo {
namespace {

using test::WithChecksum;

std::string Rmc(const char* time, const char* lat) {
    return WithChecksum(std::string("$GPRMC,") + time + ",A," + lat + ",N,01138.790,E,45.0,90.0,300518,,");
}

TEST(NmeaLogTest, SentenceTimes) {
    const struct {
        const char* line;
        int64_t ms;
    } cases[] = {
        {"$GPRMC,110954.00,A,4959.230,N,01138.790,E,0.0,0.0,300518,,*31", (11 * 3600 + 9 * 60 + 54) * 1000LL},
        {"$GNGGA,000000,4959.230,N,01138.790,E,1,08,1.0,530.0,M,0.0,M,,", 0},
        {"$GPGSV,3,1,12,01,02,003,04*70", -1},     // carries no time
        {"$GPRMC,,V,,,,,,,,,*31", -1},            // time field empty
        {"$GPRMC,2a0954.00,A,4959.230,N,0", -1},  // not digits
        {"$GPRMC,259954.00,A,4959.230,N,0", -1},  // no such hour
    };
    for (const auto& c : cases) EXPECT_EQ(NmeaSentenceTimeMs(c.line), c.ms) << c.line;
}

TEST(NmeaLogTest, LinesAreDueByTheLogsClockAcrossMidnight) {
    NmeaLog log;
    // A GGA one second older than the RMC before it is due with that RMC, not a day later.
    const std::string olderGga = "$GPGGA,235957.00,4959.230,N,01138.790,E,1,08,1.0,530.0,M,0.0,M,,";
    const std::string text = "# collected on the ramp\r\n"
                             "$GPGSV,untimed before the first fix\n" +
                             Rmc("235958.00", "4959.230") + "\n" + olderGga + "\n" + "$GPGSV,between\n" +
                             Rmc("235959.00", "4959.240") +
                             "\r\n" + Rmc("000001.00", "4959.250") + "\n";
    ASSERT_TRUE(log.Load(text));
    // Everything up to and including the first timed line is due at once.
    EXPECT_EQ(log.TakeDue(0), "$GPGSV,untimed before the first fix\r\n" + Rmc("235958.00", "4959.230") + "\r\n" +
                                  olderGga + "\r\n$GPGSV,between\r\n");
    EXPECT_EQ(log.UntilNext(0), 1000);
    EXPECT_EQ(log.TakeDue(999), "");
    EXPECT_EQ(log.TakeDue(1000), Rmc("235959.00", "4959.240") + "\r\n");
    EXPECT_EQ(log.UntilNext(1000), 2000);  // past midnight the clock keeps counting up
    EXPECT_EQ(log.TakeDue(5000), Rmc("000001.00", "4959.250") + "\r\n");
    EXPECT_TRUE(log.Finished());
    EXPECT_EQ(log.UntilNext(5000), -1);
    EXPECT_EQ(log.LinesTaken(), 6u);

    NmeaLog empty;
    EXPECT_FALSE(empty.Load("# only a comment\n\r\n"));
}

TEST(NmeaLogPortTest, FedLinesArriveThroughTheTerminalAtTheirTimes) {
    NmeaLogPort port;
    ASSERT_TRUE(port.Start(Rmc("120000.00", "4959.000") + "\n" + Rmc("120004.00", "5000.000") + "\n"));
    ASSERT_EQ(port.DevicePath().rfind("/dev/", 0), 0u);

    NmeaContext context;
    PortLink gps(context, PortRole::Gps);
    ASSERT_TRUE(gps.Open(port.DevicePath(), 4800));
    gps.StartReader();
    const auto waitParsed = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gps.BytesParsed() < port.BytesWritten() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return gps.BytesParsed() == port.BytesWritten();
    };

    EXPECT_EQ(port.Feed(0), 4000);
    ASSERT_TRUE(waitParsed());
    EXPECT_EQ(context.fix.Snapshot().latitude, (49 * 60 + 59) * 60000);
    EXPECT_EQ(port.Feed(3999), 1);
    EXPECT_EQ(port.Feed(4000), -1);
    ASSERT_TRUE(waitParsed());
    const GpsFix fix = context.fix.Snapshot();
    EXPECT_EQ(fix.latitude, 50 * 3600000);
    EXPECT_TRUE(fix.positionValid);
    EXPECT_TRUE(port.Finished());
    gps.StopReader();
}

// Nobody reads the other side: a write that may not wait takes what fits and says how much.
TEST(NmeaLogPortTest, AFullTerminalTakesWhatFits) {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Open());
    const std::string lines(1 << 20, 'x');
    const size_t taken = terminal.Write(lines, 0);
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, lines.size());
}

TEST(NmeaLogPortTest, AnEmptyLogStartsNothing) {
    NmeaLogPort port;
    EXPECT_FALSE(port.Start(""));
    EXPECT_TRUE(port.DevicePath().empty());
}

}  // namespace
}  // namespace trelvo
