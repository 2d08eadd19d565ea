/*
 * Unit tests for the NMEA layer: field and number helpers, SendNmeaSentence, ParseNMEA for each
 * sentence type it handles, the traffic store, the LineFramer that cuts a byte stream into lines,
 * and replays of recorded receiver logs. The ParserTest fixture sends each line through ParseNMEA
 * into one NmeaContext and reads the results back through snapshots of its fix, attitude and
 * traffic parts. Anything the parser writes back to the line's source lands in a RecordingSink.
 * The log replays chain the framer into the parser the way a port reader would. Coordinates are
 * compared as integers in thousandths of an arcsecond, so one degree is 3600000.
 */
#include "sensors/GpsTime.hpp"
#include "sensors/LineFramer.hpp"
#include "sensors/MagneticVariation.hpp"
#include "sensors/NmeaParser.hpp"
#include "SensorsTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace std::string_view_literals;

namespace trelvo {
namespace {

using test::RecordingSink;
using test::WithChecksum;

// Reference RMC with a valid checksum. 4807.038 N is 48*60 + 7.038 = 2887.038 minutes, and times
// 60000 that gives 173222280. 01131.000 E is 691 minutes, giving 41460000. The tests below expect
// these values.
const std::string kSpecRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

// Each test gets a fresh context, a fresh reply sink and a test::ScopedManualClock that lives as
// long as the test.
class ParserTest : public ::testing::Test {
protected:
    // Parses the line as if it came from the given port role, with the fixture's sink as the
    // source port. Sentences the parser writes back to that port, such as the PFLAC configuration
    // requests, are therefore recorded.
    NmeaParseResult Parse(const std::string& line, PortRole role = PortRole::Gps) {
        return ParseNMEA(context, line, NmeaSource{role, &port});
    }
    GpsFix Fix() const { return context.fix.Snapshot(); }
    // Starts from default-constructed settings, lets the caller change only the fields it needs,
    // then installs them on the context. Fields the caller does not touch keep their defaults.
    void Configure(void (*change)(SensorSettings&)) {
        SensorSettings s;
        change(s);
        context.SetSettings(s);
    }

    test::ScopedManualClock clock;
    NmeaContext context;
    // Gets writes addressed to the line's source. Forwarded output goes to context.nmeaOutput
    // instead, which the forwarding tests point at their own sink.
    RecordingSink port;
};

// ---- GetNmeaField ----

TEST(GetNmeaFieldTest, FollowsTheFieldRules) {
    // Index 0 is the address field itself. The capacity counts the terminating NUL, and only
    // fields of at most capacity - 2 characters are accepted.
    struct Case {
        const char* sentence;
        int index;
        std::size_t capacity;
        bool result;
        const char* text;
    };
    const Case cases[] = {
        {"$GPRMC,123519,A", 0, 80, true, "$GPRMC"},
        {"$GPRMC,123519,A", 1, 80, true, "123519"},
        {"$GPRMC,123519,A", 2, 80, true, "A"},  // the end of text ends the last field
        {"$GPRMC,123519,A", 3, 80, false, ""},  // fewer fields than index + 1
        {"$GPRMC,,A", 1, 80, false, ""},        // empty field counts as absent
        {"$GPRMC,123519,", 2, 80, false, ""},
        {"$X,abcdefgh", 1, 10, true, "abcdefgh"},  // 8 + 1 < 10 fits
        {"$X,abcdefghi", 1, 10, false, ""},        // capacity - 1 characters is too long
        {"$X,abcdefghij", 1, 10, false, ""},
        {"", 0, 80, false, ""},
    };
    for (const Case& c : cases) {
        char dest[100];
        // Filling dest with 'x' first shows that a failed call still writes an empty string rather
        // than leaving the buffer as it was.
        std::memset(dest, 'x', sizeof dest);
        EXPECT_EQ(GetNmeaField(c.sentence, c.index, dest, c.capacity), c.result) << c.sentence << " #" << c.index;
        EXPECT_STREQ(dest, c.text) << c.sentence << " #" << c.index;
    }
}

TEST(SendNmeaSentenceTest, AppendsChecksumOrLineEndAndNeverWritesToNoPort) {
    RecordingSink sink;
    EXPECT_TRUE(SendNmeaSentence(&sink, "$PFLAC,S,NMEAOUT,61", true));
    EXPECT_TRUE(SendNmeaSentence(&sink, "PLAIN", false));
    // A null port returns false and records nothing, which is why only three writes are expected
    // below.
    EXPECT_FALSE(SendNmeaSentence(nullptr, "$X", true));
    // Text longer than kMaxSentenceText is cut before CR LF is added, so this write is
    // kMaxSentenceText + 2 bytes.
    EXPECT_TRUE(SendNmeaSentence(&sink, std::string(400, 'A'), false));
    const auto writes = sink.Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], WithChecksum("$PFLAC,S,NMEAOUT,61") + "\r\n");
    EXPECT_EQ(writes[1], "PLAIN\r\n");
    EXPECT_EQ(writes[2].size(), kMaxSentenceText + 2);
}

