/*
 * Converts text between a single-byte code page, UTF-8 and UTF-16 (native or as little-endian
 * bytes), and offers ASCII-only case helpers. Single bytes are mapped through kCp1252High both
 * ways. DecodeUtf8 is the one strict UTF-8 reader and AppendUtf8 the one writer, and every
 * conversion is built from these two. Malformed UTF-8 becomes '?' in Utf8ToLatin1, U+FFFD in the
 * UTF-16 conversions, and false in IsValidUtf8.
 */
#include "platform/Text.hpp"

#include <array>
#include <cstdint>

namespace trelvo::platform {

namespace {

// CP1252 assigns printable characters to most of 0x80..0x9F; the five holes (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) keep the C1 control code so that every byte survives a round trip.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;
// kInvalid lies above U+10FFFF, so it can never be mistaken for a decoded code point.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Only bytes 0x80..0x9F go through the table, at index byte - 0x80; every other byte is its own
// code point, so 0xE9 gives U+00E9.
char32_t DecodeCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

// The CP1252 byte for a code point, or -1 when the code page has none.
int EncodeCp1252(char32_t cp) {
    // Code points with a byte of their own return at once. Others are found by a linear search of
    // the 32 table entries, and the kept C1 codes map back to their own byte.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}


// Decodes one UTF-8 sequence at text[pos]. On malformed input (bad lead byte, missing or bad
// continuation, overlong form, surrogate, beyond U+10FFFF) returns kInvalid and consumes one
// byte, so the caller resynchronises on the next byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    // The caller guarantees pos < text.size().
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length;
    char32_t cp;
    char32_t minimum;
    // The lead byte gives the length and its payload bits. For C3 A9: length 2, cp = 0x03, then
    // (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so U+00E9 is returned and pos advances by
    // 2.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    // A sequence cut off by the end of the text is rejected one byte at a time.
    if (pos + length > text.size()) {
        ++pos;
        return kInvalid;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum test rejects overlong forms: C0 80 decodes to 0, which is below 0x80. The upper
    // bound also catches 4-byte leads F5..F7, whose payloads lie above U+10FFFF.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += length;
    return cp;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    // The extra eighth leaves room for bytes that need two or three UTF-8 bytes.
    out.reserve(latin1.size() + latin1.size() / 8);
    for (const char c : latin1) AppendUtf8(out, DecodeCp1252(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeUtf8(utf8, pos);
        const int byte = cp == kInvalid ? -1 : EncodeCp1252(cp);
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

// Empty input counts as valid.
bool IsValidUtf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size())
        if (DecodeUtf8(bytes, pos) == kInvalid) return false;
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = DecodeUtf8(utf8, pos);
        if (cp == kInvalid) cp = kReplacement;
        // Code points above the BMP become a surrogate pair. For U+1F600: 0x1F600 - 0x10000 =
        // 0xF600, high = 0xD800 + 0x3D = 0xD83D, low = 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // The pair is combined only when a high surrogate is directly followed by a low one. The
        // reverse of the sum above turns D83D DE00 back into U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // unpaired surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Bytes are read low byte first, in pairs; an odd byte at the end is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Utf16ToUtf8(units);
}

std::string Utf16LeFieldToUtf8(std::string_view bytes) {
    size_t end = 0;
    while (end + 1 < bytes.size() && (bytes[end] != '\0' || bytes[end + 1] != '\0')) end += 2;
    return Utf16LeBytesToUtf8(bytes.substr(0, end));
}

std::string Utf8ToUtf16LeBytes(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    std::string out;
    out.reserve(units.size() * 2);
    for (const char16_t u : units) {
        // Low byte first, matching Utf16LeBytesToUtf8.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    // Only 'A'..'Z' change; bytes of multi-byte UTF-8 sequences pass through untouched.
    for (char& c : out) c = AsciiLower(c);
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// Compares ASCII letters without regard to case. Strings of different byte lengths never match,
// and non-ASCII bytes must be identical.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Picks 1 to 4 bytes by the size of cp. U+00E9 takes the second branch and gives C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Measures and cuts in UTF-16 units. Text that already fits comes back unchanged, even if
// malformed. When the cut splits a surrogate pair, the dangling high half is dropped: "a" followed
// by U+1F600 cut to 2 units leaves "a".
std::string CutToUtf16Units(const std::string& text, std::size_t units) {
    std::u16string wide = Utf8ToUtf16(text);
    if (wide.size() <= units) return text;
    wide.resize(units);
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
    return Utf16ToUtf8(wide);
}

}  // namespace trelvo::platform
