// The IMU box on the simulated box: the bytes on the bus, the decoding, the calibration block
// and every failure path with its log line.
#include "foundation/DebugLog.hpp"
#include "sensors/ImuBox.hpp"
#include "sensors/ImuCalibration.hpp"
#include "sensors/SimulatedImuBox.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rereads the whole debug log file on every call, so each query sees all lines written so far.
std::string LogText() { return test::ReadFileBytes(DebugLog::Log().FileName()); }

// Counts non-overlapping matches because each search restarts after the end of the previous one:
// "aa" occurs once in "aaa" and twice in "aaaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The log lines written since construction.
class LogWatch {
public:
    // The mark is written before the size is taken, so it lies before start_ and is never counted.
    LogWatch() {
        DebugLog::Log().Format("-- test mark --");
        start_ = LogText().size();
    }
    // Returns the log's bytes from start_ onward, which are the lines written since this watch was
    // created.
    std::string Since() const { return LogText().substr(start_); }
    int Lines(const std::string& what) const { return Count(Since(), what); }

private:
    std::size_t start_ = 0;
};

// A box on the simulated box with instant waits and a counter that counts calls.
struct Rig {
    SimulatedImuBox sim;
    // Declared after sim, so sim is already constructed when box is bound to it.
    ImuBox box{sim};
    std::vector<int> sleeps;
    // Each counter-hook call adds 10 and returns the new value (1010, then 1020, and so on), so
    // counter always equals the last value handed out.
    std::int64_t counter = 1000;
    int filterResets = 0;

    Rig() {
        // The hooks replace real waiting, timing and filter resets, so every wait and reset is
        // recorded instantly and can be counted.
        box.SetSleep([this](int ms) { sleeps.push_back(ms); });
        box.SetCounter([this] { return counter += 10; });
        box.SetFilterReset([this] { ++filterResets; });
    }
    int Slept(int ms) const {
        int n = 0;
        // A bool adds as 0 or 1, so n counts the waits of exactly ms milliseconds.
        for (int s : sleeps) n += s == ms;
        return n;
    }
};

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// These are the expected bus bytes for one register write, between fixed framing frames. The high
// byte goes to reg | 0x81 and the low byte to (reg & 0x7E) | 0x80. For reg 0x20 and value 0x1234
// that gives 0xA1,0x12 then 0xA0,0x34.
Bytes RegisterWriteBytes(int reg, int value) {
    return Concat({{0x80, 0xD9, 0xFB},
                   {0x80, 0xD8, 0xFB},
                   {0x11, 0x01, 0x00, static_cast<std::uint8_t>(reg | 0x81), static_cast<std::uint8_t>(value >> 8)},
                   {0x11, 0x01, 0x00, static_cast<std::uint8_t>((reg & 0x7E) | 0x80), static_cast<std::uint8_t>(value & 0xFF)},
                   {0x80, 0xD9, 0xFB},
                   {0x80, 0xF8, 0xFB}});
}

// A read sends the register number in two identical frames, inside the same framing as a write.
Bytes RegisterReadBytes(int reg) {
    return Concat({{0x80, 0xD9, 0xFB},
                   {0x80, 0xD8, 0xFB},
                   {0x31, 0x01, 0x00, static_cast<std::uint8_t>(reg), 0x00},
                   {0x31, 0x01, 0x00, static_cast<std::uint8_t>(reg), 0x00},
                   {0x80, 0xD9, 0xFB},
                   {0x80, 0xF8, 0xFB}});
}

// --- The calibration block.

