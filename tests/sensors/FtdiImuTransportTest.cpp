// The decisions of the libftdi1 back end, without a box: which USB device is the box, where the
// calibration block lies in the EEPROM image, and which words a block write touches.
#include "foundation/DebugLog.hpp"
#include "sensors/FtdiImuTransport.hpp"
#include "sensors/ImuBox.hpp"
#include "sensors/ImuCalibration.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// No box on this machine (nor on the CI's): the real transport finds none and says so once.
TEST(FtdiImuDevice, WithoutABoxInitSaysNoImu) {
    FtdiImuTransport transport(FtdiImuSettings{});
    ImuBox box(transport);
    box.SetSleep([](int) {});
    DebugLog::Log().Format("-- test mark --");
    const std::size_t before = test::ReadFileBytes(DebugLog::Log().FileName()).size();
    EXPECT_FALSE(box.IMUInit());
    EXPECT_FALSE(transport.IsOpen());
    const std::string log = test::ReadFileBytes(DebugLog::Log().FileName()).substr(before);
    EXPECT_NE(log.find("IMUInit: No IMU !"), std::string::npos) << log;
    std::size_t written = 0;
    const std::uint8_t idle[] = {0x80, 0xF8, 0xFB};
    EXPECT_EQ(transport.Write(idle, written), kImuInvalidHandle);
}

