// The autopilot and radio sentences of the NMEA output, byte for byte.
#include <gtest/gtest.h>

#include "foundation/Geometry.hpp"
#include "sensors/NavigationOutput.hpp"
#include "sensors/NmeaContext.hpp"
#include "sensors/NmeaSentence.hpp"
#include "sensors/Ports.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace trelvo {
namespace {

// Collects every sentence written and always reports success. The mutex matters because in the
// concurrent test a reader thread writes while the main thread reads the list after the join.
class Recorder final : public SentenceSink {
public:
    bool WriteSentence(std::string_view bytes) override {
        std::lock_guard<std::mutex> guard(lock);
        sentences.emplace_back(bytes);
        return true;
    }
    std::mutex lock;
    std::vector<std::string> sentences;
};

// The second of two route points is active. 173250000 / 3600000 = 48.125 degrees = 48 07.5', and
// 41460000 / 3600000 = 11.5167 degrees = 11 31.0'.
NavOutputSnapshot Edma() {
    NavOutputSnapshot s;
    s.routePointCount = 2;
    s.activeIndex = 1;
    s.identifier = "EDMA";
    s.latitude = 173250000;  // 48 07.500 N
    s.longitude = 41460000;  // 011 31.000 E
    s.frequency = 124.975;
    s.legCourse = 80.0;
    return s;
}

// A cross-track of -0.25 puts the aircraft left of the leg, so it steers R. A distance of 18.52 km
// prints as 010.0 nm, and with a variation of 2.0 the magnetic bearing is true minus variation:
// 090 becomes 088 and course 80 becomes 078.
TEST(NavigationSentencesTest, KnownAndUnknownVariation) {
    const NavOutputSnapshot s = Edma();
    const NavOutputValues left{90.0, 18.52, -0.25};  // 0.25 nm left of the leg: steer right
    EXPECT_EQ(NavigationSentences(s, left, true, 2.0),
              (std::vector<std::string>{"$GPBOD,090.0,T,088.0,M,EDMA,", "$GPRTE,1,1,c,,EDMA",
                                        "$GPWPL,4807.500,N,01131.000,E,EDMA",
                                        "$GPRMB,A,0.25,R,,EDMA,4807.500,N,01131.000,E,010.0,090.0,,V",
                                        "$GPAPB,A,A,0.25,R,N,V,V,078,M,EDMA,088,M,088,M"}));
    // A positive cross-track is right of the leg, so it steers L. With the flag false and no
    // variation, RMB and APB carry status V, BOD leaves its magnetic fields empty, and APB gives
    // true bearings.
    const NavOutputValues right{90.0, 18.52, 1.5};
    const auto unknown = NavigationSentences(s, right, false, kUnknownVariation);
    EXPECT_EQ(unknown[0], "$GPBOD,090.0,T,,,EDMA,");
    EXPECT_EQ(unknown[3], "$GPRMB,V,1.50,L,,EDMA,4807.500,N,01131.000,E,010.0,090.0,,V");
    EXPECT_EQ(unknown[4], "$GPAPB,V,V,1.50,L,N,V,V,080,T,EDMA,090,T,090,T");
}

// Magnetic bearings wrap into 0..360: 1 - 3 gives 358, not -2, and 359 + 3 gives 002, not 362.
TEST(NavigationSentencesTest, MagneticBearingsStayWithinACircle) {
    NavOutputSnapshot s = Edma();
    s.legCourse = 1.0;
    const auto east = NavigationSentences(s, {1.0, 1.852, 0.0}, true, 3.0);
    EXPECT_EQ(east[0], "$GPBOD,001.0,T,358.0,M,EDMA,");
    EXPECT_EQ(east[4], "$GPAPB,A,A,0.00,L,N,V,V,358,M,EDMA,358,M,358,M");
    s.legCourse = 359.0;
    const auto west = NavigationSentences(s, {359.0, 1.852, 0.0}, true, -3.0);
    EXPECT_EQ(west[0], "$GPBOD,359.0,T,002.0,M,EDMA,");
    EXPECT_EQ(west[4], "$GPAPB,A,A,0.00,L,N,V,V,002,M,EDMA,002,M,002,M");
}

TEST(RadioSentencesTest, FrequenciesListsAndFis) {
    EXPECT_EQ(EncodeRadioFrequency(118.3), "F<");
    EXPECT_EQ(EncodeRadioFrequency(124.975), "LW");
    NavOutputSnapshot s = Edma();
    // With no frequency list, only the active point's frequency goes out; its check characters are
    // already appended.
    EXPECT_EQ(RadioSentences(s), (std::vector<std::string>{"$PMRRC01LW034"}));

    const char* types[] = {"Volmet", "Atis", "Ground", "Ramp", "Tower", "Info", "Apron", "Tower", "Info", "Atis", "x", "y"};
    for (const char* t : types) s.frequencies.push_back({t, 118.3});
    s.fisFrequency = 126.95;
    const auto list = RadioSentences(s);
    // One active-frequency sentence, one name sentence, the first 9 of the 12 entries, and the FIS
    // sentence.
    ASSERT_EQ(list.size(), 1u + 1u + 9u + 1u) << "only the first 9 entries";
    EXPECT_EQ(list[1], WithRadioCheck("$PMRRC041EDMA"));
    // Each entry type becomes one digit; here Apron gives '?'.
    const char expectedTypes[] = {'6', '2', '1', '1', '0', '0', '?', '0', '0'};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(list[2 + i], WithRadioCheck(std::string("$PMRRC051") + expectedTypes[i] + "F<"));
    EXPECT_EQ(list.back(), WithRadioCheck("$PMRRC051:" + EncodeRadioFrequency(126.95)));
    // The check characters: sum from the seventh character, as two "0".."?" digits.
    EXPECT_EQ(WithRadioCheck("$PMRRC01F<0"), "$PMRRC01F<013");

    // With an empty list the name sentence carries "FIS " instead of the identifier, and the FIS
    // frequency still follows.
    s.frequencies.clear();
    EXPECT_EQ(RadioSentences(s), (std::vector<std::string>{"$PMRRC01LW034", WithRadioCheck("$PMRRC041FIS "),
                                                             WithRadioCheck("$PMRRC051:" + EncodeRadioFrequency(126.95))}));
    // A zero active frequency suppresses every radio sentence, even with an FIS frequency set.
    s.frequency = 0.0;
    EXPECT_TRUE(RadioSentences(s).empty()) << "no frequency of the active point: nothing";
}

// Places the fix 18.52 km (10 nm) due west of EDMA on its latitude line, so the bearing to the
// point is 090. With variation unknown, bearings come out true.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.nmeaOutput = &out;
        context.fix.Update([](LiveFix& live) {
            // On the leg, 10 nm west of the point: bearing 090, nothing to correct.
            const GeoPos p = RhumbDestination(173250000, 41460000, 270.0, 18.52);
            live.fix.latitude = p.latitude;
            live.fix.longitude = p.longitude;
            live.fix.statusValid = true;
            live.fix.magneticVariation = kUnknownVariation;
        });
    }
    NmeaContext context;
    Recorder out;
};