TEST(NmeaNumberTest, LenientLocaleFreeReading) {
    EXPECT_EQ(NmeaInt("12.7"), 12);
    // Leading space is skipped, and reading stops at the first character that is not a digit.
    EXPECT_EQ(NmeaInt(" -45x"), -45);
    EXPECT_EQ(NmeaInt("abc"), 0);
    // A value past the int range saturates at 2147483647 instead of wrapping.
    EXPECT_EQ(NmeaInt("99999999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(NmeaDouble("022.4"), 22.4);
    EXPECT_DOUBLE_EQ(NmeaDouble("-.5"), -0.5);
    // Text that is not a plain decimal, "nan" included, reads as 0.0, as does an empty field.
    EXPECT_DOUBLE_EQ(NmeaDouble("nan"), 0.0);
    EXPECT_DOUBLE_EQ(NmeaDouble(""), 0.0);
    // TruncateToInt32 cuts toward zero and saturates: 1e30 becomes INT32_MAX and -2.7 becomes -2.
    EXPECT_EQ(TruncateToInt32(1e30), 2147483647);
    EXPECT_EQ(TruncateToInt32(-2.7), -2);
}

// ---- RMC ----

TEST_F(ParserTest, RmcExampleStoresEveryField) {
    EXPECT_EQ(Parse(kSpecRmc).status, NmeaParseStatus::Handled);
    const GpsFix fix = Fix();
    EXPECT_EQ(fix.latitude, 173222280);
    EXPECT_EQ(fix.longitude, 41460000);
    EXPECT_DOUBLE_EQ(fix.groundSpeed, 22.4);
    // 84.4 degrees is truncated to 84, not rounded.
    EXPECT_EQ(fix.track, 84);
    // UtcTimeDate joins hhmmss from the time field with ddmmyy from the date field.
    EXPECT_EQ(fix.UtcTimeDate(), "123519230394");
    EXPECT_TRUE(fix.statusValid);
    EXPECT_TRUE(fix.positionValid);
    EXPECT_EQ(context.checksumErrorCount.load(), 0);
}

TEST_F(ParserTest, ChecksumIsCheckedWhenPresent) {
    std::string damaged = kSpecRmc;
    // Index 10 is the fifth digit of the time field, so the body changes while the trailing *6A
    // stays.
    damaged[10] = '6';  // 123619 with the old checksum
    EXPECT_EQ(Parse(damaged).status, NmeaParseStatus::ChecksumError);
    EXPECT_EQ(context.checksumErrorCount.load(), 1);
    EXPECT_FALSE(Fix().positionValid);

    // A checksum that is not hex and an empty checksum after '*' are both rejected and both
    // counted, which brings the counter to 3.
    EXPECT_EQ(Parse(kSpecRmc.substr(0, kSpecRmc.find('*')) + "*ZZ").status, NmeaParseStatus::ChecksumError);
    EXPECT_EQ(Parse(kSpecRmc.substr(0, kSpecRmc.find('*')) + "*").status, NmeaParseStatus::ChecksumError);
    EXPECT_EQ(context.checksumErrorCount.load(), 3);

    // Without a checksum part the sentence is accepted; lower-case hex is a checksum too.
    EXPECT_EQ(Parse(kSpecRmc.substr(0, kSpecRmc.find('*'))).status, NmeaParseStatus::Handled);
    EXPECT_EQ(Parse(kSpecRmc.substr(0, kSpecRmc.find('*')) + "*6a").status, NmeaParseStatus::Handled);
    EXPECT_EQ(Fix().latitude, 173222280);
}

TEST_F(ParserTest, RmcWithoutPositionClearsSatellitesAndValidity) {
    Parse(kSpecRmc);
    Parse(WithChecksum("$GPGSV,3,1,11,01,78,221,47,03,09,042,40,04,05,242,30,06,04,149,20"));
    // Status V with empty position fields. The GSV before it had put PRN 1 with SNR 47 into slot
    // 0.
    Parse(WithChecksum("$GPRMC,123520,V,,,,,,,230394,,"));
    const GpsFix fix = Fix();
    EXPECT_FALSE(fix.positionValid);
    EXPECT_FALSE(fix.statusValid);
    EXPECT_EQ(fix.satellitesInUse, 0);
    EXPECT_EQ(fix.hdop, 0.0);
    for (const SatelliteInfo& s : fix.satellites) EXPECT_EQ(s.snr, 0);
    EXPECT_EQ(fix.satellites[0].prn, 1);  // only the SNR is cleared
    EXPECT_EQ(fix.latitude, 173222280);    // the last position stays
}

TEST_F(ParserTest, RmcMissingMandatoryFieldsStopEarly) {
    // No status: nothing changes.
    EXPECT_EQ(Parse("$GPRMC,123519,,4807.038,N,01131.000,E").status, NmeaParseStatus::MissingField);
    // The status field is read first, so when it is empty, statusValid keeps its initial false.
    EXPECT_FALSE(Fix().statusValid);
    // Status but no time: the status is applied, nothing else.
    EXPECT_EQ(Parse("$GPRMC,,A,4807.038,N,01131.000,E").status, NmeaParseStatus::MissingField);
    // Status A was applied before the empty time field stopped parsing. No position was stored, so
    // the latitude keeps its initial 0.
    EXPECT_TRUE(Fix().statusValid);
    EXPECT_FALSE(Fix().positionValid);
    EXPECT_EQ(Fix().latitude, 0);
}

TEST_F(ParserTest, RmcTrackAndDateRules) {
    // No track: the old track stays; an over-long date field is bounded to its six digits.
    Parse(kSpecRmc);
    // The .123 fraction of the time is dropped. The empty track field keeps 84 from the previous
    // sentence.
    Parse("$GPRMC,123600.123,A,4807.038,N,01131.000,E,010.0,,230394123456789012345678901234567890");
    GpsFix fix = Fix();
    EXPECT_EQ(fix.track, 84);
    EXPECT_DOUBLE_EQ(fix.groundSpeed, 10.0);
    EXPECT_EQ(fix.UtcTimeDate(), "123600230394");
    // Without a date only the time is kept.
    Parse("$GPRMC,123700,A,4807.038,N,01131.000,E,010.0,359.99,");
    fix = Fix();
    // The date field is empty here, so only the six time digits remain. 359.99 truncates to 359.
    EXPECT_EQ(fix.UtcTimeDate(), "123700");
    EXPECT_EQ(fix.track, 359);
    // A time field too long for its capacity counts as absent.
    EXPECT_EQ(Parse("$GPRMC," + std::string(27, '1') + ",A,4807.038,N,01131.000,E").status,
              NmeaParseStatus::MissingField);
}

TEST_F(ParserTest, SouthAndWestAreNegative) {
    // 4527.458 S is 2727.458 minutes, times 60000 gives 163647480, negated. 16709.165 W is
    // 10029.165 minutes, giving -601749900.
    Parse("$GPRMC,225308,A,4527.458,S,16709.165,W,000.0,094.5,060601,024.1,E");
    EXPECT_EQ(Fix().latitude, -163647480);
    EXPECT_EQ(Fix().longitude, -601749900);
}

// ---- GGA ----

TEST_F(ParserTest, GgaAfterRmcUpdatesSatellitesHdopAltitudeButNotPosition) {
    Parse(kSpecRmc);
    // This GGA's position and time differ from the RMC's. The expectations show that while RMC
    // supplies positions, the GGA adds only satellites in use, HDOP and altitude, with 545.4
    // truncated to 545.
    Parse("$GPGGA,123520,4900.000,N,01200.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const GpsFix fix = Fix();
    EXPECT_EQ(fix.latitude, 173222280);
    EXPECT_EQ(fix.satellitesInUse, 8);
    EXPECT_DOUBLE_EQ(fix.hdop, 0.9);
    EXPECT_EQ(fix.altitude, 545);
    EXPECT_EQ(fix.UtcTimeDate(), "123519230394");
}

TEST_F(ParserTest, GgaWithoutRmcPositionSetsPositionAndTime) {
    // The offset is added after truncation: 545.4 becomes 545 + 10 = 555.
    Configure([](SensorSettings& s) { s.AltitudeOffset = 10; });
    // An RMC with status V stores no position, which is what lets the following GGA store its own.
    Parse("$GPRMC,123519,V,,,,,,,230394,,");
    // positionStored reports that this GGA wrote the position. Its time is kept as 123520, without
    // the .55 and without a date, since GGA carries none.
    const NmeaParseResult r = Parse("$GPGGA,123520.55,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    EXPECT_TRUE(r.positionStored);
    GpsFix fix = Fix();
    EXPECT_EQ(fix.latitude, 173222280);
    EXPECT_EQ(fix.longitude, 41460000);
    EXPECT_EQ(fix.UtcTimeDate(), "123520");
    EXPECT_EQ(fix.altitude, 555);
    EXPECT_TRUE(fix.statusValid);
    EXPECT_TRUE(fix.positionValid);
    // Empty altitude leaves it; quality 0 clears the status.
    Parse("$GPGGA,123521,4807.038,N,01131.000,E,0,08,0.9,,M,46.9,M,,");
    fix = Fix();
    EXPECT_EQ(fix.altitude, 555);
    // Quality 0 cleared statusValid. The empty altitude field kept 555.
    EXPECT_FALSE(fix.statusValid);
}

TEST_F(ParserTest, GgaZeroPositionClearsFix) {
    Parse("$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // Empty position fields clear the fix even though quality is 1 and five satellites are
    // reported. Satellites in use and HDOP drop to 0 as well.
    Parse("$GPGGA,123521,,,,,1,05,1.5,,M,,M,,");
    const GpsFix fix = Fix();
    EXPECT_FALSE(fix.statusValid);
    EXPECT_FALSE(fix.positionValid);
    EXPECT_EQ(fix.satellitesInUse, 0);
    EXPECT_EQ(fix.hdop, 0.0);
}

TEST_F(ParserTest, GgaMissingFields) {
    // An empty quality field ends parsing with MissingField.
    EXPECT_EQ(Parse("$GPGGA,123520,4807.038,N,01131.000,E,,08").status, NmeaParseStatus::MissingField);
    // Here the quality is present but the time is empty. The status is set, and then parsing stops
    // before any position is stored.
    EXPECT_EQ(Parse("$GPGGA,,4807.038,N,01131.000,E,1,08").status, NmeaParseStatus::MissingField);
    EXPECT_TRUE(Fix().statusValid);  // the quality was applied before the time was needed
    EXPECT_FALSE(Fix().positionValid);
}

// ---- VTG, RMZ, GSV ----

TEST_F(ParserTest, VtgUsesTheKmhField) {
    // Ground speed comes from the km/h field converted to knots: 10.2 / 1.852 = 5.5076. The knots
    // field 005.5 is not the value stored.
    Parse("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
    EXPECT_NEAR(Fix().groundSpeed, 5.5076, 1e-4);
    EXPECT_EQ(Fix().track, 54);
    EXPECT_EQ(Parse("$GPVTG,100.0,T,034.4,M,005.5,N,,K").status, NmeaParseStatus::MissingField);
    // Both the knots and the km/h field are required. With either one empty the result is
    // MissingField, and the track of 100.0 is not applied, so 54 stays.
    EXPECT_EQ(Parse("$GPVTG,100.0,T,034.4,M,,N,010.2,K").status, NmeaParseStatus::MissingField);
    EXPECT_EQ(Fix().track, 54);
}

TEST_F(ParserTest, RmzAltitudeInFeet) {
    Configure([](SensorSettings& s) { s.AltitudeOffset = -5; });
    // 1000 feet times 0.3048 is 304.8, which truncates to 304. The offset of -5 then gives 299.
    Parse("$GPRMZ,1000,f,3");
    EXPECT_EQ(Fix().altitude, 304 - 5);
    EXPECT_TRUE(Fix().altitudeReceived);
    EXPECT_EQ(Parse("$GPRMZ,,f,3").status, NmeaParseStatus::MissingField);
}

TEST_F(ParserTest, GsvFillsTwelveSlots) {
    // Each GSV carries up to four satellites, placed at slot (message number - 1) * 4 + position
    // within the message. So 20, the second entry of message 2, lands in slot 5, and the 11
    // satellites fill slots 0 to 10.
    Parse("$GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00");
    Parse("$GPGSV,3,2,11,13,37,235,48,20,41,333,46,22,65,081,46,24,02,205,00");
    Parse("$GPGSV,3,3,11,25,20,108,00,27,08,281,00,28,17,339,39,,,,");
    GpsFix fix = Fix();
    EXPECT_EQ(fix.satellites[0], (SatelliteInfo{1, 78, 221, 47}));
    EXPECT_EQ(fix.satellites[5], (SatelliteInfo{20, 41, 333, 46}));
    EXPECT_EQ(fix.satellites[10], (SatelliteInfo{28, 17, 339, 39}));
    // Slot 11 was not filled and holds a default SatelliteInfo.
    EXPECT_EQ(fix.satellites[11], (SatelliteInfo{}));
    // Message 4 would start at slot 12, past the twelve slots, so nothing changes.
    Parse("$GPGSV,4,4,14,30,10,100,40");
    EXPECT_EQ(Fix().satellites, fix.satellites);
}

// ---- Attitude ----

TEST_F(ParserTest, AttitudeStartsWithoutValues) {
    // A fresh context has no air data, an attitude age of 3 and one FLARM configuration attempt
    // already counted.
    const AttitudeState a = context.attitude.Snapshot();
    EXPECT_EQ(a.airspeed, kNoAirData);
    EXPECT_EQ(a.baroAltitude, kNoAirData);
    EXPECT_EQ(a.verticalSpeed, kNoAirData);
    EXPECT_EQ(a.heading, kNoAirData);
    EXPECT_EQ(a.ticksSinceAttitude, 3);
    EXPECT_EQ(context.flarmConfigAttempts.load(), 1);
    EXPECT_EQ(Fix().magneticVariation, kUnknownVariation);
}

TEST_F(ParserTest, RpyFieldByField) {
    Configure([](SensorSettings& s) {
        s.AltScale = 2.0;
        s.AltOffset = 1.5;
        s.SpeedScale = 1.5;
        s.SpeedOffset = 0.0;
    });
    // Field order as the expectations show it: roll, pitch and yaw in tenths; lateral G in
    // hundredths; a 0 field; baro altitude; airspeed; vertical speed; four zero fields; heading in
    // tenths. Baro altitude is 1000 * 2.0 + 1.5 = 2001.5, truncated to 2001. The heading 3599
    // becomes 359.
    Parse("$RPY,125,-33,2705,-12,0,1000,1234,-300,0,0,0,0,3599");
    AttitudeState a = context.attitude.Snapshot();
    EXPECT_DOUBLE_EQ(a.roll, 12.5);
    // -33 / 10 in double arithmetic gives this value, not exactly -3.3.
    EXPECT_DOUBLE_EQ(a.pitch, -3.3000000000000003);
    EXPECT_DOUBLE_EQ(a.yaw, 270.5);
    EXPECT_DOUBLE_EQ(a.lateralG, -0.12);
    EXPECT_EQ(a.baroAltitude, 2001);
    EXPECT_EQ(a.airspeed, 184);  // 1234 / 10 = 123, x 1.5
    EXPECT_EQ(a.verticalSpeed, -300);
    EXPECT_EQ(a.heading, 359);
    // Each RPY resets the attitude age to 0.
    EXPECT_EQ(a.ticksSinceAttitude, 0);

    // Absent values are "no value", not -999 scaled into a number.
    Parse("$RPY,1,2,3,4");
    a = context.attitude.Snapshot();
    EXPECT_EQ(a.baroAltitude, kNoAirData);
    EXPECT_EQ(a.airspeed, kNoAirData);
    EXPECT_EQ(a.verticalSpeed, kNoAirData);
    EXPECT_EQ(a.heading, kNoAirData);

    // Fields are applied in order until the first empty one. Roll 1 / 10 = 0.1 and the pitch are
    // stored before the empty yaw field stops parsing.
    EXPECT_EQ(Parse("$RPY,1,2,,4,5,6").status, NmeaParseStatus::MissingField);
    EXPECT_DOUBLE_EQ(context.attitude.Snapshot().roll, 0.1);
}

TEST_F(ParserTest, HeadingAndPressureAltitude) {
    // The HDG heading 271.8 is truncated to 271.
    Parse("$HCHDG,271.8,,,2.1,E");
    // PGRMZ puts its value into the attitude's baro altitude unconverted. By contrast, GPRMZ
    // converted feet to metres into the fix altitude.
    Parse("$PGRMZ,2450,f,3");
    const AttitudeState a = context.attitude.Snapshot();
    EXPECT_EQ(a.heading, 271);
    EXPECT_EQ(a.baroAltitude, 2450);
    EXPECT_EQ(Parse("$HCHDG,,,,2.1,E").status, NmeaParseStatus::MissingField);
}

// ---- FLARM ----

TEST_F(ParserTest, PflaeStoresTheError) {
    // PFLAE from the traffic port. Field 2 is the severity and field 3 the error code, kept as
    // text.
    Parse("$PFLAE,A,2,81", PortRole::Traffic);
    EXPECT_EQ(context.traffic.ErrorSeverity(), 2);
    EXPECT_EQ(context.traffic.ErrorCode(), "81");
    // Acknowledging sets the severity back to 0.
    context.traffic.AcknowledgeError();
    EXPECT_EQ(context.traffic.ErrorSeverity(), 0);
}

TEST_F(ParserTest, PflauStatusAndConfigurationRequests) {
    // Old-format PFLAU with nine fields. The empty bearing becomes kUnknownBearing.
    Parse("$PFLAU,3,1,2,1,0,,0,,0", PortRole::Traffic);
    FlarmStatus s = context.traffic.Status();
    EXPECT_EQ(s, (FlarmStatus{3, 1, 2, 1, 0, kUnknownBearing, 0, 0, 0}));
    // 31 old-format sentences in all produce 18 PFLAC requests on the source port. After that the
    // requests stop.
    for (int i = 0; i < 30; ++i) Parse("$PFLAU,3,1,2,1,0,,0,,0", PortRole::Traffic);
    auto writes = port.Writes();
    ASSERT_EQ(writes.size(), 18u);
    EXPECT_EQ(writes[0], WithChecksum("$PFLAC,S,NMEAOUT,61") + "\r\n");

    // The newer format resets the attempts and asks nothing; later old-format sentences ask
    // 19 more times.
    Parse("$PFLAU,3,1,2,1,1,-30,2,-32,755,1234AB", PortRole::Traffic);
    // This newer-format sentence has a tenth field. It sends no request, and all nine status
    // values, including bearing -30, are taken.
    EXPECT_EQ(port.Writes().size(), 18u);
    s = context.traffic.Status();
    EXPECT_EQ(s, (FlarmStatus{3, 1, 2, 1, 1, -30, 2, -32, 755}));
    for (int i = 0; i < 30; ++i) Parse("$PFLAU,3,1,2,1,0,,0,,0", PortRole::Traffic);
    EXPECT_EQ(port.Writes().size(), 18u + 19u);
}

TEST_F(ParserTest, PflaaBuildsAndMergesTargets) {
    // Field order: alarm level, relative north, east, vertical, identifier type, identifier,
    // track, turn rate, ground speed, climb rate, aircraft type.
    Parse("$PFLAA,0,-1234,1234,220,1,DD8F12,180,-4.5,30,-1.4,1", PortRole::Traffic);
    auto targets = context.traffic.Targets();
    ASSERT_EQ(targets.size(), 1u);
    const TrafficTarget& t = targets[0];
    EXPECT_EQ(t.alarmLevel, 0);
    EXPECT_EQ(t.relativeNorth, -1234);
    EXPECT_EQ(t.relativeEast, 1234);
    EXPECT_EQ(t.relativeVertical, 220);
    EXPECT_EQ(t.idType, '1');
    EXPECT_STREQ(t.id, "DD8F12");
    EXPECT_EQ(t.track, 180);
    EXPECT_DOUBLE_EQ(t.turnRate, -4.5);
    EXPECT_DOUBLE_EQ(t.groundSpeed, 30.0);
    EXPECT_DOUBLE_EQ(t.climbRate, -1.4);
    EXPECT_EQ(t.aircraftType, 1);
    // A parsed target starts with a time to live of 5, which matches the five draws in
    // TrafficStoreTest.
    EXPECT_EQ(t.timeToLive, 5);

    // Same key replaces all values; another identifier type is another target.
    Parse("$PFLAA,2,10,20,30,1,DD8F12,90,0,50,0.5,8", PortRole::Traffic);
    Parse("$PFLAA,2,10,20,30,2,DD8F12,90,0,50,0.5,8", PortRole::Traffic);
    // Identifier type 1 with DD8F12 matched the first target, so its values were replaced in
    // place. Type 2 with the same identifier was appended as a second target.
    targets = context.traffic.Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].alarmLevel, 2);
    EXPECT_EQ(targets[0].relativeNorth, 10);
    EXPECT_EQ(targets[0].aircraftType, 8);
    EXPECT_EQ(targets[1].idType, '2');
}

TEST_F(ParserTest, PflaaWithoutDirection) {
    // Without a relative east value the target has no direction. It is stored with kNoDirection,
    // and its alarm is also written into the FLARM status, with the north field as the distance.
    Parse("$PFLAA,3,450,,-50,,,,,,,", PortRole::Traffic);
    const auto targets = context.traffic.Targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].relativeEast, kNoDirection);
    EXPECT_EQ(targets[0].idType, ' ');
    EXPECT_STREQ(targets[0].id, "");
    const FlarmStatus s = context.traffic.Status();
    EXPECT_EQ(s.alarmLevel, 3);
    EXPECT_EQ(s.relativeBearing, kUnknownBearing);
    EXPECT_EQ(s.alarmType, 2);
    EXPECT_EQ(s.relativeVertical, -50);
    EXPECT_EQ(s.relativeDistance, 450);
}

TEST_F(ParserTest, LongIdentifiersAreCutToSixCharacters) {
    // Ten identifier characters are given, and six are kept.
    Parse("$PFLAA,0,1,1,1,2,ABCDEFGHIJ,0,0,0,0,1", PortRole::Traffic);
    EXPECT_STREQ(context.traffic.Targets()[0].id, "ABCDEF");
}

// ---- Traffic list ----

TEST(TrafficStoreTest, TargetIsDrawnFiveTimesThenRemoved) {
    TrafficStore store;
    TrafficTarget t;
    std::strcpy(t.id, "ABC123");
    store.MergeTrafficTarget(t);
    // Each DrawAndAge returns the target and ages it once. After the fifth draw it is gone.
    for (int cycle = 0; cycle < 5; ++cycle) EXPECT_EQ(store.DrawAndAge().size(), 1u) << cycle;
    EXPECT_TRUE(store.DrawAndAge().empty());
}

TEST(TrafficStoreTest, FullListDropsTheTargetUpdatedLongestAgo) {
    TrafficStore store;
    // Fills the list with the 50 distinct identifiers 000000 to 000049.
    for (int i = 0; i < 50; ++i) {
        TrafficTarget t;
        std::snprintf(t.id, sizeof t.id, "%06d", i);
        store.MergeTrafficTarget(t);
    }
    TrafficTarget first;
    std::strcpy(first.id, "000000");
    store.MergeTrafficTarget(first);  // refreshed: now the newest
    TrafficTarget extra;
    std::strcpy(extra.id, "NEW001");
    // The list is full, so adding NEW001 drops 000001, the target updated longest ago. The refresh
    // left 000000 at the front, so list order follows insertion while eviction follows update age.
    store.MergeTrafficTarget(extra);
    const auto targets = store.Targets();
    ASSERT_EQ(targets.size(), kMaxTrafficTargets);
    EXPECT_STREQ(targets.front().id, "000000");
    EXPECT_STREQ(targets[1].id, "000002");  // 000001 was dropped
    EXPECT_STREQ(targets.back().id, "NEW001");
}

// ---- Forwarding ----

TEST_F(ParserTest, RmcForwardingReplacesTheVariation) {
    RecordingSink output;
    // Forwarded sentences go to nmeaOutput, not to the source port, and only while NMEAOutActive
    // is set.
    context.nmeaOutput = &output;
    Configure([](SensorSettings& s) { s.NMEAOutActive = true; });
    Parse(kSpecRmc);  // stores the position the next variation is computed at
    const std::string body = "$GPRMC,102128.000,A,5129.0623,N,00632.2910,E,0.23,30.68,210211,,,A";
    Parse(WithChecksum(body));

    // The variation written with the second RMC is computed at the position the first RMC stored,
    // not at the one in the forwarded sentence.
    const double variation = ComputeMagneticVariation(173222280, 41460000);
    char tail[16];
    // The variation is written as its absolute value in a 000.0 pattern plus a hemisphere letter.
    // For example, -3.14 becomes 003.1,W.
    std::snprintf(tail, sizeof tail, "%05.1f,%c", std::abs(variation), variation < 0 ? 'W' : 'E');
    const auto writes = output.Writes();
    ASSERT_EQ(writes.size(), 2u);
    // Everything after the date is replaced, so the body's trailing mode indicator A is not
    // forwarded, and the checksum is computed over the new text.
    EXPECT_EQ(writes[1], WithChecksum("$GPRMC,102128.000,A,5129.0623,N,00632.2910,E,0.23,30.68,210211," +
                                      std::string(tail)) + "\r\n");
    // The example's own variation fields are replaced, not garbled.
    // The example's own variation fields are replaced, not garbled (first variation at 0/0).
    const double first = ComputeMagneticVariation(0, 0);
    std::snprintf(tail, sizeof tail, "%05.1f,%c", std::abs(first), first < 0 ? 'W' : 'E');
    EXPECT_EQ(writes[0], WithChecksum("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394," +
                                      std::string(tail)) + "\r\n");
    // The fix keeps the variation computed for the last forwarded RMC.
    EXPECT_DOUBLE_EQ(Fix().magneticVariation, variation);
    // The parse itself used the original fields.
    EXPECT_EQ(Fix().UtcTimeDate(), "102128210211");
}

TEST_F(ParserTest, GgaIsForwardedUnchangedOnlyFromTheGpsPort) {
    RecordingSink output;
    context.nmeaOutput = &output;
    Configure([](SensorSettings& s) { s.NMEAOutActive = true; });
    const std::string body = "$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    Parse(WithChecksum(body));
    // The same GGA from the traffic port, and the RMC that follows it, are not forwarded. Only the
    // GPS-port GGA appears, byte for byte with its checksum.
    Parse(WithChecksum(body), PortRole::Traffic);
    Parse(kSpecRmc, PortRole::Traffic);
    const auto writes = output.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], WithChecksum(body) + "\r\n") << "forwarded with its checksum";
}

