// The IMU box's service commands: a typed calibration answer read as a pressure, the point it
// calibrates, the accelerometer offsets of a gyro reset, the live lines of the IMU page, and
// the two-point calibration and Reset Gyro byte for byte on the simulated box.
#include "foundation/DebugLog.hpp"
#include "sensors/AttitudeThread.hpp"
#include "sensors/ImuBox.hpp"
#include "sensors/ImuBoxLink.hpp"
#include "sensors/ImuService.hpp"
#include "sensors/ImuCalibration.hpp"
#include "sensors/ImuCommands.hpp"
#include "sensors/ImuMonitor.hpp"
#include "sensors/SimulatedImuBox.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace trelvo {
namespace {

struct PressureCase {
    const char* answer;
    PressureSensor sensor;
    CalibrationUnits units;
    double expected;  // hPa
};

TEST(ImuCommands, AnswersGiveThePressureOfTheirUnits) {
    const CalibrationUnits feetKnots{0, 0, 1013.25};
    const CalibrationUnits metresKmh{1, 1, 1013.25};
    const PressureCase cases[] = {
        // "M" gives the pressure itself, whatever the units and the sensor.
        {"M1005.5", PressureSensor::Static, feetKnots, 1005.5},
        {"M1005.5", PressureSensor::Static, metresKmh, 1005.5},
        {"M 1005,5", PressureSensor::Static, feetKnots, 1005.5},
        {"M0", PressureSensor::Pitot, feetKnots, 0.0},
        {"M12.098", PressureSensor::Pitot, metresKmh, 12.098},
        // Standard atmosphere below the set QNH: 3000 ft, 1000 m, and 3000 ft below 1020 hPa.
        {"3000", PressureSensor::Static, feetKnots, 908.13307074791},
        {" 3000 ", PressureSensor::Static, feetKnots, 908.13307074791},
        {"1000", PressureSensor::Static, metresKmh, 898.7636705994438},
        {"3000", PressureSensor::Static, {0, 0, 1020.0}, 914.1828099312787},
        {"0", PressureSensor::Static, feetKnots, 1013.25},
        // Dynamic pressure of 100 knots and of 100 km/h at sea-level density; at rest 0.
        {"100", PressureSensor::Pitot, feetKnots, 16.21000154320988},
        {"+100", PressureSensor::Pitot, feetKnots, 16.21000154320988},
        {"100", PressureSensor::Pitot, metresKmh, 4.726080246913581},
        {"0", PressureSensor::Pitot, metresKmh, 0.0},
    };
    for (const PressureCase& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto pressure = CalibrationPressure(c.answer, c.sensor, c.units);
        ASSERT_TRUE(pressure.has_value());
        EXPECT_NEAR(*pressure, c.expected, 1e-9);
    }
    // The "M" pressure is taken as typed, bit for bit.
    EXPECT_EQ(*CalibrationPressure("M1005.5", PressureSensor::Static, feetKnots), 1005.5);
}

TEST(ImuCommands, AnswersThatAreNoNumberGiveNoPressure) {
    const CalibrationUnits units;
    for (const char* answer : {"", " ", "M", "m1005.5", "abc", "Alt. Value?", "Password ?", "1O00", "3000ft",
                               "3000 ft", "M1005.5hPa", "1e999", "nan", "inf", "--5"}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(CalibrationPressure(answer, PressureSensor::Static, units).has_value());
        EXPECT_FALSE(CalibrationPressure(answer, PressureSensor::Pitot, units).has_value());
    }
    // Above the top of the formula's atmosphere there is no pressure to store.
    EXPECT_FALSE(CalibrationPressure("50000", PressureSensor::Static, CalibrationUnits{1, 1, 1013.25}).has_value());
}

TEST(ImuCommands, ThePressureChoosesThePoint) {
    const struct {
        PressureSensor sensor;
        double pressure;
        int point;
    } cases[] = {
        {PressureSensor::Static, 1013.25, 0}, {PressureSensor::Static, 950.0, 0},
        {PressureSensor::Static, 949.999, 1}, {PressureSensor::Static, 908.13, 1},
        {PressureSensor::Pitot, 0.0, 0},      {PressureSensor::Pitot, -0.5, 0},
        {PressureSensor::Pitot, 3.0, 0},      {PressureSensor::Pitot, 3.001, 1},
        {PressureSensor::Pitot, 16.21, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressure);
        EXPECT_EQ(CalibrationPointIndex(c.sensor, c.pressure), c.point);
    }
}

TEST(ImuCommands, AccelerometerOffsetsLevelTheBox) {
    // x and y are pulled to 0 g, z to -1 g: a box reading -400 counts on z at 0.002522 g per
    // count is 0.0088 g short of -1 g, 3 counts; truncated toward zero on both sides.
    EXPECT_EQ(AccelerometerOffsets(10.0, -20.0, -400.0, 0.002522), (std::array<std::int32_t, 3>{-10, 20, 3}));
    EXPECT_EQ(AccelerometerOffsets(3.04, -1.2, -396.52, 0.002522), (std::array<std::int32_t, 3>{-3, 1, 0}));
    // The second scaling (0.001 g per count): exactly -1 g needs no offset.
    EXPECT_EQ(AccelerometerOffsets(0.0, 0.0, -1000.0, 0.001), (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(AccelerometerOffsets(0.0, 0.0, -990.0, 0.001), (std::array<std::int32_t, 3>{0, 0, -10}));
}

TEST(ImuMonitor, FreshValuesStaleDashesAndMissingAirData) {
    AttitudeState s;
    s.roll = -12.34;
    s.pitch = 5.0;
    s.yaw = 181.26;
    s.staticPressure = 1001.25;
    s.dynamicPressure = 3.456;
    s.gLoad = 0.04;
    s.baroAltitude = 1520;
    s.airspeed = 87;
    const ImuTemperatures t{31.5, 18.0, 42.25};
    const std::vector<std::string> fresh = ImuMonitorLines(s, t, true);
    const std::vector<std::string> expected = {
        "Roll:\t\t-12.3\xC2\xB0",  "Barom.:\t\t1001.2 mbar", "Pitch:\t\t 5.0\xC2\xB0",   "Altitude:\t1520 ft",
        "Yaw:\t\t181.3\xC2\xB0",   "Pitot:\t\t3.46 mbar",    "Gtotal:\t\t0.0 g",         "Speed:\t\t87 kts",
        "Temp.:\t\t31.5\xC2\xB0" "C (18.0 - 42.2)",
    };
    EXPECT_EQ(fresh, expected);

    const std::vector<std::string> stale = ImuMonitorLines(s, t, false);
    ASSERT_EQ(stale.size(), 9u);
    for (size_t i = 0; i < stale.size(); ++i) {
        const std::string label = expected[i].substr(0, expected[i].rfind('\t') + 1);
        EXPECT_EQ(stale[i], label + " ---");
    }

    // No altitude, no speed and no temperature yet: those show dashes, the rest their values.
    s.baroAltitude = kNoAirData;
    s.airspeed = kNoAirData;
    const std::vector<std::string> partial = ImuMonitorLines(s, std::nullopt, true);
    EXPECT_EQ(partial[0], expected[0]);
    EXPECT_EQ(partial[3], "Altitude:\t ---");
    EXPECT_EQ(partial[7], "Speed:\t\t ---");
    EXPECT_EQ(partial[8], "Temp.:\t\t ---");

    EXPECT_TRUE(ImuDataFresh(3));
    EXPECT_FALSE(ImuDataFresh(4));
}

// ---- On the simulated box -----------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

std::string LogSince(std::size_t start) {
    const std::string text = test::ReadFileBytes(DebugLog::Log().FileName());
    return start < text.size() ? text.substr(start) : std::string();
}
std::size_t LogMark() {
    DebugLog::Log().Format("-- test mark --");
    return test::ReadFileBytes(DebugLog::Log().FileName()).size();
}

// An initialised box (its zeroed EEPROM got the default block) with instant waits.
struct Rig {
    SimulatedImuBox sim;
    ImuBox box{sim};
    std::vector<int> sleeps;
    std::int64_t counter = 1000;
    Rig() {
        box.SetSleep([](int) {});
        box.SetCounter([this] { return counter += 10; });
        box.SetFilterReset([] {});
        EXPECT_TRUE(box.IMUInit());
        sim.ClearWritten();
    }
    std::function<void(int)> Sleep() {
        return [this](int ms) { sleeps.push_back(ms); };
    }
    // How often the program selected a converter (one select per read).
    int ConverterReads(std::uint8_t select) const {
        int n = 0;
        for (const Bytes& w : sim.Writes()) n += w == Bytes{0x80, select, 0xFB};
        return n;
    }
};

void PutDouble(Bytes& bytes, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The 88 bytes of a block given field by field, written out here rather than by the block's
// own writer.
Bytes BlockBytes(std::initializer_list<double> fields) {
    Bytes bytes;
    for (double f : fields) PutDouble(bytes, f);
    return bytes;
}

TEST(ImuCommandsOnBox, TwoPointCalibrationOfBothSensorsByteForByte) {
    Rig rig;
    const std::size_t mark = LogMark();

    // Static sensor: on the ground at 1005.5 hPa (point 0), then at 908.25 hPa (point 1).
    rig.sim.SetConverter(SimulatedImuBox::kStatic, 13300000);
    EXPECT_EQ(CalibratePressureOnBox(rig.box, PressureSensor::Static, 1005.5), CalibrationOutcome::Stored);
    EXPECT_EQ(rig.ConverterReads(ImuBox::kStaticSelect), 6);  // one thrown away, five averaged
    EXPECT_EQ(rig.ConverterReads(ImuBox::kPitotSelect), 0);
    rig.sim.SetConverter(SimulatedImuBox::kStatic, 12100000);
    EXPECT_EQ(CalibratePressureOnBox(rig.box, PressureSensor::Static, 908.25), CalibrationOutcome::Stored);
    EXPECT_EQ(rig.sim.UserArea(), BlockBytes({875413.2, 2607906.2, 0.0, 12.098, 13300000.0, 12100000.0, 1005.5,
                                              908.25, 28885245.247999996, 99.0, -99.0}));
    EXPECT_NEAR(rig.box.Factors().AltScale, (908.25 - 1005.5) / (12100000.0 - 13300000.0), 1e-18);
    EXPECT_NEAR(rig.box.Factors().AltOffset, -72.354167, 1e-6);
    // The speed side is untouched by an altitude calibration.
    EXPECT_EQ(rig.box.Factors().SpeedScale, ImuAirDataFactors::From(ImuCalibrationBlock::Defaults()).SpeedScale);

    // Pitot sensor: at rest (0 hPa, point 0), then 12.5 hPa (point 1).
    rig.sim.SetConverter(SimulatedImuBox::kPitot, 870000);
    EXPECT_EQ(CalibratePressureOnBox(rig.box, PressureSensor::Pitot, 0.0), CalibrationOutcome::Stored);
    rig.sim.SetConverter(SimulatedImuBox::kPitot, 2600000);
    EXPECT_EQ(CalibratePressureOnBox(rig.box, PressureSensor::Pitot, 12.5), CalibrationOutcome::Stored);
    EXPECT_EQ(rig.sim.UserArea(), BlockBytes({870000.0, 2600000.0, 0.0, 12.5, 13300000.0, 12100000.0, 1005.5, 908.25,
                                              28871926.25, 99.0, -99.0}));
    EXPECT_NEAR(rig.box.Factors().SpeedOffset, -6.286127, 1e-6);
    // A box started again reads the new block and converts with it.
    ImuBox again(rig.sim);
    again.SetSleep([](int) {});
    ASSERT_TRUE(again.IMUInit());
    EXPECT_EQ(again.Calibration(), rig.box.Calibration());

    const std::string log = LogSince(mark);
    for (const char* line : {
             "CSKImuPage::OnCalBaro: AltDigits0=13300000.000000, AltDigits1=12076069.600000",
             "CSKImuPage::OnCalBaro: AltScale=0.000080, AltOffset=-52.583858",
             "CSKImuPage::OnCalBaro: AltDigits0=13300000.000000, AltDigits1=12100000.000000",
             "CSKImuPage::OnCalBaro: AltScale=0.000081, AltOffset=-72.354167",
             "CSKImuPage::OnCalSpeed: SpeedDigits0=870000.000000, SpeedDigits1=2600000.000000",
             "CSKImuPage::OnCalSpeed: SpeedScale=0.000007, SpeedOffset=-6.286127",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("Error"), std::string::npos);
}

TEST(ImuCommandsOnBox, AFailedEepromWriteIsReportedAndAFailedReadStoresNothing) {
    Rig rig;
    std::size_t mark = LogMark();
    rig.sim.SetUserAreaWriteFails(true);
    rig.sim.SetConverter(SimulatedImuBox::kPitot, 2600000);
    EXPECT_EQ(CalibratePressureOnBox(rig.box, PressureSensor::Pitot, 12.5), CalibrationOutcome::WriteFailed);
    EXPECT_NE(LogSince(mark).find("CSKImuPage::OnCalSpeed: Error writing EEProm, ftStatus=12"), std::string::npos);
    // The point is in use for this run; the EEPROM still holds the defaults.
    EXPECT_EQ(rig.box.Calibration().SpeedValue1, 12.5);
    const auto defaults = ImuCalibrationBlock::Defaults().ToBytes();
    EXPECT_EQ(rig.sim.UserArea(), Bytes(defaults.begin(), defaults.end()));
    rig.sim.SetUserAreaWriteFails(false);

    // The converter does not answer: no point, no write.
    mark = LogMark();
    const ImuCalibrationBlock before = rig.box.Calibration();
    rig.sim.SetAnswersLost(true);
    EXPECT_EQ(CalibratePressureOnBox(rig.box, PressureSensor::Static, 1005.5), CalibrationOutcome::ReadFailed);
    rig.sim.SetAnswersLost(false);
    EXPECT_NE(LogSince(mark).find("CSKImuPage::OnCalBaro: Error reading the converter; nothing stored"),
              std::string::npos);
    EXPECT_EQ(rig.box.Calibration().AltValue0, before.AltValue0);
    EXPECT_EQ(rig.box.Calibration().AltDigits0, before.AltDigits0);
    EXPECT_EQ(rig.sim.UserArea(), Bytes(defaults.begin(), defaults.end()));
}

TEST(ImuCommandsOnBox, BothPointsAtOneCountKeepTheFactors) {
    Rig rig;
    const ImuAirDataFactors before = rig.box.Factors();
    rig.sim.SetConverter(SimulatedImuBox::kStatic, 12076069);  // the other point's count, nearly
    rig.box.Calibration().AltDigits1 = 12076069.0;
    EXPECT_EQ(CalibratePressureOnBox(rig.box, PressureSensor::Static, 1000.0), CalibrationOutcome::Stored);
    EXPECT_EQ(rig.box.Factors().AltScale, before.AltScale);
    EXPECT_EQ(rig.box.Factors().AltOffset, before.AltOffset);
    EXPECT_TRUE(std::isfinite(rig.box.Factors().AltScale));
}

// The (register, byte) pairs of the single-register writes in the bytes sent.
std::vector<std::pair<int, int>> RegisterWrites(const Bytes& sent) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i + 5 <= sent.size();) {
        if (sent[i] == 0x80) {
            i += 3;
        } else if (sent[i] == 0x11) {
            out.emplace_back(sent[i + 3], sent[i + 4]);
            i += 5;
        } else if (sent[i] == 0x31) {
            i += 5;
        } else {
            ++i;
        }
    }
    return out;
}

TEST(ImuCommandsOnBox, ResetGyroWritesTheOffsetsThatLevelTheBox) {
    Rig rig;
    rig.sim.SetSample(kImuAccelX, 10);
    rig.sim.SetSample(kImuAccelY, -20);
    rig.sim.SetSample(kImuAccelZ, -400);
    rig.sim.SetSample(kImuGyroX, 77);
    const std::int64_t intervalBefore = rig.box.SampleIntervalStart();
    ASSERT_TRUE(ResetGyroOnBox(rig.box, 0.002522, rig.Sleep()));

    int bursts = 0;
    for (const Bytes& w : rig.sim.Writes()) bursts += w.size() == ImuBox::kBurstBytes;
    EXPECT_EQ(bursts, 25);
    // Offsets zeroed (high byte to the odd address first), then -10, 20 and 3 counts, then the
    // sensor told to take them.
    const std::vector<std::pair<int, int>> expected = {
        {0xA1, 0x00}, {0xA0, 0x00}, {0xA3, 0x00}, {0xA2, 0x00}, {0xA5, 0x00}, {0xA4, 0x00},
        {0xA1, 0xFF}, {0xA0, 0xF6}, {0xA3, 0x00}, {0xA2, 0x14}, {0xA5, 0x00}, {0xA4, 0x03},
        {0xBF, 0x00}, {0xBE, 0x01},
    };
    EXPECT_EQ(RegisterWrites(rig.sim.Written()), expected);
    EXPECT_EQ(rig.sim.Register(0x20), 0xFFF6);
    EXPECT_EQ(rig.sim.Register(0x22), 20);
    EXPECT_EQ(rig.sim.Register(0x24), 3);
    EXPECT_EQ(rig.sim.Register(0x3E), 1);
    // 24 gaps between the bursts, 100 ms after each offset and after the commit.
    EXPECT_EQ(rig.sleeps, std::vector<int>(28, 100));
    EXPECT_NE(rig.box.SampleIntervalStart(), intervalBefore);
}

TEST(ImuCommandsOnBox, ResetGyroStopsAtAFailedBurst) {
    Rig rig;
    rig.sim.SetWriteFilter([](std::span<const std::uint8_t> bytes) { return bytes.size() == ImuBox::kBurstBytes; });
    EXPECT_FALSE(ResetGyroOnBox(rig.box, 0.002522, rig.Sleep()));
    rig.sim.SetWriteFilter({});
    // The offsets were zeroed, nothing else was written and the sensor was not told to change.
    for (const auto& [reg, value] : RegisterWrites(rig.sim.Written())) {
        EXPECT_NE(reg, 0xBE);
        if (reg >= 0xA0 && reg <= 0xA5) EXPECT_EQ(value, 0);
    }
}

// ---- The page's link to the program's box and thread ---------------------------------------

template <typename Pred>
bool WaitFor(Pred done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(ImuBoxLink, CommandsRunOnTheThreadsBoxInsideOnePause) {
    NmeaContext nmea;
    ImuService service(nmea);
    ImuBoxLink link(service, [] { return 115200; }, [](int) {});
    EXPECT_TRUE(link.Absent());  // nothing started
    EXPECT_EQ(link.Pause(), nullptr);

    auto device = std::make_unique<SimulatedImuBox>();
    SimulatedImuBox* sim = device.get();
    sim->SetSample(kImuAccelX, 10);
    sim->SetSample(kImuAccelY, -20);
    sim->SetSample(kImuAccelZ, -400);
    ASSERT_TRUE(service.StartReal(std::move(device)));
    ASSERT_TRUE(WaitFor([&] { return service.Thread()->Cycles() > 2; }));
    EXPECT_FALSE(link.Absent());
    ASSERT_TRUE(link.Temperatures().has_value());
    {
        auto lease = link.Pause();
        ASSERT_NE(lease, nullptr);
        EXPECT_EQ(service.Thread()->RunState(), kImuPaused);
        EXPECT_EQ(link.Pause(), nullptr);  // one command at a time
        const std::int64_t cycles = service.Thread()->Cycles();
        EXPECT_TRUE(link.ResetGyro());
        EXPECT_EQ(sim->Register(0x20), 0xFFF6);
        EXPECT_EQ(sim->Register(0x22), 20);
        EXPECT_EQ(sim->Register(0x24), 3);
        sim->SetConverter(SimulatedImuBox::kStatic, 13300000);
        EXPECT_EQ(link.CalibratePressure(PressureSensor::Static, 1005.5), CalibrationOutcome::Stored);
        EXPECT_EQ(ImuCalibrationBlock::FromBytes(sim->UserArea()).AltValue0, 1005.5);
        EXPECT_EQ(service.Thread()->Cycles(), cycles);  // the thread stood still meanwhile
    }
    // Resumed: the thread runs on.
    const std::int64_t after = service.Thread()->Cycles();
    EXPECT_TRUE(WaitFor([&] { return service.Thread()->Cycles() > after + 2; }));
    EXPECT_EQ(link.ResetGyro(), false);  // outside a pause nothing touches the box
    service.Stop();
}

TEST(ImuBoxLink, ABoxThatDoesNotAnswerIsAbsent) {
    NmeaContext nmea;
    ImuService service(nmea);
    ImuBoxLink link(service, [] { return 115200; }, [](int) {});
    auto device = std::make_unique<SimulatedImuBox>();
    device->SetPresent(false);
    ASSERT_TRUE(service.StartReal(std::move(device)));
    ASSERT_TRUE(WaitFor([&] { return service.Thread()->RunState() == kImuAbsent; }));
    EXPECT_TRUE(link.Absent());
    EXPECT_FALSE(link.Temperatures().has_value());
    EXPECT_EQ(link.Pause(), nullptr);
    service.Stop();
}

}  // namespace
}  // namespace trelvo