TEST(ImuCalibration, DefaultsAndTheirSumInTheStoredOrder) {
    const ImuCalibrationBlock d = ImuCalibrationBlock::Defaults();
    // The sum is compared exactly, not within a tolerance, because stored blocks hold these exact
    // bits.
    EXPECT_EQ(d.CalibrationSum, 28853543.788);
    EXPECT_EQ(ImuCalibrationSum(d), d.CalibrationSum);
    // Field order gives another last bit: the one helper's order is what the stored blocks hold.
    const double fieldOrder = d.SpeedDigits0 + d.SpeedDigits1 + d.SpeedValue0 + d.SpeedValue1 + d.AltDigits0 +
                              d.AltDigits1 + d.AltValue0 + d.AltValue1;
    // Floating-point addition is not associative, so adding the same fields in another order can
    // round to a different last bit.
    EXPECT_NE(fieldOrder, d.CalibrationSum);
    EXPECT_EQ(d.TemperatureMin, 99.0);
    // The default minimum lies above the default maximum, and a case below shows a NaN
    // TemperatureMin still leaves a block usable.
    EXPECT_EQ(d.TemperatureMax, -99.0);

    const ImuAirDataFactors f = ImuAirDataFactors::From(d);
    // The expected factors fit a straight line through the two calibration points. For speed,
    // 12.098 / (2607906.2 − 875413.2) ≈ 6.983e-06 per count, and 0 − 875413.2 × that ≈ −6.113. The
    // altitude pair gives 6.498e-05 and 123.40 the same way.
    EXPECT_NEAR(f.SpeedScale, 6.983e-06, 0.001e-06);
    EXPECT_NEAR(f.SpeedOffset, -6.113, 0.001);
    EXPECT_NEAR(f.AltScale, 6.498e-05, 0.001e-05);
    EXPECT_NEAR(f.AltOffset, 123.40, 0.01);
}

TEST(ImuCalibration, BytesAreElevenLittleEndianDoubles) {
    const ImuCalibrationBlock d = ImuCalibrationBlock::Defaults();
    const auto bytes = d.ToBytes();
    // The block is eleven doubles of 8 bytes each.
    ASSERT_EQ(bytes.size(), 88u);
    const double fields[] = {875413.2, 2607906.2, 0.0, 12.098, 13292247.4, 12076069.6, 987.16, 908.13,
                             d.CalibrationSum, 99.0, -99.0};
    for (int i = 0; i < 11; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &fields[i], 8);
        // Byte b of field i must equal bits >> 8b, which puts the lowest byte first.
        for (int b = 0; b < 8; ++b) EXPECT_EQ(bytes[8 * i + b], static_cast<std::uint8_t>(bits >> (8 * b))) << i << "/" << b;
    }
    // Parsing the bytes again gives back the same block.
    EXPECT_EQ(ImuCalibrationBlock::FromBytes(bytes), d);
    // Only a whole block is taken.
    EXPECT_EQ(ImuCalibrationBlock::FromBytes(std::span(bytes).first(87)), d);
}

// The cases show that a block needs finite calibration values and different digit counts in each
// pair. A scale that overflows is also rejected: 1e308 / 1e-300 exceeds the largest double.
TEST(ImuCalibration, UsableOnlyWithFiniteValuesAndDistinctPoints) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        void (*change)(ImuCalibrationBlock&);
        bool usable;
    } cases[] = {
        {"defaults", [](ImuCalibrationBlock&) {}, true},
        {"NaN value", [](ImuCalibrationBlock& b) { b.AltValue1 = std::nan(""); }, false},
        {"infinite digits", [](ImuCalibrationBlock& b) { b.SpeedDigits1 = INFINITY; }, false},
        {"equal speed points", [](ImuCalibrationBlock& b) { b.SpeedDigits1 = b.SpeedDigits0; }, false},
        {"equal altitude points", [](ImuCalibrationBlock& b) { b.AltDigits0 = b.AltDigits1; }, false},
        {"overflowing scale", [](ImuCalibrationBlock& b) { b.SpeedDigits0 = 0.0; b.SpeedDigits1 = 1e-300; b.SpeedValue1 = 1e308; }, false},
        {"NaN temperature only", [](ImuCalibrationBlock& b) { b.TemperatureMin = std::nan(""); }, true},
    };
    for (const Case& c : cases) {
        ImuCalibrationBlock b = ImuCalibrationBlock::Defaults();
        c.change(b);
        EXPECT_EQ(b.IsUsable(), c.usable) << c.name;
    }
}

// --- Initialisation.

