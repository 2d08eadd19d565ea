/*
 * Tests the sensor port layer end to end: mapping COM names to device paths, the rules OpenPort
 * applies, and PortLink readers fed through pseudo-terminals, TCP, UDP and a small fake gpsd, all
 * parsing into a shared NmeaContext. The supervision tests share a fixture that installs a manual
 * clock, a fresh context and callbacks that record the demo question, demo starts and simulation
 * steps. Most of them give PortLink an opener that counts its calls and returns null, so re-open
 * attempts can be counted without hardware. Each supervisor.Step(ms) is one timer tick, and
 * setting ticksSinceGps to 0 stands for data having just arrived.
 */
#include "sensors/GpsSupervisor.hpp"
#include "foundation/DebugLog.hpp"
#include "sensors/ByteStream.hpp"
#include "sensors/PortLink.hpp"
#include "sensors/PortNames.hpp"
#include "sensors/Ports.hpp"
#include "SensorsTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace trelvo {
namespace {

using test::WithChecksum;

// Waits for a condition that another thread makes true; generous, never a speed target.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
    // Polls every 5 ms until the deadline, then checks once more, so a condition that becomes true
    // right at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A pseudo-terminal: the test holds the master side, the port opens the slave's path.
class Pty {
public:
    // The test keeps only the master. The slave descriptor is closed at once because the code
    // under test opens the slave itself through path_. If openpty fails, master_ stays -1 and
    // path_ stays empty.
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            path_ = name;
            ::close(slave);
        }
    }
    ~Pty() { Unplug(); }
    const std::string& path() const { return path_; }
    // Succeeds only if the whole string went out in a single write call.
    bool Write(const std::string& bytes) { return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()); }
    // Everything the port wrote, waiting up to the time given for the first byte.
    std::string Read(int milliseconds = 5000) {
        // Waits up to the given time for the first byte and then only 100 ms for each further
        // chunk. A reply split over several writes is gathered, but the call returns soon after
        // the port falls silent.
        std::string out;
        pollfd p{master_, POLLIN, 0};
        int wait = milliseconds;
        while (::poll(&p, 1, wait) == 1) {
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            // A read of 0 or an error, such as after a hang-up, ends the collection with what was
            // gathered so far.
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
            wait = 100;
        }
        return out;
    }
    // Closing the master is how the tests unplug a receiver: the port on the slave side sees a
    // hang-up. Setting master_ to -1 makes a second call, including the one in the destructor, do
    // nothing.
    void Unplug() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
};

// kRmc carries its checksum literally, while kRmc2's checksum is computed. The tests wait for
// kRmc2's latitude as 180000000, which is (50 * 60 + 0.000) * 60000 for "5000.000,N", the same
// units LogLines computes.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
const std::string kRmc2 = WithChecksum("$GPRMC,130000,A,5000.000,N,00800.000,E,010.0,180.0,240394,,,A") + "\r\n";

// ---- names ----