TEST(FtdiImuDevice, OnlyTheBoxIsTaken) {
    const std::vector<UsbDeviceInfo> bus = {
        {0x0403, 0x6001, "FT232R USB UART", "A1", "1-1.1"},  // a serial adapter
        {0x0403, 0x6010, "Dual RS232", "", "1-1.2"},         // a dual-channel chip with its own strings
        {0x0403, 0x6010, "DLP2232M", "FT000001", "1-1.4"},   // the box
        {0x0403, 0x6010, "", "FTX9", "2-3"},                 // a box whose EEPROM was never programmed
        {0x0403, 0x6001, "DLP2232M", "B2", "3-1"},           // the right name on another product
    };
    const struct {
        const char* setting;
        int index;
    } cases[] = {
        {"", 2},       {"FT000001", 2}, {"1-1.4", 2}, {"1-1.2", 1}, {"FTX9", 3},
        {"2-3", 3},    {"A1", -1},      {"3-1", -1},  {"1-1", -1},  {"nothing", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(FindImuBox(bus, c.setting), c.index) << c.setting;

    // Without a described box and without a setting nothing is taken, however many FTDI
    // devices there are.
    const std::vector<UsbDeviceInfo> others(bus.begin(), bus.begin() + 2);
    EXPECT_EQ(FindImuBox(others, ""), -1);
    // An empty serial number never matches an empty setting's absence of a description.
    const std::vector<UsbDeviceInfo> blank = {{0x0403, 0x6010, "", "", ""}};
    EXPECT_EQ(FindImuBox(blank, ""), -1);
}

// An EEPROM image as the chip needs it: configuration, the three string descriptors at
// `stringsAt` (pointers with bit 7 set), the three bytes after them, the checksum.
Bytes Image(int size, int stringsAt, int pointerBase = -1) {
    Bytes image(static_cast<std::size_t>(size), 0);
    image[0x02] = 0x03;
    image[0x03] = 0x04;
    image[0x04] = 0x10;
    image[0x05] = 0x60;
    image[0x08] = 0xA0;
    image[0x09] = 45;
    image[0x14] = size == 256 ? 0x56 : 0x46;
    int at = stringsAt;
    const int pointer = pointerBase < 0 ? stringsAt : pointerBase;
    int slot = 0x0E;
    for (const char* text : {"FTDI", "DLP2232M", "FT000001"}) {
        const int length = 2 + 2 * static_cast<int>(std::string(text).size());
        image[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>((pointer + at - stringsAt) | 0x80);
        image[static_cast<std::size_t>(slot + 1)] = static_cast<std::uint8_t>(length);
        image[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(length);
        image[static_cast<std::size_t>(at + 1)] = 0x03;
        for (int i = 0; text[i]; ++i) image[static_cast<std::size_t>(at + 2 + 2 * i)] = static_cast<std::uint8_t>(text[i]);
        at += length;
        slot += 2;
    }
    image[static_cast<std::size_t>(at)] = 0x02;
    image[static_cast<std::size_t>(at + 1)] = 0x03;
    const std::uint16_t checksum = EepromChecksum(image, size);
    image[static_cast<std::size_t>(size - 2)] = static_cast<std::uint8_t>(checksum & 0xFF);
    image[static_cast<std::size_t>(size - 1)] = static_cast<std::uint8_t>(checksum >> 8);
    return image;
}

TEST(FtdiImuEeprom, ChecksumRotatesTheXorOfEveryWordButTheLast) {
    EXPECT_EQ(EepromChecksum(Bytes{0x00, 0x00, 0x12, 0x34}, 4), 0x5555);  // 0xAAAA rotated
    EXPECT_EQ(EepromChecksum(Bytes{0xAA, 0xAA, 0x12, 0x34}, 4), 0x0000);
    EXPECT_EQ(EepromChecksum(Bytes{0x01, 0x00, 0x00, 0x00}, 4), 0x5557);  // 0xAAAB rotated
    Bytes image = Image(256, 0x96);
    EXPECT_TRUE(EepromChecksumValid(image, 256));
    image[0x30] ^= 1;
    EXPECT_FALSE(EepromChecksumValid(image, 256));
    EXPECT_FALSE(EepromChecksumValid(Image(128, 0x16), 256));  // too short for the size
}

TEST(FtdiImuEeprom, UserAreaLocation) {
    const struct {
        const char* name;
        Bytes image;
        int size;
        int offset;
        int start;
        int length;
    } cases[] = {
        // After the serial string: 0x16 + 10 + 18 + 18 = 0x44, up to the checksum word.
        {"128 bytes, strings at 0x16", Image(128, 0x16), 128, -1, 0x44, 0x7E - 0x44},
        {"256 bytes, strings low with flagged pointers", Image(256, 0x16, 0x96), 256, -1, 0x44, 0xFE - 0x44},
        // Strings at 0x96 leave 58 bytes after them: the run below them holds the block.
        {"256 bytes, strings at 0x96", Image(256, 0x96), 256, -1, 0x16, 0x96 - 0x16},
        {"explicit offset", Image(256, 0x96), 256, 0x20, 0x20, 0x96 - 0x20},
        {"explicit offset after the strings", Image(256, 0x96), 256, 0xC4, 0xC4, 0xFE - 0xC4},
        {"offset inside a string", Image(256, 0x96), 256, 0x98, 0, 0},
        {"offset inside the configuration", Image(256, 0x96), 256, 0x10, 0, 0},
        {"offset on the checksum", Image(256, 0x96), 256, 0xFE, 0, 0},
        {"offset past the end", Image(256, 0x96), 256, 300, 0, 0},
        {"blank", Bytes(256, 0xFF), -1, -1, 0, 0},
        {"erased but sized", Bytes(256, 0xFF), 256, -1, 0, 0},
        {"zeroed", Bytes(256, 0x00), 256, -1, 0, 0},
    };
    for (const auto& c : cases) {
        const EepromUserArea area = LocateUserArea(c.image, c.size, c.offset);
        EXPECT_EQ(area.size, c.length) << c.name;
        if (c.length > 0) EXPECT_EQ(area.start, c.start) << c.name;
    }
}

// Applies the planned writes to a copy of the image.
Bytes Apply(Bytes image, const std::vector<EepromWordWrite>& writes) {
    for (const EepromWordWrite& w : writes) {
        image[static_cast<std::size_t>(2 * w.word)] = static_cast<std::uint8_t>(w.value & 0xFF);
        image[static_cast<std::size_t>(2 * w.word + 1)] = static_cast<std::uint8_t>(w.value >> 8);
    }
    return image;
}

TEST(FtdiImuEeprom, BlockWriteTouchesOnlyItsWordsAndTheChecksum) {
    const Bytes image = Image(256, 0x96);
    const auto block = ImuCalibrationBlock::Defaults().ToBytes();
    for (int start : {0x16, 0x17, 0x20}) {
        const auto writes = PlanUserAreaWrite(image, 256, start, block);
        ASSERT_FALSE(writes.empty()) << start;
        EXPECT_EQ(writes.back().word, 127) << start;
        for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
            EXPECT_GE(writes[i].word, start / 2) << start;
            EXPECT_LE(writes[i].word, (start + 87) / 2) << start;
        }
        const Bytes after = Apply(image, writes);
        EXPECT_TRUE(EepromChecksumValid(after, 256)) << start;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), after.begin() + start)) << start;
        for (int i = 0; i < 254; ++i) {
            if (i < start || i >= start + 88) EXPECT_EQ(after[static_cast<std::size_t>(i)], image[static_cast<std::size_t>(i)]) << start << " byte " << i;
        }
        // The same block again changes nothing.
        EXPECT_TRUE(PlanUserAreaWrite(after, 256, start, block).empty()) << start;
    }
    // A block that would reach the checksum word, or starts in the configuration, is refused.
    EXPECT_TRUE(PlanUserAreaWrite(image, 256, 0xFE - 87, block).empty());
    EXPECT_TRUE(PlanUserAreaWrite(image, 256, 0x10, block).empty());
    EXPECT_TRUE(PlanUserAreaWrite(image, 128, 0x44, block).empty());
}

}  // namespace
}  // namespace trelvo