TEST(ImuBox, InitOnAZeroedBoxWritesTheDefaultBlock) {
    Rig rig;
    LogWatch log;
    ASSERT_TRUE(rig.box.IMUInit());
    // After init the simulator reports bit mode 2 and the filter-reset hook has run once.
    EXPECT_EQ(rig.sim.BitMode(), 2);
    EXPECT_EQ(rig.filterResets, 1);
    // The sample interval starts at the last value the counter hook returned during init.
    EXPECT_EQ(rig.box.SampleIntervalStart(), rig.counter);

    // Init sends two fixed frames, writes registers 0x38, 0x36 and 0x34, and reads 0x34 back, with
    // nothing else on the bus.
    const Bytes expected = Concat({{0x80, 0xF8, 0xFB},
                                   {0x86, 0xFF, 0x00},
                                   RegisterWriteBytes(0x38, 0x0402),
                                   RegisterWriteBytes(0x36, 7),
                                   RegisterWriteBytes(0x34, 0xC0),
                                   RegisterReadBytes(0x34)});
    EXPECT_EQ(rig.sim.Written(), expected);
    EXPECT_EQ(rig.sim.Register(0x38), 0x0402);
    EXPECT_EQ(rig.sim.Register(0x36), 7);

    const auto defaults = ImuCalibrationBlock::Defaults().ToBytes();
    // The zeroed user area is overwritten with the 88 bytes of the default block.
    EXPECT_EQ(rig.sim.UserArea(), Bytes(defaults.begin(), defaults.end()));
    EXPECT_EQ(rig.box.Calibration(), ImuCalibrationBlock::Defaults());
    EXPECT_EQ(rig.box.Factors().AltScale, ImuAirDataFactors::From(ImuCalibrationBlock::Defaults()).AltScale);
    EXPECT_EQ(rig.box.TemperatureMin(), 99.0);
    // An all-zero block sums to its stored sum: no checksum line.
    EXPECT_EQ(log.Lines("IMUInit:"), 0) << log.Since();
}

TEST(ImuBox, InitFailures) {
    {
        Rig rig;
        // An absent box fails before any filter reset happens.
        rig.sim.SetPresent(false);
        LogWatch log;
        EXPECT_FALSE(rig.box.IMUInit());
        EXPECT_EQ(log.Lines("IMUInit: No IMU !"), 1);
        EXPECT_EQ(rig.filterResets, 0);
    }
    {
        Rig rig;
        // With the sensor echo set to zero, init logs its own line and leaves the device closed.
        rig.sim.SetSensorEchoZero(true);
        LogWatch log;
        EXPECT_FALSE(rig.box.IMUInit());
        EXPECT_EQ(log.Lines("IMUInit: No IMU installed !"), 1);
        EXPECT_FALSE(rig.sim.IsOpen());
        EXPECT_EQ(rig.filterResets, 0);
    }
}

TEST(ImuBox, NeverProgrammedEepromIsProgrammedAndItsErasedBlockGivesDefaultsInMemory) {
    Rig rig;
    // An unprogrammed EEPROM is programmed once with the record checked below, and init still
    // succeeds.
    rig.sim.SetNeverProgrammed();
    LogWatch log;
    ASSERT_TRUE(rig.box.IMUInit());
    EXPECT_EQ(log.Lines("IMUInit: EEProm not initialized"), 1);
    ASSERT_EQ(rig.sim.ProgramCount(), 1);
    const ImuProgramRecord record = *rig.sim.LastProgram();
    EXPECT_EQ(record.vendorId, 0x0403);
    EXPECT_EQ(record.productId, 0x6010);
    EXPECT_EQ(record.description, "DLP2232M");
    EXPECT_EQ(record.serialNumber, "FT000001");
    EXPECT_EQ(record.maxPowerMilliamps, 90);
    // Erased bytes read as NaN: checksum line, defaults in memory, the area left as it is.
    EXPECT_EQ(log.Lines("IMUInit: EEProm checksum error"), 1);
    EXPECT_EQ(log.Lines("IMUInit: EEProm calibration unusable, default values used"), 1);
    EXPECT_EQ(rig.box.Calibration(), ImuCalibrationBlock::Defaults());
    // The defaults exist in memory only, and the user area keeps its 88 erased 0xFF bytes.
    EXPECT_EQ(rig.sim.UserArea(), Bytes(88, 0xFF));
}