// The leg start lies 100 km west on the same rhumb line with course 090, so the fix sits on the
// leg and the cross-track is near zero.
TEST_F(OutputTest, ComputedFromTheFixWithChecksumsAndTheRadioOnce) {
    auto s = std::make_shared<NavOutputSnapshot>(Edma());
    s->hasLegStart = true;
    const GeoPos start = RhumbDestination(173250000, 41460000, 270.0, 100.0);
    s->legStartLatitude = start.latitude;
    s->legStartLongitude = start.longitude;
    s->legCourse = 90.0;
    context.navOutput.Publish(s, true);
    SendNavigationOutput(context);
    const std::vector<std::string> first = out.sentences;
    ASSERT_EQ(first.size(), 6u);
    // NMEA sentences get "*hh" and CRLF appended, while the radio sentence only gets CRLF.
    EXPECT_EQ(first[0], "$GPBOD,090.0,T,,,EDMA,*20\r\n");
    EXPECT_EQ(first[1], "$GPRTE,1,1,c,,EDMA*16\r\n");
    EXPECT_EQ(first[2], "$GPWPL,4807.500,N,01131.000,E,EDMA*4A\r\n");
    // On the leg: the steering letter depends on the last bit of the course.
    EXPECT_EQ(first[3].substr(0, 14), "$GPRMB,A,0.00,");
    EXPECT_NE(first[3].find(",,EDMA,4807.500,N,01131.000,E,010.0,090.0,,V*"), std::string::npos) << first[3];
    EXPECT_EQ(first[4].substr(0, 16), "$GPAPB,A,A,0.00,");
    EXPECT_NE(first[4].find(",N,V,V,090,T,EDMA,090,T,090,T*"), std::string::npos) << first[4];
    EXPECT_EQ(first[5], "$PMRRC01LW034\r\n");
    EXPECT_FALSE(context.navOutput.RadioUpdatePending());

    // The first send cleared the pending radio update, so only the five navigation sentences
    // repeat.
    out.sentences.clear();
    SendNavigationOutput(context);
    EXPECT_EQ(out.sentences.size(), 5u) << "the radio sentences only after a change";
}

