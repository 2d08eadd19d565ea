#include "platform/Text.hpp"
#include "database/WaypointText.hpp"

#include <cstdint>

namespace trelvo {
namespace {

// Decodes one UTF-8 sequence at pos; returns its length in bytes (at least 1) and the code point
// (U+FFFD for a malformed byte, which then counts as one unit).
std::size_t DecodeAt(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t value = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        value = b0 & 0x07;
    } else {
        cp = 0xFFFD;
        return 1;
    }
    if (pos + len > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    return len;
}


char32_t FoldLower(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    return cp;
}

char32_t FoldUpper(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
    return cp;
}

}  // namespace

std::size_t Utf16Units(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        pos += DecodeAt(utf8, pos, cp);
        units += cp > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string TruncateToUtf16Units(std::string_view utf8, std::size_t maxUnits) {
    // Pure ASCII (the common case) needs no decoding.
    if (utf8.size() <= maxUnits) {
        bool ascii = true;
        for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) return std::string(utf8);
    }
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeAt(utf8, pos, cp);
        const std::size_t need = cp > 0xFFFF ? 2 : 1;
        if (units + need > maxUnits) break;
        units += need;
        pos += len;
    }
    return std::string(utf8.substr(0, pos));
}

std::string UpperCaseText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeAt(utf8, pos, cp);
        if (cp == 0xFFFD && len == 1) {
            out.push_back(utf8[pos]);  // keep malformed bytes as they are
        } else {
            platform::AppendUtf8(out, FoldUpper(cp));
        }
        pos += len;
    }
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        char32_t x = 0;
        char32_t y = 0;
        if (ca < 0x80 && cb < 0x80) {
            x = FoldLower(ca);
            y = FoldLower(cb);
            ++i;
            ++j;
        } else {
            i += DecodeAt(a, i, x);
            j += DecodeAt(b, j, y);
            x = FoldLower(x);
            y = FoldLower(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace trelvo
