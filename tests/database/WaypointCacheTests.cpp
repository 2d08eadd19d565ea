// The byte layout of "Waypoints.db" and its validation.
#include <gtest/gtest.h>

#include <cstring>

#include "database/WaypointCache.hpp"

namespace trelvo {
namespace {

// Reads four bytes at the offset as a little-endian signed integer; the caller keeps the offset in
// range.
std::int32_t I32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Reads eight bytes the same way.
std::int64_t I64At(const std::string& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return static_cast<std::int64_t>(v);
}

// The field as UTF-16LE bytes followed by NULs up to its size.
std::string Field(const std::u16string& text, std::size_t units) {
    // Each UTF-16 unit becomes its low byte then its high byte. The resize pads with NULs, or cuts
    // text longer than the field.
    std::string out;
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    out.resize(units * 2, '\0');
    return out;
}

// One airport waypoint with every field set, a non-ASCII name and a negative longitude, shared by
// several tests.
Waypoint SampleWaypoint() {
    Waypoint w;
    w.name = "Nürnberg";
    w.locator = "EDDN";
    w.type = kTypeAirport;
    w.elevation = 1046;
    w.frequency = 118.305;
    w.frequencyType = "Tower";
    w.latitude = 178195000;
    w.longitude = -39880000;
    w.userPoint = true;
    w.country = 0;
    w.callsign = "NUERNBERG TOWER";
    w.hasRunways = true;
    return w;
}

TEST(WaypointCacheTest, LayoutFieldByField) {
    const std::vector<PtsFileEntry> files = {{"EDPublic.pts", 0x0102030405060708, true}};
    const std::vector<CountryEntry> countries = {{"ED", "Germany"}};
    const std::vector<Waypoint> waypoints = {SampleWaypoint()};
    const std::string b = EncodeWaypointCache(files, countries, waypoints);

    // The parts are the marker (4), the file count (4) and one 76-byte file entry, then the
    // country count (4) and one 48-byte country, then the waypoint count (4) and one 208-byte
    // record: 348 bytes in all.
    ASSERT_EQ(b.size(), 4u + 4 + 76 + 4 + 48 + 4 + 208);
    EXPECT_EQ(I32At(b, 0), -3);
    // File list.
    EXPECT_EQ(I32At(b, 4), 1);
    // A file entry is 32 UTF-16 units of name, an 8-byte time, a one-byte flag and 3 NUL bytes.
    EXPECT_EQ(b.substr(8, 64), Field(u"EDPublic.pts", 32));
    EXPECT_EQ(I64At(b, 72), 0x0102030405060708);
    EXPECT_EQ(b[80], 1);
    EXPECT_EQ(b.substr(81, 3), std::string(3, '\0'));
    // Countries.
    EXPECT_EQ(I32At(b, 84), 1);
    // A country entry is 4 units of code and 20 units of name.
    EXPECT_EQ(b.substr(88, 8), Field(u"ED", 4));
    EXPECT_EQ(b.substr(96, 40), Field(u"Germany", 20));
    // Waypoints.
    EXPECT_EQ(I32At(b, 136), 1);
    const std::size_t w = 140;
    EXPECT_EQ(b.substr(w + 0, 64), Field(u"N\u00fcrnberg", 32));
    EXPECT_EQ(b.substr(w + 64, 20), Field(u"EDDN", 10));
    // kTypeAirport is written as 9; bytes 92 to 95 of the record are zero here.
    EXPECT_EQ(I32At(b, w + 84), 9);
    EXPECT_EQ(I32At(b, w + 88), 1046);
    EXPECT_EQ(I32At(b, w + 92), 0);
    double frequency = 0;
    const std::int64_t bits = I64At(b, w + 96);
    // The frequency double is stored as its 8 raw bytes, which are copied back to compare exactly.
    std::memcpy(&frequency, &bits, 8);
    EXPECT_EQ(frequency, 118.305);
    EXPECT_EQ(b.substr(w + 104, 20), Field(u"Tower", 10));
    EXPECT_EQ(I32At(b, w + 124), 178195000);
    EXPECT_EQ(I32At(b, w + 128), -39880000);
    // userPoint is one byte plus padding. The country index follows at 136, the callsign at 140
    // and hasRunways at 204, making 208 bytes.
    EXPECT_EQ(b[w + 132], 1);
    EXPECT_EQ(b.substr(w + 133, 3), std::string(3, '\0'));
    EXPECT_EQ(I32At(b, w + 136), 0);
    EXPECT_EQ(b.substr(w + 140, 64), Field(u"NUERNBERG TOWER", 32));
    EXPECT_EQ(b[w + 204], 1);
    EXPECT_EQ(b.substr(w + 205, 3), std::string(3, '\0'));
}

TEST(WaypointCacheTest, RoundTripKeepsTextsAndCutsThemAtTheirFields) {
    Waypoint special = SampleWaypoint();
    special.name = "A & B <Ost> L'Aquila \"Zürich\" ß";
    special.callsign = "\xF0\x9F\x9B\xA9 Flugplatz";  // a character outside the BMP (a surrogate pair)
    Waypoint longOne = SampleWaypoint();
    longOne.name = std::string(30, 'x') + "\xF0\x9F\x9B\xA9";  // the pair would need units 31 and 32
    longOne.locator = "ABCDEFGHIJKL";
    longOne.country = 1;
    longOne.userPoint = false;
    longOne.hasRunways = false;
    const std::vector<PtsFileEntry> files = {{std::string(40, 'f') + ".pts", 5, true}, {"User.pts", 7, false}};
    const std::vector<CountryEntry> countries = {{"ED", "Germany"}, {"LS", "Switzerland"}};
    const std::string bytes = EncodeWaypointCache(files, countries, {special, longOne});

    WaypointCacheContent content;
    std::string error;
    ASSERT_EQ(DecodeWaypointCache(bytes, content, &error), WaypointCacheStatus::kOk) << error;
    ASSERT_EQ(content.waypoints.size(), 2u);
    // Characters that need escaping, and a surrogate pair that fits, survive unchanged.
    EXPECT_EQ(content.waypoints[0], special);
    // Each text field keeps at most one unit fewer than its size. So the name keeps 31 of 32
    // units, and a pair that would cross that limit is dropped whole. The locator keeps 9 of 10
    // units and the file name 31 of 32.
    EXPECT_EQ(content.waypoints[1].name, std::string(30, 'x'));  // not half a pair
    EXPECT_EQ(content.waypoints[1].locator, "ABCDEFGHI");
    EXPECT_EQ(content.countries, countries);
    EXPECT_EQ(content.files[0].fileName, std::string(31, 'f'));
    EXPECT_EQ(content.files[1], files[1]);
}

TEST(WaypointCacheTest, WrongMarkerIsNotDamage) {
    std::string bytes = EncodeWaypointCache({}, {}, {});
    // A changed marker byte is reported as another version rather than as damage.
    bytes[0] = 2;
    WaypointCacheContent content;
    EXPECT_EQ(DecodeWaypointCache(bytes, content, nullptr), WaypointCacheStatus::kWrongVersion);
}

TEST(WaypointCacheTest, EveryTruncationIsDamagedNeverACrash) {
    const std::string bytes =
        EncodeWaypointCache({{"EDPublic.pts", 1, true}}, {{"ED", "Germany"}}, {SampleWaypoint(), SampleWaypoint()});
    // Every prefix shorter than the full encoding, from empty up, must be reported damaged with an
    // error text.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        WaypointCacheContent content;
        std::string error;
        EXPECT_EQ(DecodeWaypointCache(std::string_view(bytes).substr(0, size), content, &error),
                  WaypointCacheStatus::kDamaged)
            << "size " << size;
        EXPECT_FALSE(error.empty());
    }
}

TEST(WaypointCacheTest, RecordsThatFailValidationAreDamaged) {
    const std::string good = EncodeWaypointCache({}, {{"ED", "Germany"}}, {SampleWaypoint()});
    // The marker, a zero file count, the country count, one 48-byte country and the waypoint count
    // put the first record at 64.
    const std::size_t w = 4 + 4 + 4 + 48 + 4;  // first waypoint record
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
        WaypointCacheStatus expected;
    };
    // Types 9 and 17 pass, while 18 and -1 fail. The country index must fall inside the one-entry
    // country array. Counts that are negative, or larger than the bytes that follow can hold, are
    // damage.
    const Case cases[] = {
        {"valid as written", w + 84, 9, WaypointCacheStatus::kOk},
        {"last type", w + 84, 17, WaypointCacheStatus::kOk},
        {"type 18", w + 84, 18, WaypointCacheStatus::kDamaged},
        {"negative type", w + 84, -1, WaypointCacheStatus::kDamaged},
        {"country 0 always allowed", w + 136, 0, WaypointCacheStatus::kOk},
        {"country past the array", w + 136, 1, WaypointCacheStatus::kDamaged},
        {"negative country", w + 136, -5, WaypointCacheStatus::kDamaged},
        {"file count negative", 4, -1, WaypointCacheStatus::kDamaged},
        {"file count larger than the file", 4, 1000000, WaypointCacheStatus::kDamaged},
        {"country count too large", 8, 6, WaypointCacheStatus::kDamaged},
        {"waypoint count too large", w - 4, 2, WaypointCacheStatus::kDamaged},
        {"waypoint count huge", w - 4, 0x7fffffff, WaypointCacheStatus::kDamaged},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        // Writes the value as four little-endian bytes over the field.
        for (int i = 0; i < 4; ++i) bytes[c.offset + i] = static_cast<char>((static_cast<std::uint32_t>(c.value) >> (8 * i)) & 0xFF);
        WaypointCacheContent content;
        EXPECT_EQ(DecodeWaypointCache(bytes, content, nullptr), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace trelvo