TEST(ImuBox, EepromFailuresAreLoggedAndNeverStopTheInit) {
    {  // programming fails, and then so does the read of an area that does not exist
        Rig rig;
        rig.sim.SetNeverProgrammed();
        rig.sim.SetUserAreaWriteFails(true);
        LogWatch log;
        // Init returns true even though both EEPROM steps fail, and each failure gets its own log
        // line with status and byte count.
        ASSERT_TRUE(rig.box.IMUInit());
        EXPECT_EQ(log.Lines("IMUInit: EEProm initialisation failed !"), 1);
        EXPECT_EQ(log.Lines("IMUInit: Error reading EEProm, ftStatus=6,BytesTransfered=0"), 1) << log.Since();
        EXPECT_EQ(rig.box.Calibration(), ImuCalibrationBlock::Defaults());
    }
    {  // a zeroed area whose default block cannot be written
        Rig rig;
        rig.sim.SetUserAreaWriteFails(true);
        LogWatch log;
        ASSERT_TRUE(rig.box.IMUInit());
        EXPECT_EQ(log.Lines("IMUInit: EEProm write default values failed !"), 1);
        EXPECT_EQ(rig.box.Calibration(), ImuCalibrationBlock::Defaults());
    }
    {  // a short read: defaults in memory, and the zeros read are never taken as a block to replace
        Rig rig;
        rig.sim.SetUserAreaReadShort(true);
        LogWatch log;
        ASSERT_TRUE(rig.box.IMUInit());
        // Only 44 of the 88 bytes arrive, and the status and byte count are logged as reported.
        EXPECT_EQ(log.Lines("IMUInit: Error reading EEProm, ftStatus=11,BytesTransfered=44"), 1) << log.Since();
        EXPECT_EQ(rig.box.Calibration(), ImuCalibrationBlock::Defaults());
        EXPECT_EQ(rig.sim.UserArea(), Bytes(88, 0));
    }
}

TEST(ImuBox, EepromThatCannotBeSizedIsNeverProgrammed) {
    Rig rig;
    ImuCalibrationBlock stored = ImuCalibrationBlock::Defaults();
    stored.AltValue0 = 1001.0;
    // The sum is recomputed so the changed block still passes the checksum.
    stored.CalibrationSum = ImuCalibrationSum(stored);
    rig.sim.SetUserArea(stored.ToBytes());
    rig.sim.SetUserAreaSizeFails(true);
    LogWatch log;
    ASSERT_TRUE(rig.box.IMUInit());
    // Without an area size, init neither programs the EEPROM nor calls it uninitialised, and it
    // still loads the stored block.
    EXPECT_EQ(rig.sim.ProgramCount(), 0);
    EXPECT_EQ(log.Lines("IMUInit: EEProm not initialized"), 0);
    EXPECT_EQ(rig.box.Calibration(), stored);
}

TEST(ImuBox, ChecksumErrorStillUsesTheValues) {
    Rig rig;
    ImuCalibrationBlock stored = ImuCalibrationBlock::Defaults();
    stored.AltDigits0 = 13300000.0;  // the sum no longer matches
    stored.TemperatureMin = 12.5;
    stored.TemperatureMax = 31.0;
    rig.sim.SetUserArea(stored.ToBytes());
    LogWatch log;
    ASSERT_TRUE(rig.box.IMUInit());
    EXPECT_EQ(log.Lines("IMUInit: EEProm checksum error"), 1);
    // A wrong sum alone does not make the block unusable, so its values, factors and temperatures
    // are all used.
    EXPECT_EQ(log.Lines("unusable"), 0);
    EXPECT_EQ(rig.box.Calibration(), stored);
    EXPECT_EQ(rig.box.Factors().AltScale, ImuAirDataFactors::From(stored).AltScale);
    EXPECT_EQ(rig.box.TemperatureMin(), 12.5);
    EXPECT_EQ(rig.box.TemperatureMax(), 31.0);
}

