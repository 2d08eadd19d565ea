/*
 * Tests SetupStore::Save, SaveSetup and LoadSetup: round trips of every symmetric key, how flagged
 * keys are written or read, atomic replacement when a save fails, when folder keys are written,
 * and broken files and leftover temporaries at load. SetEveryKey uses the descriptor table to give
 * every symmetric key a changed value. FailingOps, installed through SetFileOpsForTesting, fails
 * writes, fsync or rename. LoadSetup, SaveSetup, Setup() and SetupStartupNotice share one global
 * store, so later checks read what the last LoadSetup left.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>

#include "SettingsSnapshot.hpp"
#include "support/TestSupport.hpp"
#include "app/SettingsTable.hpp"
#include "app/SetupStore.hpp"
#include "platform/Files.hpp"

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::Snapshot;
using test::TempDir;

// Only keys without any of these flags are both written and read back unchanged, so only they can
// be expected to round-trip.
bool Symmetric(const SettingDescriptor& d) {
    return !d.Has(kWriteOnly) && !d.Has(kReadOnly) && !d.Has(kForced) && !d.Has(kAccount);
}

// Gives every symmetric key a value that differs from its default and survives the file.
void SetEveryKey(SetupStore& s, const fs::path& dataDirectory) {
    for (const SettingDescriptor& d : SettingDescriptors()) {
        if (!Symmetric(d)) continue;
        switch (d.type) {
            case SettingType::Text:
                // Puts each XML-special character and a two-byte UTF-8 sequence into every text,
                // and appends the key so no two texts are equal.
                d.text(s) = std::string("a&b<c>\"d'\xC3\xA4 ") + d.key;
                break;
            case SettingType::Int: {
                int& v = d.integer(s);
                if (d.Has(kSignSwitch)) {
                    // Flips the sign at full magnitude: FuelRemindTime, default -30 and bound
                    // 1000, becomes 1000.
                    v = v < 0 ? static_cast<int>(d.max) : -static_cast<int>(d.max);
                } else if (d.Has(kColumnWidth)) {
                    // Stored in device pixels, so the value is built from a 96-dpi width (123, or
                    // -57 for odd ids) that survives ScaleFromDevice on save and ScaleToDevice on
                    // load; at 150 dpi, 123 becomes 192.
                    v = ScaleToDevice(d.id % 2 == 0 ? 123 : -57, s.dpi);
                } else if (d.max - d.min < 1e9) {
                    v = v == static_cast<int>(d.max) ? static_cast<int>(d.min) : static_cast<int>(d.max);
                } else {
                    v = v + 12345;
                }
                break;
            }
            case SettingType::Bool:
                d.boolean(s) = !d.boolean(s);
                break;
            case SettingType::Double: {
                double& v = d.real(s);
                // A step of 0.25 is exact in binary, so it survives the decimal text; the step
                // goes down instead when going up would pass max.
                v = v + 0.25 <= d.max ? v + 0.25 : v - 0.25;
                break;
            }
        }
    }
    // The directory keys as the data-directory rule reads them back.
    s.dataDirectory = dataDirectory.string();
    s.configuredDataDirectory = dataDirectory.string();
    s.mapDirectory = "/charts & <maps>";
    s.routeDirectory = (dataDirectory / "R\xC3\xA4ute").string();
    s.waypointDirectory = "wp";
    s.trackDirectory = "tracks";
    s.panels = {{0, "0 0 60 38 1"}, {12, "260 0 320 38 0"}};
}

TEST(SetupStoreSave, EverySymmetricKeyRoundTrips) {
    // 96 dpi, where scaling does nothing, and 150 dpi, where rounding could lose a pixel.
    for (const int dpi : {96, 150}) {
        SCOPED_TRACE(dpi);
        TempDir dir;
        const fs::path data = dir / "data";
        fs::create_directory(data);
        SetupStore original;
        original.SetDefaults(dir.path(), dpi);
        const auto defaults = Snapshot(original);
        SetEveryKey(original, data);
        // Every symmetric key really was changed, so the round trip proves something.
        const auto changed = Snapshot(original);
        for (const SettingDescriptor& d : SettingDescriptors()) {
            // Texts are skipped here; each Int, Bool and Double key must differ from its default,
            // or its round trip would prove nothing.
            if (!Symmetric(d) || d.type == SettingType::Text) continue;
            EXPECT_NE(changed.at(test::SettingName(d)), defaults.at(test::SettingName(d))) << d.key;
        }

        ASSERT_TRUE(original.Save(dir / "TrelvoSetup.xml"));
        SetupStore loaded;
        ASSERT_TRUE(loaded.Load(dir / "TrelvoSetup.xml", dir.path(), dpi));
        // Saving and loading at the same dpi must give back exactly the changed snapshot, folders
        // and panels included.
        EXPECT_EQ(Snapshot(loaded), changed);

        // The file is 8-bit text with the references of the writer.
        const std::string bytes = ReadFileBytes(dir / "TrelvoSetup.xml");
        // On disk, each special character is a decimal character reference, and the UTF-8 sequence
        // is one ISO-8859-1 byte.
        EXPECT_NE(bytes.find("<RouteFile>a&#038;b&#060;c&#062;&#034;d&#039;\xE4 RouteFile</RouteFile>"), std::string::npos);
    }
}

TEST(SetupStoreSave, WriteOnlyReadOnlyAndForcedKeysBehaveAsStored) {
    TempDir dir;
    SetupStore store;
    store.SetDefaults(dir.path(), 96);
    store.headingUp = true;
    store.steadyLimY = 77;
    store.showOverlay = true;
    store.terrainMap = true;
    store.speedScale = 1.5;
    ASSERT_TRUE(store.Save(dir / "TrelvoSetup.xml"));

    const std::string bytes = ReadFileBytes(dir / "TrelvoSetup.xml");
    // Folders at their defaults are not written (they stay relative to the program directory).
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<Setup>\n<RouteFile>", 0), 0u);
    EXPECT_NE(bytes.find("<HeadingUp>1</HeadingUp>\n"), std::string::npos);
    EXPECT_NE(bytes.find("<SteadyLimY>77</SteadyLimY>\n"), std::string::npos);
    // Untouched keys are still written: PanelsActive and FullScreen as 1, and ImuPort with its
    // default port.
    EXPECT_NE(bytes.find("<PanelsActive>1</PanelsActive>\n"), std::string::npos);
    EXPECT_NE(bytes.find("<FullScreen>1</FullScreen>\n"), std::string::npos);
    EXPECT_NE(bytes.find("<ImuPort>\\\\.\\COM99</ImuPort>\n"), std::string::npos);
    // SpeedScale has a leading space and twelve decimals, QNH six; a reload has to accept both
    // forms.
    EXPECT_NE(bytes.find("<SpeedScale> 1.500000000000</SpeedScale>\n"), std::string::npos);
    EXPECT_NE(bytes.find("<QNH>1013.250000</QNH>\n"), std::string::npos);
    // Column widths are interleaved by id (route, waypoint, then the CHeadW column for id 0, then
    // id 1), each 80 at 96 dpi.
    EXPECT_NE(bytes.find("<RHeadW id=\"0\">80</RHeadW>\n<WHeadW id=\"0\">80</WHeadW>\n<CHeadW id=\"0\">80</CHeadW>\n"
                         "<RHeadW id=\"1\">80</RHeadW>"),
              std::string::npos);
    // ShowOverlay and TerrainMap are left out although set, and no account key is written.
    EXPECT_EQ(bytes.find("ShowOverlay"), std::string::npos);
    EXPECT_EQ(bytes.find("TerrainMap"), std::string::npos);
    EXPECT_EQ(bytes.find("Password"), std::string::npos);
    EXPECT_EQ(bytes.find("User"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("<PanelHeight>38</PanelHeight>\n</Setup>\n"));

    SetupStore loaded;
    ASSERT_TRUE(loaded.Load(dir / "TrelvoSetup.xml", dir.path(), 96));
    // HeadingUp 1 and SteadyLimY 77 are in the file but load as false and 10; ShowOverlay and
    // TerrainMap load false because they are absent.
    EXPECT_FALSE(loaded.headingUp);
    EXPECT_EQ(loaded.steadyLimY, 10);
    EXPECT_FALSE(loaded.showOverlay);
    EXPECT_FALSE(loaded.terrainMap);
}

// Fails the chosen low-level call once a few bytes are out, as a full card or a power loss does.
class FailingOps : public platform::FileOps {
public:
    // One instance fails one kind of call; every call of any other kind goes to the real FileOps.
    enum class Failure { ShortWrite, Fsync, Rename };
    explicit FailingOps(Failure failure) : failure_(failure) {}

    // Writes 7 bytes a call until 100 are out, then ENOSPC: 14 calls give 98 bytes, the 15th
    // reaches 105 and the 16th fails. The saver must loop over short writes and still see the
    // error.
    long Write(int fd, const void* data, unsigned long size) override {
        if (failure_ != Failure::ShortWrite) return FileOps::Write(fd, data, size);
        if (written_ >= 100) {
            errno = ENOSPC;
            return -1;
        }
        const unsigned long part = size > 7 ? 7 : size;  // short writes, then the card is full
        const long n = FileOps::Write(fd, data, part);
        if (n > 0) written_ += static_cast<unsigned long>(n);
        return n;
    }
    // Fails every fsync with EIO, so the data never counts as durable.
    int Fsync(int fd) override {
        if (failure_ == Failure::Fsync) {
            errno = EIO;
            return -1;
        }
        return FileOps::Fsync(fd);
    }
    // Fails every rename with EIO: the temporary is complete but never replaces the old file.
    int Rename(const char* from, const char* to) override {
        if (failure_ == Failure::Rename) {
            errno = EIO;
            return -1;
        }
        return FileOps::Rename(from, to);
    }

private:
    Failure failure_;
    // Counts across every call on this instance, so the 100-byte limit spans the whole save.
    unsigned long written_ = 0;
};

TEST(SetupStoreSave, FailedSaveReportsFailureAndKeepsTheOldFileByteIdentical) {
    for (const auto failure : {FailingOps::Failure::ShortWrite, FailingOps::Failure::Fsync, FailingOps::Failure::Rename}) {
        SCOPED_TRACE(static_cast<int>(failure));
        TempDir dir;
        const fs::path file = dir / "TrelvoSetup.xml";
        // The previous file as a device left it (CR LF), so any rewrite would show.
        const std::string previous =
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n<Setup>\r\n"
            "<QNH>1002.000000</QNH>\r\n<RouteColor1>65280</RouteColor1>\r\n</Setup>\r\n";
        test::WriteFileBytes(file, previous);

        // Loads the CR LF file into the global store that SaveSetup writes from.
        ASSERT_TRUE(LoadSetup(dir.path(), 96));
        trelvo::Setup().qnh = 1021.0;  // the automatic save after a QNH step
        FailingOps ops(failure);
        // Swaps in the failing ops just for the one save, and puts back the previous ops before
        // the later saves and checks.
        platform::FileOps* before = platform::SetFileOpsForTesting(&ops);
        const bool saved = SaveSetup(dir.path());
        platform::SetFileOpsForTesting(before);

        EXPECT_FALSE(saved);
        // The old file must be byte-identical: CR LF endings and both values untouched.
        EXPECT_EQ(ReadFileBytes(file), previous);
        // No temporary file is left behind.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename() == "TrelvoSetup.xml") continue;
            // Any other name containing TrelvoSetup would be a leftover temporary.
            EXPECT_EQ(entry.path().filename().string().find("TrelvoSetup"), std::string::npos) << entry.path();
        }
        // The values stay in memory, and the next save that works writes them.
        EXPECT_DOUBLE_EQ(trelvo::Setup().qnh, 1021.0);
        // With the real ops again, the value kept in memory is written, and routeColor1 from the
        // old file survives too.
        ASSERT_TRUE(SaveSetup(dir.path()));
        SetupStore reread;
        ASSERT_TRUE(reread.Load(file, dir.path(), 96));
        EXPECT_DOUBLE_EQ(reread.qnh, 1021.0);
        EXPECT_EQ(reread.routeColor1, 65280);
    }
}

// Folder keys are written when the file held them or the pilot chose another folder; the
// defaults are not, so they keep following the program directory.
TEST(SetupStoreSave, FolderKeysOnlyWhenHeldOrChosen) {
    TempDir dir;
    std::filesystem::create_directories(dir / "card");
    const std::string card = (dir / "card").string();
    struct Case {
        const char* file;  // elements of the settings file
        std::function<void(SetupStore&)> change;
        std::vector<std::string> written;
    };
    // The cases: nothing held gives no folder key; a chosen map folder is written; a held WpPath
    // is written back; an existing SysPath is written alone, since the folders below it are its
    // defaults.
    const std::vector<Case> cases = {
        {"", [](SetupStore&) {}, {}},
        {"", [&](SetupStore& s) { s.mapDirectory = card; }, {"<MapPath>" + card + "</MapPath>"}},
        {"<WpPath>/x/Waypoints</WpPath>", [](SetupStore&) {}, {"<WpPath>/x/Waypoints</WpPath>"}},
        // A data directory of the pilot's: the folders below it are its defaults.
        {"<SysPath>CARD</SysPath>", [](SetupStore&) {}, {"<SysPath>" + card + "</SysPath>"}},
    };
    for (const Case& c : cases) {
        std::string elements = c.file;
        // The card path is known only at run time, so the placeholder is swapped in here.
        if (const size_t at = elements.find("CARD"); at != std::string::npos) elements.replace(at, 4, card);
        // No XML declaration; the file still loads.
        test::WriteFileBytes(dir / "TrelvoSetup.xml", "<Setup>\n" + elements + "\n</Setup>\n");
        SetupStore store;
        ASSERT_TRUE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 96));
        c.change(store);
        ASSERT_TRUE(store.Save(dir / "TrelvoSetup.xml"));
        const std::string bytes = ReadFileBytes(dir / "TrelvoSetup.xml");
        std::vector<std::string> written;
        // Collects each folder line in this fixed order, up to its '\n', so each case lists its
        // expected lines in the same order.
        for (const char* key : {"SysPath", "WpPath", "MapPath", "RoutePath", "TrackPath"}) {
            const size_t at = bytes.find(std::string("<") + key + ">");
            if (at != std::string::npos) written.push_back(bytes.substr(at, bytes.find('\n', at) - at));
        }
        EXPECT_EQ(written, c.written) << c.file;
    }
}

// Broken files give the defaults and say why; temporary files of an interrupted save go.
TEST(SetupStoreSave, BrokenFilesAndLeftoversOfAnInterruptedSave) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "the file is empty"},
        {std::string("<Setup>\n<GpsPort>COM3:</GpsPort>\0\0\0</Setup>\n", 44), "the file holds NUL bytes"},
        {"<Setup>\n<GpsPort>COM3:</GpsPort>\n<Rou", "the file is cut off (no </Setup>)"},
        {"\x89PNG garbage <not a setting>", "the file holds no settings (no <Setup> block, no known key)"},
    };
    for (const auto& [bytes, problem] : cases) {
        test::WriteFileBytes(dir / "TrelvoSetup.xml", bytes);
        // Removes the previous case's .bad copy, so the check below sees only this case's bytes.
        std::filesystem::remove(dir / "TrelvoSetup.xml.bad");
        // A broken file makes LoadSetup fail, keeps the defaults (COM7:), copies the bytes to
        // .bad, and puts the reason into loadProblem and the startup notice.
        EXPECT_FALSE(LoadSetup(dir.path(), 96)) << problem;
        EXPECT_EQ(trelvo::Setup().loadProblem, problem);
        EXPECT_EQ(trelvo::Setup().gpsPort, "COM7:") << problem;
        EXPECT_EQ(ReadFileBytes(dir / "TrelvoSetup.xml.bad"), bytes) << problem;
        EXPECT_NE(SetupStartupNotice().find("The default settings are in use."), std::string::npos);
        EXPECT_NE(SetupStartupNotice().find(problem), std::string::npos);
    }
    // A sound file (also one without the block that names a key) is no problem.
    for (const std::string sound : {"<Setup>\n<GpsPort>COM3:</GpsPort>\n</Setup>\n", "<GpsPort>COM3:</GpsPort>\n"}) {
        test::WriteFileBytes(dir / "TrelvoSetup.xml", sound);
        EXPECT_TRUE(LoadSetup(dir.path(), 96));
        EXPECT_EQ(trelvo::Setup().gpsPort, "COM3:");
        EXPECT_TRUE(SetupStartupNotice().empty());
    }

    // Temporaries of the setup and credentials files with a suffix of hex digits, in either case,
    // are removed at load.
    for (const char* left : {"TrelvoSetup.xml.tmp-0a1b2c3d", "TrelvoCredentials.xml.tmp-DEADBEEF"})
        test::WriteFileBytes(dir / left, "<Setup>\n");
    // A non-hex suffix or a different base name is kept.
    for (const char* other : {"TrelvoSetup.xml.tmp-notmine", "Other.xml.tmp-0a1b2c3d"}) test::WriteFileBytes(dir / other, "x");
    EXPECT_TRUE(LoadSetup(dir.path(), 96));
    EXPECT_FALSE(std::filesystem::exists(dir / "TrelvoSetup.xml.tmp-0a1b2c3d"));
    EXPECT_FALSE(std::filesystem::exists(dir / "TrelvoCredentials.xml.tmp-DEADBEEF"));
    EXPECT_TRUE(std::filesystem::exists(dir / "TrelvoSetup.xml.tmp-notmine"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Other.xml.tmp-0a1b2c3d"));
}

// The file names a card that is missing: the load falls back to the program directory, and since
// the folder keys were held, the save writes the fallback paths.
TEST(SetupStoreSave, MissingDataDirectoryIsSavedAsTheProgramDirectory) {
    TempDir dir;
    test::WriteFileBytes(dir / "TrelvoSetup.xml",
                         "<Setup>\n<SysPath>/no/such/card</SysPath>\n<MapPath>/no/such/card/Maps</MapPath>\n</Setup>\n");
    SetupStore store;
    ASSERT_TRUE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 96));
    ASSERT_TRUE(store.Save(dir / "TrelvoSetup.xml"));
    const std::string bytes = ReadFileBytes(dir / "TrelvoSetup.xml");
    EXPECT_NE(bytes.find("<SysPath>" + dir.path().string() + "</SysPath>"), std::string::npos);
    EXPECT_NE(bytes.find("<MapPath>" + (dir.path() / "Maps").string() + "</MapPath>"), std::string::npos);
}

}  // namespace
}  // namespace trelvo