TEST_F(ParserTest, NoForwardingWhileOutputIsOff) {
    RecordingSink output;
    context.nmeaOutput = &output;
    Parse(kSpecRmc);
    EXPECT_TRUE(output.Writes().empty());
    // With output off, no variation is computed, and it stays kUnknownVariation.
    EXPECT_EQ(Fix().magneticVariation, kUnknownVariation);
}

// ---- Modes and talkers ----

TEST_F(ParserTest, SimulationKeepsPositionButUpdatesReceiverState) {
    Parse(kSpecRmc);
    // In simulation the receiver's position, speed, track and altitude are left alone. Satellites
    // in use, HDOP and status from the GGA are still taken.
    context.SetSource(PositionSource::Simulation);
    Parse("$GPRMC,130000,V,5000.000,N,00800.000,E,100.0,200.0,240394,,");
    Parse("$GPGGA,130001,5000.000,N,00800.000,E,1,04,2.5,999.0,M,46.9,M,,");
    Parse("$GPVTG,200.0,T,034.4,M,005.5,N,100.0,K");
    const GpsFix fix = Fix();
    EXPECT_EQ(fix.latitude, 173222280);
    EXPECT_DOUBLE_EQ(fix.groundSpeed, 22.4);
    EXPECT_EQ(fix.track, 84);
    // The GGA's 999.0 altitude was not applied, and the RMC had stored none.
    EXPECT_EQ(fix.altitude, 0);
    EXPECT_EQ(fix.satellitesInUse, 4);
    EXPECT_DOUBLE_EQ(fix.hdop, 2.5);
    EXPECT_TRUE(fix.statusValid);  // GGA quality 1 after the RMC's V
}