// A one-point route and a route with no active point both send nothing. Publishing with false does
// not clear the radio update still pending from the first publish.
TEST_F(OutputTest, NothingForOnePointOrNoLegAndTheRadioWaits) {
    auto one = std::make_shared<NavOutputSnapshot>(Edma());
    one->routePointCount = 1;
    context.navOutput.Publish(one, true);
    SendNavigationOutput(context);
    auto none = std::make_shared<NavOutputSnapshot>(Edma());
    none->activeIndex = -1;
    context.navOutput.Publish(none, false);
    SendNavigationOutput(context);
    EXPECT_TRUE(out.sentences.empty());
    EXPECT_TRUE(context.navOutput.RadioUpdatePending()) << "kept for a route that has output";
    context.navOutput.Publish(std::make_shared<NavOutputSnapshot>(Edma()), false);
    SendNavigationOutput(context);
    ASSERT_EQ(out.sentences.size(), 6u);
    EXPECT_EQ(out.sentences.back(), "$PMRRC01LW034\r\n");
}

// The reader keeps sending while 2000 snapshots with changing identifiers and list sizes are
// published. Each recorded line must still end in CRLF, so no sentence was torn or cut.
TEST_F(OutputTest, ReaderSendsWhileTheUserInterfacePublishes) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) SendNavigationOutput(context);
    });
    for (int i = 0; i < 2000; ++i) {
        auto s = std::make_shared<NavOutputSnapshot>(Edma());
        s->identifier = (i % 2) ? "EDMA" : "EDQA";
        s->frequencies.assign(static_cast<size_t>(i % 5), RadioFrequency{"Tower", 118.3});
        context.navOutput.Publish(std::move(s), i % 3 == 0);
    }
    stop = true;
    reader.join();
    std::lock_guard<std::mutex> guard(out.lock);
    for (const std::string& line : out.sentences) {
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    }
}

// "udp:ADDR:PORT" as the output port sends each sentence as one datagram there (as an input port
// it would listen instead).
TEST(OutputPortTest, UdpSendsDatagramsToTheAddressNamed) {
    // Binding to port 0 lets the system pick a free port, which getsockname reads back. The
    // 2-second receive timeout keeps recv from blocking forever.
    const int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    const std::string port = std::to_string(ntohs(a.sin_port));
    timeval timeout{2, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    const SensorSettings settings;
    // Both the address:port form and the port-only form must deliver; with the flag set, the
    // datagram carries the checksum and CRLF.
    for (const std::string& name : {"udp:127.0.0.1:" + port, "udp:" + port}) {
        const auto out = OpenOutputPort(name, 4800, settings);
        ASSERT_NE(out, nullptr) << name;
        ASSERT_TRUE(SendNmeaSentence(out.get(), "$GPRTE,1,1,c,,EDMA", true));
        char buffer[256];
        const ssize_t n = ::recv(listener, buffer, sizeof buffer, 0);
        // A timeout makes n negative, which yields an empty string, so the comparison fails
        // cleanly instead of reading the buffer.
        EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "$GPRTE,1,1,c,,EDMA*16\r\n") << name;
    }
    ::close(listener);
    // Host names, port 0 and "NONE" all give no output port.
    EXPECT_EQ(OpenOutputPort("udp:localhost:" + port, 4800, settings), nullptr) << "numeric addresses only";
    EXPECT_EQ(OpenOutputPort("udp:127.0.0.1:0", 4800, settings), nullptr);
    EXPECT_EQ(OpenOutputPort("NONE", 4800, settings), nullptr);
}

}  // namespace
}  // namespace trelvo