TEST(ImuBox, DegenerateBlockGetsDefaultsInMemoryOnly) {
    Rig rig;
    ImuCalibrationBlock stored = ImuCalibrationBlock::Defaults();
    stored.SpeedDigits1 = stored.SpeedDigits0;
    // The sum matches, so only the equal speed points make this block unusable.
    stored.CalibrationSum = ImuCalibrationSum(stored);
    const auto bytes = stored.ToBytes();
    rig.sim.SetUserArea(bytes);
    LogWatch log;
    ASSERT_TRUE(rig.box.IMUInit());
    EXPECT_EQ(log.Lines("IMUInit: EEProm checksum error"), 0);
    EXPECT_EQ(log.Lines("IMUInit: EEProm calibration unusable, default values used"), 1);
    EXPECT_EQ(rig.box.Calibration(), ImuCalibrationBlock::Defaults());
    EXPECT_TRUE(std::isfinite(rig.box.Factors().SpeedScale));
    // The stored bytes stay unchanged; the defaults replace the block in memory only.
    EXPECT_EQ(rig.sim.UserArea(), Bytes(bytes.begin(), bytes.end()));
}

TEST(ImuBox, WriteCalibrationStoresTheBlockWithItsSum) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    // Calibration() returns a reference, so the block can be edited in place before writing.
    rig.box.Calibration().AltValue0 = 1005.5;
    rig.box.Calibration().AltDigits0 = 13300000.0;
    EXPECT_EQ(rig.box.WriteCalibration(), kImuOk);
    // WriteCalibration recomputes CalibrationSum before storing, so the stored bytes carry a
    // matching sum.
    EXPECT_EQ(rig.box.Calibration().CalibrationSum, ImuCalibrationSum(rig.box.Calibration()));
    const auto bytes = rig.box.Calibration().ToBytes();
    EXPECT_EQ(rig.sim.UserArea(), Bytes(bytes.begin(), bytes.end()));
    rig.sim.SetUserAreaWriteFails(true);
    // A failing EEPROM write returns kImuEepromWriteFailed instead of kImuOk.
    EXPECT_EQ(rig.box.WriteCalibration(), kImuEepromWriteFailed);
}

// --- The primitives.

TEST(ImuBox, RegisterWriteAndReadFrames) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    // Clearing both records leaves only the frames and waits of the next call to compare.
    rig.sim.ClearWritten();
    rig.sleeps.clear();
    ASSERT_TRUE(rig.box.IMUWriteRegister(0x20, 0x1234));
    const std::vector<Bytes> frames = {{0x80, 0xD9, 0xFB},       {0x80, 0xD8, 0xFB}, {0x11, 0x01, 0x00, 0xA1, 0x12},
                                       {0x11, 0x01, 0x00, 0xA0, 0x34}, {0x80, 0xD9, 0xFB}, {0x80, 0xF8, 0xFB}};
    EXPECT_EQ(rig.sim.Writes(), frames);
    // A register write waits once, for 10 ms.
    EXPECT_EQ(rig.sleeps, std::vector<int>{10});
    EXPECT_EQ(rig.sim.Register(0x20), 0x1234);

    rig.sim.SetRegister(0x3C, 0xF00D);
    rig.sim.ClearWritten();
    std::int16_t value = 0;
    ASSERT_TRUE(rig.box.IMUReadRegister(0x3C, value));
    // 0xF00D has its top bit set, so the value read back is negative.
    EXPECT_EQ(value, static_cast<std::int16_t>(0xF00D));  // all 16 bits, signed
    EXPECT_EQ(rig.sim.Written(), RegisterReadBytes(0x3C));
}

// The burst reads the twelve even registers 0x02 to 0x18 in one write: 6 framing bytes, twelve
// 5-byte frames, then 6 more, 72 bytes in all.
Bytes BurstBytes() {
    Bytes b = {0x80, 0xD9, 0xFB, 0x80, 0xD8, 0xFB};
    for (int reg = 0x02; reg <= 0x18; reg += 2) b.insert(b.end(), {0x31, 0x01, 0x00, static_cast<std::uint8_t>(reg), 0x00});
    b.insert(b.end(), {0x80, 0xD9, 0xFB, 0x80, 0xF8, 0xFB});
    return b;
}