TEST_F(ParserTest, OtherTalkersOnlyWithTheSetting) {
    const std::string gn = "$GNRMC,081411.000,A,5541.1955,N,03737.2872,E,0.60,301.29,260514,,,A*74";
    // By default only the GP talker is read. Other talkers give Unknown and store nothing.
    EXPECT_EQ(Parse(gn).status, NmeaParseStatus::Unknown);
    EXPECT_FALSE(Fix().positionValid);
    Configure([](SensorSettings& s) { s.AcceptGnssTalkers = true; });
    // With AcceptGnssTalkers set, RMC from GN, GL, GA and GB is handled.
    for (const char* talker : {"GN", "GL", "GA", "GB"}) {
        std::string line = "$" + std::string(talker) + "RMC,081411.000,A,5541.1955,N,03737.2872,E,0.60,301.29,260514,,,A";
        EXPECT_EQ(Parse(line).status, NmeaParseStatus::Handled) << talker;
    }
    EXPECT_TRUE(Fix().positionValid);
    EXPECT_EQ(Fix().UtcTimeDate(), "081411260514");
    // The setting widens the accepted talkers, not the sentence types, so GSA is still Unknown.
    EXPECT_EQ(Parse("$GNGSA,A,3,03,19,27,13,,,,,,,,,2.75,2.56,1.00").status, NmeaParseStatus::Unknown);
    // GX is not among the accepted talkers.
    EXPECT_EQ(Parse("$GXRMC,081411.000,A,5541.1955,N,03737.2872,E").status, NmeaParseStatus::Unknown);
}