TEST(PortNamesTest, NamesAndDevices) {
    // Port 7 is expected in the "COM7:" form and port 12 in the "\\.\COM12" form. PortNumberOf
    // accepts both forms and lower case, and rejects a missing or non-numeric number.
    EXPECT_EQ(PortNameForNumber(7), "COM7:");
    EXPECT_EQ(PortNameForNumber(12), "\\\\.\\COM12");
    EXPECT_EQ(PortNumberOf("COM7:"), 7);
    EXPECT_EQ(PortNumberOf("com3"), 3);
    EXPECT_EQ(PortNumberOf("\\\\.\\COM12"), 12);
    EXPECT_EQ(PortNumberOf("NONE"), std::nullopt);
    EXPECT_EQ(PortNumberOf("COM"), std::nullopt);
    EXPECT_EQ(PortNumberOf("COMx:"), std::nullopt);

    struct Case {
        const char* name;
        const char* map;
        std::optional<std::string> path;
    };
    // Without a map string, COM1 and COM4 give ttyUSB0 and ttyUSB3, COM5 gives ttyACM0, COM7 gives
    // rfcomm0, COM10 gives ttyS0, and COM99 gives no device. A "NAME=path" entry in the
    // ";"-separated map overrides the default only when its path is absolute. A name that is
    // already a device path is kept, and NONE or a network name yields no path.
    const Case cases[] = {
        {"COM1:", "", "/dev/ttyUSB0"},
        {"COM4:", "", "/dev/ttyUSB3"},
        {"COM5:", "", "/dev/ttyACM0"},
        {"COM7:", "", "/dev/rfcomm0"},
        {"\\\\.\\COM10", "", "/dev/ttyS0"},
        {"\\\\.\\COM99", "", std::nullopt},
        {"COM7:", "COM3=/dev/ttyS9; COM7:=/dev/serial/by-id/gps", "/dev/serial/by-id/gps"},
        {"COM7:", "COM7=relative/path", "/dev/rfcomm0"},
        {"/dev/pts/3", "", "/dev/pts/3"},
        {"NONE", "", std::nullopt},
        {"tcp:localhost:10110", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DevicePathForPort(c.name, c.map), c.path) << c.name;
}

TEST(PortOpenTest, RefusesWhatIsNotAPort) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "file", "$GPRMC\n");
    SensorSettings settings;
    EXPECT_EQ(OpenPort("NONE", 4800, settings), nullptr);
    EXPECT_EQ(OpenPort((dir / "file").string(), 4800, settings), nullptr);  // not a character device
    EXPECT_EQ(OpenPort((dir / "missing").string(), 4800, settings), nullptr);
    EXPECT_EQ(OpenPort("udp:example.org:10110", 4800, settings), nullptr);  // numeric addresses only
    EXPECT_EQ(OpenPort("udp:99999", 4800, settings), nullptr);
    EXPECT_EQ(OpenPort("tcp:127.0.0.1", 4800, settings), nullptr);
    Pty pty;
    EXPECT_EQ(OpenPort(pty.path(), 1234, settings), nullptr);  // not a rate of the list
    // `first` stays alive to the end of the test, so the port is still held when the second
    // OpenPort is tried.
    auto first = OpenPort(pty.path(), 4800, settings);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenPort(pty.path(), 4800, settings), nullptr);  // exclusive
}

// ---- serial through pseudo-terminals ----

TEST(PtyTest, BytesOnTheWireBecomeFixUpdates) {
    Pty pty;
    NmeaContext context;
    // Starting at 9 lets the check below show that a parsed sentence reset the silence count.
    context.fix.ticksSinceGps = 9;
    PortLink gps(context, PortRole::Gps);
    ASSERT_TRUE(gps.Open(pty.path(), 4800));
    gps.StartReader();
    // Garbage, an over-long line without line end, then a sentence split over two writes.
    ASSERT_TRUE(pty.Write("\x01\xff garbage $GPGGA," + std::string(250, '9')));
    // Splitting the sentence at byte 30 makes the reader join two partial reads into one line,
    // after the garbage and the over-long line before it were dropped.
    ASSERT_TRUE(pty.Write(kRmc.substr(0, 30)));
    ASSERT_TRUE(pty.Write(kRmc.substr(30)));
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().positionValid; }));
    const GpsFix fix = context.fix.Snapshot();
    // 173222280 is (48 * 60 + 7.038) * 60000 for "4807.038,N".
    EXPECT_EQ(fix.latitude, 173222280);
    // The RMC's time field 123519 joined with its date field 230394.
    EXPECT_EQ(fix.UtcTimeDate(), "123519230394");
    EXPECT_LT(fix.ticksSinceGps, 3);
    gps.StopReader();
}

TEST(PtyTest, FlarmIsAnsweredOnItsOwnPort) {
    Pty pty;
    NmeaContext context;
    PortLink traffic(context, PortRole::Traffic);
    ASSERT_TRUE(traffic.Open(pty.path(), 19200));
    traffic.StartReader();
    ASSERT_TRUE(pty.Write("$PFLAU,3,1,2,1,0,,0,,0\r\n$PFLAA,0,-1234,1234,220,1,DD8F12,180,-4.5,30,-1.4,1\r\n"));
    // Exactly one PFLAC configuration sentence with checksum and CRLF is expected in reply. The
    // failure message prints the configuration attempts and the receive count to show how far the
    // exchange got.
    EXPECT_EQ(pty.Read(), WithChecksum("$PFLAC,S,NMEAOUT,61") + "\r\n")
        << context.flarmConfigAttempts.load() << " " << context.traffic.Status().rxCount;
    ASSERT_TRUE(WaitFor([&] { return context.traffic.Targets().size() == 1; }));
}

