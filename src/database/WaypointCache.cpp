/*
 * Converts the waypoint database to and from its binary cache: a version marker, then counted
 * arrays of file, country and waypoint records of fixed layout. Integers are little-endian,
 * doubles are stored as their bit patterns, and texts sit in fixed UTF-16LE fields padded with
 * NULs. Writer appends to a string and Reader walks a view. DecodeWaypointCache checks each count
 * against the bytes left before reading any record, which is why Reader's accessors do no bounds
 * checks of their own. It also rejects records with an out-of-range type or country or a
 * non-finite frequency.
 */
#include "database/WaypointCache.hpp"

#include <cmath>
#include <cstring>

#include "platform/Text.hpp"

namespace trelvo {
namespace {

// Field sizes in UTF-16 units, NUL included.
constexpr std::size_t kNameField = 32;
// Each field takes twice its unit count in bytes; a locator field is 20 bytes. As read and written
// below, a file record takes 64 + 8 + 4 = 76 bytes, a country record 8 + 40 = 48, and a waypoint
// record 208.
constexpr std::size_t kLocatorField = 10;
constexpr std::size_t kFrequencyTypeField = 10;
constexpr std::size_t kCallsignField = 32;
constexpr std::size_t kCodeField = 4;
constexpr std::size_t kCountryNameField = 20;
constexpr std::size_t kFileNameField = 32;

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    // Two's complement bits are kept: -1 is written as FF FF FF FF.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U32(std::uint32_t v) {
        // Lowest byte first: 0x01020304 is written as 04 03 02 01.
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void I64(std::int64_t v) {
        const auto u = static_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    void F64(double v) {
        std::uint64_t u = 0;
        // Copied bit for bit, so 1.0 (0x3FF0000000000000) is written as six zero bytes, then F0
        // 3F.
        std::memcpy(&u, &v, sizeof u);
        I64(static_cast<std::int64_t>(u));
    }
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void Zero(std::size_t n) { out_.append(n, '\0'); }
    // fieldUnits includes the NUL; at most fieldUnits - 1 units of text, never half a pair.
    void Text(std::string_view utf8, std::size_t fieldUnits) {
        std::size_t written = 0;
        bool ascii = true;
        // For pure ASCII text each byte becomes one unit with a zero high byte, with no UTF-16
        // conversion.
        for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            for (char c : utf8) {
                // At most fieldUnits - 1 units are written, leaving room for at least one NUL
                // unit.
                if (written + 1 > fieldUnits - 1) break;
                out_.push_back(c);
                out_.push_back('\0');
                ++written;
            }
        } else {
            const std::u16string units = platform::Utf8ToUtf16(utf8);
            for (std::size_t i = 0; i < units.size(); ++i) {
                const char16_t u = units[i];
                // A high surrogate followed by another unit is treated as a pair and written only
                // when both units fit. Example: in a 10-unit field, 8 letters followed by an emoji
                // leave one free unit, so the emoji is dropped rather than split.
                const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size();
                const std::size_t need = pair ? 2 : 1;
                if (written + need > fieldUnits - 1) break;
                for (std::size_t k = 0; k < need; ++k) {
                    const char16_t w = units[i + k];
                    out_.push_back(static_cast<char>(w & 0xFF));
                    out_.push_back(static_cast<char>(w >> 8));
                }
                written += need;
                i += need - 1;
            }
        }
        // Pads to exactly 2 * fieldUnits bytes: "EDDF" in a locator field is 8 bytes of text and
        // 12 zero bytes.
        Zero(2 * (fieldUnits - written));
    }

private:
    std::string& out_;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Remaining() const { return bytes_.size() - pos_; }
    std::size_t Position() const { return pos_; }
    bool Has(std::size_t n) const { return Remaining() >= n; }
    // Callers check Has() for the whole record first.
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte(pos_ + i)) << (8 * i);
        pos_ += 4;
        return v;
    }
    std::int64_t I64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte(pos_ + i)) << (8 * i);
        pos_ += 8;
        return static_cast<std::int64_t>(v);
    }
    double F64() {
        const auto u = static_cast<std::uint64_t>(I64());
        double v = 0;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    std::uint8_t U8() { return Byte(pos_++); }
    void Skip(std::size_t n) { pos_ += n; }
    // A NUL-terminated text in a field of fieldUnits units; at most fieldUnits - 1 are read.
    std::string Text(std::size_t fieldUnits) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + pos_;
        std::size_t units = 0;
        unsigned char wide = 0;  // any byte that makes the text non-ASCII
        // Stops at a NUL unit or after fieldUnits - 1 units, so the last unit of the field is
        // never read as text.
        while (units < fieldUnits - 1 && (p[2 * units] | p[2 * units + 1]) != 0) {
            // wide becomes nonzero when any high byte is set or any low byte is 0x80 or above. For
            // example, U+00E9 has a zero high byte, but the lone byte 0xE9 is not valid UTF-8, so
            // it must take the UTF-16 path.
            wide |= static_cast<unsigned char>(p[2 * units + 1] | (p[2 * units] & 0x80));
            ++units;
        }
        // The position always moves past the whole field, whatever the text length.
        pos_ += 2 * fieldUnits;
        if (wide == 0) {
            std::string out(units, '\0');
            for (std::size_t i = 0; i < units; ++i) out[i] = static_cast<char>(p[2 * i]);
            return out;
        }
        std::u16string text(units, u'\0');
        for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        return platform::Utf16ToUtf8(text);
    }