TEST_F(ParserTest, OtherSentencesCutTheDateWhileNoRmcPositionArrives) {
    Parse(kSpecRmc);
    Parse("$GPGSV,3,1,11,01,78,221,47");
    EXPECT_EQ(Fix().UtcTimeDate(), "123519230394");  // RMC positions arrive: date kept
    // This V sentence stores neither a position nor its time. Once the next GSV drops the date,
    // only 123519 remains.
    Parse("$GPRMC,123520,V,,,,,,,230394,,");
    Parse("$GPGSV,3,1,11,01,78,221,47");
    EXPECT_EQ(Fix().UtcTimeDate(), "123519");
}

TEST_F(ParserTest, GarbageIsIgnored) {
    const char* lines[] = {
        "", "$", ",,,,", "*", "$*00", "$GPRMC*", "GPRMC,123519,A,4807.038,N", "$gprmc,123519,A,4807.038,N,01131.000,E",
        "$GPRMCX,123519,A,4807.038,N,01131.000,E", "$RPY", "$GPGSV", "$GPRMC,,,,,,,,,,,,,,,,,,,,,,,,,,",
    };
    for (const char* line : lines) {
        const auto r = Parse(line);
        EXPECT_NE(r.status, NmeaParseStatus::Handled) << line;
    }
    EXPECT_FALSE(Fix().positionValid);
    // A 501-character sentence reads as Unknown and is never handled.
    EXPECT_EQ(Parse("$" + std::string(500, 'G')).status, NmeaParseStatus::Unknown);
}

