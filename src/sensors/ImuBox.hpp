#pragma once
// The USB IMU box: initialisation, the four bus primitives of its three-wire serial bus
// (inertial sensor registers, the sensor burst, the two 24-bit pressure converters) and the
// calibration block in its EEPROM.
//
// One object per box, no process-wide state. It is NOT thread-safe: one thread at a time
// (the attitude thread, or the user-interface thread while that thread is paused).
//
// Every function reports through the diagnostic log; none shows a message. A primitive whose
// transfer fails resets and closes the device, initialises the box once more (never from
// inside an initialisation already running, so a box that keeps failing cannot recurse) and
// returns failure; the caller simply tries again on its next cycle.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "sensors/ImuCalibration.hpp"
#include "sensors/ImuSample.hpp"
#include "sensors/ImuTransport.hpp"

namespace trelvo {

class ImuBox {
public:
    // Waits of the protocol (10 ms between register steps, 1 ms and 10 ms polls, 160 ms for a
    // converter still converting). Tests make them instant.
    using SleepFunction = std::function<void(int milliseconds)>;
    // The performance counter (counts; its frequency is the clock's).
    using CounterFunction = std::function<std::int64_t()>;

    // The transport must outlive the box. Waits default to real sleeps, the counter to the
    // platform clock's performance counter.
    explicit ImuBox(ImuTransport& transport);

    void SetSleep(SleepFunction sleep) { sleep_ = std::move(sleep); }
    void SetCounter(CounterFunction counter) { counter_ = std::move(counter); }
    // Called by IMUInit to reset the attitude filter state (set by the attitude thread).
    void SetFilterReset(std::function<void()> reset) { filterReset_ = std::move(reset); }

    // Opens and initialises the box, checks the sensor's presence, reads the calibration
    // block (programming an EEPROM that never was, writing the defaults to an all-zero block),
    // sets the factors and the temperature extremes, resets the filter and starts the sample
    // interval. False when no box is attached or the sensor does not answer.
    bool IMUInit();

    // Writes a 16-bit value to an even register address.
    bool IMUWriteRegister(int reg, int value);
    // Reads a 16-bit register (raw, all 16 bits).
    bool IMUReadRegister(int reg, std::int16_t& value);
    // Burst-reads registers 0x02 to 0x16 into values[0..10] (14-bit, status bits dropped) and
    // stamps the sample: counter = now, previousCounter = the stamp before (the start of the
    // interval after IMUInit or RestartSampleInterval).
    bool IMUReadValues(ImuSampleSet& sample);
    // One 24-bit converter count (0 ... 16777215): channel 1 the static-pressure converter,
    // anything else the pitot converter. Returns -1 on failure: the caller must then skip the
    // air-data step for that converter (a -1 converted like a count would give about
    // 48 000 ft or a negative pressure).
    int IMUReadADC(int channel);

    // The calibration in memory; the calibration commands change it and then write it.
    ImuCalibrationBlock& Calibration() { return calibration_; }
    const ImuCalibrationBlock& Calibration() const { return calibration_; }
    // Sets CalibrationSum from the values and writes the 88 bytes to the EEPROM user area.
    // The status is for the caller's log line; nothing is logged here.
    ImuStatus WriteCalibration();

    // Counts to hPa, set by IMUInit from the block; the calibration commands update a side
    // with ImuAirDataFactors::SetSpeedFrom / SetAltFrom.
    ImuAirDataFactors& Factors() { return factors_; }
    const ImuAirDataFactors& Factors() const { return factors_; }

    // The block's temperature extremes as IMUInit read them (the thread keeps the running ones).
    double TemperatureMin() const { return calibration_.TemperatureMin; }
    double TemperatureMax() const { return calibration_.TemperatureMax; }

    // Starts a new sample interval now (after a gyro reset).
    void RestartSampleInterval();
    std::int64_t SampleIntervalStart() const { return lastCounter_; }

    bool IsOpen() const { return transport_.IsOpen(); }
    bool IsSimulated() const { return transport_.IsSimulated(); }
    ImuTransport& Transport() { return transport_; }

    // Pin and command bytes of the bus.
    static constexpr std::uint8_t kDirections = 0xFB;
    static constexpr std::uint8_t kIdle = 0xF8;
    static constexpr std::uint8_t kSensorClockHigh = 0xD9;
    static constexpr std::uint8_t kSensorClockLow = 0xD8;
    static constexpr std::uint8_t kPitotSelect = 0xF0;
    static constexpr std::uint8_t kStaticSelect = 0xE8;
    // The bytes of one burst write.
    static constexpr std::size_t kBurstBytes = 72;
    // Answer bytes of a burst: two for the command before it, two per value.
    static constexpr std::size_t kBurstAnswer = 24;

private:
    bool Write(std::span<const std::uint8_t> bytes, ImuStatus& status, bool checkStatus = true);
    // Polls the receive queue until `expected` bytes wait, then reads exactly that many.
    bool ReadAnswer(std::span<std::uint8_t> buffer, int pollMilliseconds, ImuStatus& status);
    // After a failed transfer: reset, close, one fresh initialisation when none is running,
    // then the primitive's log line.
    void Fail(const char* name, ImuStatus status);
    void Sleep(int milliseconds);
    std::int64_t Now();
    void ReadCalibration();

    ImuTransport& transport_;
    SleepFunction sleep_;
    CounterFunction counter_;
    std::function<void()> filterReset_;
    ImuCalibrationBlock calibration_ = ImuCalibrationBlock::Defaults();
    ImuAirDataFactors factors_ = ImuAirDataFactors::From(ImuCalibrationBlock::Defaults());
    std::int64_t lastCounter_ = 0;
    bool initializing_ = false;
};

}  // namespace trelvo
