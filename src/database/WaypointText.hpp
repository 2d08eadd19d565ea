#pragma once
// Text helpers of the waypoint database: limits counted in UTF-16 units (the cache fields) and
// the case folding used for sorting and for built callsigns.
#include <cstddef>
#include <string>
#include <string_view>

namespace trelvo {

// Number of UTF-16 units the UTF-8 text needs (malformed bytes count one each).
std::size_t Utf16Units(std::string_view utf8);

// The longest prefix of the text that fits in maxUnits UTF-16 units, never splitting a character.
std::string TruncateToUtf16Units(std::string_view utf8, std::size_t maxUnits);

// Capitals of ASCII and Latin-1 letters ("Lüneburg" -> "LÜNEBURG"); other characters unchanged.
std::string UpperCaseText(std::string_view utf8);

// Three-way comparison ignoring the case of ASCII and Latin-1 letters; negative, 0 or positive.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace trelvo
