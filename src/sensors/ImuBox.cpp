#include "sensors/ImuBox.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <thread>

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"

namespace trelvo {
namespace {

constexpr std::uint8_t kSetPins = 0x80;
constexpr std::uint8_t kReadPins = 0x81;
constexpr std::uint8_t kSetDivisor = 0x86;
constexpr std::uint8_t kClockInBytes = 0x20;      // 4 bytes in, MSB first, rising edge
constexpr std::uint8_t kClockOutInBytes = 0x31;   // out on falling, in on rising, MSB first
constexpr std::uint8_t kClockOutBytes = 0x11;     // out on falling, MSB first
constexpr std::uint8_t kSerialEngineMode = 0x02;
constexpr std::uint8_t kDataInPin = 0x04;
constexpr int kMaxPolls = 101;
constexpr int kPresenceRegister = 0x34;
constexpr int kPresenceValue = 0xC0;

// Restores the flag on every way out of the initialisation.
class InitGuard {
public:
    explicit InitGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~InitGuard() { flag_ = false; }
    InitGuard(const InitGuard&) = delete;
    InitGuard& operator=(const InitGuard&) = delete;

private:
    bool& flag_;
};

std::int16_t Decode14(std::uint8_t high, std::uint8_t low) {
    int v = ((high & 0x3F) << 8) | low;
    if (v & 0x2000) v -= 0x4000;
    return static_cast<std::int16_t>(v);
}

}  // namespace

ImuBox::ImuBox(ImuTransport& transport)
    : transport_(transport),
      sleep_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      counter_([] { return platform::CurrentClock().PerformanceCounter(); }) {}

void ImuBox::Sleep(int milliseconds) {
    if (sleep_) sleep_(milliseconds);
}

std::int64_t ImuBox::Now() { return counter_ ? counter_() : 0; }

void ImuBox::RestartSampleInterval() { lastCounter_ = Now(); }

bool ImuBox::IMUInit() {
    // A primitive that fails inside the initialisation must not start another one.
    if (initializing_) return false;
    InitGuard guard(initializing_);
    DebugLog& log = DebugLog::Log();

    if (transport_.IsOpen()) transport_.Close();
    const ImuStatus opened = transport_.Open();
    transport_.SetTimeouts(5000, 0);
    if (opened != kImuOk) {
        log.Format("IMUInit: No IMU !");
        return false;
    }
    if (transport_.SetBitMode(kDirections, kSerialEngineMode) != kImuOk) {
        transport_.Close();
        return false;
    }
    transport_.SetLatencyTimer(2);

    ImuStatus status = kImuOk;
    const std::uint8_t idle[] = {kSetPins, kIdle, kDirections};
    const std::uint8_t divisor[] = {kSetDivisor, 0xFF, 0x00};
    if (!Write(idle, status) || !Write(divisor, status)) {
        transport_.Close();
        return false;
    }

    // Sensor configuration, then its presence: it must echo what was just written.
    std::int16_t echo = 0;
    if (!IMUWriteRegister(0x38, 0x0402) || !IMUWriteRegister(0x36, 7) ||
        !IMUWriteRegister(kPresenceRegister, kPresenceValue) || !IMUReadRegister(kPresenceRegister, echo)) {
        return false;  // the primitive has logged and closed the device
    }
    if (echo != kPresenceValue) {
        log.Format("IMUInit: No IMU installed !");
        transport_.Close();
        return false;
    }

    if (filterReset_) filterReset_();
    ReadCalibration();
    factors_ = ImuAirDataFactors::From(calibration_);
    lastCounter_ = Now();
    return true;
}

void ImuBox::ReadCalibration() {
    DebugLog& log = DebugLog::Log();
    std::size_t size = 0;
    // Only an EEPROM known to be unprogrammed is programmed; one that could not be looked at
    // is left alone (its read below then fails and is logged).
    if (transport_.UserAreaSize(size) == kImuOk && size == 0) {
        log.Format("IMUInit: EEProm not initialized");
        if (transport_.Program(ImuProgramRecord{}) != kImuOk) log.Format("IMUInit: EEProm initialisation failed !");
    }

    std::array<std::uint8_t, ImuCalibrationBlock::kBytes> bytes{};
    std::size_t got = 0;
    const ImuStatus status = transport_.UserAreaRead(bytes, got);
    if (got != bytes.size()) {
        log.Format("IMUInit: Error reading EEProm, ftStatus=%d,BytesTransfered=%d", static_cast<int>(status),
                   static_cast<int>(got));
        // What came is no calibration: use the defaults, and never write them over a box whose
        // block could not be read.
        calibration_ = ImuCalibrationBlock::Defaults();
        return;
    }

    ImuCalibrationBlock block = ImuCalibrationBlock::FromBytes(bytes);
    const double sum = ImuCalibrationSum(block);
    if (sum != block.CalibrationSum) log.Format("IMUInit: EEProm checksum error");
    if (sum == 0.0) {
        block = ImuCalibrationBlock::Defaults();
        if (transport_.UserAreaWrite(block.ToBytes()) != kImuOk) log.Format("IMUInit: EEProm write default values failed !");
    } else if (!block.IsUsable()) {
        // Erased (all 0xFF reads as NaN) or points that would divide by zero: the defaults
        // serve in memory; the stored block stays as it is for the calibration to replace.
        log.Format("IMUInit: EEProm calibration unusable, default values used");
        block = ImuCalibrationBlock::Defaults();
    }
    if (!std::isfinite(block.TemperatureMin)) block.TemperatureMin = 99.0;
    if (!std::isfinite(block.TemperatureMax)) block.TemperatureMax = -99.0;
    calibration_ = block;
}

ImuStatus ImuBox::WriteCalibration() {
    calibration_.CalibrationSum = ImuCalibrationSum(calibration_);
    return transport_.UserAreaWrite(calibration_.ToBytes());
}

bool ImuBox::Write(std::span<const std::uint8_t> bytes, ImuStatus& status, bool checkStatus) {
    std::size_t written = 0;
    status = transport_.Write(bytes, written);
    if (checkStatus && status != kImuOk) return false;
    return written == bytes.size();
}

bool ImuBox::ReadAnswer(std::span<std::uint8_t> buffer, int pollMilliseconds, ImuStatus& status) {
    std::size_t waiting = 0;
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        Sleep(pollMilliseconds);
        status = transport_.QueueStatus(waiting);
        if (status != kImuOk) return false;
        if (waiting >= buffer.size()) break;
    }
    // Fewer bytes after the last poll, or more than this answer can have: either way the
    // bytes cannot be matched to the registers.
    if (waiting != buffer.size()) return false;
    std::size_t got = 0;
    status = transport_.Read(buffer, got);
    return status == kImuOk && got == buffer.size();
}

