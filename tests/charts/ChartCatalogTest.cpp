// The catalog over a map tree made by the writers: discovery, "maps.xml", approach charts and
// the route chart list.
#include <gtest/gtest.h>


#include "ChartTestSupport.hpp"
#include "charts/ChartCatalog.hpp"
#include "charts/QmpFormat.hpp"
#include "charts/XmpFormat.hpp"

namespace trelvo::test {
namespace {

class RecordingReporter : public ChartReporter {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// A map tree: a QMP overview of real imagery, an XMP sheet of one real BMP tile, a MAP sheet,
// approach charts in "AIP" and "FPK", and sheets hidden in "aip" folders of other cases.
class MapTree {
public:
    MapTree() {
        const TileImage bmng = Bmng();
        root = dir.path() / "Maps";
        auto options = BmngQmpOptions();
        PutFile(root / "Overview" / "bmng.qmp", *BuildQmp(bmng, options));

        // XMP: two tiles, the real BMP tile and a re-encoded second quarter.
        const std::string tile1 = ReadFileBytes(TestData("charts/bmng-tile-r1c1.bmp"));
        PutFile(root / "Detail" / "r1c1.bmp", tile1);
        PutFile(root / "Detail" / "r1c2.bmp", *EncodeBmp(Crop(bmng, 105, 0, 105, 60)));
        MapSheet xmp;
        xmp.mapName = "Blue Marble Nord";
        xmp.mapSet = "Detail";
        xmp.topLatitude = 52 * 3600000;
        xmp.topLongitude = 4 * 3600000;
        xmp.longMsPerPixel = xmp.latMsPerPixel = 240000;
        xmp.pixWidth = 210;
        xmp.pixHeight = 60;
        xmp.zOrder = 10;
        xmp.active = true;
        std::vector<XmpTile> tiles = {
            {"R1C1.BMP", 52 * 3600000, 4 * 3600000, 105, 60, 240, 240},  // case differs from the disk
            {"r1c2.bmp", 52 * 3600000, 11 * 3600000, 105, 60, 240, 240},
            {"", 0, 0, 1, 1, 1, 1},  // no file: skipped
        };
        EXPECT_TRUE(WriteXmp(root / "Detail" / "north.xmp", xmp, tiles));

        MapTextDescription m;
        m.mapName = "Südwest";
        m.mapSet = "Detail";
        m.topLatitude = 48 * 3600000;
        m.topLongitude = 4 * 3600000;
        m.longSecPerPixel = m.latSecPerPixel = 240;
        m.pixWidth = 105;
        m.pixHeight = 60;
        m.zOrder = 12;
        m.fileName = "sw.bmp";
        PutFile(root / "Detail" / "sw.map", WriteMapText(m));
        PutFile(root / "Detail" / "sw.bmp", *EncodeBmp(Crop(bmng, 0, 60, 105, 60)));
        PutFile(root / "Detail" / "notes.map", "This is not a map description\n");

        // Folders named AIP in any case are never discovered.
        for (const char* aip : {"AIP", "aip", "Aip"}) PutFile(root / "Sub" / aip / "hidden.qmp", *BuildQmp(bmng, options));

        // Approach charts of EDQD: two FMP images of different resolution and a MAP chart.
        const TileImage plate = Crop(bmng, 150, 20, 40, 30);
        PutFile(root / "AIP" / "EDQD.fmp",
                WriteFmp(ApproachHeader("EDQD Umgebung", 50 * 3600, 11.5 * 3600, 40, 30, 60, kFmpKindJpeg),
                         *EncodeJpeg(plate, 85)));
        PutFile(root / "AIP" / "EDQD1.fmp",
                WriteFmp(ApproachHeader("EDQD Platz", 50 * 3600 - 600, 11.5 * 3600 + 600, 40, 30, 15, kFmpKindBmp),
                         *EncodeBmp(plate)));
        MapTextDescription vac = m;
        vac.mapName = "EDQD Sicht";
        vac.topLatitude = 50 * 3600000 - 300000;
        vac.topLongitude = int32_t(11.5 * 3600000) + 300000;
        vac.longSecPerPixel = vac.latSecPerPixel = 30;
        vac.pixWidth = 40;
        vac.pixHeight = 30;
        vac.fileName = "edqd2.bmp";
        PutFile(root / "AIP" / "EDQD2.map", WriteMapText(vac));
        PutFile(root / "AIP" / "edqd2.bmp", *EncodeBmp(plate));
        PutFile(root / "FPK" / "EDDN.fpk",
                WriteFmp(ApproachHeader("EDDN Paket", 49.6 * 3600, 11 * 3600, 40, 30, 20, kFmpKindJpeg),
                         *EncodeJpeg(plate, 85)));
    }

