#pragma once
// The device operations the USB IMU box needs from its USB chip, and nothing more: the box
// object (ImuBox) speaks the serial-engine protocol through this interface, so the same code
// runs on the real box (FtdiImuTransport) and on the simulated one (SimulatedImuBox).
//
// Every operation returns a status (0 success) and, where bytes move, a count; the caller
// decides what a short count means. The numbers are what the log lines show as "ftStatus".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace trelvo {

enum ImuStatus : int {
    kImuOk = 0,
    kImuInvalidHandle = 1,       // the device is not open
    kImuDeviceNotFound = 2,      // no box matched
    kImuDeviceNotOpened = 3,     // a box matched but could not be opened
    kImuIoError = 4,             // a USB transfer failed
    kImuInvalidParameter = 6,    // a request the device cannot satisfy (count, offset)
    kImuEepromReadFailed = 11,
    kImuEepromWriteFailed = 12,
    kImuEepromNotProgrammed = 15,
    kImuOtherError = 18,
};

// The programming record written to an EEPROM that has no user area yet: the box's identity
// and USB options. Fields not listed are zero.
struct ImuProgramRecord {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6010;
    std::string manufacturer = "FTDI";
    std::string manufacturerId = "FT";
    std::string description = "DLP2232M";
    std::string serialNumber = "FT000001";
    int maxPowerMilliamps = 90;
    bool plugAndPlay = true;
    bool selfPowered = false;      // bus powered
    bool remoteWakeup = true;
    bool revision4 = true;         // the chip-revision flag of the older extension set
    bool isochronousIn = false;
    bool isochronousOut = false;
    bool pullDownEnable = false;
    bool serialNumberEnable = true;
    bool usbVersionEnable = false;
    std::uint16_t usbVersion = 0x0200;
    // Dual-channel extension: every flag 0 except that channel B runs the virtual COM port
    // driver; its USB version field 0.
    bool channelBVirtualComPort = true;
    // Single-channel extension: every flag 0 except that the direct driver is used.
    bool singleChannelDirectDriver = true;
};

class ImuTransport {
public:
    virtual ~ImuTransport() = default;

    // Opens the box (only the box: see FtdiImuTransport for how it is recognised).
    virtual ImuStatus Open() = 0;
    // Closes the handle; harmless when nothing is open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Resets the USB device after a transfer error.
    virtual ImuStatus Reset() = 0;
    virtual ImuStatus SetTimeouts(std::uint32_t readMilliseconds, std::uint32_t writeMilliseconds) = 0;
    // Pin directions (1 = output) and the chip's mode (2 = serial engine).
    virtual ImuStatus SetBitMode(std::uint8_t directionMask, std::uint8_t mode) = 0;
    virtual ImuStatus SetLatencyTimer(std::uint8_t milliseconds) = 0;

    virtual ImuStatus Write(std::span<const std::uint8_t> bytes, std::size_t& written) = 0;
    // Bytes waiting in the receive queue.
    virtual ImuStatus QueueStatus(std::size_t& waiting) = 0;
    // Reads at most buffer.size() bytes; `read` tells how many came.
    virtual ImuStatus Read(std::span<std::uint8_t> buffer, std::size_t& read) = 0;

    // EEPROM user area. Size 0 means the EEPROM was never programmed.
    virtual ImuStatus UserAreaSize(std::size_t& size) = 0;
    virtual ImuStatus UserAreaRead(std::span<std::uint8_t> buffer, std::size_t& read) = 0;
    virtual ImuStatus UserAreaWrite(std::span<const std::uint8_t> bytes) = 0;
    // Programs the EEPROM of the open box with the record.
    virtual ImuStatus Program(const ImuProgramRecord& record) = 0;

    // True for the simulated box (the displays then say "SIMULATED").
    virtual bool IsSimulated() const { return false; }
};

}  // namespace trelvo