TEST(PtyTest, InitStringIsSentAsSentenceOrAsIs) {
    Pty pty;
    NmeaContext context;
    PortLink gps(context, PortRole::Gps);
    ASSERT_TRUE(gps.Open(pty.path(), 9600));
    // A string starting with "$" gets a checksum and CRLF appended; other text, as in the next
    // call, is written unchanged.
    SendGpsInitString(gps, "$PMTK220,1000");
    EXPECT_EQ(pty.Read(), WithChecksum("$PMTK220,1000") + "\r\n");
    SendGpsInitString(gps, "AT+X=1");
    EXPECT_EQ(pty.Read(), "AT+X=1");
    SendGpsInitString(gps, "");
    // An empty init string writes nothing; the short 200 ms wait only confirms that silence.
    EXPECT_EQ(pty.Read(200), "");
}

TEST(PtyTest, ClosedPortIdlesAndWritesNothing) {
    NmeaContext context;
    PortLink traffic(context, PortRole::Traffic);
    // NONE never opens. StartReader, WriteSentence and StopReader must still be callable on the
    // closed link, and the write reports false.
    EXPECT_FALSE(traffic.Open("NONE", 19200));
    traffic.StartReader();
    EXPECT_FALSE(traffic.WriteSentence("$X\r\n"));
    traffic.StopReader();
}

// ---- supervision ----

class SupervisionTest : public ::testing::Test {
protected:
    void Settings(int timeout, const std::string& port = "COM7:") {
        // Every other setting keeps its default, because the whole settings object is replaced.
        SensorSettings s;
        s.GpsTimeout = timeout;
        s.GpsPort = port;
        context.SetSettings(s);
    }
    SupervisionCallbacks Callbacks() {
        SupervisionCallbacks c;
        c.mainWindowActive = [this] { return windowActive; };
        // Records each question, checks its caption and answers with the fixture's `answer`.
        c.askYesNo = [this](const std::string& text, const std::string& caption) {
            questions.push_back(text);
            EXPECT_EQ(caption, "No GPS connected");
            return answer;
        };
        c.startDemonstration = [this] { ++demoStarts; };
        c.advanceSimulation = [this] { ++simulationSteps; };
        c.simulationIsManual = [this] { return manual; };
        return c;
    }

    // Declared first, so the manual clock is installed before the context and uninstalled after
    // it.
    test::ScopedManualClock clock;
    NmeaContext context;
    bool windowActive = true, answer = false, manual = false;
    std::vector<std::string> questions;
    int demoStarts = 0, simulationSteps = 0;
};

TEST_F(SupervisionTest, DemoIsOfferedOnceWhenNoGpsAnswers) {
    Settings(15);
    // This opener fails every open, so the port never delivers data.
    PortLink gps(context, PortRole::Gps, [](const std::string&, int) { return nullptr; });
    GpsSupervisor supervisor(context, gps, Callbacks());
    EXPECT_EQ(context.fix.ticksSinceGps.load(), kInitialTicksSinceGps);
    for (int tick = 0; tick < 4; ++tick) supervisor.Step(1000);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(context.Source(), PositionSource::WaitingForGps);
    supervisor.Step(1000);  // the count has reached 7
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], kActivateDemoQuestion);
    for (int tick = 0; tick < 20; ++tick) supervisor.Step(1000);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(context.Source(), PositionSource::GpsReceiving);  // No keeps it
    EXPECT_EQ(demoStarts, 0);
}

TEST_F(SupervisionTest, YesStartsTheDemonstration) {
    Settings(15);
    PortLink gps(context, PortRole::Gps, [](const std::string&, int) { return nullptr; });
    GpsSupervisor supervisor(context, gps, Callbacks());
    answer = true;
    windowActive = false;
    // The ticks pass the threshold while the window is inactive, but nothing is asked. The
    // question comes on the first tick after the window becomes active again.
    for (int tick = 0; tick < 10; ++tick) supervisor.Step(1000);
    EXPECT_TRUE(questions.empty());  // only asked while the main window is active
    windowActive = true;
    supervisor.Step(1000);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(context.Source(), PositionSource::Simulation);
    EXPECT_EQ(demoStarts, 1);
}