TEST(ImuBox, BurstIsOneWriteOf72BytesAndDecodes14BitValues) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    // Each value keeps its low 14 bits with bit 13 as the sign and drops the top two bits. So
    // 0x2005 gives −8192 + 5, 0x3FFF gives −1, and 0xC000 and 0x8001 give 0 and 1.
    struct Case {
        std::uint16_t raw;
        std::int16_t value;
    } cases[] = {
        {0x2005, -8192 + 5},  // high byte 0x20: the sign bit of 14
        {0xE005, -8192 + 5},  // status bits 0xC0 dropped
        {0x1FFF, 8191},       {0x3FFF, -1},   {0x0000, 0},      {0xC000, 0},
        {0x0123, 0x123},      {0x4123, 0x123}, {0x3E00, -512},  {0x0080, 128},
        {0x8001, 1},
    };
    // Registers 0x02 to 0x16 hold the eleven values.
    for (int k = 0; k < 11; ++k) rig.sim.SetRegister(2 + 2 * k, cases[k].raw);
    // 0x18 gets a distinct content that must not appear among the decoded values.
    rig.sim.SetRegister(0x18, 0x7777);
    rig.sim.ClearWritten();
    rig.sleeps.clear();

    ImuSampleSet sample;
    const std::int64_t start = rig.box.SampleIntervalStart();
    ASSERT_TRUE(rig.box.IMUReadValues(sample));
    const auto writes = rig.sim.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].size(), 72u);
    EXPECT_EQ(writes[0], BurstBytes());
    for (int k = 0; k < 11; ++k) EXPECT_EQ(sample.values[k], cases[k].value) << k;
    // previousCounter is the interval start before the read and counter is the hook's latest
    // value, so consecutive samples chain.
    EXPECT_EQ(sample.previousCounter, start);
    EXPECT_EQ(sample.counter, rig.counter);
    // Every wait during the burst lasts 1 ms.
    EXPECT_EQ(rig.Slept(1), static_cast<int>(rig.sleeps.size()));

    // The answer to register 0x18 is what the next burst's first frame carries; it is skipped.
    ImuSampleSet next;
    ASSERT_TRUE(rig.box.IMUReadValues(next));
    // Unchanged registers give the same values, and the second sample starts where the first one
    // ended.
    EXPECT_EQ(next.values, sample.values);
    EXPECT_EQ(next.previousCounter, sample.counter);
}

TEST(ImuBox, ConverterReadSelectsItsChannelAndAssembles24Bits) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    rig.sim.SetConverter(SimulatedImuBox::kPitot, 0xABCDEF, 0x5, 0x9);
    rig.sim.SetConverter(SimulatedImuBox::kStatic, 0x123456, 0xA, 0x3);
    struct Case {
        int channel;
        std::uint8_t select;
        int count;
    } cases[] = {{0, 0xF0, 0xABCDEF}, {1, 0xE8, 0x123456}, {2, 0xF0, 0xABCDEF}, {-1, 0xF0, 0xABCDEF}};
    // Channel 1 selects with 0xE8, and every other channel, including 2 and −1, uses 0xF0 and
    // reads the pitot converter.
    for (const Case& c : cases) {
        rig.sim.ClearWritten();
        LogWatch log;
        EXPECT_EQ(rig.box.IMUReadADC(c.channel), c.count) << c.channel;
        // Each read makes four writes: the channel's select frame, one single byte, a fixed frame
        // and the closing frame.
        const std::vector<Bytes> frames = {{0x80, c.select, 0xFB}, {0x81}, {0x20, 0x03, 0x00}, {0x80, 0xF8, 0xFB}};
        EXPECT_EQ(rig.sim.Writes(), frames) << c.channel;
        // A converter that is ready is read without a wait line.
        EXPECT_EQ(log.Lines("AD Wait"), 0);
    }
    // Extremes of the 24 bits.
    rig.sim.SetConverter(SimulatedImuBox::kStatic, 0xFFFFFF, 0xF, 0xF);
    // 16777215 is 0xFFFFFF, the largest 24-bit count.
    EXPECT_EQ(rig.box.IMUReadADC(1), 16777215);
    rig.sim.SetConverter(SimulatedImuBox::kStatic, 0, 0xF, 0xF);
    EXPECT_EQ(rig.box.IMUReadADC(1), 0);
}

