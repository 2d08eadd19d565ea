/*
 * Turns the airspace data set into little-endian cache bytes and back, and loads and saves the
 * cache file. Encode drives Writer through WriteRecord for each airspace and then writes the
 * points. DecodeAirspaceCache drives Reader through ReadRecord in the same field order, so the two
 * must change together. The first word picks the layout: the marker means the current 216-byte
 * records, and any other value is the airspace count of the earlier 140-byte layout. Loading first
 * matches a check value, and saving appends one before an atomic write.
 */
#include "database/AirspaceCache.hpp"
#include "database/CacheCheck.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

#include <cstring>

namespace trelvo {

namespace {

// Field sizes in bytes: UTF-16 characters plus the terminating NUL.
constexpr size_t kTypBytes = (kAirspaceTypMaxChars + 1) * 2;            // 24
constexpr size_t kNameBytes = (kAirspaceNameMaxChars + 1) * 2;          // 64
constexpr size_t kUnitBytes = (kAirspaceUnitMaxChars + 1) * 2;          // 8
constexpr size_t kCallsignBytes = (kAirspaceCallsignMaxChars + 1) * 2;  // 64

// Appends fixed-width little-endian fields to a caller-owned string. The Writer holds only a
// reference, so the string must outlive it.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    void Int32(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        // Byte order is fixed by shifting rather than by the host's memory layout, so the file
        // reads the same on any machine; -1 is written as FF FF FF FF.
        for (int i = 0; i < 4; ++i) out_ += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    void Double(double v) {
        uint64_t u;
        // memcpy takes the IEEE bit pattern of the double without aliasing it.
        std::memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i) out_ += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    void Text(const std::string& utf8, size_t maxChars, size_t fieldBytes) {
        std::string bytes = platform::Utf8ToUtf16LeBytes(LimitUtf16Chars(utf8, maxChars));
        // Pads the field with zeros up to its fixed width. LimitUtf16Chars already leaves room for
        // the terminating NUL: for example, 11 type characters fill 22 of the 24 type bytes.
        bytes.resize(fieldBytes, '\0');
        out_ += bytes;
    }

private:
    std::string& out_;
};

// Reads the same fields back from a view that must outlive it. Each read checks Remaining first
// and returns false without moving, so a short file stops the read instead of overrunning it.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    size_t Remaining() const { return in_.size() - pos_; }
    bool Int32(int32_t& v) {
        if (Remaining() < 4) return false;
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
        pos_ += 4;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool Double(double& v) {
        if (Remaining() < 8) return false;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= uint64_t(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
        pos_ += 8;
        std::memcpy(&v, &u, sizeof v);
        return true;
    }
    bool Text(std::string& utf8, size_t fieldBytes) {
        if (Remaining() < fieldBytes) return false;
        utf8 = platform::Utf16LeFieldToUtf8(in_.substr(pos_, fieldBytes));
        pos_ += fieldBytes;
        return true;
    }
    bool Skip(size_t n) {
        if (Remaining() < n) return false;
        pos_ += n;
        return true;
    }

private:
    std::string_view in_;
    size_t pos_ = 0;
};

void WriteRecord(Writer& w, const Airspace& a, bool withRadio) {
    w.Text(a.typ, kAirspaceTypMaxChars, kTypBytes);
    w.Text(a.name, kAirspaceNameMaxChars, kNameBytes);
    // A zero word is kept in this slot. With it the record adds up to 140 bytes: 24 + 64 + 4 + 4 +
    // 8 + 4 + 8, plus six 4-byte words.
    w.Int32(0);
    w.Int32(a.lowerLimit);
    w.Text(a.lowerLimitUnit, kAirspaceUnitMaxChars, kUnitBytes);
    w.Int32(a.upperLimit);
    w.Text(a.upperLimitUnit, kAirspaceUnitMaxChars, kUnitBytes);
    w.Int32(a.minLongitude);
    w.Int32(a.minLatitude);
    w.Int32(a.maxLongitude);
    w.Int32(a.maxLatitude);
    w.Int32(a.firstPoint);
    w.Int32(a.pointCount);
    if (!withRadio) return;
    // The radio part adds 4 + 8 + 64 = 76 bytes, which gives the 216-byte current record.
    w.Int32(0);
    w.Double(a.frequency);
    w.Text(a.callsign, kAirspaceCallsignMaxChars, kCallsignBytes);
}

bool ReadRecord(Reader& r, Airspace& a, bool withRadio) {
    int32_t reserved;
    // The && chain stops at the first short field. Fields already read keep their new values, but
    // the caller then discards the whole result.
    bool ok = r.Text(a.typ, kTypBytes) && r.Text(a.name, kNameBytes) && r.Int32(reserved) &&
              r.Int32(a.lowerLimit) && r.Text(a.lowerLimitUnit, kUnitBytes) && r.Int32(a.upperLimit) &&
              r.Text(a.upperLimitUnit, kUnitBytes) && r.Int32(a.minLongitude) && r.Int32(a.minLatitude) &&
              r.Int32(a.maxLongitude) && r.Int32(a.maxLatitude) && r.Int32(a.firstPoint) && r.Int32(a.pointCount);
    if (!ok) return false;
    if (!withRadio) {
        // Old-layout records carry no radio data, so frequency and callsign are set to their
        // "none" values explicitly.
        a.frequency = 0.0;
        a.callsign.clear();
        return true;
    }
    return r.Int32(reserved) && r.Double(a.frequency) && r.Text(a.callsign, kCallsignBytes);
}

std::string Encode(const AirspaceDatabase& db, bool currentLayout) {
    std::string out;
    // The 12 covers the marker, the airspace count and the point count.
    out.reserve(12 + db.airspaces.size() * kAirspaceRecordSize + db.points.size() * kAirspacePointSize);
    Writer w(out);
    // The old layout has no marker, so its first word is the count.
    if (currentLayout) w.Int32(kAirspaceCacheMarker);
    w.Int32(static_cast<int32_t>(db.airspaces.size()));
    for (const auto& a : db.airspaces) WriteRecord(w, a, currentLayout);
    w.Int32(static_cast<int32_t>(db.points.size()));
    for (const auto& p : db.points) {
        w.Int32(p.longitude);
        w.Int32(p.latitude);
    }
    return out;
}

}  // namespace

std::string EncodeAirspaceCache(const AirspaceDatabase& db) { return Encode(db, true); }
std::string EncodeAirspaceCacheOldLayout(const AirspaceDatabase& db) { return Encode(db, false); }

std::optional<AirspaceDatabase> DecodeAirspaceCache(std::string_view bytes, std::string* error) {
    const auto fail = [&](const char* why) -> std::optional<AirspaceDatabase> {
        if (error) *error = why;
        return std::nullopt;
    };
    Reader r(bytes);
    int32_t first;
    if (!r.Int32(first)) return fail("short file");
    const bool currentLayout = first == kAirspaceCacheMarker;
    int32_t count = first;
    if (currentLayout && !r.Int32(count)) return fail("short file");
    // Records have a fixed size in each layout, so the remaining bytes bound the count: with 2160
    // bytes left, at most 10 current records fit.
    const size_t recordSize = currentLayout ? kAirspaceRecordSize : kAirspaceOldRecordSize;
    // Counts are checked against what the file can hold before anything is allocated.
    if (count < 0 || static_cast<size_t>(count) > r.Remaining() / recordSize) return fail("bad airspace count");

    AirspaceDatabase db;
    db.airspaces.resize(static_cast<size_t>(count));
    for (auto& a : db.airspaces)
        if (!ReadRecord(r, a, currentLayout)) return fail("short file");

    int32_t pointCount;
    if (!r.Int32(pointCount)) return fail("short file");
    if (pointCount < 0 || static_cast<size_t>(pointCount) > r.Remaining() / kAirspacePointSize)
        return fail("bad point count");
    db.points.resize(static_cast<size_t>(pointCount));
    // The point count was checked against the remaining bytes above, so these reads cannot run
    // short and their results need no check.
    for (auto& p : db.points) {
        r.Int32(p.longitude);
        r.Int32(p.latitude);
    }

    // Each outline range must lie inside the point array. The 64-bit sums keep firstPoint +
    // pointCount from wrapping, as with 2147483647 + 1.
    for (const auto& a : db.airspaces) {
        const int64_t firstPoint = a.firstPoint;
        const int64_t points = a.pointCount;
        if (firstPoint < 0 || points < 0 || firstPoint + points > pointCount) return fail("point range outside the point array");
    }
    return db;
}

// The layout before the version marker: its first word is the airspace count.
static bool IsEarlierAirspaceLayout(std::string_view bytes) {
    // Fewer than 4 bytes cannot hold any layout. Otherwise the first word is assembled
    // little-endian exactly as Reader::Int32 would read it.
    if (bytes.size() < 4) return false;
    uint32_t first = 0;
    for (int i = 0; i < 4; ++i) first |= uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<int32_t>(first) != kAirspaceCacheMarker;
}

bool LoadAirspaceCache(AirspaceDatabase& db, const std::filesystem::path& cacheFile) {
    // db is emptied up front so that every failure path leaves it empty.
    db.Clear();
    // This reason stays when ReadFile yields nothing; otherwise it is replaced by the decoder's
    // reason or by the check-value message.
    std::string why = "cannot open";
    std::optional<AirspaceDatabase> loaded;
    if (const auto bytes = platform::ReadFile(cacheFile)) {
        // A cache this program wrote carries a check value; without a matching one only the
        // earlier layout of other writers (no version marker) is taken as it is.
        if (const auto layout = CheckedCacheLayout(*bytes)) {
            loaded = DecodeAirspaceCache(*layout, &why);
        } else if (IsEarlierAirspaceLayout(*bytes)) {
            loaded = DecodeAirspaceCache(*bytes, &why);
        } else {
            why = "check value does not match";
        }
    }
    if (!loaded) {
        DebugLog::Log().Format("CMovingMapDoc::LoadAirspace: Cannot load airspace database\n(%s) %s",
                               cacheFile.c_str(), why.c_str());
        db.Clear();
        return false;
    }
    db = std::move(*loaded);
    // The moved-in arrays carry the loaded capacity; Reserve restores at least the starting room.
    db.Reserve();
    return true;
}

bool SaveAirspaceCache(const AirspaceDatabase& db, const std::filesystem::path& cacheFile, LoadFeedback& feedback) {
    std::string error;
    // The check value is appended to the encoded bytes, and LoadAirspaceCache matches it before
    // decoding.
    if (platform::WriteFileAtomically(cacheFile, AppendCacheCheck(EncodeAirspaceCache(db)), &error)) return true;
    const std::string text = "Cannot save airspace database\n(" + cacheFile.string() + ")";
    DebugLog::Log().Format("CMovingMapDoc::SaveAirspaceCache: %s %s", text.c_str(), error.c_str());
    // The same text goes to the log together with the writer's error and to the user through
    // feedback.
    feedback.Message(text, LoadFeedback::Icon::Warning);
    return false;
}

}  // namespace trelvo