TEST_F(SupervisionTest, SimulationAdvancesPerSecond) {
    Settings(15);
    PortLink gps(context, PortRole::Gps, [](const std::string&, int) { return nullptr; });
    GpsSupervisor supervisor(context, gps, Callbacks());
    context.SetSource(PositionSource::Simulation);
    // The simulation advances once per second of ticks: 3 × 1000 ms gives 3 steps, and 10 × 200 ms
    // adds 2 more, for 5. In manual mode the ticks add none.
    for (int tick = 0; tick < 3; ++tick) supervisor.Step(1000);
    EXPECT_EQ(simulationSteps, 3);
    for (int tick = 0; tick < 10; ++tick) supervisor.Step(200);
    EXPECT_EQ(simulationSteps, 5);
    manual = true;
    for (int tick = 0; tick < 3; ++tick) supervisor.Step(1000);
    EXPECT_EQ(simulationSteps, 5);
    const GpsFix fix = context.fix.Snapshot();
    // While simulating, the fix reports valid status, receiving and a valid position.
    EXPECT_TRUE(fix.statusValid && fix.receiving && fix.positionValid);
}

TEST_F(SupervisionTest, SilentGpsIsReopenedEveryTickAndSlowOpensStopIt) {
    // A 5 s timeout: the fifth silent 1000 ms tick triggers the re-open.
    Settings(5);
    int opens = 0;
    bool slow = false;
    PortLink gps(context, PortRole::Gps, [&](const std::string&, int) -> std::shared_ptr<ByteStream> {
        ++opens;
        // Advancing the manual clock inside the opener makes the open look slow, 2500 ms, to the
        // supervisor.
        if (slow) clock.clock().Advance(2500);
        return nullptr;
    });
    GpsSupervisor supervisor(context, gps, Callbacks());
    context.fix.ticksSinceGps = 0;
    supervisor.Step(1000);  // data arrived: receiving
    EXPECT_TRUE(context.fix.Snapshot().receiving);
    context.fix.Update([](LiveFix& live) { live.fix.statusValid = true; });
    for (int tick = 1; tick < 5; ++tick) supervisor.Step(1000);
    EXPECT_EQ(opens, 0);
    // Each failed fast open is retried once on the same tick, which gives 2 opens per silent tick.
    supervisor.Step(1000);  // 5 s of silence: closed, re-opened, and at once again (fast failure)
    EXPECT_EQ(opens, 2);
    GpsFix fix = context.fix.Snapshot();
    EXPECT_FALSE(fix.statusValid);
    EXPECT_FALSE(fix.receiving);
    supervisor.Step(1000);
    EXPECT_EQ(opens, 4);

    slow = true;
    // One slow open clears reinitAllowed, so the following silent ticks try no further opens.
    supervisor.Step(1000);
    EXPECT_EQ(opens, 5);  // slow: no second try, no further re-opens
    for (int tick = 0; tick < 5; ++tick) supervisor.Step(1000);
    EXPECT_EQ(opens, 5);
    EXPECT_FALSE(context.fix.Snapshot().reinitAllowed);

    // Sentences again: re-opening is allowed on the next silence.
    context.fix.ticksSinceGps = 0;
    supervisor.Step(1000);
    EXPECT_TRUE(context.fix.Snapshot().reinitAllowed);
    slow = false;
    // The fresh data restored reinitAllowed; the fifth silent tick re-opens with a fast failure
    // and its retry, 5 + 2 = 7.
    for (int tick = 0; tick < 5; ++tick) supervisor.Step(1000);
    EXPECT_EQ(opens, 7);
}