private:
    std::uint8_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(bytes_[at]); }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Rejects a negative count or one whose records cannot fit in the bytes left; the division avoids
// overflowing count * recordSize. Example: with 1000 bytes left and 48-byte records, at most 20
// are accepted. Passing this check is what allows the record loops to read without Has checks.
bool ReadCount(Reader& in, std::size_t recordSize, const char* what, std::int32_t& count, std::string* error) {
    if (!in.Has(4)) {
        if (error) *error = std::string("short read of the ") + what + " count";
        return false;
    }
    const std::size_t at = in.Position();
    count = in.I32();
    if (count < 0 || static_cast<std::size_t>(count) > in.Remaining() / recordSize) {
        if (error)
            *error = std::string("bad ") + what + " count " + std::to_string(count) + " at offset " + std::to_string(at);
        return false;
    }
    return true;
}

}  // namespace

WaypointCacheStatus DecodeWaypointCache(std::string_view bytes, WaypointCacheContent& out, std::string* error) {
    // out is reset first; after a kDamaged result it holds the records read before the failure.
    out = WaypointCacheContent{};
    Reader in(bytes);
    if (!in.Has(4)) {
        if (error) *error = "short read of the version marker";
        return WaypointCacheStatus::kDamaged;
    }
    // A wrong version returns without setting error.
    if (in.I32() != kWaypointCacheVersion) return WaypointCacheStatus::kWrongVersion;

    std::int32_t count = 0;
    if (!ReadCount(in, kPtsFileRecordSize, "file", count, error)) return WaypointCacheStatus::kDamaged;
    // Safe to reserve, because ReadCount has bounded the count by the bytes that remain.
    out.files.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        PtsFileEntry entry;
        entry.fileName = in.Text(kFileNameField);
        entry.lastWriteTime = in.I64();
        entry.load = in.U8() != 0;
        // Three padding bytes follow the load flag.
        in.Skip(3);
        out.files.push_back(std::move(entry));
    }

    if (!ReadCount(in, kCountryRecordSize, "country", count, error)) return WaypointCacheStatus::kDamaged;
    out.countries.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        CountryEntry entry;
        entry.code = in.Text(kCodeField);
        entry.countryName = in.Text(kCountryNameField);
        out.countries.push_back(std::move(entry));
    }
    // The waypoint records below are checked against the number of countries actually read.
    const auto countryCount = static_cast<std::int32_t>(out.countries.size());

    if (!ReadCount(in, kWaypointRecordSize, "waypoint", count, error)) return WaypointCacheStatus::kDamaged;
    out.waypoints.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t at = in.Position();
        // Filled where it stays: no second copy of the record.
        Waypoint& wp = out.waypoints.emplace_back();
        wp.name = in.Text(kNameField);
        wp.locator = in.Text(kLocatorField);
        wp.type = in.I32();
        wp.elevation = in.I32();
        // Four unused bytes, which the encoder writes as zeros.
        in.Skip(4);
        wp.frequency = in.F64();
        wp.frequencyType = in.Text(kFrequencyTypeField);
        wp.latitude = in.I32();
        wp.longitude = in.I32();
        wp.userPoint = in.U8() != 0;
        in.Skip(3);
        wp.country = in.I32();
        wp.callsign = in.Text(kCallsignField);
        wp.hasRunways = in.U8() != 0;
        in.Skip(3);
        // Country 0 is what points without a "country" attribute (user points) carry, even when
        // no country is known.
        const bool countryOk = wp.country == 0 || (wp.country > 0 && wp.country < countryCount);
        // Decoding stops at the first bad record; that record has already been placed in
        // out.waypoints, after the good ones.
        if (!IsValidWaypointType(wp.type) || !countryOk || !std::isfinite(wp.frequency)) {
            if (error)
                *error = "invalid waypoint record " + std::to_string(i) + " at offset " + std::to_string(at) +
                         " (type " + std::to_string(wp.type) + ", country " + std::to_string(wp.country) + ")";
            return WaypointCacheStatus::kDamaged;
        }
    }
    return WaypointCacheStatus::kOk;
}