void ImuBox::Fail(const char* name, ImuStatus status) {
    transport_.Reset();
    transport_.Close();
    if (!initializing_) IMUInit();
    DebugLog::Log().Format("%s: Error: ftStatus = %d", name, static_cast<int>(status));
}

bool ImuBox::IMUWriteRegister(int reg, int value) {
    ImuStatus status = kImuOk;
    const std::uint8_t clockHigh[] = {kSetPins, kSensorClockHigh, kDirections};
    const std::uint8_t clockLow[] = {kSetPins, kSensorClockLow, kDirections};
    const std::uint8_t high[] = {kClockOutBytes, 0x01, 0x00, static_cast<std::uint8_t>((reg | 0x81) & 0xFF),
                                 static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    const std::uint8_t low[] = {kClockOutBytes, 0x01, 0x00, static_cast<std::uint8_t>((reg & 0x7E) | 0x80),
                                static_cast<std::uint8_t>(value & 0xFF)};
    const std::uint8_t idle[] = {kSetPins, kIdle, kDirections};
    bool ok = Write(clockHigh, status) && Write(clockLow, status);
    if (ok) {
        Sleep(10);
        ok = Write(high, status) && Write(low, status) && Write(clockHigh, status, false) && Write(idle, status, false);
    }
    if (!ok) {
        Fail("IMUWriteRegister", status);
        return false;
    }
    return true;
}

bool ImuBox::IMUReadRegister(int reg, std::int16_t& value) {
    ImuStatus status = kImuOk;
    const std::uint8_t clockHigh[] = {kSetPins, kSensorClockHigh, kDirections};
    const std::uint8_t clockLow[] = {kSetPins, kSensorClockLow, kDirections};
    const std::uint8_t frame[] = {kClockOutInBytes, 0x01, 0x00, static_cast<std::uint8_t>(reg & 0xFF), 0x00};
    const std::uint8_t idle[] = {kSetPins, kIdle, kDirections};
    std::array<std::uint8_t, 4> answer{};
    // The second frame clocks out the answer to the first.
    bool ok = Write(clockHigh, status) && Write(clockLow, status) && Write(frame, status) && Write(frame, status) &&
              ReadAnswer(answer, 10, status);
    if (ok) {
        value = static_cast<std::int16_t>((answer[2] << 8) | answer[3]);
        ok = Write(clockHigh, status) && Write(idle, status);
    }
    if (!ok) {
        Fail("IMUReadRegister", status);
        return false;
    }
    return true;
}

bool ImuBox::IMUReadValues(ImuSampleSet& sample) {
    std::array<std::uint8_t, kBurstBytes> burst{};
    std::size_t at = 0;
    auto put = [&](std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) burst[at++] = b;
    };
    put({kSetPins, kSensorClockHigh, kDirections, kSetPins, kSensorClockLow, kDirections});
    for (std::uint8_t reg = 0x02; reg <= 0x18; reg += 2) put({kClockOutInBytes, 0x01, 0x00, reg, 0x00});
    put({kSetPins, kSensorClockHigh, kDirections, kSetPins, kIdle, kDirections});

    ImuStatus status = kImuOk;
    std::array<std::uint8_t, kBurstAnswer> answer{};
    if (!Write(burst, status) || !ReadAnswer(answer, 1, status)) {
        Fail("IMUReadValues", status);
        return false;
    }
    // The first two bytes answer the command before the burst; the answer to the last frame
    // would only come with a further transfer.
    for (std::size_t k = 0; k < sample.values.size(); ++k) sample.values[k] = Decode14(answer[2 * k + 2], answer[2 * k + 3]);
    sample.previousCounter = lastCounter_;
    sample.counter = Now();
    lastCounter_ = sample.counter;
    return true;
}