// The lines the supervision wrote into the log since `from` (a byte offset).
std::vector<std::string> ReopenLines(size_t from) {
    // Reads the whole log file and collects each "ReInit Com Port" entry found after byte `from`,
    // cut at the next carriage return, which ends each log line.
    const std::string text = test::ReadFileBytes(DebugLog::Log().FileName());
    std::vector<std::string> lines;
    size_t at = from;
    while ((at = text.find("ReInit Com Port", at)) != std::string::npos) {
        const size_t end = text.find('\r', at);
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

size_t LogSize() { return test::ReadFileBytes(DebugLog::Log().FileName()).size(); }

TEST_F(SupervisionTest, NonePortIsNeverReopenedNorLogged) {
    // The upper-case, lower-case and empty names all count as no port. Over 100 silent seconds
    // with a 2 s timeout, the opener is never called and nothing is logged.
    for (const char* none : {"NONE", "none", ""}) {
        Settings(2, none);
        int opens = 0;
        PortLink gps(context, PortRole::Gps, [&](const std::string&, int) -> std::shared_ptr<ByteStream> {
            ++opens;
            return nullptr;
        });
        GpsSupervisor supervisor(context, gps, Callbacks());
        const size_t before = LogSize();
        for (int tick = 0; tick < 100; ++tick) supervisor.Step(1000);
        EXPECT_EQ(opens, 0) << none;
        EXPECT_TRUE(ReopenLines(before).empty()) << none;
        // The silence still clears the fix.
        const GpsFix fix = context.fix.Snapshot();
        EXPECT_FALSE(fix.statusValid || fix.positionValid || fix.receiving) << none;
    }
}

TEST_F(SupervisionTest, AWeekOfFailingReopensLogsOnlyTheChanges) {
    Settings(15);
    int opens = 0;
    bool present = false;
    PortLink gps(context, PortRole::Gps, [&](const std::string&, int) -> std::shared_ptr<ByteStream> {
        ++opens;
        // When the receiver is "present", the opener returns a stream on /dev/null. It opens
        // successfully but never yields a sentence, so the port stays silent.
        return present ? std::make_shared<ByteStream>(::open("/dev/null", O_RDONLY | O_CLOEXEC), "null", false) : nullptr;
    });
    GpsSupervisor supervisor(context, gps, Callbacks());
    context.fix.ticksSinceGps = 0;
    context.fix.Update([](LiveFix& live) { live.fix.positionValid = live.fix.statusValid = true; });
    const size_t before = LogSize();
    constexpr int kWeek = 7 * 24 * 3600;
    // 604800 one-second ticks. Each silent tick tries to open, and fast failures retry, so opens
    // exceed the tick count.
    for (int tick = 0; tick < kWeek; ++tick) supervisor.Step(1000);
    EXPECT_GT(opens, kWeek);  // still tried on every tick (fast failures try twice)
    // The silence cleared the document's fix, not only a view's copy.
    GpsFix fix = context.fix.Snapshot();
    EXPECT_FALSE(fix.positionValid);
    EXPECT_FALSE(fix.statusValid);
    auto lines = ReopenLines(before);
    // A week of failures logs only two lines, the header and the first "cannot open", and under
    // 1000 bytes in all.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ReInit Com Port");
    EXPECT_NE(lines[1].find("cannot open COM7:"), std::string::npos) << lines[1];
    EXPECT_LT(LogSize() - before, 1000u);

    // The receiver is plugged in again: one line says so, with the count of failures.
    present = true;
    // The first successful open after the failures adds one line that carries the failure count.
    supervisor.Step(1000);
    lines = ReopenLines(before);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("COM7: open again after"), std::string::npos) << lines[2];
    // An open but silent port is re-opened on every tick without more lines.
    for (int tick = 0; tick < 100; ++tick) supervisor.Step(1000);
    EXPECT_EQ(ReopenLines(before).size(), 3u);
    // Data, then a new silence: its first re-open is logged again.
    context.fix.ticksSinceGps = 0;
    // One tick with fresh data ends the silence. The 20 ticks after it pass the 15 s timeout, so
    // the first re-open is logged again.
    supervisor.Step(1000);
    for (int tick = 0; tick < 20; ++tick) supervisor.Step(1000);
    EXPECT_EQ(ReopenLines(before).size(), 4u);
}

TEST_F(SupervisionTest, TimeoutZeroDisablesTheReopen) {
    // A timeout of 0 switches re-opening off entirely: 30 silent ticks make no open.
    Settings(0);
    int opens = 0;
    PortLink gps(context, PortRole::Gps, [&](const std::string&, int) -> std::shared_ptr<ByteStream> {
        ++opens;
        return nullptr;
    });
    GpsSupervisor supervisor(context, gps, Callbacks());
    for (int tick = 0; tick < 30; ++tick) supervisor.Step(1000);
    EXPECT_EQ(opens, 0);
}

TEST_F(SupervisionTest, TimeoutCountsTicksOfTheFastTimer) {
    // With 200 ms ticks, a 2 s timeout needs ten silent ticks, not two, so the timeout follows
    // elapsed time rather than the number of Step calls.
    Settings(2);
    int opens = 0;
    PortLink gps(context, PortRole::Gps, [&](const std::string&, int) -> std::shared_ptr<ByteStream> {
        ++opens;
        return nullptr;
    });
    GpsSupervisor supervisor(context, gps, Callbacks());
    context.fix.ticksSinceGps = 0;
    for (int tick = 0; tick < 10; ++tick) supervisor.Step(200);
    EXPECT_EQ(opens, 0);
    supervisor.Step(200);  // 10 ticks of 200 ms = 2 s
    EXPECT_EQ(opens, 2);
}

// The settings name a symlink. When the first pty is unplugged, the reader closes the port. The
// link is then pointed at a second pty, and the supervisor's re-open through the same name reaches
// the new device.
TEST_F(SupervisionTest, UnpluggedReceiverIsFoundAgainThroughItsSymlink) {
    test::TempDir dir;
    const auto link = dir / "gps";
    auto first = std::make_unique<Pty>();
    std::filesystem::create_symlink(first->path(), link);
    Settings(3, link.string());
    PortLink gps(context, PortRole::Gps);
    ASSERT_TRUE(gps.Open(link.string(), 4800));
    gps.StartReader();
    GpsSupervisor supervisor(context, gps, Callbacks());
    ASSERT_TRUE(first->Write(kRmc));
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().positionValid; }));
    supervisor.Step(1000);
    EXPECT_TRUE(context.fix.Snapshot().receiving);

    // Unplugged: the reader sees the hang-up; its one re-open finds nothing.
    first->Unplug();
    ASSERT_TRUE(WaitFor([&] { return !gps.IsOpen(); }));
    Pty second;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.path(), link);
    // Stops as soon as the link is open again, after at most three ticks of the 3 s timeout.
    for (int tick = 0; tick < 3 && !gps.IsOpen(); ++tick) supervisor.Step(1000);
    ASSERT_TRUE(gps.IsOpen());
    // Re-opening alone does not mark the fix as receiving; that takes a sentence and a tick.
    EXPECT_FALSE(context.fix.Snapshot().receiving);
    ASSERT_TRUE(second.Write(kRmc2));
    // 180000000 can only come from kRmc2, so it proves the data arrived through the second pty.
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().latitude == 180000000; }));
    supervisor.Step(1000);
    EXPECT_TRUE(context.fix.Snapshot().receiving);
    gps.StopReader();
}

