#pragma once
// Numbers at the start of a text, as the data files hold them: leading blanks, a sign, digits.
// Locale-free (a German locale must not turn "1.5" into 1), and never undefined: integers
// saturate at the 32-bit limits, "inf" and "nan" are words rather than numbers.
#include <cstdint>
#include <string_view>

namespace trelvo {

// 0 when the text does not start with a number.
std::int32_t LeadingInt32(std::string_view text);
// Digits, '.', and an exponent; 0 when there is no number or it is not finite.
double LeadingDecimal(std::string_view text);

}  // namespace trelvo
