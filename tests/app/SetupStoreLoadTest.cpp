/*
 * Tests SetupStore::Load and the settings descriptor table with missing, partial, device-made,
 * demo and out-of-range files, plus the dpi scaling of column widths. Most tests write a settings
 * file into a TempDir, then load it into a fresh SetupStore for a program directory and a dpi.
 * They check single fields, or compare the whole-store Snapshot against a store from SetDefaults
 * with the same directory and dpi, so every key is compared and not just the few named. The folder
 * keys depend on whether the configured data directory exists when Load runs, so some tests create
 * it first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "SettingsSnapshot.hpp"
#include "support/TestSupport.hpp"
#include "app/SettingsTable.hpp"
#include "app/SetupStore.hpp"

namespace trelvo {
namespace {

using test::Snapshot;
using test::TempDir;
using test::WriteFileBytes;

// Wraps newline-separated elements in the XML declaration and a Setup block, ending each line with
// lineEnd; elements "<A>1</A>\n<B>2</B>" with "\r\n" give the declaration, <Setup>, both elements
// and </Setup>, each followed by CR LF. Empty elements give just the declaration and an empty
// block.
std::string SetupFile(const std::string& elements, const char* lineEnd = "\n") {
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>") + lineEnd +
                       "<Setup>" + lineEnd;
    size_t start = 0;
    while (start < elements.size()) {
        size_t end = elements.find('\n', start);
        if (end == std::string::npos) end = elements.size();
        text += elements.substr(start, end - start) + lineEnd;
        // Skips the '\n'; when end was elements.size() this pushes start past the end, so a
        // trailing '\n' adds no empty line.
        start = end + 1;
    }
    return text + "</Setup>" + lineEnd;
}

// The reference store: only SetDefaults for this directory and dpi, so loaded stores can be
// compared against it whole.
SetupStore Defaults(const TempDir& dir, int dpi) {
    SetupStore store;
    store.SetDefaults(dir.path(), dpi);
    return store;
}

// The table is the single source of truth: a key listed twice would be written twice, a
// default outside its own range would be changed by the first load.
TEST(SetupStoreLoad, KeyTableIsConsistent) {
    // Keyed on key and id together, so an indexed key such as RHeadW may appear once per id but
    // never twice for the same id.
    std::set<std::pair<std::string, int>> seen;
    for (const SettingDescriptor& d : SettingDescriptors()) {
        SCOPED_TRACE(test::SettingName(d));
        EXPECT_TRUE(seen.emplace(d.key, d.id).second);
        // Each descriptor has exactly the accessor matching its type; SettingText and SetEveryKey
        // call that one without a null check.
        EXPECT_EQ(d.text != nullptr, d.type == SettingType::Text);
        EXPECT_EQ(d.integer != nullptr, d.type == SettingType::Int);
        EXPECT_EQ(d.boolean != nullptr, d.type == SettingType::Bool);
        EXPECT_EQ(d.real != nullptr, d.type == SettingType::Double);
        if (d.type == SettingType::Int) {
            // A default must be a fixed point of ClampSetting, or the first load would move it.
            EXPECT_EQ(ClampSetting(d, d.intDefault), d.intDefault);
        }
        if (d.type == SettingType::Double) {
            EXPECT_EQ(ClampSetting(d, d.doubleDefault), d.doubleDefault);
        }
    }
    // Lookup needs key and id to match: RHeadW exists for id 5 but not id 6, so an id past the
    // table gives nullptr.
    EXPECT_NE(FindSetting("RHeadW", 5), nullptr);
    EXPECT_EQ(FindSetting("RHeadW", 6), nullptr);
}

TEST(SetupStoreLoad, MissingFileGivesTheDocumentedDefaults) {
    TempDir dir;
    SetupStore store;
    // A missing file makes Load return false and leaves the store equal to plain defaults.
    EXPECT_FALSE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 150));
    EXPECT_EQ(Snapshot(store), Snapshot(Defaults(dir, 150)));

    // A sample straight from the key tables, including the scaled and derived ones.
    EXPECT_EQ(store.dataDirectory, dir.path().string());
    EXPECT_EQ(store.configuredDataDirectory, dir.path().string());
    EXPECT_EQ(store.mapDirectory, (dir.path() / "Maps").string());
    EXPECT_EQ(store.routeDirectory, (dir.path() / "Routes").string());
    EXPECT_EQ(store.waypointDirectory, (dir.path() / "Waypoints").string());
    EXPECT_EQ(store.trackDirectory, (dir.path() / "Tracks").string());
    EXPECT_EQ(store.routeFile, "Schmallenberg.route");
    EXPECT_EQ(store.planeColor, 0x8000ff);
    EXPECT_EQ(store.wpThreshold, 60000);
    EXPECT_EQ(store.gpsPort, "COM7:");
    EXPECT_EQ(store.imuPort, "\\\\.\\COM99");
    EXPECT_EQ(store.iConnect, "don't dial");
    EXPECT_EQ(store.defaultLat, 185051000);
    EXPECT_EQ(store.fuelRemindTime, -30);
    EXPECT_EQ(store.softKeyH[6], 157);
    EXPECT_EQ(store.softKeyV[0], 136);
    EXPECT_DOUBLE_EQ(store.qnh, 1013.25);
    // The same rounding as ScaleToDevice: 80 x 150 = 12000, plus 48 gives 12048, and 12048 / 96 =
    // 125.5, which truncates to 125.
    EXPECT_EQ(store.routeColumnWidth[0], 125);  // 80 at 96 dpi -> (80 x 150 + 48) / 96
    EXPECT_EQ(store.panelWidth, 94);            // 60 -> (60 x 150 + 48) / 96
    // Default 38 at 96 dpi: (38 x 150 + 48) / 96 = 5748 / 96 = 59.875, truncated to 59.
    EXPECT_EQ(store.panelHeight, 59);
    EXPECT_TRUE(store.panels.empty());
    EXPECT_TRUE(store.credentials.Empty());
}

TEST(SetupStoreLoad, PartialFileChangesOnlyWhatItHolds) {
    TempDir dir;
    WriteFileBytes(dir / "TrelvoSetup.xml", SetupFile("<RouteColor1>65280</RouteColor1>"));
    SetupStore store;
    // At 96 dpi scaling changes nothing, so the only difference from defaults is the one key in
    // the file.
    ASSERT_TRUE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 96));
    SetupStore expected = Defaults(dir, 96);
    expected.routeColor1 = 65280;
    EXPECT_EQ(Snapshot(store), Snapshot(expected));
}

// A file as the device writes it: CR LF line ends, ISO-8859-1 text, device paths that do not
// exist here, and the keys that a start ignores.
TEST(SetupStoreLoad, DeviceMadeFileLoads) {
    TempDir dir;
    WriteFileBytes(dir / "TrelvoSetup.xml",
                   SetupFile("<SysPath>\\SDMMC\\Trelvo</SysPath>\n"
                             "<WpPath>\\SDMMC\\Trelvo\\Waypoints</WpPath>\n"
                             "<MapPath>\\SDMMC\\Karten</MapPath>\n"
                             "<RouteFile>M\xFCnchen &#038; Umgebung.route</RouteFile>\n"
                             "<GpsPort>\\\\.\\COM12</GpsPort>\n"
                             "<ImuPort>NONE</ImuPort>\n"
                             "<GPSLatency>  1,500000</GPSLatency>\n"
                             "<SpeedScale>   1.012345678901</SpeedScale>\n"
                             "<RHeadW id=\"0\">120</RHeadW>\n"
                             "<WHeadW id=\"5\">-40</WHeadW>\n"
                             "<HeadingUp>1</HeadingUp>\n"
                             "<FullScreen>0</FullScreen>\n"
                             "<SteadyLimY>50</SteadyLimY>\n"
                             "<ShowOverlay>1</ShowOverlay>\n"
                             "<DefLoc>L\xE4nd</DefLoc>\n"
                             "<PanelsActive>0</PanelsActive>\n"
                             "<PanelWidth>80</PanelWidth>\n"
                             "<Panel id=\"4\">0 38 60 76 1</Panel>\n"
                             "<Panel id=\"20\">10 20 30 40 0</Panel>",
                             "\r\n"));
    SetupStore store;
    // 192 dpi doubles every scaled default, so each scaled value shows whether it came from the
    // file or from the defaults.
    ASSERT_TRUE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 192));

    // The configured data directory is missing: this run uses the program directory and the
    // folder keys are not read.
    EXPECT_EQ(store.configuredDataDirectory, "\\SDMMC\\Trelvo");
    EXPECT_EQ(store.dataDirectory, dir.path().string());
    EXPECT_EQ(store.mapDirectory, (dir.path() / "Maps").string());
    EXPECT_EQ(store.waypointDirectory, (dir.path() / "Waypoints").string());

    // The single ISO-8859-1 byte comes back as a two-byte UTF-8 sequence, and the character
    // reference &#038; becomes '&'.
    EXPECT_EQ(store.routeFile, "M\xC3\xBCnchen & Umgebung.route");
    EXPECT_EQ(store.defLoc, "L\xC3\xA4nd");
    EXPECT_EQ(store.gpsPort, "\\\\.\\COM12");
    // The file says NONE, but ImuPort keeps its default: this is one of the keys a start ignores.
    EXPECT_EQ(store.imuPort, "\\\\.\\COM99");
    // Leading spaces and a comma as the decimal separator are accepted: "  1,500000" reads as 1.5.
    EXPECT_DOUBLE_EQ(store.gpsLatency, 1.5);
    EXPECT_DOUBLE_EQ(store.speedScale, 1.012345678901);
    // 120 from the file scaled: (120 x 192 + 48) / 96 = 240.5, truncated to 240.
    EXPECT_EQ(store.routeColumnWidth[0], 240);
    // The sign survives scaling: -40 becomes -80.
    EXPECT_EQ(store.waypointColumnWidth[5], -80);
    // Not in the file, so the default 80 is scaled to 160.
    EXPECT_EQ(store.routeColumnWidth[1], 160);
    // The file holds HeadingUp 1, FullScreen 0 and SteadyLimY 50, yet all three keep their
    // defaults. ShowOverlay, by contrast, is taken from the file.
    EXPECT_FALSE(store.headingUp);
    EXPECT_TRUE(store.fullScreen);
    EXPECT_EQ(store.steadyLimY, 10);
    EXPECT_TRUE(store.showOverlay);
    EXPECT_TRUE(store.panelsActive);
    EXPECT_EQ(store.panelWidth, 80);  // device pixels, not scaled again
    // No PanelHeight in the file: the default 38 is scaled to 76, while PanelWidth from the file
    // is taken as is.
    EXPECT_EQ(store.panelHeight, 76);
    // Panel texts are kept verbatim, keyed by their id attribute.
    EXPECT_EQ(store.panels, (std::map<int, std::string>{{4, "0 38 60 76 1"}, {20, "10 20 30 40 0"}}));
}

TEST(SetupStoreLoad, ExistingDataDirectoryGivesFolderKeysAndDefaultsBelowIt) {
    TempDir dir;
    const auto data = dir / "card";
    std::filesystem::create_directory(data);
    WriteFileBytes(dir / "TrelvoSetup.xml",
                   SetupFile("<SysPath>" + data.string() + "</SysPath>\n<MapPath>/srv/charts</MapPath>"));
    SetupStore store;
    ASSERT_TRUE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 96));
    // The SysPath directory exists, so it becomes the data directory and the folder keys are read.
    EXPECT_EQ(store.dataDirectory, data.string());
    EXPECT_EQ(store.configuredDataDirectory, data.string());
    EXPECT_EQ(store.mapDirectory, "/srv/charts");
    // Folder keys missing from the file default below the configured data directory, not below the
    // program directory.
    EXPECT_EQ(store.routeDirectory, (data / "Routes").string());
    EXPECT_EQ(store.trackDirectory, (data / "Tracks").string());
}

// The bundled demo settings name no folders: a copy of data/demo runs on its own folders.
TEST(SetupStoreLoad, DemoSettingsUseTheFoldersBelowTheProgramDirectory) {
    const std::string demo = test::ReadFileBytes(test::SourcePath("data/demo/TrelvoSetup.xml"));
    ASSERT_FALSE(demo.empty());
    // The demo file must name no folder and no credential, or a copy would point away from its own
    // directory.
    for (const char* key : {"<SysPath>", "<MapPath>", "<RoutePath>", "<WpPath>", "<TrackPath>", "Password", "User>"})
        EXPECT_EQ(demo.find(key), std::string::npos) << key;

    TempDir dir;
    WriteFileBytes(dir / "TrelvoSetup.xml", demo);
    SetupStore store;
    ASSERT_TRUE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 96));
    EXPECT_EQ(store.dataDirectory, dir.path().string());
    EXPECT_EQ(store.mapDirectory, (dir.path() / "Maps").string());
    EXPECT_EQ(store.waypointDirectory, (dir.path() / "Waypoints").string());
    EXPECT_EQ(store.routeFile, "Demo.route");
    EXPECT_EQ(store.gpsPort, "NONE");
    EXPECT_EQ(store.panelWidth, 60);  // left out, so it follows the screen
}

// The element may carry attributes (id="2"); key is the name Snapshot gives the value, such as
// RHeadW[2].
struct ClampCase {
    const char* element;
    const char* text;
    const char* key;
    std::string expected;
};

// Values that would divide by zero or overflow later are bounded once, when read; the sign of
// an on/off key survives and only its magnitude is bounded.
TEST(SetupStoreLoad, OutOfRangeValuesAreClampedAndSignSwitchesKeepTheirSign) {
    // NaN falls back to the default (QNH 1013.25), while inf and 1e308 go to the upper bound. For
    // sign-switch keys only the magnitude is clamped: FuelRemindTime -5000 gives -1000, and -30,
    // 45 and 0 stay as they are.
    const ClampCase cases[] = {
        {"ZoomStep", "-100", "ZoomStep", "0"},
        {"ZoomStep", "-2147483648", "ZoomStep", "0"},
        {"ZoomStep", "250", "ZoomStep", "100"},
        {"MoveStep", "-7", "MoveStep", "0"},
        {"SectionScaleX", "0", "SectionScaleX", "20"},
        {"RouteSegmentLength", "0", "RouteSegmentLength", "10"},
        {"PanelWidth", "0", "PanelWidth", "20"},
        {"PanelHeight", "-38", "PanelHeight", "20"},
        {"GpsBaud", "0", "GpsBaud", "1"},
        {"PlaneSize", "9", "PlaneSize", "5"},
        {"DistanceUnit", "-1", "DistanceUnit", "0"},
        {"KeyNorth", "4096", "KeyNorth", "255"},
        {"SK_H3", "-1", "SK_H3", "0"},
        {"DefaultLat", "999999999", "DefaultLat", "324000000"},
        {"DefaultLon", "-2147483647", "DefaultLon", "-648000000"},
        {"QNH", "0", "QNH", "800"},
        {"QNH", "nan", "QNH", "1013.25"},
        {"IpFaktor", "1e308", "IpFaktor", "10"},
        {"GPSLatency", "inf", "GPSLatency", "2"},
        {"RHeadW id=\"2\"", "2147483647", "RHeadW[2]", "4000"},
        {"CHeadW id=\"0\"", "-99999", "CHeadW[0]", "-4000"},
        {"FuelRemindTime", "-30", "FuelRemindTime", "-30"},
        {"FuelRemindTime", "45", "FuelRemindTime", "45"},
        {"FuelRemindTime", "-5000", "FuelRemindTime", "-1000"},
        {"FuelRemindTime", "99999", "FuelRemindTime", "1000"},
        {"FuelRemindTime", "0", "FuelRemindTime", "0"},
        {"DescentValue", "-2147483648", "DescentValue", "-5000"},
        {"DescentValue", "800", "DescentValue", "800"},
        {"Glidefactor", "1", "Glidefactor", "1"},
        {"Glidefactor", "-1001", "Glidefactor", "-1000"},
        {"RadarUpdate", "100000", "RadarUpdate", "1440"},
    };
    TempDir dir;
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " = " + c.text);
        const std::string name(c.element);
        // Closing tag name: the text before the first space, so RHeadW id="2" closes with
        // </RHeadW>; without a space, npos makes substr take the whole name.
        const std::string closing = name.substr(0, name.find(' '));
        WriteFileBytes(dir / "TrelvoSetup.xml", SetupFile("<" + name + ">" + c.text + "</" + closing + ">"));
        SetupStore store;
        ASSERT_TRUE(store.Load(dir / "TrelvoSetup.xml", dir.path(), 96));
        // at() throws on a name Snapshot lacks, so a misspelt key fails the test instead of
        // matching nothing.
        EXPECT_EQ(test::Snapshot(store).at(c.key), c.expected);
    }
}

TEST(SetupStoreLoad, ScaleToDeviceKeepsTheSignAndRoundsHalfUp) {
    EXPECT_EQ(ScaleToDevice(80, 96), 80);
    EXPECT_EQ(ScaleToDevice(80, 150), 125);
    // Rounding works on the magnitude, so -80 gives -125 rather than the -124 a plain (-12000 +
    // 48) / 96 would give.
    EXPECT_EQ(ScaleToDevice(-80, 150), -125);
    EXPECT_EQ(ScaleToDevice(1, 48), 1);  // (48 + 48) / 96
    // 4000 x 600 = 2400000, plus 48 gives 2400048, and / 96 = 25000.5, truncated to 25000.
    EXPECT_EQ(ScaleToDevice(4000, 600), 25000);
    // The inverse step: 125 at 150 dpi returns to 80, so a width loaded and saved unchanged keeps
    // its file value.
    EXPECT_EQ(ScaleFromDevice(125, 150), 80);
    EXPECT_EQ(ScaleFromDevice(-125, 150), -80);
    // Widths survive a save at every usual screen density.
    for (const int dpi : {96, 120, 130, 150, 192, 240})
        for (int width = -300; width <= 300; ++width)
            ASSERT_EQ(ScaleFromDevice(ScaleToDevice(width, dpi), dpi), width) << dpi;
}

}  // namespace
}  // namespace trelvo
