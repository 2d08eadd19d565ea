#pragma once
// The real IMU box through libftdi1: channel A of the dual-channel USB chip (0x0403:0x6010) in
// serial-engine mode. Only the box is ever opened: a device whose description is "DLP2232M",
// or, when the setting "ImuDevice" names one, the device with that serial number or USB path
// (a box whose EEPROM was never programmed has no description of its own). Any other FTDI
// device on the bus - a serial adapter, a programmer - is never touched.
//
// The calibration block lives in what the vendor's driver calls the EEPROM user area; libftdi1
// has no such notion, so this back end finds it in the raw EEPROM image itself (see
// LocateUserArea) and writes only the block's words and the checksum word.
//
// The logic that decides (which device, where the block is, which words to write) is in the
// pure functions below, tested without a box; the class only moves bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sensors/ImuTransport.hpp"

namespace trelvo {

inline constexpr std::uint16_t kImuVendorId = 0x0403;
inline constexpr std::uint16_t kImuProductId = 0x6010;
inline constexpr const char* kImuDescription = "DLP2232M";

// One USB device as found on the bus. `path` is "bus-port.port..." as the kernel names it
// (e.g. "1-1.4", the name under /sys/bus/usb/devices).
struct UsbDeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string description;
    std::string serialNumber;
    std::string path;
};

// The index of the box among `devices`, or -1. With `deviceSetting` empty: the first device of
// the box's vendor and product id whose description is "DLP2232M". Otherwise only the device of
// that id whose serial number or path equals the setting (whatever its description).
int FindImuBox(std::span<const UsbDeviceInfo> devices, std::string_view deviceSetting);

// --- The EEPROM image (what libftdi1's ftdi_read_eeprom reads: 128 or 256 bytes).
//
// Byte 0x0E/0x10/0x12 point at the manufacturer, description and serial-number string
// descriptors (with bit 7 set), 0x0F/0x11/0x13 give their lengths; the last word is the
// checksum over all the words before it; the chip's configuration is in bytes 0x00-0x15.
//
// Where the vendor driver's user area is: after the serial-number string descriptor, up to the
// next used byte (its application note for the user area). With the three strings this box is
// programmed with (46 bytes of descriptors) that leaves about 58 bytes in a 128-byte or a
// 256-byte image whose strings sit at 0x96 - too few for the 88-byte block, yet calibrated
// boxes exist; so on a 256-byte image whose run after the serial string is too short, the user
// area is taken as the largest free run instead (0x16 ... 0x95 below strings at 0x96, 128
// bytes). Descriptor pointers are tried as "pointer & (size - 1)" and "pointer & 0x7F" and
// taken where a string descriptor really starts. This is a reconstruction, not a documented
// layout: the setting "ImuEepromOffset" (a byte address, -1 automatic) overrides the start, and
// the start chosen is logged when the box opens so that a box can be checked.
struct EepromUserArea {
    int start = 0;
    int size = 0;  // 0: none (blank or unrecognised image, or an offset inside used bytes)
};
EepromUserArea LocateUserArea(std::span<const std::uint8_t> image, int eepromSize, int offsetSetting,
                              std::size_t needed = 88);

// The checksum word of an image: 0xAAAA, then for every word but the last: xor, rotate left.
std::uint16_t EepromChecksum(std::span<const std::uint8_t> image, int eepromSize);
bool EepromChecksumValid(std::span<const std::uint8_t> image, int eepromSize);

// The word writes that put `bytes` at byte `start` of the image: only the words that change,
// then the new checksum word. Empty when the bytes do not fit before the checksum word.
struct EepromWordWrite {
    int word = 0;
    std::uint16_t value = 0;
    bool operator==(const EepromWordWrite&) const = default;
};
std::vector<EepromWordWrite> PlanUserAreaWrite(std::span<const std::uint8_t> image, int eepromSize, int start,
                                               std::span<const std::uint8_t> bytes);

struct FtdiImuSettings {
    std::string device;     // "ImuDevice": serial number or USB path; empty: by description
    int eepromOffset = -1;  // "ImuEepromOffset": byte address of the block, -1 automatic
};

class FtdiImuTransport final : public ImuTransport {
public:
    explicit FtdiImuTransport(FtdiImuSettings settings);
    ~FtdiImuTransport() override;
    FtdiImuTransport(const FtdiImuTransport&) = delete;
    FtdiImuTransport& operator=(const FtdiImuTransport&) = delete;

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trelvo