// ---- Framing ----

TEST(LineFramerTest, FramesLinesAndResynchronisesOnDollar) {
    NmeaContext context;
    LineFramer framer(&context);
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    // Bytes before the first '$' are discarded. The framer does not check checksums, so
    // $GPRMC,1*00 is delivered, and the unfinished $GPG is kept for the next Feed.
    framer.Feed("noise$GPRMC,1*00\r\n$GPG", collect);
    // The carried $GPG joins GA,1 to form $GPGGA,1. "short" has no '$' and is dropped.
    framer.Feed("GA,1\r\nshort\n$RPY,1,2,3,4\n", collect);
    // Garbage between sentences, a NUL in a line, and a line cut by a new '$'.
    framer.Feed("$GPVTG,1,2\0,3\r\n$GPGSV,1,2,3$GPRMZ,100,f\r\n"sv, collect);
    // From the third chunk, the line holding a NUL is dropped as damaged, and the GSV cut off by
    // $GPRMZ is dropped too, leaving four lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "$GPRMC,1*00");
    EXPECT_EQ(lines[1], "$GPGGA,1");
    EXPECT_EQ(lines[2], "$RPY,1,2,3,4");
    EXPECT_EQ(lines[3], "$GPRMZ,100,f");
    // Only the NUL line counts as damaged. The GSV cut off by a new '$' does not.
    EXPECT_EQ(framer.DamagedLines(), 1u);
}