TEST_F(SupervisionTest, StartOpensThePortsAndLinksTheOutput) {
    Pty gpsPty, outPty;
    SensorSettings s;
    s.GpsPort = gpsPty.path();
    s.GpsInitString = "$PMTK220,1000";
    s.NMEAOutActive = true;
    s.NMEAOutPort = outPty.path();
    context.SetSettings(s);
    {
        // Start opens the GPS port and sends its init string. The traffic port stays closed
        // because no traffic port is set. Each GPS sentence is forwarded to the NMEA output port
        // with a checksum added.
        SensorPorts ports(context);
        ports.Start();
        EXPECT_EQ(gpsPty.Read(), WithChecksum("$PMTK220,1000") + "\r\n");
        EXPECT_FALSE(ports.Traffic().IsOpen());
        ASSERT_TRUE(gpsPty.Write("$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"));
        // Forwarded with its checksum.
        EXPECT_EQ(outPty.Read(), WithChecksum("$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n");
    }
    // Destroying SensorPorts at the end of the block clears the context's output pointer.
    EXPECT_EQ(context.nmeaOutput.load(), nullptr);
}

// ---- network sources ----

int ListenTcp(int& port) {
    // Binding port 0 on loopback lets the kernel pick a free port; getsockname reads the chosen
    // number back into `port`.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}

// Binds a UDP socket to port 0 to learn a free loopback port, then closes it so the code under
// test can bind that number itself.
int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Sends the bytes as one datagram from a short-lived socket.
void SendUdp(const std::string& address, int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
}

TEST_F(SupervisionTest, TcpSourceDeliversAndIsReopenedAfterThePeerLeaves) {
    int port = 0;
    const int server = ListenTcp(port);
    const std::string name = "tcp:127.0.0.1:" + std::to_string(port);
    Settings(3, name);
    PortLink gps(context, PortRole::Gps);
    ASSERT_TRUE(gps.Open(name, 4800));
    gps.StartReader();
    // PortLink connected during Open; the listen backlog held that connection until this accept.
    int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::write(peer, kRmc.data(), kRmc.size()), static_cast<ssize_t>(kRmc.size()));
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().positionValid; }));
    // Answers go back over the connection.
    ASSERT_TRUE(gps.WriteSentence("$PING\r\n"));
    // Zero-filled and larger than the 7 bytes read, so STREQ finds a terminator.
    char buffer[16] = {};
    ASSERT_EQ(::read(peer, buffer, 7), 7);
    EXPECT_STREQ(buffer, "$PING\r\n");

    // The peer goes away; the reader re-connects at once to the listening server.
    ::close(peer);
    // The reader reconnects on its own after the peer closes, so this accept returns its new
    // connection without any supervisor step.
    peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitFor([&] { return gps.IsOpen(); }));
    ASSERT_EQ(::write(peer, kRmc2.data(), kRmc2.size()), static_cast<ssize_t>(kRmc2.size()));
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().latitude == 180000000; }));
    gps.StopReader();
    ::close(peer);
    ::close(server);

    // Nobody listens any more: the supervision's re-open fails.
    GpsSupervisor supervisor(context, gps, Callbacks());
    // With a 3 s timeout and no listener left, each re-open fails, and after 6 ticks the link is
    // still closed.
    for (int tick = 0; tick < 6; ++tick) supervisor.Step(1000);
    EXPECT_FALSE(gps.IsOpen());
}

