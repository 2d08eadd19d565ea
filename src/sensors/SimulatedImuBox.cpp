/*
 * Simulates an IMU box behind a byte-command transport. Write appends bytes to pending_, and
 * Decode parses them into commands that set pins, read pins, clock in converter words or exchange
 * 16-bit words with a register-backed sensor; the bytes these produce queue in answers_ for Read
 * and QueueStatus. Model setters fill registers, converter words and the user area; fault setters
 * make writes fail, reads come up short, answers vanish or extra bytes appear; recording keeps
 * each write for inspection. Public methods take lock_ directly or through SetRegister and
 * SetConverter, and Decode and the bus helpers run under it from Write.
 */
#include "sensors/SimulatedImuBox.hpp"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace {

// Select lines are active low: a 0 in pins_ selects the sensor, the pitot converter or the static
// converter.
constexpr std::uint8_t kSensorSelectBit = 0x20;
constexpr std::uint8_t kPitotSelectBit = 0x08;
constexpr std::uint8_t kStaticSelectBit = 0x10;
// The input line on which a selected converter reports busy (high) or ready (low); PinRead
// computes it.
constexpr std::uint8_t kDataInBit = 0x04;
// A line nobody drives reads high.
constexpr std::uint8_t kFloating = 0xFF;

}  // namespace

// The user area starts as kProgrammedUserArea zero bytes, the same state SetUserAreaZeroed sets.
SimulatedImuBox::SimulatedImuBox() : userArea_(kProgrammedUserArea, 0) {}

// --- Transport.

ImuStatus SimulatedImuBox::Open() {
    std::lock_guard<std::mutex> g(lock_);
    // An absent device is reported before the already-open check; a second Open while open fails
    // rather than reopening.
    if (!present_) return kImuDeviceNotFound;
    if (open_) return kImuDeviceNotOpened;
    open_ = true;
    // Each successful open is counted and drops any half-received command and unread answers from
    // the previous session.
    ++openCount_;
    pending_.clear();
    answers_.clear();
    return kImuOk;
}

void SimulatedImuBox::Close() {
    std::lock_guard<std::mutex> g(lock_);
    // Pending bytes and answers survive Close; the next Open or Reset clears them.
    open_ = false;
}

bool SimulatedImuBox::IsOpen() const {
    std::lock_guard<std::mutex> g(lock_);
    return open_;
}

ImuStatus SimulatedImuBox::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    if (!open_) return kImuInvalidHandle;
    // Same clearing as Open, counted separately in ResetCount.
    ++resetCount_;
    pending_.clear();
    answers_.clear();
    return kImuOk;
}

// Timeout and latency values are accepted and ignored; only the open state decides the result.
ImuStatus SimulatedImuBox::SetTimeouts(std::uint32_t, std::uint32_t) {
    std::lock_guard<std::mutex> g(lock_);
    return open_ ? kImuOk : kImuInvalidHandle;
}

ImuStatus SimulatedImuBox::SetBitMode(std::uint8_t directionMask, std::uint8_t mode) {
    std::lock_guard<std::mutex> g(lock_);
    if (!open_) return kImuInvalidHandle;
    // Each 0x80 command also overwrites the direction mask.
    directions_ = directionMask;
    bitMode_ = mode;
    return kImuOk;
}

ImuStatus SimulatedImuBox::SetLatencyTimer(std::uint8_t) {
    std::lock_guard<std::mutex> g(lock_);
    return open_ ? kImuOk : kImuInvalidHandle;
}