// The 16 bytes are the version marker and the three counts, 4 bytes each.
std::size_t EncodedWaypointCacheSize(const WaypointCacheContent& content) {
    return 16 + content.files.size() * kPtsFileRecordSize + content.countries.size() * kCountryRecordSize +
           content.waypoints.size() * kWaypointRecordSize;
}

// No validation happens here: texts longer than their field are truncated, and counts are cast to
// 32 bits.
std::string EncodeWaypointCache(const std::vector<PtsFileEntry>& files, const std::vector<CountryEntry>& countries,
                                const std::vector<Waypoint>& waypoints) {
    std::string out;
    out.reserve(16 + files.size() * kPtsFileRecordSize + countries.size() * kCountryRecordSize +
                waypoints.size() * kWaypointRecordSize);
    Writer w(out);
    w.I32(kWaypointCacheVersion);
    // Each count is written right before its records, in the order the decoder reads them: files,
    // countries, waypoints.
    w.I32(static_cast<std::int32_t>(files.size()));
    for (const auto& f : files) {
        w.Text(f.fileName, kFileNameField);
        w.I64(f.lastWriteTime);
        w.U8(f.load ? 1 : 0);
        w.Zero(3);
    }
    w.I32(static_cast<std::int32_t>(countries.size()));
    for (const auto& c : countries) {
        w.Text(c.code, kCodeField);
        w.Text(c.countryName, kCountryNameField);
    }
    w.I32(static_cast<std::int32_t>(waypoints.size()));
    for (const auto& p : waypoints) {
        w.Text(p.name, kNameField);
        w.Text(p.locator, kLocatorField);
        w.I32(p.type);
        w.I32(p.elevation);
        // Zero padding that matches the decoder's Skip(4).
        w.Zero(4);
        w.F64(p.frequency);
        w.Text(p.frequencyType, kFrequencyTypeField);
        w.I32(p.latitude);
        w.I32(p.longitude);
        w.U8(p.userPoint ? 1 : 0);
        w.Zero(3);
        w.I32(p.country);
        w.Text(p.callsign, kCallsignField);
        w.U8(p.hasRunways ? 1 : 0);
        w.Zero(3);
    }
    return out;
}

}  // namespace trelvo