int ImuBox::IMUReadADC(int channel) {
    ImuStatus status = kImuOk;
    const std::uint8_t select[] = {kSetPins, channel == 1 ? kStaticSelect : kPitotSelect, kDirections};
    const std::uint8_t readPins[] = {kReadPins};
    const std::uint8_t clockIn[] = {kClockInBytes, 0x03, 0x00};
    const std::uint8_t idle[] = {kSetPins, kIdle, kDirections};
    std::array<std::uint8_t, 1> pins{};
    std::array<std::uint8_t, 4> b{};
    auto read = [&](std::span<std::uint8_t> buffer) {
        std::size_t got = 0;
        status = transport_.Read(buffer, got);
        return status == kImuOk && got == buffer.size();
    };
    bool ok = Write(select, status) && Write(readPins, status) && read(pins);
    if (ok && (pins[0] & kDataInPin)) {
        // The converter holds its data line high until the conversion is done.
        DebugLog::Log().Format("AD Wait");
        Sleep(160);
    }
    ok = ok && Write(clockIn, status) && read(b) && Write(idle, status);
    if (!ok) {
        Fail("IMUReadADC", status);
        return -1;
    }
    // Status nibble, 24 bits, sub-resolution nibble.
    return ((b[0] & 0x0F) << 20) | (b[1] << 12) | (b[2] << 4) | (b[3] >> 4);
}

}  // namespace trelvo
