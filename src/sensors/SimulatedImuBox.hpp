#pragma once
// A simulated IMU box: decodes the serial-engine bytes the program writes (pins, chip selects,
// register frames, converter reads) and answers from a model of the inertial sensor, the two
// pressure converters and the EEPROM user area. Faults can be injected for tests, and the
// model values can be set from outside (a replayed flight) while the box is in use: every
// member is safe to call from any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "sensors/ImuCalibration.hpp"
#include "sensors/ImuTransport.hpp"

namespace trelvo {

class SimulatedImuBox final : public ImuTransport {
public:
    // The converter channels as the program numbers them.
    static constexpr int kPitot = 0;
    static constexpr int kStatic = 1;
    // User area of a box once programmed (large enough for the calibration block).
    static constexpr std::size_t kProgrammedUserArea = 88;

    // A box with the sensor present (the presence register answers 0xC0 once written), the
    // converters idle at count 0 and a user area of 88 zero bytes.
    SimulatedImuBox();

    // --- ImuTransport.
    ImuStatus Open() override;
    void Close() override;
    bool IsOpen() const override;
    ImuStatus Reset() override;
    ImuStatus SetTimeouts(std::uint32_t readMilliseconds, std::uint32_t writeMilliseconds) override;
    ImuStatus SetBitMode(std::uint8_t directionMask, std::uint8_t mode) override;
    ImuStatus SetLatencyTimer(std::uint8_t milliseconds) override;
    ImuStatus Write(std::span<const std::uint8_t> bytes, std::size_t& written) override;
    ImuStatus QueueStatus(std::size_t& waiting) override;
    ImuStatus Read(std::span<std::uint8_t> buffer, std::size_t& read) override;
    ImuStatus UserAreaSize(std::size_t& size) override;
    ImuStatus UserAreaRead(std::span<std::uint8_t> buffer, std::size_t& read) override;
    ImuStatus UserAreaWrite(std::span<const std::uint8_t> bytes) override;
    ImuStatus Program(const ImuProgramRecord& record) override;
    bool IsSimulated() const override { return true; }

    // --- Model: inertial sensor (16-bit registers at even addresses, odd = high byte).
    void SetRegister(int reg, std::uint16_t value);
    std::uint16_t Register(int reg) const;
    // A 14-bit two's-complement value (-8192 ... 8191) with the two status bits on top.
    void SetSensorValue(int reg, int value, std::uint8_t statusBits = 0);
    // Value k of a burst (register 2 + 2k), as SetSensorValue.
    void SetSample(int index, int value, std::uint8_t statusBits = 0);

    // --- Model: the 24-bit converters. The 32 bits clocked in are the status nibble, the
    // count and the sub-resolution nibble.
    void SetConverter(int channel, std::uint32_t count, std::uint8_t statusNibble = 0, std::uint8_t subNibble = 0);
    // The count that gives `hPa` through the factors (the inverse of count * scale + offset),
    // within the 24 bits: how a replayed flight sets its pressures.
    void SetPressure(int channel, double hPa, const ImuAirDataFactors& factors);
    // The next `reads` pin reads with this converter selected see its data line high
    // (conversion not finished).
    void SetConverterBusy(int channel, int reads);

    // --- Model: EEPROM user area.
    void SetUserArea(std::span<const std::uint8_t> bytes);  // programmed, with these bytes
    void SetUserAreaErased();     // programmed, every byte 0xFF
    void SetUserAreaZeroed();     // programmed, every byte 0
    void SetNeverProgrammed();    // size 0; Program() gives an erased area
    std::vector<std::uint8_t> UserArea() const;
    int ProgramCount() const;
    std::optional<ImuProgramRecord> LastProgram() const;

    // --- Faults.
    void SetPresent(bool present);          // false: Open fails (no box attached)
    void SetSensorEchoZero(bool zero);      // the sensor answers 0 to everything
    void SetShortReads(int reads);          // the next `reads` reads deliver one byte less
    void SetWriteFailures(int writes);      // the next `writes` writes fail (-1: all of them)
    // Every write for which the predicate is true fails (empty: none).
    void SetWriteFilter(std::function<bool(std::span<const std::uint8_t>)> fails);
    void SetAnswersLost(bool lost);         // the sensor and converters never answer
    void SetExtraAnswerBytes(int bytes);    // the next answer carries stray bytes in front
    void SetUserAreaWriteFails(bool fails);
    void SetUserAreaReadShort(bool shortRead);  // the user-area read delivers fewer bytes
    void SetUserAreaSizeFails(bool fails);  // the size cannot be asked (reports 0 and an error)

    // --- What the program did. Recording stops after kMaxRecorded bytes, so a box driven
    // for hours by a replay does not grow without bound.
    static constexpr std::size_t kMaxRecorded = 1 << 20;
    void SetRecording(bool on);                              // on by default
    std::vector<std::uint8_t> Written() const;               // every byte, in order
    std::vector<std::vector<std::uint8_t>> Writes() const;   // one entry per Write call
    void ClearWritten();
    int OpenCount() const;
    int ResetCount() const;
    std::uint8_t Pins() const;
    std::uint8_t BitMode() const;

private:
    void Decode();                         // consumes complete commands from pending_
    void SensorTransfer(std::uint8_t b1, std::uint8_t b2, bool answer);
    std::uint8_t PinRead();
    int SelectedConverter() const;         // -1: none or more than one
    bool SensorSelected() const;

    mutable std::mutex lock_;
    bool present_ = true;
    bool open_ = false;
    std::uint8_t pins_ = 0xFF;
    std::uint8_t bitMode_ = 0;
    std::uint8_t directions_ = 0;
    std::vector<std::uint8_t> pending_;    // written bytes not yet decoded
    std::deque<std::uint8_t> answers_;     // receive queue
    std::array<std::uint8_t, 128> registers_{};
    std::uint16_t sensorOutput_ = 0;       // the answer the next transfer clocks out
    bool echoZero_ = false;
    std::array<std::uint32_t, 2> converterBits_{};
    std::array<int, 2> converterBusy_{};
    std::vector<std::uint8_t> userArea_;
    int programCount_ = 0;
    std::optional<ImuProgramRecord> lastProgram_;
    int shortReads_ = 0;
    int writeFailures_ = 0;
    std::function<bool(std::span<const std::uint8_t>)> writeFilter_;
    bool answersLost_ = false;
    int extraAnswerBytes_ = 0;
    bool userAreaWriteFails_ = false;
    bool userAreaReadShort_ = false;
    bool userAreaSizeFails_ = false;
    bool recording_ = true;
    std::vector<std::uint8_t> written_;
    std::vector<std::vector<std::uint8_t>> writes_;
    int openCount_ = 0;
    int resetCount_ = 0;
};

}  // namespace trelvo