TEST(ImuBox, PressuresSetThroughTheFactorsReadBackThroughThem) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    const ImuAirDataFactors f = rig.box.Factors();
    rig.sim.SetPressure(SimulatedImuBox::kStatic, 950.0, f);
    rig.sim.SetPressure(SimulatedImuBox::kPitot, 5.0, f);
    // The count times AltScale plus AltOffset must come within one count's worth of the pressure
    // that was set.
    EXPECT_NEAR(rig.box.IMUReadADC(1) * f.AltScale + f.AltOffset, 950.0, f.AltScale);
    EXPECT_NEAR(rig.box.IMUReadADC(0) * f.SpeedScale + f.SpeedOffset, 5.0, f.SpeedScale);
    // Beyond the converter's range: clamped to its counts.
    rig.sim.SetPressure(SimulatedImuBox::kStatic, 1e9, f);
    // Pressures out of range clamp to 0 and 16777215 counts.
    EXPECT_EQ(rig.box.IMUReadADC(1), 16777215);
    rig.sim.SetPressure(SimulatedImuBox::kPitot, -1e9, f);
    EXPECT_EQ(rig.box.IMUReadADC(0), 0);
}

TEST(ImuBox, ConverterStillConvertingWaitsOnce) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    rig.sim.SetConverter(SimulatedImuBox::kStatic, 0x654321);
    rig.sim.SetConverterBusy(SimulatedImuBox::kStatic, 1);
    rig.sleeps.clear();
    LogWatch log;
    EXPECT_EQ(rig.box.IMUReadADC(1), 0x654321);
    // One busy answer costs one logged wait of 160 ms, and then the read succeeds.
    EXPECT_EQ(log.Lines("AD Wait"), 1);
    EXPECT_EQ(rig.sleeps, std::vector<int>{160});
}

// --- Transfer failures.

TEST(ImuBox, FailedPrimitivesResetReinitialiseAndLog) {
    struct Case {
        const char* name;
        void (*fault)(SimulatedImuBox&);
        bool (*run)(ImuBox&);
        const char* line;
    } cases[] = {
        {"short burst read", [](SimulatedImuBox& s) { s.SetShortReads(1); },
         [](ImuBox& b) { ImuSampleSet x; return b.IMUReadValues(x); }, "IMUReadValues: Error: ftStatus = 0"},
        {"stray bytes before the burst answer", [](SimulatedImuBox& s) { s.SetExtraAnswerBytes(2); },
         [](ImuBox& b) { ImuSampleSet x; return b.IMUReadValues(x); }, "IMUReadValues: Error: ftStatus = 0"},
        {"burst write fails", [](SimulatedImuBox& s) { s.SetWriteFailures(1); },
         [](ImuBox& b) { ImuSampleSet x; return b.IMUReadValues(x); }, "IMUReadValues: Error: ftStatus = 4"},
        {"register write fails", [](SimulatedImuBox& s) { s.SetWriteFailures(1); },
         [](ImuBox& b) { return b.IMUWriteRegister(0x20, 5); }, "IMUWriteRegister: Error: ftStatus = 4"},
        {"short register answer", [](SimulatedImuBox& s) { s.SetShortReads(1); },
         [](ImuBox& b) { std::int16_t v; return b.IMUReadRegister(0x20, v); }, "IMUReadRegister: Error: ftStatus = 0"},
        {"short converter read", [](SimulatedImuBox& s) { s.SetShortReads(1); },
         [](ImuBox& b) { return b.IMUReadADC(0) >= 0; }, "IMUReadADC: Error: ftStatus = 0"},
    };
    // Each case gets a fresh Rig, so every count starts from the init done just below.
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.box.IMUInit()) << c.name;
        c.fault(rig.sim);
        LogWatch log;
        EXPECT_FALSE(c.run(rig.box)) << c.name;
        EXPECT_EQ(log.Lines(c.line), 1) << c.name << "\n" << log.Since();
        // One failed primitive leads to one reset, a second open and a second filter reset for the
        // re-initialisation, after which the next burst succeeds.
        EXPECT_EQ(rig.sim.ResetCount(), 1) << c.name;
        // Freshly initialised: opened again, filter reset again, working.
        EXPECT_EQ(rig.sim.OpenCount(), 2) << c.name;
        EXPECT_EQ(rig.filterResets, 2) << c.name;
        ImuSampleSet sample;
        EXPECT_TRUE(rig.box.IMUReadValues(sample)) << c.name;
    }
}