// A sentence garbled by control characters counts as a checksum error; noise between
// sentences does not.
TEST(LineFramerTest, SentencesWithControlCharactersAreCountedAsChecksumErrors) {
    NmeaContext context;
    LineFramer framer(&context);
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    // Control bytes before any '$' are discarded without touching the checksum counter.
    framer.Feed("\x1b[0m\x07noise\r\n", collect);  // before any '$'
    EXPECT_EQ(context.checksumErrorCount.load(), 0);
    framer.Feed("$GPRMC,123519,A,4807.038,N\x1b[1;31m,01131.000,E,022.4*6A\r\n", collect);
    framer.Feed("$GPGGA,1\x7f" "23\0,x\r\n"sv, collect);  // DEL is printable here; the NUL is not
    framer.Feed("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K\r\n", collect);
    EXPECT_EQ(context.checksumErrorCount.load(), 2);
    // Three damaged lines: the noise, the line with escape codes and the line with a NUL. Only the
    // latter two began with '$', and only they count as checksum errors.
    EXPECT_EQ(framer.DamagedLines(), 3u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
}

TEST(LineFramerTest, OverlongLinesAreDroppedWithoutOverrun) {
    LineFramer framer;
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    // 7 + 192 = 199 characters, the longest line that is delivered.
    const std::string exact = "$GPGGA," + std::string(199 - 7, 'x');
    framer.Feed(exact + "\n", collect);
    // One character more, 200 in total, is dropped and counted as overlong.
    framer.Feed("$GPGGA," + std::string(193, 'y') + "\n", collect);  // 200 characters
    framer.Feed("$GPRMC," + std::string(243, 'z') + "\n", collect);  // 250 characters
    framer.Feed("$GPVTG,1,2,3\n", collect);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], exact);
    EXPECT_EQ(lines[1], "$GPVTG,1,2,3");
    EXPECT_EQ(framer.OverlongLines(), 2u);
}

TEST(LineFramerTest, FreshnessCounters) {
    NmeaContext context;
    // Preset counters so that the resets below can be seen.
    context.fix.ticksSinceGps = 9;
    context.attitude.Update([](AttitudeState& a) {
        a.gyroResetPending = 1;
        a.ticksSinceAttitude = 4;
    });
    LineFramer framer(&context);
    auto ignore = [](std::string_view) {};
    // A PFLAU line leaves the GPS age unchanged.
    framer.Feed("$PFLAU,1,2\n", ignore);
    EXPECT_EQ(context.fix.ticksSinceGps.load(), 9);
    // A $GP sentence start resets the GPS age as soon as it is seen, before any line end arrives.
    framer.Feed("$GPGSV", ignore);
    EXPECT_EQ(context.fix.ticksSinceGps.load(), 0);
    // An $RPY start resets the attitude age and clears a pending gyro reset, again without a line
    // end.
    framer.Feed("$RPY,1", ignore);
    const AttitudeState a = context.attitude.Snapshot();
    EXPECT_EQ(a.ticksSinceAttitude, 0);
    EXPECT_EQ(a.gyroResetPending, 0);
}

// ---- Real logs ----

struct LogReplay {
    // lines counts every framed line. handled and checksum count parse results by status, and
    // positions counts results with positionStored.
    int lines = 0, handled = 0, checksum = 0, rejected = 0, positions = 0;
    GpsFix lastStored;  // the fix as the last stored position left it
};