    ChartCatalog Catalog(RecordingReporter* reporter = nullptr) {
        ChartSettings settings;
        settings.mapDirectory = root;
        return ChartCatalog(settings, reporter);
    }

    TempDir dir;
    fs::path root;
};

const MapSheet* FindSheet(const ChartCatalog& c, const std::string& name) {
    for (const auto& s : c.sheets)
        if (s.mapName == name) return &s;
    return nullptr;
}

TEST(ChartCatalog, DiscoveryBuildsTheCatalogAndWritesMapsXml) {
    MapTree tree;
    ChartCatalog catalog = tree.Catalog();
    ASSERT_TRUE(catalog.ReadMapConfig());  // no maps.xml yet: discovered and written
    ASSERT_EQ(3u, catalog.sheets.size());
    // QMP files first, then XMP, then MAP.
    EXPECT_EQ("Overview/bmng.qmp", catalog.sheets[0].fileName);
    EXPECT_EQ("Detail/north.xmp", catalog.sheets[1].fileName);
    EXPECT_EQ("Detail/sw.map", catalog.sheets[2].fileName);

    const MapSheet& qmp = catalog.sheets[0];
    EXPECT_EQ("Blue Marble Mitteleuropa", qmp.mapName);
    EXPECT_EQ("Übersicht", qmp.mapSet);
    EXPECT_EQ(kFormatQmpJpeg, qmp.format);
    EXPECT_EQ(2, qmp.layers);  // 210 pixels in 64-pixel tiles: factors 1, 2, 4
    EXPECT_EQ(kQmpDefaultZOrder, qmp.zOrder);
    EXPECT_EQ(100000000.0, qmp.maxScale);
    EXPECT_EQ((GeoRect{4 * 3600000, 44 * 3600000, 18 * 3600000, 52 * 3600000}), qmp.bounds);
    EXPECT_TRUE(qmp.active);
    EXPECT_EQ(240000.0, qmp.latMsPerPixel);

    const MapSheet* sw = FindSheet(catalog, "Südwest");
    ASSERT_TRUE(sw);
    EXPECT_EQ(kFormatMap, sw->format);
    EXPECT_FALSE(sw->aipChart);
    EXPECT_EQ(3, catalog.ActiveChartCount);

    // Tiles: QMP 4x2 + 2x1 + 1x1, XMP 2, MAP 1.
    EXPECT_EQ(8u + 2 + 1 + 2 + 1, catalog.tiles.Size());
    const TileRecord& xmpTile = catalog.tiles[11];
    EXPECT_EQ(1, xmpTile.mapIndex);
    EXPECT_EQ("Detail/r1c1.bmp", xmpTile.path);  // resolved without regard to case
    EXPECT_EQ((GeoRect{4 * 3600000, 52 * 3600000 - 60 * 240000, 4 * 3600000 + 105 * 240000, 52 * 3600000}),
              xmpTile.bounds);

    const std::string xml = ReadFileBytes(tree.root / "maps.xml");
    EXPECT_NE(std::string::npos, xml.find("<NumberOfMaps>3</NumberOfMaps>"));
    EXPECT_NE(std::string::npos, xml.find("<Map id=\"2\">"));
    EXPECT_NE(std::string::npos, xml.find("<FileName>Detail/north.xmp</FileName>"));
    EXPECT_NE(std::string::npos, xml.find("<MapName>S\xFC" "dwest</MapName>"));  // ISO-8859-1
    EXPECT_NE(std::string::npos, xml.find("<LongSecPerPixel>240.000000</LongSecPerPixel>"));

    // Read back from maps.xml: the same catalog.
    ChartCatalog again = tree.Catalog();
    ASSERT_TRUE(again.ReadMapConfig());
    ASSERT_EQ(3u, again.sheets.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(catalog.sheets[i].fileName, again.sheets[i].fileName);
        EXPECT_EQ(catalog.sheets[i].bounds, again.sheets[i].bounds);
        EXPECT_EQ(catalog.sheets[i].zOrder, again.sheets[i].zOrder);
    }
    EXPECT_EQ(catalog.tiles.Size(), again.tiles.Size());
}

// Names "maps.xml" cannot hold are left out with a log line (they would come back as another
// name and be dropped); a linked folder is read once, also when the link leads back up.
TEST(ChartCatalog, DiscoveryKeepsOnlyStorableNamesAndVisitsEachFolderOnce) {
    TempDir dir;
    const fs::path root = dir.path() / "Maps";
    const std::string qmp = *BuildQmp(Bmng(), BmngQmpOptions());
    PutFile(root / "Süd.qmp", qmp);
    PutFile(root / "Łódź.qmp", qmp);
    PutFile(root / "Card" / "north.qmp", qmp);
    fs::create_directory_symlink(root / "Card", root / "Linked");
    fs::create_directory_symlink(root, root / "Card" / "up");
    LogCapture log;
    ChartSettings settings;
    settings.mapDirectory = root;
    ChartCatalog catalog(settings);
    ASSERT_TRUE(catalog.ReadMapConfig());
    std::vector<std::string> files;
    for (const auto& s : catalog.sheets) files.push_back(s.fileName);
    EXPECT_EQ((std::vector<std::string>{"Card/north.qmp", "Süd.qmp"}), files);
    EXPECT_EQ(1u, log.Count("Łódź.qmp left out"));
    ChartCatalog again(settings);  // from the file written: the same sheets
    ASSERT_TRUE(again.ReadMapConfig());
    EXPECT_EQ(2u, again.sheets.size());
}

TEST(ChartCatalog, UnreadableEntriesAreDroppedAndTheFileRewritten) {
    MapTree tree;
    {
        ChartCatalog first = tree.Catalog();
        ASSERT_TRUE(first.ReadMapConfig());
    }
    fs::remove(tree.root / "Overview" / "bmng.qmp");
    LogCapture log;
    ChartCatalog catalog = tree.Catalog();
    ASSERT_TRUE(catalog.ReadMapConfig());
    EXPECT_EQ(2u, catalog.sheets.size());
    EXPECT_EQ(1u, log.Count("CMovingMapDoc::ReadQMPMap: Cannot load Map(Overview/bmng.qmp)"));
    const std::string xml = ReadFileBytes(tree.root / "maps.xml");
    EXPECT_EQ(std::string::npos, xml.find("bmng.qmp"));
    EXPECT_NE(std::string::npos, xml.find("<NumberOfMaps>2</NumberOfMaps>"));
}

// A "maps.xml" written on a FAT card names the files in another letter case than the Linux
// disk has them (relative, and absolute from where the card was mounted): every chart is found,
// its settings kept, and the file is not rewritten.
TEST(ChartCatalog, NamesInAnotherLetterCaseAreFoundAndMapsXmlKept) {
    MapTree tree;
    {
        ChartCatalog first = tree.Catalog();
        ASSERT_TRUE(first.ReadMapConfig());
    }
    std::string xml = ReadFileBytes(tree.root / "maps.xml");
    auto rename = [&](const std::string& from, const std::string& to) {
        const size_t at = xml.find("<FileName>" + from + "</FileName>");
        ASSERT_NE(std::string::npos, at) << from;
        xml.replace(at + 10, from.size(), to);
    };
    rename("Overview/bmng.qmp", (tree.root / "OVERVIEW" / "BMNG.QMP").string());
    rename("Detail/north.xmp", "DETAIL\\NORTH.XMP");
    rename("Detail/sw.map", "detail/SW.MAP");
    // The pilot had switched the overview off.
    const size_t active = xml.find("<Active>1</Active>");
    ASSERT_NE(std::string::npos, active);
    xml.replace(active, 18, "<Active>0</Active>");
    PutFile(tree.root / "maps.xml", xml);

    LogCapture log;
    ChartCatalog catalog = tree.Catalog();
    ASSERT_TRUE(catalog.ReadMapConfig());
    ASSERT_EQ(3u, catalog.sheets.size());
    EXPECT_EQ("Blue Marble Mitteleuropa", catalog.sheets[0].mapName);
    EXPECT_FALSE(catalog.sheets[0].active);
    EXPECT_EQ("Blue Marble Nord", catalog.sheets[1].mapName);
    EXPECT_EQ("Südwest", catalog.sheets[2].mapName);
    EXPECT_EQ(0u, log.Count("Cannot load Map"));
    EXPECT_EQ(0u, log.Count("Bad Mapfile"));
    // Tiles of the two active sheets: XMP 2, MAP 1.
    EXPECT_EQ(3u, catalog.tiles.Size());
    EXPECT_EQ(xml, ReadFileBytes(tree.root / "maps.xml"));
}

TEST(ChartCatalog, HostileMapsXmlIsBoundedAndUnknownFormatsAreSkipped) {
    MapTree tree;
    // A count of two billion with four blocks, ids with a gap and one absurd id (each once made
    // the reader look up every id below it), unknown and negative formats.
    PutFile(tree.root / "maps.xml",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<Maps>\n"
            "<NumberOfMaps>2000000000</NumberOfMaps>\n"
            "<Map id=\"1\">\n<FileName>Overview/bmng.qmp</FileName>\n<Format>2</Format>\n<Active>1</Active>\n</Map>\n"
            "<Map id=\"3\">\n<FileName>odd.xyz</FileName>\n<Format>9</Format>\n<Active>1</Active>\n</Map>\n"
            "<Map id=\"4\">\n<FileName>neg.xyz</FileName>\n<Format>-3</Format>\n<Active>1</Active>\n</Map>\n"
            "<Map id=\"1999999999\">\n<FileName>far.xyz</FileName>\n<Format>12</Format>\n<Active>1</Active>\n</Map>\n"
            "</Maps>\n");
    RecordingReporter reporter;
    ChartCatalog catalog = tree.Catalog(&reporter);
    ASSERT_TRUE(catalog.ReadMapConfig());
    ASSERT_EQ(1u, catalog.sheets.size());
    EXPECT_EQ((std::vector<std::string>{"Unknown Map Format (odd.xyz:9)", "Unknown Map Format (neg.xyz:-3)",
                                        "Unknown Map Format (far.xyz:12)"}),
              reporter.messages);
}

TEST(ChartCatalog, SheetsThatCannotDescribeAChartAreRefused) {
    MapTree tree;
    auto options = BmngQmpOptions();
    std::string qmp = *BuildQmp(Bmng(), options);
    PutF64(reinterpret_cast<uint8_t*>(qmp.data()) + 285, 0.0);  // latitude resolution 0
    PutFile(tree.root / "bad.qmp", qmp);
    PutFile(tree.root / "bad.map", "MapName=x\nLongSecPerPixel=-1\nLatSecPerPixel=1\n");
    LogCapture log;
    ChartCatalog catalog = tree.Catalog();
    catalog.DiscoverMaps();
    EXPECT_EQ(3u, catalog.sheets.size());
    EXPECT_EQ(1u, log.Count("ReadQMPMap: Bad Mapfile (bad.qmp) Error = 6"));
    EXPECT_EQ(1u, log.Count("ReadMAPMap: Bad Mapfile (bad.map)"));
}

// A tile entry whose row or column puts it off the globe refuses its sheet in the tiles pass
// (once such rows wrapped around 64 bits into some other place).
TEST(ChartCatalog, TileEntriesOffTheGlobeRefuseTheirSheet) {
    MapTree tree;
    const std::string qmp = *BuildQmp(Bmng(), BmngQmpOptions());
    for (const int32_t field : {4, 8}) {  // row, column of the first entry
        std::string bad = qmp;
        PutI32(reinterpret_cast<uint8_t*>(bad.data()) + kQmpLayersStart + kQmpLayerHeaderSize + field, 2000000000);
        PutFile(tree.root / "far.qmp", bad);
        LogCapture log;
        ChartCatalog catalog = tree.Catalog();
        const int index = catalog.ReadQMPMap("far.qmp", -1, true);
        ASSERT_GE(index, 0);
        EXPECT_EQ(-1, catalog.ReadQMPMap("far.qmp", index, true));
        EXPECT_EQ(0u, catalog.tiles.Size());
        EXPECT_EQ(1u, log.Count("ReadQMPMap: Bad Mapfile (far.qmp) Error = 5"));
    }
}

TEST(ChartCatalog, ApproachChartsLoadOnceCoarsestFirst) {
    MapTree tree;
    ChartCatalog catalog = tree.Catalog();
    ASSERT_TRUE(catalog.ReadMapConfig());
    const size_t before = catalog.sheets.size();
    ASSERT_TRUE(catalog.LoadApproachCharts("edqd"));
    ASSERT_EQ(3u, catalog.approachCharts.size());
    EXPECT_EQ(before + 3, catalog.sheets.size());
    const auto& a = catalog.approachCharts;
    EXPECT_EQ("EDQD Umgebung", catalog.sheets[size_t(a[0])].mapName);  // 60" per pixel
    EXPECT_EQ("EDQD Sicht", catalog.sheets[size_t(a[1])].mapName);     // 30"
    EXPECT_EQ("EDQD Platz", catalog.sheets[size_t(a[2])].mapName);     // 15"
    EXPECT_EQ(kFormatFmpAipJpeg, catalog.sheets[size_t(a[0])].format);
    EXPECT_EQ(kFormatFmpAipBmp, catalog.sheets[size_t(a[2])].format);
    EXPECT_EQ(3, catalog.sheets[size_t(a[0])].zOrder);  // stored 1, + 2 for AIP files
    EXPECT_EQ((60000.0 + 30000.0) / 2, catalog.sheets[size_t(a[1])].maxScale);
    EXPECT_EQ((30000.0 + 15000.0) / 2, catalog.sheets[size_t(a[2])].maxScale);
    for (int32_t i : a) EXPECT_TRUE(catalog.sheets[size_t(i)].aipChart);

    // Every frame near the aerodrome asks again: nothing is added, the order stays.
    catalog.drawListReady = true;
    const auto tilesBefore = catalog.tiles.Size();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(catalog.LoadApproachCharts("EDQD"));
    EXPECT_EQ(before + 3, catalog.sheets.size());
    EXPECT_EQ(tilesBefore, catalog.tiles.Size());
    EXPECT_EQ(a, catalog.approachCharts);
    EXPECT_FALSE(catalog.drawListReady);

    // Approach charts never reach maps.xml, but are counted.
    ASSERT_TRUE(catalog.WriteMapConfig());
    const std::string xml = ReadFileBytes(tree.root / "maps.xml");
    EXPECT_EQ(std::string::npos, xml.find("EDQD"));
    EXPECT_NE(std::string::npos, xml.find("<NumberOfMaps>6</NumberOfMaps>"));

    // A package chart: format 8 - k, maxScale three times its resolution.
    ASSERT_TRUE(catalog.LoadApproachCharts("EDDN"));
    ASSERT_EQ(1u, catalog.approachCharts.size());
    const MapSheet& fpk = catalog.sheets[size_t(catalog.approachCharts[0])];
    EXPECT_EQ(kFormatFpkJpeg, fpk.format);
    EXPECT_EQ(3 * 20000.0, fpk.maxScale);
}

TEST(ChartCatalog, LocatorsThatAreNotFourLettersOrDigitsLoadNothing) {
    MapTree tree;
    // A file a path-walking locator could reach.
    PutFile(tree.dir.path() / "EVIL.fmp",
            WriteFmp(ApproachHeader("evil", 0, 0, 10, 10, 1, kFmpKindJpeg), *EncodeJpeg(Crop(Bmng(), 0, 0, 10, 10), 80)));
    ChartCatalog catalog = tree.Catalog();
    for (const char* locator : {"", "EDQ", "EDQDX", "../EVIL", "ED/Q", "ED.Q", "ED\\Q", "ÄDQD"}) {
        SCOPED_TRACE(locator);
        EXPECT_FALSE(catalog.LoadApproachCharts(locator));
        EXPECT_TRUE(catalog.approachCharts.empty());
    }
    EXPECT_TRUE(catalog.sheets.empty());
}

TEST(ChartCatalog, RouteChartListFindsTheChartsOfTheRouteAerodromes) {
    MapTree tree;
    LogCapture log;
    ChartCatalog catalog = tree.Catalog();
    catalog.BuildRouteChartList({"EDQD", "", "../AIP/EDQD", "EDDN", "EDXX"});
    ASSERT_EQ(3u, catalog.routeCharts.size());  // two FMP files of EDQD, the EDDN package
    EXPECT_EQ("EDQD", catalog.routeCharts[0].locator);
    EXPECT_EQ(0, catalog.routeCharts[0].routePointIndex);
    EXPECT_EQ(60000.0, catalog.routeCharts[0].latMsPerPixel);
    EXPECT_EQ((GeoRect{41400000, 180000000 - 30 * 60000, 41400000 + 40 * 60000, 180000000}),
              catalog.routeCharts[0].bounds);
    EXPECT_EQ("EDDN", catalog.routeCharts[2].locator);
    EXPECT_EQ(3, catalog.routeCharts[2].routePointIndex);
    // Missing packages of valid locators (EDQD, EDXX) are logged; the bad locator reads nothing.
    EXPECT_EQ(2u, log.Count("Cannot load Map ("));
    EXPECT_EQ(0u, log.Count("../AIP"));
}

TEST(ChartCatalog, RemovingASheetDuringTheTilesPassKeepsEveryIndexRight) {
    MapTree tree;
    ChartCatalog catalog = tree.Catalog();
    ASSERT_TRUE(catalog.ReadMapConfig());
    ASSERT_TRUE(catalog.LoadApproachCharts("EDQD"));  // sheets 3, 4, 5
    // An entry of an unknown format before the others.
    MapSheet odd = catalog.sheets[1];
    odd.format = 42;
    odd.mapName = "odd";
    catalog.sheets.insert(catalog.sheets.begin() + 1, odd);
    for (auto& i : catalog.approachCharts) ++i;  // the approach charts moved with the insert
    catalog.CurrentMapIndex = 2;                     // the XMP sheet behind the odd one
    catalog.ApproachChartMark = 2;
    const std::string markedChart = catalog.sheets[size_t(catalog.approachCharts[2])].mapName;
    catalog.tiles.Clear();

    RecordingReporter reporter;
    catalog.SetReporter(&reporter);
    catalog.LoadTilesOfActiveSheets();
    ASSERT_EQ(1u, reporter.messages.size());
    EXPECT_EQ(6u, catalog.sheets.size());
    EXPECT_EQ(nullptr, FindSheet(catalog, "odd"));
    // The sheet after the removed one got its tiles (it was not skipped).
    size_t xmpTiles = 0;
    for (const auto& t : catalog.tiles.Records())
        if (t.mapIndex == 1) ++xmpTiles;
    EXPECT_EQ(2u, xmpTiles);
    EXPECT_EQ("Blue Marble Nord", catalog.sheets[size_t(catalog.CurrentMapIndex)].mapName);
    for (int32_t i : catalog.approachCharts) EXPECT_TRUE(catalog.sheets[size_t(i)].aipChart);
    EXPECT_EQ(markedChart, catalog.sheets[size_t(catalog.approachCharts[size_t(catalog.ApproachChartMark)])].mapName);
    EXPECT_EQ(3, catalog.ActiveChartCount);
}

TEST(ChartCatalog, XmpWithoutActiveIsDiscoveredInactive) {
    TempDir dir;
    PutFile(dir / "quiet.xmp",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<XMLMap>\n<Header>\n"
            "<MapName>Quiet</MapName>\n<TopLatitude>50.00.00.000</TopLatitude>\n<TopLongitude>36000000</TopLongitude>\n"
            "<LongSecPerPixel>1,5</LongSecPerPixel>\n<LatSecPerPixel>1.000000</LatSecPerPixel>\n"
            "<PixWidth>100</PixWidth>\n<PixHeight>50</PixHeight>\n<NumberOfTiles>0</NumberOfTiles>\n</Header>\n</XMLMap>\n");
    ChartSettings settings;
    settings.mapDirectory = dir.path();
    ChartCatalog catalog(settings);
    catalog.DiscoverMaps();
    ASSERT_EQ(1u, catalog.sheets.size());
    EXPECT_FALSE(catalog.sheets[0].active);
    EXPECT_EQ(180000000, catalog.sheets[0].topLatitude);  // dotted text
    EXPECT_EQ(1500.0, catalog.sheets[0].longMsPerPixel);   // decimal comma
}

TEST(ChartCatalog, TheDemoChartsCoverTheDemoRegion) {
    TempDir dir;
    for (const auto& entry : fs::directory_iterator(SourcePath("data/demo/Maps")))
        if (entry.path().extension() == ".qmp") fs::copy(entry.path(), dir.path() / entry.path().filename());
    ChartSettings settings;
    settings.mapDirectory = dir.path();
    ChartCatalog catalog(settings);
    ASSERT_TRUE(catalog.ReadMapConfig());
    // Bayreuth, where the demo flight starts and ends.
    bool covered = false;
    for (const auto& s : catalog.sheets)
        covered = covered || (s.active && s.bounds.Contains(int32_t(11.6400 * 3600000), int32_t(49.9847 * 3600000)));
    EXPECT_TRUE(covered);
    EXPECT_GT(catalog.tiles.Size(), 0u);
}

}  // namespace
}  // namespace trelvo::test