TEST(ImuBox, ConverterFailureReturnsMinusOne) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    rig.sim.SetShortReads(1);
    // IMUReadADC reports a failed transfer as −1 instead of a count.
    EXPECT_EQ(rig.box.IMUReadADC(1), -1);
}

TEST(ImuBox, PollsGiveUpAfter101) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    rig.sim.SetAnswersLost(true);
    rig.sleeps.clear();
    ImuSampleSet sample;
    EXPECT_FALSE(rig.box.IMUReadValues(sample));
    // With lost answers the burst polls 101 times at 1 ms and then gives up. The 3 in the next
    // check comes from the re-initialisation's three register writes, each waiting 10 ms, before
    // its read of 0x34 polls 101 times.
    EXPECT_EQ(rig.Slept(1), 101);
    // The re-initialisation's register read polls in 10 ms steps and gives up too.
    EXPECT_EQ(rig.Slept(10), 3 + 101);
}

TEST(ImuBox, ReinitialisationFromAFailingPrimitiveIsBounded) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    // Every register frame and burst fails: the init run by the failed burst fails inside its
    // own register write, which must not start another init.
    rig.sim.SetWriteFilter([](std::span<const std::uint8_t> b) { return b.size() == 72 || (!b.empty() && b[0] == 0x11); });
    LogWatch log;
    ImuSampleSet sample;
    EXPECT_FALSE(rig.box.IMUReadValues(sample));
    // The failed burst opens the device once more, and the register write that fails inside that
    // init logs its line without opening again.
    EXPECT_EQ(rig.sim.OpenCount(), 2);
    EXPECT_EQ(log.Lines("IMUWriteRegister: Error: ftStatus = 4"), 1) << log.Since();
    EXPECT_EQ(log.Lines("IMUReadValues: Error: ftStatus = 4"), 1);
    // The next cycle tries once more, and again only once.
    EXPECT_FALSE(rig.box.IMUReadValues(sample));
    // Each later failing cycle adds exactly one more open.
    EXPECT_EQ(rig.sim.OpenCount(), 3);
    // A box that fails every write outright: one open per failed primitive as well.
    rig.sim.SetWriteFilter({});
    // With every write failing outright, the bound is still one open per failed cycle.
    rig.sim.SetWriteFailures(-1);
    EXPECT_FALSE(rig.box.IMUReadValues(sample));
    EXPECT_EQ(rig.sim.OpenCount(), 4);
}

TEST(ImuBox, UnpluggedBoxFailsEveryCycleAndRetries) {
    Rig rig;
    ASSERT_TRUE(rig.box.IMUInit());
    rig.sim.SetPresent(false);
    LogWatch log;
    ImuSampleSet sample;
    EXPECT_FALSE(rig.box.IMUReadValues(sample));
    EXPECT_FALSE(rig.box.IMUReadValues(sample));
    // Each failed cycle tries init again, logging both the missing box and the burst's status 1.
    EXPECT_EQ(log.Lines("IMUInit: No IMU !"), 2);
    EXPECT_EQ(log.Lines("IMUReadValues: Error: ftStatus = 1"), 2) << log.Since();
    rig.sim.SetPresent(true);
    EXPECT_FALSE(rig.box.IMUReadValues(sample));  // this cycle re-initialises ...
    EXPECT_TRUE(rig.box.IMUReadValues(sample));   // ... and the next one reads
}

}  // namespace
}  // namespace trelvo
