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

// The capital of a small letter of the scripts the charts and point files of the region use:
// Latin (with its Extended-A and Extended Additional blocks: Š, Ł, Ő, Ž, ...), Greek and
// Cyrillic. Letters without a single capital (ß, ŉ, ĸ) stay as they are.
char32_t FoldUpper(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp < 0x80) return cp;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
    if (cp == 0xFF) return 0x178;  // ÿ
    if (cp == 0x131) return 'I';   // dotless i
    if (cp == 0x17F) return 'S';   // long s
    // Latin Extended-A: pairs of capital and small letter, the capital first; two runs have it
    // the other way round.
    if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177))
        return (cp & 1) != 0 ? cp - 1 : cp;
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp & 1) == 0 ? cp - 1 : cp;
    // Latin Extended Additional (Vietnamese and Welsh letters), except its unpaired middle part.
    if (cp >= 0x1E00 && cp <= 0x1EFF && (cp < 0x1E96 || cp > 0x1E9F)) return (cp & 1) != 0 ? cp - 1 : cp;
    // Greek.
    if (cp == 0x3C2) return 0x3A3;  // final sigma
    if ((cp >= 0x3B1 && cp <= 0x3C1) || (cp >= 0x3C3 && cp <= 0x3CB)) return cp - 32;
    if (cp == 0x3AC) return 0x386;
    if (cp >= 0x3AD && cp <= 0x3AF) return cp - 37;
    if (cp == 0x3CC) return 0x38C;
    if (cp == 0x3CD || cp == 0x3CE) return cp - 63;
    // Cyrillic.
    if (cp >= 0x430 && cp <= 0x44F) return cp - 32;
    if (cp >= 0x450 && cp <= 0x45F) return cp - 80;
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