// A small gpsd on loopback: greets each client, expects the watch request, answers it and then
// streams lines of a real NMEA log.
class FakeGpsd {
public:
    // port_ is declared before server_, so its default 0 is set first and ListenTcp then
    // overwrites it. The other order would reset port_ to 0 after the bind.
    FakeGpsd() : server_(ListenTcp(port_)) {}
    ~FakeGpsd() {
        Drop();
        if (server_ >= 0) ::close(server_);
    }
    std::string Name() const { return "gpsd:127.0.0.1:" + std::to_string(port_); }
    // Accepts the next client and returns the request line it sent after the greeting.
    std::string Accept() {
        // Waits up to 10 s for a client, sends the VERSION greeting, then reads the request one
        // byte at a time. It stops at a newline, at 200 bytes or after 10 s of silence, and only
        // then sends the DEVICES and WATCH replies. The newline is part of the returned request.
        pollfd p{server_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return {};
        peer_ = ::accept(server_, nullptr, nullptr);
        Send("{\"class\":\"VERSION\",\"release\":\"3.22\",\"rev\":\"3.22\",\"proto_major\":3,\"proto_minor\":14}\r\n");
        std::string request;
        char c = 0;
        pollfd q{peer_, POLLIN, 0};
        while (request.size() < 200 && ::poll(&q, 1, 10000) == 1 && ::read(peer_, &c, 1) == 1) {
            request += c;
            if (c == '\n') break;
        }
        Send("{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"path\":\"/dev/ttyACM0\",\"driver\":\"NMEA0183\"}]}\r\n"
             "{\"class\":\"WATCH\",\"enable\":true,\"json\":false,\"nmea\":true,\"raw\":0}\r\n");
        return request;
    }
    bool Send(const std::string& bytes) {
        return ::write(peer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void Drop() {
        if (peer_ >= 0) ::close(peer_);
        peer_ = -1;
    }
    // Also closes the listener, so later reconnects are refused instead of queued.
    void Stop() {
        Drop();
        ::close(server_);
        server_ = -1;
    }

private:
    int port_ = 0;
    int server_ = -1;
    int peer_ = -1;
};

// Lines [first, first + count) of the demo flight's NMEA log, and the latitude (milliseconds of
// arc) of the last RMC sentence among them.
std::pair<std::string, int32_t> LogLines(size_t first, size_t count) {
    // The file is read in full on each call.
    const std::string log = test::ReadFileBytes(test::SourcePath("data/demo/Tracks/Demo.nmea"));
    std::string out;
    int32_t latitude = 0;
    size_t at = 0;
    for (size_t line = 0; at < log.size() && line < first + count; ++line) {
        const size_t end = log.find('\n', at);
        // Each piece keeps its newline. The last line may have none, in which case end is npos and
        // substr takes the rest.
        const std::string text = log.substr(at, end - at + 1);
        at = end == std::string::npos ? log.size() : end + 1;
        if (line < first) continue;
        out += text;
        if (text.rfind("$GPRMC,", 0) == 0) {
            const std::string field = text.substr(text.find(",A,") + 3, 8);  // ddmm.mmm
            // For "4807.038" this gives (48 * 60 + 7.038) * 60000 = 173222280, rounded to the
            // nearest integer.
            latitude = static_cast<int32_t>(std::lround((std::stoi(field.substr(0, 2)) * 60 + std::stod(field.substr(2))) * 60000));
        }
    }
    return {out, latitude};
}

TEST_F(SupervisionTest, GpsdFeedsTheReaderAndIsSupervisedLikeAnUnpluggedReceiver) {
    FakeGpsd gpsd;
    Settings(3, gpsd.Name());
    PortLink gps(context, PortRole::Gps);
    ASSERT_TRUE(gps.Open(gpsd.Name(), 4800));
    gps.StartReader();
    GpsSupervisor supervisor(context, gps, Callbacks());
    // Right after connecting, the reader must send exactly kGpsdWatchRequest, including its line
    // end.
    EXPECT_EQ(gpsd.Accept(), kGpsdWatchRequest);
    const auto [part1, latitude1] = LogLines(0, 300);
    ASSERT_NE(latitude1, 0);
    ASSERT_TRUE(gpsd.Send(part1));
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().latitude == latitude1; }));
    supervisor.Step(1000);
    EXPECT_TRUE(context.fix.Snapshot().receiving);