LogReplay Replay(NmeaContext& context, const std::string& file) {
    LogReplay r;
    LineFramer framer(&context);
    // The whole file is fed as one chunk, so these replays do not split lines across Feed calls.
    const std::string bytes = test::ReadFileBytes(test::TestData("sensors/" + file));
    framer.Feed(bytes, [&](std::string_view line) {
        ++r.lines;
        // Each line is parsed as coming from the GPS port with a null source port.
        // SendNmeaSentence writes nothing to a null port.
        const NmeaParseResult result = ParseNMEA(context, line, NmeaSource{PortRole::Gps, nullptr});
        if (result.status == NmeaParseStatus::Handled) ++r.handled;
        if (result.status == NmeaParseStatus::ChecksumError) ++r.checksum;
        // The snapshot is taken right after each stored position, so later sentences that clear
        // the fix cannot hide the last position.
        if (result.positionStored) {
            ++r.positions;
            r.lastStored = context.fix.Snapshot();
        }
    });
    return r;
}

TEST(RealLogTest, Garmin48) {
    NmeaContext context;
    const LogReplay r = Replay(context, "garmin48.log");
    EXPECT_EQ(r.checksum, 1);  // one GSV line in the log is cut inside its checksum
    EXPECT_EQ(r.positions, 7);
    const GpsFix fix = context.fix.Snapshot();
    EXPECT_EQ(fix.latitude, -163647480);
    EXPECT_EQ(fix.longitude, 601749900);
    EXPECT_EQ(fix.UtcTimeDate(), "225334060601");
    EXPECT_EQ(fix.altitude, 12);
    EXPECT_EQ(fix.satellitesInUse, 5);
    EXPECT_DOUBLE_EQ(fix.hdop, 2.4);
    EXPECT_EQ(fix.track, 94);
    EXPECT_TRUE(fix.statusValid);
    EXPECT_EQ(context.attitude.Snapshot().baroAltitude, 41);  // $PGRMZ,41,f,3
}

TEST(RealLogTest, GlonassReceiverNeedsTheTalkerSetting) {
    // Only its GGA (GP talker) gives positions, without a date; the GN RMC is not read.
    NmeaContext plain;
    const LogReplay before = Replay(plain, "bu353-glonass.log");
    EXPECT_GT(before.positions, 0);
    // Six characters means hhmmss only, with no date.
    EXPECT_EQ(before.lastStored.UtcTimeDate().size(), 6u);

    NmeaContext modern;
    SensorSettings settings;
    settings.AcceptGnssTalkers = true;
    modern.SetSettings(settings);
    const LogReplay after = Replay(modern, "bu353-glonass.log");
    // Accepting the GN talker adds the RMC positions, and those carry a date.
    EXPECT_GT(after.positions, before.positions);
    EXPECT_EQ(after.lastStored.UtcTimeDate().substr(6), "260514");
    // The log ends with the fix lost.
    EXPECT_FALSE(modern.fix.Snapshot().positionValid);
}

TEST(RealLogTest, MalformedColdBootLogDoesNoHarm) {
    NmeaContext context;
    const LogReplay r = Replay(context, "gp-320fw-2019-04-07-coldboot.log");
    EXPECT_GT(r.lines, 50);
    const GpsFix fix = context.fix.Snapshot();
    // Whatever the log holds, what was stored is a sane position.
    EXPECT_LE(std::abs(fix.latitude), 90 * 3600000);
    EXPECT_LE(std::abs(fix.longitude), 180 * 3600000);
}

TEST(RealLogTest, MtkReceiverWithModeIndicator) {
    NmeaContext context;
    const LogReplay r = Replay(context, "mtk-3329.log");
    EXPECT_EQ(r.checksum, 0);
    const GpsFix fix = context.fix.Snapshot();
    // Dividing by 3600000 turns the stored value into degrees.
    EXPECT_NEAR(fix.latitude / 3600000.0, 51.48, 0.01);
    EXPECT_NEAR(fix.longitude / 3600000.0, 6.54, 0.01);
    EXPECT_EQ(fix.UtcTimeDate().substr(6), "210211");
}

// ---- Two readers at once ----

TEST(ConcurrencyTest, TwoReadersParseIntoOneContext) {
    NmeaContext context;
    RecordingSink flarm;
    std::thread gps([&] {
        for (int i = 0; i < 2000; ++i) {
            ParseNMEA(context, kSpecRmc, NmeaSource{PortRole::Gps, nullptr});
            ParseNMEA(context, "$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", NmeaSource{PortRole::Gps, nullptr});
        }
    });
    std::thread traffic([&] {
        for (int i = 0; i < 2000; ++i) {
            char line[80];
            // Identifiers cycle through 60 values, more than the list holds, so eviction happens
            // while the main thread draws.
            std::snprintf(line, sizeof line, "$PFLAA,0,%d,10,20,1,%06d,0,0,0,0,1", i, i % 60);
            ParseNMEA(context, line, NmeaSource{PortRole::Traffic, &flarm});
            ParseNMEA(context, "$PFLAU,3,1,2,1,0,,0,,0", NmeaSource{PortRole::Traffic, &flarm});
        }
    });
    // The main thread reads the fix and draws traffic while both writers run. DrawAndAge ages and
    // removes targets at the same time as the merges.
    for (int i = 0; i < 200; ++i) {
        const GpsFix fix = context.fix.Snapshot();
        // The GPS thread stores only the kSpecRmc position, so a valid snapshot with any other
        // latitude would mean the two threads' writes had mixed.
        if (fix.positionValid) EXPECT_EQ(fix.latitude, 173222280);
        EXPECT_LE(context.traffic.DrawAndAge().size(), kMaxTrafficTargets);
    }
    gps.join();
    traffic.join();
    EXPECT_LE(context.traffic.Targets().size(), kMaxTrafficTargets);
    // 2000 old-format PFLAU sentences still produce 18 configuration requests, the same count as
    // in the single-threaded PFLAU test.
    EXPECT_EQ(flarm.Writes().size(), 18u);
}

}  // namespace
}  // namespace trelvo
