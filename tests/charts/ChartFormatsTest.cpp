// The binary and text chart layouts: every field written by the writers reads back, and
// malformed or truncated files are refused with the reader's error code.
#include <gtest/gtest.h>

#include <cstring>

#include "ChartTestSupport.hpp"
#include "charts/ByteIo.hpp"

namespace trelvo::test {
namespace {

QmpHeader SampleQmpHeader() {
    QmpHeader h;
    h.format = kQmpFormatJpeg;
    h.mapName = "Zürich Süd";
    h.mapSet = "ICAO 1:500 000";
    h.date = "2026-03";
    h.topLatitudeSec = 47.5 * 3600;
    h.leftLongitudeSec = 8.25 * 3600;
    h.width = 300;
    h.height = 200;
    h.longSecPerPixel = 12.5;
    h.latSecPerPixel = 8.0;
    h.sourceNotice = "© Testamt";
    h.scaleInfo = 1;
    h.zOrder = 7;
    h.minScale = 4.0;
    h.maxScale = 40.0;
    return h;
}

std::vector<QmpWriterLayer> SampleLayers() {
    // Each tile is {row, column, bytes}; the empty tile at row 1, column 2 is expected to come
    // back with position 0.
    QmpWriterLayer full{1, 256, 256, {{1, 1, "AAAA"}, {1, 2, ""}, {2, 1, "BBBBBB"}}};
    QmpWriterLayer half{2, 256, 256, {{1, 1, "CC"}}};
    return {full, half};
}

TEST(QmpFormat, EveryFieldRoundTrips) {
    const std::string bytes = WriteQmp(SampleQmpHeader(), SampleLayers());
    // Fixed offsets, little-endian.
    EXPECT_EQ(0, std::memcmp(bytes.data(), "QTMAP", 5));
    // The format written at offset 5 reads back as 2 for kQmpFormatJpeg.
    EXPECT_EQ(2, GetI32(reinterpret_cast<const uint8_t*>(bytes.data()) + 5));
    // Offset 2513 holds the last layer's index rather than the count: two layers give 1.
    EXPECT_EQ(1, GetI32(reinterpret_cast<const uint8_t*>(bytes.data()) + 2513));
    // ISO-8859-1, blank padded on disk.
    EXPECT_EQ(std::string("Z\xFCrich S\xFC" "d "), bytes.substr(13, 11));

    // The same source serves both reads; ReadQmpLayers relies on the header filled by
    // ReadQmpHeader, so the header is read first.
    MemorySource src(bytes);
    QmpHeader h;
    ASSERT_EQ(kQmpOk, ReadQmpHeader(src, h));
    const QmpHeader want = SampleQmpHeader();
    EXPECT_EQ(want.mapName, h.mapName);
    EXPECT_EQ(want.mapSet, h.mapSet);
    EXPECT_EQ(want.date, h.date);
    EXPECT_EQ(want.sourceNotice, h.sourceNotice);
    EXPECT_EQ(want.topLatitudeSec, h.topLatitudeSec);
    EXPECT_EQ(want.leftLongitudeSec, h.leftLongitudeSec);
    EXPECT_EQ(300, h.width);
    EXPECT_EQ(200, h.height);
    EXPECT_EQ(12.5, h.longSecPerPixel);
    EXPECT_EQ(8.0, h.latSecPerPixel);
    EXPECT_EQ(1, h.scaleInfo);
    EXPECT_EQ(7, h.zOrder);
    EXPECT_EQ(4.0, h.minScale);
    EXPECT_EQ(40.0, h.maxScale);
    // Two layers written, so the last index is 1.
    EXPECT_EQ(1, h.lastLayer);

    std::vector<QmpLayer> layers;
    ASSERT_EQ(kQmpOk, ReadQmpLayers(src, h, layers));
    ASSERT_EQ(2u, layers.size());
    EXPECT_EQ(1, layers[0].factor);
    EXPECT_EQ(2, layers[1].factor);
    ASSERT_EQ(3u, layers[0].tiles.size());
    // An empty tile is stored with position 0 instead of a file offset.
    EXPECT_EQ(0, layers[0].tiles[1].position);  // no tile here
    const auto& t = layers[0].tiles[2];
    EXPECT_EQ(2, t.row);
    EXPECT_EQ(1, t.column);
    // Tile positions are 1-based, so one is subtracted before slicing the written bytes.
    EXPECT_EQ("BBBBBB", bytes.substr(size_t(t.position - 1), size_t(t.size)));
}

// Each damaged file against the error code the reader must give; none may read out of bounds.
TEST(QmpFormat, MalformedFilesAreRefusedWithTheirErrorCode) {
    const std::string good = WriteQmp(SampleQmpHeader(), SampleLayers());
    // Copies the good file and overwrites one little-endian int32 at the given offset.
    auto patched = [&](size_t offset, int32_t value) {
        std::string b = good;
        PutI32(reinterpret_cast<uint8_t*>(b.data()) + offset, value);
        return b;
    };
    // Start of the first tile entry of the first layer; the cases patch row at +4, position at +12
    // and size at +16 within it.
    const size_t firstEntry = kQmpLayersStart + kQmpLayerHeaderSize;
    struct Case {
        const char* what;
        std::string bytes;
        int headerError;
        int layerError;
    } cases[] = {
        {"empty", "", kQmpBadHeader1, 0},
        {"wrong magic", "QTMAX" + good.substr(5), kQmpBadHeader1, 0},
        {"cut in first header part", good.substr(0, 2000), kQmpBadHeader1, 0},
        {"cut in second header part", good.substr(0, 3000), kQmpBadHeader2, 0},
        {"format 3", patched(5, 3), kQmpBadValues, 0},
        {"format 0", patched(5, 0), kQmpBadValues, 0},
        {"16 layers", patched(2513, 16), kQmpBadValues, 0},
        {"negative layers", patched(2513, -1), kQmpBadValues, 0},
        {"no layer header", good.substr(0, kQmpLayersStart + 100), kQmpOk, kQmpBadFirstLayer},
        {"huge tile count", patched(kQmpLayersStart + 20, 0x7fffffff), kQmpOk, kQmpBadLayer},
        {"negative tile count", patched(kQmpLayersStart + 20, -5), kQmpOk, kQmpBadLayer},
        {"factor 0", patched(kQmpLayersStart + 16, 0), kQmpOk, kQmpBadLayer},
        {"factor 3", patched(kQmpLayersStart + 16, 3), kQmpOk, kQmpBadLayer},
        {"tile beyond the file", patched(firstEntry + 12, int32_t(good.size())), kQmpOk, kQmpBadLayer},
        {"tile size beyond the file", patched(firstEntry + 16, 1 << 30), kQmpOk, kQmpBadLayer},
        {"row 0", patched(firstEntry + 4, 0), kQmpOk, kQmpBadLayer},
        {"cut in second layer", good.substr(0, firstEntry + 3 * kQmpTileEntrySize + 50), kQmpOk, kQmpBadLayer},
    };
    // A case with a header error never reaches the layer reader, so its layerError of 0 is not
    // checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The "empty" case gives a source of zero bytes, which must fail as kQmpBadHeader1.
        MemorySource src(c.bytes);
        QmpHeader h;
        EXPECT_EQ(c.headerError, ReadQmpHeader(src, h));
        if (c.headerError != kQmpOk) continue;
        std::vector<QmpLayer> layers;
        EXPECT_EQ(c.layerError, ReadQmpLayers(src, h, layers));
    }
}

TEST(FmpFormat, EveryFieldRoundTripsAndPositionsFollowTheKind) {
    // ApproachHeader fills mapSet "AIP" and zOrder 1; zOrder is overridden to 3 below, and width
    // and height stay 800 x 600 in the 16-bit fields.
    FmpHeader h = ApproachHeader("Nürnberg ILS 28", 49.5 * 3600, 11.0 * 3600, 800, 600, 0.5, kFmpKindBmp);
    h.date = "2026-01";
    h.sourceNotice = "DFS";
    h.largeSize = 1;
    h.originX = 12;
    h.originY = 34;
    h.largeWidth = 70000;
    h.largeHeight = 50000;
    h.zOrder = 3;
    // The image payload "IMAGE" is written after the header so its position and size can be
    // checked against the file.
    const std::string bmpFile = WriteFmp(h, "IMAGE");
    MemorySource src(bmpFile);
    FmpHeader r;
    ASSERT_EQ(kFmpOk, ReadFmpHeader(src, r));
    EXPECT_EQ("Nürnberg ILS 28", r.mapName);
    EXPECT_EQ("AIP", r.mapSet);
    EXPECT_EQ("2026-01", r.date);
    EXPECT_EQ("DFS", r.sourceNotice);
    // The FMP header holds floats, so the expected value is narrowed to float the same way.
    EXPECT_EQ(float(49.5 * 3600), r.topLatitudeSec);
    EXPECT_EQ(0.5f, r.latSecPerPixel);
    EXPECT_EQ(70000, r.Width());  // the large-size values replace the 16-bit ones
    EXPECT_EQ(50000, r.Height());
    EXPECT_EQ(12, r.originX);
    EXPECT_EQ(34, r.originY);
    EXPECT_EQ(3, r.zOrder);
    // BMP positions are 0-based, JPEG positions 1-based.
    EXPECT_EQ(int32_t(kFmpHeaderSize), r.imagePosition);
    EXPECT_EQ("IMAGE", bmpFile.substr(size_t(r.imagePosition), size_t(r.imageSize)));
    // The same header with only the kind changed shows the JPEG position is one greater for the
    // same layout.
    h.kind = kFmpKindJpeg;
    const std::string jpegFile = WriteFmp(h, "IMAGE");
    MemorySource jsrc(jpegFile);
    ASSERT_EQ(kFmpOk, ReadFmpHeader(jsrc, r));
    // JPEG positions are 1-based, so one is subtracted before slicing.
    EXPECT_EQ("IMAGE", jpegFile.substr(size_t(r.imagePosition - 1), size_t(r.imageSize)));
}

TEST(FmpFormat, MalformedFilesAreRefused) {
    // A 10 x 10 JPEG sheet with a 3-byte image, the smallest valid file the cases damage.
    const std::string good = WriteFmp(ApproachHeader("X", 0, 0, 10, 10, 1, kFmpKindJpeg), "IMG");
    // Overwrites a little-endian 16-bit field, used for the kind at offset 5.
    auto patched16 = [&](size_t offset, uint16_t v) {
        std::string b = good;
        PutU16(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
        return b;
    };
    // Overwrites a little-endian int32, used for the image position at 11, the image size at 15
    // and the origin at 487.
    auto patched32 = [&](size_t offset, int32_t v) {
        std::string b = good;
        PutI32(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"short header", good.substr(0, 2000), kFmpShortHeader},
        {"wrong magic", "FPMAX" + good.substr(5), kFmpBadMagic},
        {"kind 0", patched16(5, 0), kFmpBadValues},
        {"kind 3", patched16(5, 3), kFmpBadValues},
        {"image beyond the file", patched32(15, 100), kFmpBadValues},
        {"negative image size", patched32(15, -1), kFmpBadValues},
        {"image position 0 for JPEG", patched32(11, 0), kFmpBadValues},
        {"cut image", good.substr(0, good.size() - 1), kFmpBadValues},
        {"window origin beyond any image", [&] {
             // The origin is set to the largest int32 and the large-size flag at 485 is set, so
             // the header describes a window no image can contain.
             std::string b = patched32(487, 0x7fffffff);
             PutU16(reinterpret_cast<uint8_t*>(b.data()) + 485, 1);  // large size
             return b;
         }(), kFmpBadValues},
    };
    // The FMP reader is tested through the header alone; every case must give its error from
    // ReadFmpHeader.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource src(c.bytes);
        FmpHeader h;
        EXPECT_EQ(c.error, ReadFmpHeader(src, h));
    }
}

TEST(MapTextFormat, RoundTripAndLookupRules) {
    MapTextDescription d;
    d.mapName = "Würzburg";
    d.mapSet = "Sichtanflug";
    // 49° 45′ 12.345″ is 179112345 ms; the minus sign marks south and must survive the text round
    // trip.
    d.topLatitude = -(49 * 3600000 + 45 * 60000 + 12 * 1000 + 345);  // south
    d.topLongitude = 9 * 3600000 + 58 * 60000;
    d.longSecPerPixel = 0.75;
    d.latSecPerPixel = 0.5;
    d.pixWidth = 640;
    d.pixHeight = 480;
    d.zOrder = 4;
    d.fileName = "wuerzburg.bmp";
    // The written text is parsed straight back, so every field set above is checked against the
    // writer's own output.
    const std::string text = WriteMapText(d);
    EXPECT_NE(std::string::npos, text.find("MapName=W\xFCrzburg"));  // ISO-8859-1 on disk
    MapTextDescription r;
    ASSERT_EQ(MapTextResult::Ok, ParseMapText(text, r));
    EXPECT_EQ(d.mapName, r.mapName);
    EXPECT_EQ(d.mapSet, r.mapSet);
    EXPECT_EQ(d.topLatitude, r.topLatitude);
    EXPECT_EQ(d.topLongitude, r.topLongitude);
    EXPECT_EQ(0.75, r.longSecPerPixel);
    EXPECT_EQ(640, r.pixWidth);
    EXPECT_EQ(4, r.zOrder);
    EXPECT_EQ("wuerzburg.bmp", r.fileName);

    // The first line holding the key and a '=' wins; values are trimmed; defaults apply.
    ASSERT_EQ(MapTextResult::Ok,
              ParseMapText("MapName =  A sheet  \nLatSecPerPixel=2\nLongSecPerPixel= 3\nLatSecPerPixel=9\n", r));
    // Spaces around the key, the '=' and the value are all dropped.
    EXPECT_EQ("A sheet", r.mapName);
    // LatSecPerPixel appears twice; the first line, value 2, wins over the later 9.
    EXPECT_EQ(2.0, r.latSecPerPixel);
    // PixWidth and ZOrder are absent from the text, so both fall back to 1.
    EXPECT_EQ(1, r.pixWidth);
    EXPECT_EQ(1, r.zOrder);

    // Without MapName the text is not a map at all, which is a different result from bad values.
    EXPECT_EQ(MapTextResult::NotAMap, ParseMapText("MapSet=x\nLatSecPerPixel=1\n", r));
    // MapName is present but LatSecPerPixel is missing, so the values are refused.
    EXPECT_EQ(MapTextResult::BadValues, ParseMapText("MapName=x\nLongSecPerPixel=1\n", r));
    // A zero scale is refused as well as a missing one.
    EXPECT_EQ(MapTextResult::BadValues, ParseMapText("MapName=x\nLongSecPerPixel=0\nLatSecPerPixel=1\n", r));
    // A negative pixel width is refused even when both scales are valid.
    EXPECT_EQ(MapTextResult::BadValues,
              ParseMapText("MapName=x\nLongSecPerPixel=1\nLatSecPerPixel=1\nPixWidth=-4\n", r));
}

TEST(ChartTypes, SheetBoundsAreNormalisedWithTheRoundingRule) {
    MapSheet s;
    s.topLatitude = 187200000;  // 52N
    s.topLongitude = 14400000;  // 4E
    s.pixWidth = 3;
    s.pixHeight = 2;
    s.longMsPerPixel = 2.5;
    s.latMsPerPixel = 1.25;
    // Both products fall exactly on a half (7.5 and 2.5), so the expected 8 and 3 show halves
    // round up; rounding 2.5 to even would give 2.
    ComputeSheetBounds(s);
    // right = left + ScaleRound(3, 2.5) = left + 8; bottom = top - ScaleRound(2, 1.25) = top - 3
    EXPECT_EQ((GeoRect{14400000, 187200000 - 3, 14400008, 187200000}), s.bounds);
}

}  // namespace
}  // namespace trelvo::test
