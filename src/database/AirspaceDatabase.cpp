/*
 * Cuts UTF-8 text to a budget of UTF-16 code units, stepping over whole characters by their lead
 * byte.
 */
#include "database/AirspaceDatabase.hpp"

namespace trelvo {

std::string LimitUtf16Chars(std::string_view utf8, size_t maxChars) {
    size_t units = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        if (lead >= 0xF0 && lead < 0xF8) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        // A sequence cut off at the end of the text counts as one byte.
        if (i + length > utf8.size()) length = 1;
        const size_t need = length == 4 ? 2 : 1;  // characters beyond the BMP take a surrogate pair
        // With maxChars 3, "ab" followed by a 4-byte character stops after "ab", since the
        // surrogate pair would make 4.
        if (units + need > maxChars) break;
        units += need;
        i += length;
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace trelvo