    // gpsd restarts: the reader connects again at once and asks for the stream again.
    gpsd.Drop();
    EXPECT_EQ(gpsd.Accept(), kGpsdWatchRequest);
    const auto [part2, latitude2] = LogLines(300, 300);
    // Different latitudes for the two halves make sure the wait below can only pass on data from
    // the second connection.
    ASSERT_NE(latitude2, latitude1);
    ASSERT_TRUE(gpsd.Send(part2));
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().latitude == latitude2; }));

    // gpsd goes away for good: after GpsTimeout the receiver counts as lost and the re-opens
    // keep failing, as for an unplugged receiver.
    gpsd.Stop();
    ASSERT_TRUE(WaitFor([&] { return !gps.IsOpen(); }));
    for (int tick = 0; tick < 5; ++tick) supervisor.Step(1000);
    EXPECT_FALSE(gps.IsOpen());
    EXPECT_FALSE(context.fix.Snapshot().receiving);
    EXPECT_FALSE(context.fix.Snapshot().statusValid);
    gps.StopReader();

    const SensorSettings settings;
    // A gpsd name with a host but no port is refused.
    EXPECT_EQ(OpenPort("gpsd:127.0.0.1", 4800, settings), nullptr);  // a port is needed with a host
}

TEST_F(SupervisionTest, UdpSourcesOnLoopbackAndNamedAddress) {
    const int port = FreeUdpPort();
    PortLink gps(context, PortRole::Gps);
    // "udp:PORT" listens on that port; the form with an address names the local address to listen
    // on.
    ASSERT_TRUE(gps.Open("udp:" + std::to_string(port), 4800));
    gps.StartReader();
    SendUdp("127.0.0.1", port, kRmc);
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().positionValid; }));
    EXPECT_FALSE(gps.WriteSentence("$X\r\n"));  // a listener has no peer to answer

    const int port2 = FreeUdpPort();
    // The link is opened a second time while its reader runs, and the reader is expected to pick
    // up the new socket.
    ASSERT_TRUE(gps.Open("udp:127.0.0.1:" + std::to_string(port2), 4800));
    SendUdp("127.0.0.1", port2, kRmc2);
    ASSERT_TRUE(WaitFor([&] { return context.fix.Snapshot().latitude == 180000000; }));
    gps.StopReader();
}

}  // namespace
}  // namespace trelvo
