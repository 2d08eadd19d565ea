/*
 * Chooses the IMU box among USB devices, checks and recomputes EEPROM checksums, locates the
 * calibration user area in a raw image, and plans word writes; all of this is pure.
 * FtdiImuTransport holds a libftdi context in Impl and uses these functions. Open enumerates
 * devices with the box's ids, picks one with FindImuBox, then opens and flushes it. Received bytes
 * pass through Impl::Fill into a pending buffer capped at 4096, which Read drains and QueueStatus
 * measures. The user-area calls reread the EEPROM on each call. Writes restore the latency and bit
 * mode recorded by the setters.
 */
#include "sensors/FtdiImuTransport.hpp"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>

#include "foundation/DebugLog.hpp"

namespace trelvo {

// --- Pure parts.

int FindImuBox(std::span<const UsbDeviceInfo> devices, std::string_view deviceSetting) {
    // The first match in list order wins. A device whose serial or path is empty can never be
    // matched by that field, so a box with unreadable strings is named only by its path.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const UsbDeviceInfo& d = devices[i];
        if (d.vendorId != kImuVendorId || d.productId != kImuProductId) continue;
        if (deviceSetting.empty()) {
            if (d.description == kImuDescription) return static_cast<int>(i);
        } else if ((!d.serialNumber.empty() && d.serialNumber == deviceSetting) ||
                   (!d.path.empty() && d.path == deviceSetting)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

constexpr int kConfigBytes = 0x16;  // the dual-channel chip's configuration words
constexpr std::uint8_t kStringDescriptorType = 0x03;

bool ValidSize(std::span<const std::uint8_t> image, int eepromSize) {
    // The image must hold at least eepromSize bytes, so indexes up to eepromSize - 1 stay in
    // range.
    return (eepromSize == 128 || eepromSize == 256) && image.size() >= static_cast<std::size_t>(eepromSize);
}

// Where the string descriptor of pointer byte `at` starts, if it can be found.
std::optional<int> DescriptorStart(std::span<const std::uint8_t> image, int eepromSize, int at) {
    const int pointer = image[at];
    const int length = image[at + 1];
    if (length < 2) return std::nullopt;
    // On a 256-byte image the first mask keeps bit 7 and the second drops it. Example: pointer
    // 0x96 tries 0x96, then 0x16. On a 128-byte image both masks give the same start.
    for (int start : {pointer & (eepromSize - 1), pointer & 0x7F}) {
        // A candidate is skipped if it overlaps the configuration bytes or runs into the checksum
        // word.
        if (start < kConfigBytes || start + length > eepromSize - 2) continue;
        // A start is accepted only where a real string descriptor sits: its first byte equals the
        // length and its second is the string type.
        if (image[start] == length && image[start + 1] == kStringDescriptorType) return start;
    }
    return std::nullopt;
}

}  // namespace

std::uint16_t EepromChecksum(std::span<const std::uint8_t> image, int eepromSize) {
    std::uint16_t checksum = 0xAAAA;
    // The last word is the checksum itself and is left out of the loop. Example: a 128-byte image
    // folds words 0 through 62. Words are little-endian.
    for (int i = 0; i < eepromSize / 2 - 1; ++i) {
        const std::uint16_t word = static_cast<std::uint16_t>(image[2 * i] | (image[2 * i + 1] << 8));
        checksum = static_cast<std::uint16_t>(checksum ^ word);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

bool EepromChecksumValid(std::span<const std::uint8_t> image, int eepromSize) {
    if (!ValidSize(image, eepromSize)) return false;
    const std::uint16_t stored =
        static_cast<std::uint16_t>(image[eepromSize - 2] | (image[eepromSize - 1] << 8));
    return stored == EepromChecksum(image, eepromSize);
}

EepromUserArea LocateUserArea(std::span<const std::uint8_t> image, int eepromSize, int offsetSetting,
                              std::size_t needed) {
    if (!ValidSize(image, eepromSize)) return {};
    // Free bytes are those outside the configuration bytes, the checksum word and the three string
    // descriptors.
    std::vector<bool> used(static_cast<std::size_t>(eepromSize), false);
    auto mark = [&](int from, int to) {
        for (int i = std::max(from, 0); i < std::min(to, eepromSize); ++i) used[static_cast<std::size_t>(i)] = true;
    };
    mark(0, kConfigBytes);
    mark(eepromSize - 2, eepromSize);
    int serialEnd = -1;
    for (int at : {0x0E, 0x10, 0x12}) {
        const std::optional<int> start = DescriptorStart(image, eepromSize, at);
        // If any of the three descriptors cannot be found, the result is size 0.
        if (!start) return {};  // not an image this program understands: no user area
        mark(*start, *start + image[at + 1]);
        // The end of the serial-number descriptor is the default start of the area.
        if (at == 0x12) serialEnd = *start + image[at + 1];
    }
    // Counts free bytes from start up to the next used byte. The checksum word is marked, so a run
    // always stops before it. A used start gives 0.
    auto runFrom = [&](int start) {
        int end = start;
        while (end < eepromSize && !used[static_cast<std::size_t>(end)]) ++end;
        return end - start;
    };

    if (offsetSetting >= 0) {
        // An explicit offset is accepted only on a free byte. Its run is returned whatever
        // `needed` is.
        if (offsetSetting >= eepromSize || used[static_cast<std::size_t>(offsetSetting)]) return {};
        return {offsetSetting, runFrom(offsetSetting)};
    }
    EepromUserArea afterSerial{serialEnd, runFrom(serialEnd)};
    // A 128-byte image always keeps the run after the serial string, even when that run is short.
    if (static_cast<std::size_t>(afterSerial.size) >= needed || eepromSize < 256) return afterSerial;
    EepromUserArea largest = afterSerial;
    // Example: if the descriptors fill 0x96 through 0xC3 of a 256-byte image, the run after the
    // serial is 0xC4 to 0xFD, 58 bytes. The scan then finds 0x16 to 0x95, 128 bytes. Ties keep the
    // earlier run.
    for (int i = 0; i < eepromSize;) {
        if (used[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        const int run = runFrom(i);
        if (run > largest.size) largest = {i, run};
        i += run;
    }
    // If no run is long enough, the area after the serial string is returned, so the caller sees
    // its short size.
    return static_cast<std::size_t>(largest.size) >= needed ? largest : afterSerial;
}

std::vector<EepromWordWrite> PlanUserAreaWrite(std::span<const std::uint8_t> image, int eepromSize, int start,
                                               std::span<const std::uint8_t> bytes) {
    // Only these bounds are checked. A rejected request and a write that changes nothing both give
    // an empty plan.
    if (!ValidSize(image, eepromSize) || start < kConfigBytes ||
        start + static_cast<int>(bytes.size()) > eepromSize - 2) {
        return {};
    }
    // A full copy with the new bytes laid in, so each word can be compared and the checksum
    // recomputed.
    std::vector<std::uint8_t> changed(image.begin(), image.begin() + eepromSize);
    std::copy(bytes.begin(), bytes.end(), changed.begin() + start);
    std::vector<EepromWordWrite> writes;
    auto word = [](const std::vector<std::uint8_t>& b, int w) {
        return static_cast<std::uint16_t>(b[2 * w] | (b[2 * w + 1] << 8));
    };
    const int last = eepromSize / 2 - 1;
    // Covers every word that touches the block, bounds inclusive. An odd start rewrites the word
    // it shares with the preceding byte, using that byte's old value. Example: start 0x17 with 3
    // bytes spans words 0x0B to 0x0C. Stopping below `last` keeps the checksum word out of this
    // loop.
    for (int w = start / 2; w <= (start + static_cast<int>(bytes.size()) - 1) / 2 && w < last; ++w) {
        if (changed[2 * w] != image[2 * w] || changed[2 * w + 1] != image[2 * w + 1]) writes.push_back({w, word(changed, w)});
    }
    const std::uint16_t checksum = EepromChecksum(changed, eepromSize);
    changed[2 * last] = static_cast<std::uint8_t>(checksum & 0xFF);
    changed[2 * last + 1] = static_cast<std::uint8_t>(checksum >> 8);
    // The checksum word is written last, and only if some word changed or the stored checksum
    // differs from the new one.
    if (!writes.empty() || word(changed, last) != static_cast<std::uint16_t>(image[2 * last] | (image[2 * last + 1] << 8))) {
        writes.push_back({last, checksum});
    }
    return writes;
}

// --- The device.

namespace {

std::string UsbPath(libusb_device* dev) {
    std::array<std::uint8_t, 8> ports{};
    const int n = libusb_get_port_numbers(dev, ports.data(), static_cast<int>(ports.size()));
    std::string path = std::to_string(libusb_get_bus_number(dev));
    // Writes the bus number, a dash, then the ports joined by dots. Example: bus 1 with ports {1,
    // 4} gives "1-1.4". If the port query fails, n is negative and the path is just the bus
    // number.
    for (int i = 0; i < n; ++i) path += (i == 0 ? "-" : ".") + std::to_string(ports[static_cast<std::size_t>(i)]);
    return path;
}

constexpr std::size_t kMaxPending = 4096;

}  // namespace

struct FtdiImuTransport::Impl {
    FtdiImuSettings settings;
    ftdi_context* ctx = nullptr;
    UsbDeviceInfo box;
    // Holds bytes that Fill has drained from the chip but that no Read has returned yet. Reset and
    // Free clear it.
    std::vector<std::uint8_t> pending;  // received, not yet delivered
    // Read's own overall deadline, kept apart from libftdi's per-transfer timeout.
    std::uint32_t readTimeout = 5000;
    // The bit mode and latency last accepted by the setters, kept so RestoreMode can reapply them.
    std::uint8_t bitMask = 0;
    std::uint8_t bitMode = 0;
    std::uint8_t latency = 16;
    // Ensures the area is logged once per Open.
    bool loggedArea = false;

    void Free() {
        if (ctx) {
            ftdi_usb_close(ctx);
            ftdi_free(ctx);
            ctx = nullptr;
        }
        pending.clear();
    }

    // Moves what the chip has received into `pending`; returns false on a USB error.
    bool Fill() {
        std::array<std::uint8_t, 512> chunk{};
        // Reads chunks of up to 512 bytes and stops when the chip returns less than was asked, so
        // pending never exceeds kMaxPending.
        while (pending.size() < kMaxPending) {
            const int want = static_cast<int>(std::min(chunk.size(), kMaxPending - pending.size()));
            const int got = ftdi_read_data(ctx, chunk.data(), want);
            if (got < 0) return false;
            if (got == 0) break;
            pending.insert(pending.end(), chunk.begin(), chunk.begin() + got);
            if (got < want) break;
        }
        return true;
    }

    // The raw EEPROM image and its size (-1: blank).
    ImuStatus ReadImage(std::array<std::uint8_t, 256>& image, int& size) {
        if (ftdi_read_eeprom(ctx) < 0) return kImuEepromReadFailed;
        size = -1;
        // Leaves size at -1 if the library reports no value; for this class a size of 0 or less
        // means blank.
        ftdi_get_eeprom_value(ctx, CHIP_SIZE, &size);
        // Bytes past the reported size read as 0xFF.
        image.fill(0xFF);
        if (size > 0 && ftdi_get_eeprom_buf(ctx, image.data(), size) < 0) return kImuEepromReadFailed;
        return kImuOk;
    }

    ImuStatus Area(std::array<std::uint8_t, 256>& image, int& size, EepromUserArea& area) {
        area = {};
        const ImuStatus s = ReadImage(image, size);
        if (s != kImuOk || size <= 0) return s;
        // Uses the default need of 88 bytes.
        area = LocateUserArea(image, size, settings.eepromOffset);
        if (!loggedArea) {
            loggedArea = true;
            DebugLog::Log().Format("FtdiImuTransport: EEPROM of %d bytes, user area at 0x%02X, %d bytes", size,
                                   area.start, area.size);
        }
        return kImuOk;
    }

    // EEPROM writes leave the chip in its default mode; the box's mode is set again.
    void RestoreMode() {
        ftdi_set_latency_timer(ctx, latency);
        // Latency is always reapplied; the bit mode only if one was ever set. Errors here are
        // ignored.
        if (bitMode != 0) ftdi_set_bitmode(ctx, bitMask, bitMode);
    }
};

FtdiImuTransport::FtdiImuTransport(FtdiImuSettings settings) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
}

FtdiImuTransport::~FtdiImuTransport() { impl_->Free(); }

ImuStatus FtdiImuTransport::Open() {
    Impl& m = *impl_;
    // Reopening drops the old context and any pending bytes first.
    m.Free();
    ftdi_context* ctx = ftdi_new();
    if (!ctx) return kImuOtherError;
    ftdi_set_interface(ctx, INTERFACE_A);
    ftdi_device_list* list = nullptr;
    // A result of zero or less covers both no device and an error. The list is freed on either
    // path.
    if (ftdi_usb_find_all(ctx, &list, kImuVendorId, kImuProductId) <= 0) {
        ftdi_list_free(&list);
        ftdi_free(ctx);
        return kImuDeviceNotFound;
    }
    std::vector<UsbDeviceInfo> infos;
    std::vector<libusb_device*> devices;
    // infos and devices share indexes, so the index FindImuBox returns also selects the libusb
    // device. A device whose descriptor cannot be read keeps ids of 0 and never matches.
    for (ftdi_device_list* l = list; l; l = l->next) {
        UsbDeviceInfo info;
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(l->dev, &descriptor) == 0) {
            info.vendorId = descriptor.idVendor;
            info.productId = descriptor.idProduct;
        }
        char manufacturer[128] = "", description[128] = "", serial[128] = "";
        // A device whose strings cannot be read keeps empty ones: only a path can name it.
        ftdi_usb_get_strings(ctx, l->dev, manufacturer, sizeof manufacturer, description, sizeof description, serial,
                             sizeof serial);
        info.description = description;
        info.serialNumber = serial;
        info.path = UsbPath(l->dev);
        infos.push_back(std::move(info));
        devices.push_back(l->dev);
    }
    const int index = FindImuBox(infos, m.settings.device);
    int opened = -1;
    // The device is opened while the list that supplied it is still held.
    if (index >= 0) opened = ftdi_usb_open_dev(ctx, devices[static_cast<std::size_t>(index)]);
    ftdi_list_free(&list);
    if (index < 0) {
        ftdi_free(ctx);
        return kImuDeviceNotFound;
    }
    if (opened < 0) {
        DebugLog::Log().Format("FtdiImuTransport: cannot open the box at %s: %s", infos[static_cast<std::size_t>(index)].path.c_str(),
                               ftdi_get_error_string(ctx));
        ftdi_free(ctx);
        return kImuDeviceNotOpened;
    }
    // Whatever the chip held from before is no answer to this program's commands.
    ftdi_tcioflush(ctx);
    m.ctx = ctx;
    m.box = infos[static_cast<std::size_t>(index)];
    // The user area is logged again after each successful open.
    m.loggedArea = false;
    return kImuOk;
}

void FtdiImuTransport::Close() { impl_->Free(); }

bool FtdiImuTransport::IsOpen() const { return impl_->ctx != nullptr; }

ImuStatus FtdiImuTransport::Reset() {
    if (!impl_->ctx) return kImuInvalidHandle;
    // Bytes received before the reset are no answer to later commands.
    impl_->pending.clear();
    return ftdi_usb_reset(impl_->ctx) < 0 ? kImuIoError : kImuOk;
}

ImuStatus FtdiImuTransport::SetTimeouts(std::uint32_t readMilliseconds, std::uint32_t writeMilliseconds) {
    Impl& m = *impl_;
    if (!m.ctx) return kImuInvalidHandle;
    m.readTimeout = readMilliseconds;
    // 0 would wait for ever on a box that stopped answering, with the box held by its thread.
    m.ctx->usb_read_timeout = static_cast<int>(readMilliseconds);
    m.ctx->usb_write_timeout = static_cast<int>(writeMilliseconds != 0 ? writeMilliseconds : 5000);
    return kImuOk;
}

ImuStatus FtdiImuTransport::SetBitMode(std::uint8_t directionMask, std::uint8_t mode) {
    Impl& m = *impl_;
    if (!m.ctx) return kImuInvalidHandle;
    // Recorded only after the chip accepts them, so RestoreMode reapplies the last mode that
    // worked.
    if (ftdi_set_bitmode(m.ctx, directionMask, mode) < 0) return kImuIoError;
    m.bitMask = directionMask;
    m.bitMode = mode;
    return kImuOk;
}

ImuStatus FtdiImuTransport::SetLatencyTimer(std::uint8_t milliseconds) {
    Impl& m = *impl_;
    if (!m.ctx) return kImuInvalidHandle;
    if (ftdi_set_latency_timer(m.ctx, milliseconds) < 0) return kImuIoError;
    m.latency = milliseconds;
    return kImuOk;
}

ImuStatus FtdiImuTransport::Write(std::span<const std::uint8_t> bytes, std::size_t& written) {
    written = 0;
    if (!impl_->ctx) return kImuInvalidHandle;
    // A single transfer is made; `written` may be less than bytes.size(), and the caller must
    // check it.
    const int n = ftdi_write_data(impl_->ctx, bytes.data(), static_cast<int>(bytes.size()));
    if (n < 0) return kImuIoError;
    written = static_cast<std::size_t>(n);
    return kImuOk;
}

ImuStatus FtdiImuTransport::QueueStatus(std::size_t& waiting) {
    Impl& m = *impl_;
    waiting = 0;
    if (!m.ctx) return kImuInvalidHandle;
    // The chip is drained into pending first, so `waiting` counts the bytes now held here.
    if (!m.Fill()) return kImuIoError;
    waiting = m.pending.size();
    return kImuOk;
}

ImuStatus FtdiImuTransport::Read(std::span<std::uint8_t> buffer, std::size_t& read) {
    Impl& m = *impl_;
    read = 0;
    if (!m.ctx) return kImuInvalidHandle;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m.readTimeout);
    // Fill is repeated until the buffer can be filled or readTimeout has passed. An empty buffer
    // returns at once with 0.
    while (m.pending.size() < buffer.size()) {
        if (!m.Fill()) return kImuIoError;
        if (m.pending.size() >= buffer.size() || std::chrono::steady_clock::now() >= deadline) break;
    }
    const std::size_t n = std::min(buffer.size(), m.pending.size());
    std::copy_n(m.pending.begin(), n, buffer.begin());
    m.pending.erase(m.pending.begin(), m.pending.begin() + static_cast<std::ptrdiff_t>(n));
    read = n;
    // A short read still returns kImuOk; `read` gives the count, and extra bytes stay in pending
    // for the next call.
    return kImuOk;
}

ImuStatus FtdiImuTransport::UserAreaSize(std::size_t& size) {
    size = 0;
    if (!impl_->ctx) return kImuInvalidHandle;
    std::array<std::uint8_t, 256> image{};
    int eepromSize = -1;
    EepromUserArea area;
    const ImuStatus s = impl_->Area(image, eepromSize, area);
    if (s != kImuOk) return s;
    // A blank EEPROM is the one case of "never programmed"; an image this program does not
    // understand reports a failure instead, so that it is never programmed over.
    if (eepromSize <= 0) return kImuOk;
    // Size 0 here also covers an explicit offset that falls inside used bytes.
    if (area.size == 0) return kImuEepromReadFailed;
    size = static_cast<std::size_t>(area.size);
    return kImuOk;
}

ImuStatus FtdiImuTransport::UserAreaRead(std::span<std::uint8_t> buffer, std::size_t& read) {
    read = 0;
    if (!impl_->ctx) return kImuInvalidHandle;
    std::array<std::uint8_t, 256> image{};
    int eepromSize = -1;
    EepromUserArea area;
    const ImuStatus s = impl_->Area(image, eepromSize, area);
    if (s != kImuOk) return s;
    if (eepromSize <= 0) return kImuEepromNotProgrammed;
    const std::size_t n = std::min(buffer.size(), static_cast<std::size_t>(area.size));
    std::copy_n(image.begin() + area.start, n, buffer.begin());
    read = n;
    // Example: an 88-byte buffer with a 58-byte area copies 58 bytes and returns
    // kImuInvalidParameter.
    return n == buffer.size() ? kImuOk : kImuInvalidParameter;
}

ImuStatus FtdiImuTransport::UserAreaWrite(std::span<const std::uint8_t> bytes) {
    Impl& m = *impl_;
    if (!m.ctx) return kImuInvalidHandle;
    std::array<std::uint8_t, 256> image{};
    int eepromSize = -1;
    EepromUserArea area;
    ImuStatus s = m.Area(image, eepromSize, area);
    if (s != kImuOk) return s;
    if (eepromSize <= 0) return kImuEepromNotProgrammed;
    // Words are only written into an image whose checksum holds: anything else is not the
    // layout the user area was found in.
    if (!EepromChecksumValid(image, eepromSize) || static_cast<std::size_t>(area.size) < bytes.size()) {
        return kImuInvalidParameter;
    }
    const std::vector<EepromWordWrite> writes = PlanUserAreaWrite(image, eepromSize, area.start, bytes);
    s = kImuOk;
    for (const EepromWordWrite& w : writes) {
        // Each planned word goes out as a vendor control request that carries the word index and
        // value. The loop stops at the first failed transfer.
        if (libusb_control_transfer(m.ctx->usb_dev, FTDI_DEVICE_OUT_REQTYPE, SIO_WRITE_EEPROM_REQUEST, w.value,
                                    static_cast<std::uint16_t>(w.word), nullptr, 0,
                                    static_cast<unsigned>(m.ctx->usb_write_timeout)) < 0) {
            s = kImuEepromWriteFailed;
            break;
        }
    }
    // Read back: the block must be there.
    if (s == kImuOk) {
        std::array<std::uint8_t, 256> check{};
        int checkSize = -1;
        // The readback also requires the same EEPROM size as before.
        if (m.ReadImage(check, checkSize) != kImuOk || checkSize != eepromSize ||
            !std::equal(bytes.begin(), bytes.end(), check.begin() + area.start)) {
            s = kImuEepromWriteFailed;
        }
    }
    // Runs on the success path and on both failure paths once the writes have begun.
    m.RestoreMode();
    return s;
}

ImuStatus FtdiImuTransport::Program(const ImuProgramRecord& record) {
    Impl& m = *impl_;
    if (!m.ctx) return kImuInvalidHandle;
    DebugLog::Log().Format("FtdiImuTransport: programming the EEPROM of the box at USB path %s (serial \"%s\") as \"%s\"",
                           m.box.path.c_str(), m.box.serialNumber.c_str(), record.description.c_str());
    // The library takes mutable, NUL-terminated strings, so each string is copied into a buffer
    // with a terminator added.
    std::vector<char> manufacturer(record.manufacturer.begin(), record.manufacturer.end());
    std::vector<char> description(record.description.begin(), record.description.end());
    std::vector<char> serial(record.serialNumber.begin(), record.serialNumber.end());
    manufacturer.push_back('\0');
    description.push_back('\0');
    serial.push_back('\0');
    if (ftdi_eeprom_initdefaults(m.ctx, manufacturer.data(), description.data(), serial.data()) < 0) return kImuEepromWriteFailed;
    const std::pair<ftdi_eeprom_value, int> values[] = {
        {VENDOR_ID, record.vendorId},
        {PRODUCT_ID, record.productId},
        {MAX_POWER, record.maxPowerMilliamps},
        {IS_NOT_PNP, record.plugAndPlay ? 0 : 1},
        {SELF_POWERED, record.selfPowered ? 1 : 0},
        {REMOTE_WAKEUP, record.remoteWakeup ? 1 : 0},
        {IN_IS_ISOCHRONOUS, record.isochronousIn ? 1 : 0},
        {OUT_IS_ISOCHRONOUS, record.isochronousOut ? 1 : 0},
        {SUSPEND_PULL_DOWNS, record.pullDownEnable ? 1 : 0},
        {USE_SERIAL, record.serialNumberEnable ? 1 : 0},
        {USE_USB_VERSION, record.usbVersionEnable ? 1 : 0},
        {USB_VERSION, record.usbVersion},
        {CHANNEL_A_TYPE, 0},
        {CHANNEL_B_TYPE, 0},
        {CHANNEL_A_DRIVER, 0},
        {CHANNEL_B_DRIVER, record.channelBVirtualComPort ? DRIVER_VCP : 0},
        {HIGH_CURRENT_A, 0},
        {HIGH_CURRENT_B, 0},
        // A 256-byte part: the 88-byte block needs more than a 128-byte one leaves beside the strings.
        {CHIP_TYPE, 0x56},
    };
    // A failure here, or at the defaults above, returns before RestoreMode runs.
    for (const auto& [key, value] : values) {
        if (ftdi_set_eeprom_value(m.ctx, key, value) < 0) return kImuEepromWriteFailed;
    }
    ImuStatus s = kImuOk;
    // The image is built from the values above, then written whole, unlike the word-by-word writes
    // of UserAreaWrite.
    if (ftdi_eeprom_build(m.ctx) < 0 || ftdi_write_eeprom(m.ctx) < 0) s = kImuEepromWriteFailed;
    m.RestoreMode();
    return s;
}

}  // namespace trelvo