ImuStatus SimulatedImuBox::Write(std::span<const std::uint8_t> bytes, std::size_t& written) {
    std::lock_guard<std::mutex> g(lock_);
    written = 0;
    if (!open_) return kImuInvalidHandle;
    // A positive count fails that many writes and then lets writes through; a negative count fails
    // every write until changed. A failed write is neither recorded nor decoded, and written stays
    // 0.
    if (writeFailures_ != 0) {
        if (writeFailures_ > 0) --writeFailures_;
        return kImuIoError;
    }
    // The filter sees each write's bytes; returning true fails that write like a counted failure.
    if (writeFilter_ && writeFilter_(bytes)) return kImuIoError;
    // Recording stops silently once a write would pass kMaxRecorded, but that write is still
    // decoded.
    if (recording_ && written_.size() + bytes.size() <= kMaxRecorded) {
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        writes_.emplace_back(bytes.begin(), bytes.end());
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    const std::size_t before = answers_.size();
    Decode();
    // With answers lost, the write still changes pins, registers and busy counts, but the answer
    // bytes it appended at the end are cut off again; earlier answers stay.
    if (answersLost_) answers_.resize(before);
    written = bytes.size();
    return kImuOk;
}

ImuStatus SimulatedImuBox::QueueStatus(std::size_t& waiting) {
    std::lock_guard<std::mutex> g(lock_);
    waiting = 0;
    if (!open_) return kImuInvalidHandle;
    waiting = answers_.size();
    return kImuOk;
}

ImuStatus SimulatedImuBox::Read(std::span<std::uint8_t> buffer, std::size_t& read) {
    std::lock_guard<std::mutex> g(lock_);
    read = 0;
    if (!open_) return kImuInvalidHandle;
    // With a short read pending, one byte fewer is delivered: 4 waiting and a buffer of 8 gives 3,
    // leaving 1 queued. A read with nothing waiting does not use one up.
    std::size_t n = std::min(buffer.size(), answers_.size());
    if (shortReads_ > 0 && n > 0) {
        --shortReads_;
        --n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        buffer[i] = answers_.front();
        answers_.pop_front();
    }
    read = n;
    return kImuOk;
}

ImuStatus SimulatedImuBox::UserAreaSize(std::size_t& size) {
    std::lock_guard<std::mutex> g(lock_);
    size = 0;
    if (!open_) return kImuInvalidHandle;
    if (userAreaSizeFails_) return kImuEepromReadFailed;
    size = userArea_.size();
    return kImuOk;
}

ImuStatus SimulatedImuBox::UserAreaRead(std::span<std::uint8_t> buffer, std::size_t& read) {
    std::lock_guard<std::mutex> g(lock_);
    read = 0;
    if (!open_) return kImuInvalidHandle;
    // An empty (never programmed) area makes any non-empty read fail here.
    if (buffer.size() > userArea_.size()) return kImuInvalidParameter;
    std::size_t n = buffer.size();
    // A half read: a 64-byte request copies 32 bytes and reports kImuEepromReadFailed.
    if (userAreaReadShort_ && n > 0) n /= 2;
    std::copy_n(userArea_.begin(), n, buffer.begin());
    read = n;
    return n == buffer.size() ? kImuOk : kImuEepromReadFailed;
}

ImuStatus SimulatedImuBox::UserAreaWrite(std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> g(lock_);
    if (!open_) return kImuInvalidHandle;
    if (userAreaWriteFails_) return kImuEepromWriteFailed;
    if (bytes.size() > userArea_.size()) return kImuInvalidParameter;
    // A shorter write replaces only the start of the area; the rest keeps its bytes.
    std::copy(bytes.begin(), bytes.end(), userArea_.begin());
    return kImuOk;
}

ImuStatus SimulatedImuBox::Program(const ImuProgramRecord& record) {
    std::lock_guard<std::mutex> g(lock_);
    if (!open_) return kImuInvalidHandle;
    if (userAreaWriteFails_) return kImuEepromWriteFailed;
    ++programCount_;
    lastProgram_ = record;
    // Programming gives a never-programmed box an erased (0xFF) area; an existing area keeps its
    // contents.
    if (userArea_.empty()) userArea_.assign(kProgrammedUserArea, 0xFF);
    return kImuOk;
}

// --- The bus.

bool SimulatedImuBox::SensorSelected() const { return (pins_ & kSensorSelectBit) == 0; }

int SimulatedImuBox::SelectedConverter() const {
    const bool pitot = (pins_ & kPitotSelectBit) == 0;
    const bool stat = (pins_ & kStaticSelectBit) == 0;
    // Both or neither converter selected means no converter drives the line.
    if (pitot == stat) return -1;
    return pitot ? kPitot : kStatic;
}

std::uint8_t SimulatedImuBox::PinRead() {
    std::uint8_t value = static_cast<std::uint8_t>(pins_ & directions_);
    // Outputs read back what was driven; inputs read high, except the data-in bit set below.
    value |= static_cast<std::uint8_t>(~directions_ & kFloating & ~kDataInBit);
    const int ch = SelectedConverter();
    bool dataIn = true;  // floating
    if (ch >= 0) {
        dataIn = converterBusy_[ch] > 0;
        // Each pin read while busy counts down once, so SetConverterBusy(ch, 3) gives three high
        // reads and then low.
        if (converterBusy_[ch] > 0) --converterBusy_[ch];
    } else if (SensorSelected()) {
        // With only the sensor selected, its output holds the line low.
        dataIn = false;
    }
    if (dataIn) value |= kDataInBit;
    return value;
}

void SimulatedImuBox::SensorTransfer(std::uint8_t b1, std::uint8_t b2, bool answer) {
    // An unselected sensor leaves the registers untouched; a transfer that answers gets two
    // floating bytes.
    if (!SensorSelected()) {
        if (answer) {
            answers_.push_back(kFloating);
            answers_.push_back(kFloating);
        }
        return;
    }
    // Full duplex: the answer to the previous command goes out while this one comes in.
    const std::uint16_t out = echoZero_ ? 0 : sensorOutput_;
    if (answer) {
        answers_.push_back(static_cast<std::uint8_t>(out >> 8));
        answers_.push_back(static_cast<std::uint8_t>(out & 0xFF));
    }
    // Top bit set writes b2 to register b1 & 0x7F and makes the next answer 0. Otherwise the
    // little-endian pair at the even address is latched: b1 0x05 reads registers 4 (low) and 5
    // (high), sent high byte first on the next transfer.
    if (b1 & 0x80) {
        registers_[b1 & 0x7F] = b2;
        sensorOutput_ = 0;
    } else {
        const int reg = b1 & 0x7E;
        sensorOutput_ = static_cast<std::uint16_t>(registers_[reg] | (registers_[reg + 1] << 8));
    }
}

void SimulatedImuBox::Decode() {
    std::size_t at = 0;
    const std::size_t n = pending_.size();
    while (at < n) {
        const std::uint8_t op = pending_[at];
        std::size_t need = 1;
        switch (op) {
        // Total command length in bytes: 0x80 carries pins and directions, 0x20 a two-byte length,
        // 0x31 and 0x11 a length and two data bytes.
        case 0x80: case 0x86: case 0x20: need = 3; break;
        case 0x81: need = 1; break;
        case 0x31: case 0x11: need = 5; break;
        default: need = 1; break;  // unknown: skipped, as the engine answers "bad command"
        }
        // An incomplete command stays in pending_ until a later write completes it; only the fully
        // decoded prefix is erased below.
        if (at + need > n) break;
        const std::uint8_t* c = &pending_[at];
        switch (op) {
        case 0x80:
            pins_ = c[1];
            directions_ = c[2];
            break;
        case 0x86:
            break;  // clock divisor: no timing here
        case 0x81:
            answers_.push_back(PinRead());
            break;
        case 0x20: {
            // The little-endian length is one less than the count: 0x03 0x00 means 4 bytes. Only
            // the first four carry the converter word, most significant byte first; the rest, or
            // all when no converter is selected, read 0xFF.
            const std::size_t count = static_cast<std::size_t>(c[1] | (c[2] << 8)) + 1;
            const int ch = SelectedConverter();
            for (std::size_t i = 0; i < count; ++i) {
                std::uint8_t byte = kFloating;
                if (ch >= 0 && i < 4) byte = static_cast<std::uint8_t>(converterBits_[ch] >> (8 * (3 - i)));
                answers_.push_back(byte);
            }
            break;
        }
        case 0x31:
        case 0x11: {
            const std::size_t count = static_cast<std::size_t>(c[1] | (c[2] << 8)) + 1;
            // Only two-byte transfers reach the sensor; other lengths are consumed without effect
            // or answer bytes.
            if (count == 2) SensorTransfer(c[3], c[4], op == 0x31);
            break;
        }
        default:
            break;
        }
        at += need;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    // Extra bytes go ahead of everything queued, only when answers are waiting, and the count is
    // used up in one go.
    if (extraAnswerBytes_ > 0 && !answers_.empty()) {
        for (; extraAnswerBytes_ > 0; --extraAnswerBytes_) answers_.push_front(0x55);
    }
}

// --- Model.

void SimulatedImuBox::SetRegister(int reg, std::uint16_t value) {
    std::lock_guard<std::mutex> g(lock_);
    // Addresses round down to even, low byte first: SetRegister(7, 0x1234) puts 0x34 in 6 and 0x12
    // in 7.
    const int r = reg & 0x7E;
    registers_[r] = static_cast<std::uint8_t>(value & 0xFF);
    registers_[r + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t SimulatedImuBox::Register(int reg) const {
    std::lock_guard<std::mutex> g(lock_);
    const int r = reg & 0x7E;
    return static_cast<std::uint16_t>(registers_[r] | (registers_[r + 1] << 8));
}

void SimulatedImuBox::SetSensorValue(int reg, int value, std::uint8_t statusBits) {
    const int clamped = std::clamp(value, -8192, 8191);
    // A 14-bit two's-complement value under two status bits: -1 with status 1 gives 0x7FFF.
    SetRegister(reg, static_cast<std::uint16_t>(((statusBits & 0x03) << 14) | (clamped & 0x3FFF)));
}

void SimulatedImuBox::SetSample(int index, int value, std::uint8_t statusBits) {
    // Sample 0 is register 2, sample 1 register 4, and so on.
    SetSensorValue(2 + 2 * index, value, statusBits);
}

void SimulatedImuBox::SetConverter(int channel, std::uint32_t count, std::uint8_t statusNibble, std::uint8_t subNibble) {
    std::lock_guard<std::mutex> g(lock_);
    // Any channel other than kStatic is stored as pitot. The word holds the status nibble in the
    // top four bits, a 24-bit count, then the sub nibble.
    converterBits_[channel == kStatic ? kStatic : kPitot] =
        (std::uint32_t{statusNibble & 0x0Fu} << 28) | ((count & 0xFFFFFFu) << 4) | (subNibble & 0x0Fu);
}

void SimulatedImuBox::SetPressure(int channel, double hPa, const ImuAirDataFactors& factors) {
    const double scale = channel == kStatic ? factors.AltScale : factors.SpeedScale;
    const double offset = channel == kStatic ? factors.AltOffset : factors.SpeedOffset;
    // Inverts the calibration to a raw count: scale 0.01 and offset 0 turn 1013.25 hPa into
    // 101325. A zero scale or non-finite result gives 0, and the count is clamped to 24 bits.
    double count = scale != 0.0 ? (hPa - offset) / scale : 0.0;
    if (!std::isfinite(count)) count = 0.0;
    count = std::clamp(std::round(count), 0.0, 16777215.0);
    SetConverter(channel, static_cast<std::uint32_t>(count));
}

void SimulatedImuBox::SetConverterBusy(int channel, int reads) {
    std::lock_guard<std::mutex> g(lock_);
    converterBusy_[channel == kStatic ? kStatic : kPitot] = reads;
}

void SimulatedImuBox::SetUserArea(std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> g(lock_);
    userArea_.assign(bytes.begin(), bytes.end());
}

void SimulatedImuBox::SetUserAreaErased() {
    std::lock_guard<std::mutex> g(lock_);
    userArea_.assign(kProgrammedUserArea, 0xFF);
}

void SimulatedImuBox::SetUserAreaZeroed() {
    std::lock_guard<std::mutex> g(lock_);
    userArea_.assign(kProgrammedUserArea, 0);
}

void SimulatedImuBox::SetNeverProgrammed() {
    std::lock_guard<std::mutex> g(lock_);
    // With the area cleared, UserAreaSize reports 0 and Program fills it with 0xFF.
    userArea_.clear();
}

std::vector<std::uint8_t> SimulatedImuBox::UserArea() const {
    std::lock_guard<std::mutex> g(lock_);
    return userArea_;
}

int SimulatedImuBox::ProgramCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return programCount_;
}

std::optional<ImuProgramRecord> SimulatedImuBox::LastProgram() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastProgram_;
}

// --- Faults and records.

void SimulatedImuBox::SetPresent(bool present) {
    std::lock_guard<std::mutex> g(lock_);
    present_ = present;
    // Removing the box also closes it; Open then reports kImuDeviceNotFound until it is present
    // again.
    if (!present) open_ = false;
}

void SimulatedImuBox::SetSensorEchoZero(bool zero) {
    std::lock_guard<std::mutex> g(lock_);
    echoZero_ = zero;
}

void SimulatedImuBox::SetShortReads(int reads) {
    std::lock_guard<std::mutex> g(lock_);
    shortReads_ = reads;
}

void SimulatedImuBox::SetWriteFailures(int writes) {
    std::lock_guard<std::mutex> g(lock_);
    writeFailures_ = writes;
}

void SimulatedImuBox::SetWriteFilter(std::function<bool(std::span<const std::uint8_t>)> fails) {
    std::lock_guard<std::mutex> g(lock_);
    writeFilter_ = std::move(fails);
}

void SimulatedImuBox::SetAnswersLost(bool lost) {
    std::lock_guard<std::mutex> g(lock_);
    answersLost_ = lost;
}

void SimulatedImuBox::SetExtraAnswerBytes(int bytes) {
    std::lock_guard<std::mutex> g(lock_);
    extraAnswerBytes_ = bytes;
}

void SimulatedImuBox::SetUserAreaWriteFails(bool fails) {
    std::lock_guard<std::mutex> g(lock_);
    userAreaWriteFails_ = fails;
}

void SimulatedImuBox::SetUserAreaSizeFails(bool fails) {
    std::lock_guard<std::mutex> g(lock_);
    userAreaSizeFails_ = fails;
}

void SimulatedImuBox::SetUserAreaReadShort(bool shortRead) {
    std::lock_guard<std::mutex> g(lock_);
    userAreaReadShort_ = shortRead;
}

void SimulatedImuBox::SetRecording(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    recording_ = on;
}

std::vector<std::uint8_t> SimulatedImuBox::Written() const {
    std::lock_guard<std::mutex> g(lock_);
    return written_;
}

std::vector<std::vector<std::uint8_t>> SimulatedImuBox::Writes() const {
    std::lock_guard<std::mutex> g(lock_);
    return writes_;
}

void SimulatedImuBox::ClearWritten() {
    std::lock_guard<std::mutex> g(lock_);
    // Clearing also frees the kMaxRecorded budget for new recordings.
    written_.clear();
    writes_.clear();
}

int SimulatedImuBox::OpenCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return openCount_;
}

int SimulatedImuBox::ResetCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return resetCount_;
}

std::uint8_t SimulatedImuBox::Pins() const {
    std::lock_guard<std::mutex> g(lock_);
    return pins_;
}

std::uint8_t SimulatedImuBox::BitMode() const {
    std::lock_guard<std::mutex> g(lock_);
    return bitMode_;
}

}  // namespace trelvo
